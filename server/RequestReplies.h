#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class DatabasePool;

// Who sent a write request: a repeat counts only from the same operator of the same account set.
struct RequestSender {
    qint64 accountId = 0;
    qint64 opId = 0;
};

// Write requests carried out exactly once. A client that got no answer sends the request again
// under the same RequestGuid; it then gets the reply of the first run, which is not run again,
// also after a restart of the server (the replies are kept in the database for a day). A repeat
// that arrives while the first run still works waits for its reply.
class RequestReplies {
public:
    static constexpr qint64 KeptMs = qint64(24) * 3600 * 1000;

    // A RequestGuid as clients make them: a GUID, with or without braces.
    static bool isRequestGuid(const QString &text);

    // The reply to the request guid of sender: run's, run now, or the one a first run gave.
    QByteArray once(DatabasePool &pool, const QString &guid, const RequestSender &sender, const QString &action,
                    const QDateTime &now, const std::function<QByteArray()> &run);

private:
    struct Running {
        RequestSender sender;
        bool done = false;
        QByteArray reply;
    };

    QByteArray waitFor(std::unique_lock<std::mutex> &lock, std::shared_ptr<Running> running, const RequestSender &sender);
    void pruneOld(DatabasePool &pool, const QDateTime &now);

    std::mutex mutex_;
    std::condition_variable finished_;
    QHash<QString, std::shared_ptr<Running>> running_;
    QDateTime lastPruned_;
};
