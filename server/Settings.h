#pragma once

#include "FileModes.h"

#include <QString>
#include <QtGlobal>

// A quarter of the machine's memory, at most 1 GiB.
qint64 defaultMemoryBudget();

// What the server keeps of the replies to writes, so that a repeat of a write is answered
// instead of run again, and how it knows a repeat.
struct KeptReplySettings {
    int rowsPerOperator = 10000;
    qint64 bytesPerOperator = 64ll * 1024 * 1024;
    qint64 largestReply = 64 * 1024;   // a larger one keeps only that it was carried out
    qint64 pruneEveryMs = qint64(5) * 60 * 1000;
};

// The translations of reads kept by the shape of their texts (ReadShapes).
struct ReadShapeSettings {
    qsizetype entries = 1024;   // 0: none are kept, every read is translated anew
    qint64 bytes = 32ll * 1024 * 1024;
};

// Everything the server is told at start-up; the defaults are documented in --help.
struct ServerSettings {
    QString bindAddress = QStringLiteral("127.0.0.1");
    int port = 6051;
    QString databasePath;
    bool demo = false;
    QString demoPassword = QStringLiteral("demo");
    QString accessCode;                                   // "cltpwd" of the connection test; empty = none
    QString dsAuthUser = QStringLiteral("Hjnedj_Bihtr");
    QString dsAuthPassword = QStringLiteral("Kaz_Plume480");
    int pageSize = 50;
    int lookupPageSize = 100;   // pages of the tables the drop-down lookups read
    QString backupDir;      // empty: "backup" beside the database
    QString filesDir;       // attachments and sample pictures; empty: "files" beside the database
    QString templatesDir;   // print templates; empty: "print" beside the database
    int threads = 8;
    QString requestLogPath;   // one line per request; empty: none
    int sessionIdleMinutes = 12 * 60;   // a session without requests for longer ends
    // At start, attachment files that no row names are removed once they are this old: younger
    // ones may belong to a backup being restored beside them.
    qint64 strayFileGraceMs = qint64(24) * 3600 * 1000;
    // The HTTP front end. Each deadline bounds a whole phase, however slowly its bytes come; while
    // the server is pressed, the first three are a tenth as long.
    int idleTimeoutMs = 60000;       // a connection waiting for its first or next request
    int headerTimeoutMs = 10000;     // request line and headers, from the request's first byte
    int bodyTimeoutMs = 300000;      // the whole body, from the end of the headers
    int sendTimeoutMs = 300000;      // the whole reply
    // A new connection is always taken: beyond the limit, the one that holds least is closed for it.
    int maxConnections = 1000;
    // An address's share of them. Offices reach the server through one NAT address: room for a few
    // dozen clients behind it, whose requests in progress only keep a newcomer out.
    int maxConnectionsPerAddress = 64;
    // Uploads are the largest requests: 50 MB files as Base64 and their fields.
    qint64 maxBodyBytes = 80ll * 1024 * 1024;
    // Everything held for connections together: bodies, what their requests build, unsent replies.
    qint64 memoryBudgetBytes = defaultMemoryBudget();
    KeptReplySettings keptReplies;
    ReadShapeSettings readShapes;
    // The longest wait before a password is checked for an operator that strangers guess at; tests
    // lower it.
    qint64 loginDelayCapMs = 4000;
    // Password hashing cost (libsodium crypto_pwhash); tests lower it.
    unsigned long long pwhashOps = 0;    // 0: the interactive limit
    size_t pwhashMem = 0;                // 0: the interactive limit

    // The modes of the files and folders the server writes: resolveFolders takes them from the
    // database file.
    FileModes fileModes;

    // Fills the empty folders from the database path and makes the missing ones with the modes
    // that the database file, which must exist by then, gives. Throws when a folder cannot be made.
    void resolveFolders();
};

// The build and database versions the connection test reports.
constexpr int ServerBuild = 2022031401;
constexpr int ServerSysDbVersion = 13;
constexpr int ServerActDbVersion = 13;
