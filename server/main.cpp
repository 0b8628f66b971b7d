#include "AppServer.h"
#include "HttpServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <csignal>
#include <cstdio>

namespace {

HttpServer *runningServer = nullptr;

void stopOnSignal(int)
{
    if (runningServer)
        runningServer->stop();
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("appserver"));
    ServerSettings s;
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Reference application server of the sample-management client."));
    parser.addHelpOption();
    auto option = [&](const char *name, const char *help, const QString &value = QString()) {
        QCommandLineOption o(QString::fromLatin1(name), QString::fromUtf8(help), QStringLiteral("value"), value);
        parser.addOption(o);
        return o;
    };
    auto port = option("port", "TCP port (default 6051; 0 picks a free one and prints it).", QString::number(s.port));
    auto bind = option("bind", "Address to listen on (default 127.0.0.1).", s.bindAddress);
    auto dbPath = option("db", "SQLite database file (required).");
    QCommandLineOption demo(QStringLiteral("demo"), QStringLiteral("Create and fill a demo database on first start; missing demo print templates are written into the templates folder."));
    parser.addOption(demo);
    auto demoPassword = option("demo-password", "Password of the demo operators (default \"demo\").", s.demoPassword);
    auto accessCode = option("access-code", "Access code the connection test must send (default empty).");
    auto authUser = option("dsauth-user", "DSAuthUser header of the connection test (default Hjnedj_Bihtr).", s.dsAuthUser);
    auto authPassword = option("dsauth-password", "DSAuthPassword header of the connection test (default Kaz_Plume480).",
                               s.dsAuthPassword);
    auto pageSize = option("page-size", "Rows per page of paged reads (default 50).", QString::number(s.pageSize));
    auto backupDir = option("backup-dir", "Folder of backups (default: backup beside the database).");
    auto filesDir = option("files-dir", "Folder of attachments and pictures (default: files beside the database).");
    auto templatesDir = option("templates-dir", "Folder of print templates (default: print beside the database).");
    auto threads = option("threads", "Worker threads (default 8).", QString::number(s.threads));
    auto idle = option("session-idle-minutes", "End a session after this many minutes without requests (default 720).",
                       QString::number(s.sessionIdleMinutes));
    auto requestLog = option("request-log", "Append one line per request (action, operator, milliseconds, outcome) "
                                            "and the database's error texts to this file (default: none; errors go to stderr).");
    parser.process(app);

    s.databasePath = parser.value(dbPath);
    if (s.databasePath.isEmpty()) {
        std::fprintf(stderr, "appserver: --db FILE is required\n");
        return 2;
    }
    s.port = parser.value(port).toInt();
    s.bindAddress = parser.value(bind);
    s.demo = parser.isSet(demo);
    s.demoPassword = parser.value(demoPassword);
    s.accessCode = parser.value(accessCode);
    s.dsAuthUser = parser.value(authUser);
    s.dsAuthPassword = parser.value(authPassword);
    s.pageSize = std::max(1, parser.value(pageSize).toInt());
    s.backupDir = parser.value(backupDir);
    s.filesDir = parser.value(filesDir);
    s.templatesDir = parser.value(templatesDir);
    s.threads = std::max(1, parser.value(threads).toInt());
    s.requestLogPath = parser.value(requestLog);
    s.sessionIdleMinutes = std::max(1, parser.value(idle).toInt());

    try {
        AppServer server(s);
        HttpServer http(server, s.threads);
        if (!http.bind(s.bindAddress, s.port)) {
            std::fprintf(stderr, "appserver: cannot listen on %s:%d\n", qPrintable(s.bindAddress), s.port);
            return 1;
        }
        runningServer = &http;
        std::signal(SIGINT, stopOnSignal);
        std::signal(SIGTERM, stopOnSignal);
        std::printf("appserver listening on %s:%d\n", qPrintable(s.bindAddress), http.port());
        std::fflush(stdout);
        http.run();
        runningServer = nullptr;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "appserver: %s\n", e.what());
        return 1;
    }
    return 0;
}
