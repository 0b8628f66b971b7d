/*
 * Turns the command line into ServerSettings, then either builds a demo database file and exits,
 * or opens the AppServer over the given SQLite file and serves it over HTTP until SIGINT or
 * SIGTERM stops it. Process-wide tuning (open-file limit, large-block allocation, the
 * keepLoadedTimeZone call) happens before the QCoreApplication exists. Options are checked after
 * parser.process: a bad value prints a message to stderr and returns 2, while failing to build the
 * server or to listen returns 1. The signal handler reaches the HTTP server only through
 * runningServer, which is set just before run and cleared after it returns.
 */
#include "AppServer.h"
#include "HttpServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <sodium.h>

#include <malloc.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <optional>

namespace {

// Non-null only while http.run() executes, so a signal before listening or after shutdown changes
// nothing.
HttpServer *runningServer = nullptr;

void stopOnSignal(int)
{
    // A signal before the pointer is set, or after it is cleared, does nothing.
    if (runningServer)
        runningServer->stop();
}

// A positive number, or nullopt after telling why not.
std::optional<double> positiveNumber(const QCommandLineParser &parser, const QCommandLineOption &option)
{
    bool ok = false;
    const double value = parser.value(option).toDouble(&ok);
    // Only values strictly between 0 and 1e9 pass.
    if (ok && value > 0 && value < 1e9)
        return value;
    // The message uses the option's first name, e.g. "--idle-timeout needs a positive number".
    std::fprintf(stderr, "appserver: --%s needs a positive number\n", qPrintable(option.names().constFirst()));
    return std::nullopt;
}

// The HTTP limits from their options; false after telling which one is wrong.
struct HttpLimitOptions {
    // The brace initializer in main fills these fields in declaration order, so its list of
    // options must keep this same order.
    QCommandLineOption idle, header, body, send, connections, perAddress, bodyMb, budgetMb;

    bool read(const QCommandLineParser &parser, ServerSettings &s) const
    {
        // Seconds become milliseconds, never below 1: 0.0004 gives 0 ms, which is raised to 1.
        const auto seconds = [&](const QCommandLineOption &o, int &ms) {
            std::optional<double> v = positiveNumber(parser, o);
            if (v)
                ms = std::max(1, int(*v * 1000));
            return v.has_value();
        };
        // Counts are truncated: 2.7 gives 2, and 0.5 gives 0, which is raised to 1.
        const auto count = [&](const QCommandLineOption &o, int &n) {
            std::optional<double> v = positiveNumber(parser, o);
            if (v)
                n = std::max(1, int(*v));
            return v.has_value();
        };
        // MiB become bytes: 80 gives 83886080.
        const auto mebibytes = [&](const QCommandLineOption &o, qint64 &bytes) {
            std::optional<double> v = positiveNumber(parser, o);
            if (v)
                bytes = std::max<qint64>(1, qint64(*v * 1024 * 1024));
            return v.has_value();
        };
        // && stops at the first invalid option, so only that option's message is printed and main
        // returns 2 before anything is served.
        return seconds(idle, s.idleTimeoutMs) && seconds(header, s.headerTimeoutMs) && seconds(body, s.bodyTimeoutMs)
               && seconds(send, s.sendTimeoutMs) && count(connections, s.maxConnections)
               && count(perAddress, s.maxConnectionsPerAddress) && mebibytes(bodyMb, s.maxBodyBytes)
               && mebibytes(budgetMb, s.memoryBudgetBytes);
    }
};

// The connection table needs a descriptor per connection: the soft limit is often far below the hard one.
void raiseOpenFileLimit()
{
    rlimit files{};
    // The soft limit is raised only when it is below the hard limit. Failures of getrlimit or
    // setrlimit are ignored and leave the limit as it was.
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
}

// Blocks from 1 MiB on (request bodies, large replies) are mapped from the system, grow without
// copies and go back to it when freed. glibc's own threshold moves up to 32 MiB as such blocks
// are freed; then growing bodies are copied and freed ones stay resident.
void mapLargeBlocks() { mallopt(M_MMAP_THRESHOLD, 1024 * 1024); }

// Made once and copied where many servers need the same demo data (the test suite).
int makeDemoDatabase(ServerSettings s, const QString &path)
{
    // Refuses an empty path or an existing file, so building the demo never touches an existing
    // database. It returns 2 like the other usage errors.
    if (path.isEmpty() || QFileInfo::exists(path)) {
        std::fprintf(stderr, "appserver: --make-demo-db needs a file that does not exist yet\n");
        return 2;
    }
    // s is a copy, so the path and demo flag set here do not reach main's settings.
    s.databasePath = path;
    s.demo = true;
    try {
        // With demo set, constructing the server creates and fills the file. The server is
        // destroyed at the end of this block without ever serving.
        AppServer server(s);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "appserver: %s\n", e.what());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char *argv[])
{
    // These three calls run before QCoreApplication, so the allocator threshold is in force before
    // the application allocates.
    keepLoadedTimeZone();
    raiseOpenFileLimit();
    mapLargeBlocks();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("appserver"));
    ServerSettings s;
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Reference application server of the sample-management client."));
    parser.addHelpOption();
    // Every option made here takes a value and falls back to the given default. It is registered
    // with the parser and returned so its value can be read after process.
    auto option = [&](const char *name, const char *help, const QString &value = QString()) {
        QCommandLineOption o(QString::fromLatin1(name), QString::fromUtf8(help), QStringLiteral("value"), value);
        parser.addOption(o);
        return o;
    };
    // Defaults come from a default-constructed ServerSettings, so the help text and the fallback
    // match the struct's defaults.
    auto port = option("port", "TCP port (default 6051; 0 picks a free one and prints it).", QString::number(s.port));
    auto bind = option("bind", "Address to listen on (default 127.0.0.1).", s.bindAddress);
    auto dbPath = option("db", "SQLite database file (required). The files the server writes (backups, attachments, "
                               "print templates, the request log) take its mode, and their folders that mode with "
                               "the right to enter them: 0600 and 0700 beside a database of 0600.");
    // A plain flag without a value, so it is built directly rather than through the option lambda.
    // The same holds for test-pwhash-min.
    QCommandLineOption demo(QStringLiteral("demo"), QStringLiteral("Create and fill a demo database on first start; missing demo print templates are written into the templates folder."));
    parser.addOption(demo);
    auto makeDemoDb = option("make-demo-db", "Create FILE as a filled demo database (its folders beside it) and exit; "
                                             "FILE must not exist yet.");
    QCommandLineOption testPwhash(QStringLiteral("test-pwhash-min"),
                                  QStringLiteral("For tests only: hash passwords at libsodium's lowest cost, which is "
                                                 "fast and weak."));
    parser.addOption(testPwhash);
    auto demoPassword = option("demo-password", "Password of the demo operators (default \"demo\").", s.demoPassword);
    auto accessCode = option("access-code", "Access code the connection test must send (default empty).");
    auto authUser = option("dsauth-user", "DSAuthUser header of the connection test (default Hjnedj_Bihtr).", s.dsAuthUser);
    auto authPassword = option("dsauth-password", "DSAuthPassword header of the connection test (default Kaz_Plume480).",
                               s.dsAuthPassword);
    auto pageSize = option("page-size", "Rows per page of paged reads (default 50).", QString::number(s.pageSize));
    auto lookupPageSize = option("lookup-page-size",
                                 "Rows per page of the reads of the tables the drop-down lookups read: dictionaries, "
                                 "departments and customers (default 100).",
                                 QString::number(s.lookupPageSize));
    auto backupDir = option("backup-dir", "Folder of backups (default: backup beside the database).");
    auto filesDir = option("files-dir", "Folder of attachments and pictures (default: files beside the database).");
    auto templatesDir = option("templates-dir", "Folder of print templates (default: print beside the database).");
    auto threads = option("threads", "Worker threads (default 8).", QString::number(s.threads));
    auto idle = option("session-idle-minutes", "End a session after this many minutes without requests (default 720).",
                       QString::number(s.sessionIdleMinutes));
    // The default is shown in hours: a grace of 86400000 ms prints as "24".
    auto strayHours = option("stray-file-hours",
                             "At start, remove attachment files that no attachment names once they are this many "
                             "hours old (default 24: younger ones may belong to a backup being restored).",
                             QString::number(s.strayFileGraceMs / 3600000.0));
    auto keptRows = option("kept-reply-rows",
                           "Replies of writes kept for repeats, per operator, at most (default 10000); beyond it his "
                           "oldest go, whatever their age, and a repeat of one of them is told only that it was "
                           "carried out.",
                           QString::number(s.keptReplies.rowsPerOperator));
    auto keptMb = option("kept-reply-mb",
                         "MiB of replies of writes kept for repeats, per operator, at most (default 64); beyond it "
                         "his oldest go, but none younger than an hour, and a new reply keeps only its outcome.",
                         QString::number(s.keptReplies.bytesPerOperator / (1024 * 1024)));
    auto readShapes = option("read-shapes",
                             "Translations of list reads kept by the shape of their texts (their literals bound anew "
                             "for each read), at most (default 1024; 0: every read is translated anew).",
                             QString::number(s.readShapes.entries));
    auto requestLog = option("request-log", "Append one line per request (action, operator, milliseconds, outcome) "
                                            "and the database's error texts to this file (default: none; errors go to stderr).");
    // Formats the defaults in the units the options take: 60000 ms prints as "60". Byte counts are
    // divided as integers, so only whole MiB are shown.
    const auto secondsText = [](int ms) { return QString::number(ms / 1000.0); };
    const auto mebibytesText = [](qint64 bytes) { return QString::number(bytes / (1024 * 1024)); };
    // The options are listed in HttpLimitOptions' field order; aggregate initialization pairs them
    // up by position.
    const HttpLimitOptions limits{
        option("idle-timeout", "Seconds a connection may wait for its first or next request (default 60; a tenth "
                               "of it while the server is pressed: three quarters of the connections or of the "
                               "memory budget in use).",
               secondsText(s.idleTimeoutMs)),
        option("header-timeout", "Seconds for a request's line and headers, from its first byte (default 10; a "
                                 "tenth of it while the server is pressed).",
               secondsText(s.headerTimeoutMs)),
        option("body-timeout", "Seconds for a request's whole body, from the end of its headers (default 300; a "
                               "tenth of it while the server is pressed).",
               secondsText(s.bodyTimeoutMs)),
        option("send-timeout", "Seconds for a whole reply (default 300).", secondsText(s.sendTimeoutMs)),
        option("max-connections",
               "Open connections at most (default 1000, fewer when the open-file limit allows no more). A new "
               "client is always accepted: when all are taken, the connection that holds least is closed for it, "
               "oldest first: one waiting for a first or next request, else one still sending its head or a body "
               "slower than 64 KiB/s. Bodies at 64 KiB/s or faster keep their place, but only half of the "
               "connections and four per address: beyond that, or when nothing else may go, the slowest of them "
               "goes first. A request at work or a reply being sent is never cut.",
               QString::number(s.maxConnections)),
        option("max-connections-per-address",
               "One client address's share of the connections (default 64: a few dozen clients behind one NAT "
               "address). A new connection beyond it closes that address's own waiting, else unfinished "
               "connections, oldest first; only when all of them are requests in progress is it refused with 503.",
               QString::number(s.maxConnectionsPerAddress)),
        option("max-body-mb", "Largest request body in MiB; larger ones are refused with 413 unread (default 80: "
                              "50 MB uploads as Base64).",
               QString::number(s.maxBodyBytes / (1024 * 1024))),
        option("memory-budget-mb",
               "Memory in MiB for everything held for connections together: request bodies, what their requests "
               "build (files read, data sets, decoded pictures) and unsent replies (default a quarter of the "
               "machine's memory, at most 1024). A request whose body would exceed it is refused with 503 and "
               "\"server busy\" before its body is read; holds over 64 KiB leave the last eighth to smaller "
               "requests. When it is spent, replies that their clients do not read are closed for new ones, "
               "the largest first. A body takes memory as its bytes arrive.",
               mebibytesText(s.memoryBudgetBytes)),
    };
    // QCommandLineParser::process prints the help and exits for --help, and exits with an error
    // for unknown options.
    parser.process(app);

    // Applied before the --make-demo-db branch, so the demo operators of a built file are hashed
    // at this cost too.
    if (parser.isSet(testPwhash)) {
        s.pwhashOps = crypto_pwhash_OPSLIMIT_MIN;
        s.pwhashMem = crypto_pwhash_MEMLIMIT_MIN;
    }
    // Read before the branch so a built demo database uses it. The settings read below, such as
    // port and folders, do not reach makeDemoDatabase.
    s.demoPassword = parser.value(demoPassword);
    // --make-demo-db wins over --db and every serving option.
    if (parser.isSet(makeDemoDb))
        return makeDemoDatabase(s, parser.value(makeDemoDb));

    s.databasePath = parser.value(dbPath);
    if (s.databasePath.isEmpty()) {
        std::fprintf(stderr, "appserver: --db FILE is required\n");
        return 2;
    }
    // toInt gives 0 for unreadable text, and a port of 0 makes the server pick a free one.
    s.port = parser.value(port).toInt();
    s.bindAddress = parser.value(bind);
    s.demo = parser.isSet(demo);
    s.accessCode = parser.value(accessCode);
    s.dsAuthUser = parser.value(authUser);
    s.dsAuthPassword = parser.value(authPassword);
    // toInt gives 0 for bad text, and max raises it: "abc" becomes a page size of 1. readShapes
    // alone may stay 0, which turns its caching off.
    s.pageSize = std::max(1, parser.value(pageSize).toInt());
    s.lookupPageSize = std::max(1, parser.value(lookupPageSize).toInt());
    s.backupDir = parser.value(backupDir);
    s.filesDir = parser.value(filesDir);
    s.templatesDir = parser.value(templatesDir);
    s.threads = std::max(1, parser.value(threads).toInt());
    s.requestLogPath = parser.value(requestLog);
    s.sessionIdleMinutes = std::max(1, parser.value(idle).toInt());
    s.readShapes.entries = std::max(0, parser.value(readShapes).toInt());
    bool strayOk = false;
    const double hours = parser.value(strayHours).toDouble(&strayOk);
    // Unlike the other numbers, 0 hours is accepted here. Only negative or unreadable values fail.
    if (!strayOk || hours < 0) {
        std::fprintf(stderr, "appserver: --stray-file-hours needs a number of hours\n");
        return 2;
    }
    // 24 hours gives 86400000 ms.
    s.strayFileGraceMs = qint64(hours * 3600 * 1000);
    if (!limits.read(parser, s))
        return 2;
    // Checked after the HTTP limits, so a bad limit is reported before a bad kept-reply option.
    const std::optional<double> rows = positiveNumber(parser, keptRows);
    const std::optional<double> mebibytes = positiveNumber(parser, keptMb);
    if (!rows || !mebibytes)
        return 2;
    // Fractions are dropped: 10000.5 rows gives 10000.
    s.keptReplies.rowsPerOperator = std::max(1, int(*rows));
    s.keptReplies.bytesPerOperator = std::max<qint64>(1, qint64(*mebibytes * 1024 * 1024));

    try {
        // http is declared after server, so it is destroyed first and never outlives the AppServer
        // it serves.
        AppServer server(s);
        HttpServer http(server, s.threads);
        // On failure the return runs inside the try, so both objects are destroyed normally.
        if (!http.bind(s.bindAddress, s.port)) {
            std::fprintf(stderr, "appserver: cannot listen on %s:%d\n", qPrintable(s.bindAddress), s.port);
            return 1;
        }
        // The pointer is set before the handlers are installed, so a handler that runs always
        // finds it set.
        runningServer = &http;
        std::signal(SIGINT, stopOnSignal);
        std::signal(SIGTERM, stopOnSignal);
        // Prints http.port() rather than s.port, so with --port 0 the chosen port appears. The
        // flush makes the line visible to a process reading stdout through a pipe.
        std::printf("appserver listening on %s:%d\n", qPrintable(s.bindAddress), http.port());
        std::fflush(stdout);
        // Blocks until stop(), called from the signal handler, ends it.
        http.run();
        runningServer = nullptr;
    } catch (const std::exception &e) {
        // Failures of construction, binding or running all end here with exit code 1 and the
        // exception's text.
        std::fprintf(stderr, "appserver: %s\n", e.what());
        return 1;
    }
    return 0;
}
