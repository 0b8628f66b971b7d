#pragma once

#include "Settings.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class Database;
class DatabasePool;

// Called by a write's work as it ends, inside its transaction: the reply its request gives once
// the work commits. A request sent with a RequestGuid then keeps the reply with its writes,
// instead of in a write of its own after them.
void replyOnCommit(const QByteArray &reply);

// Who sent a write request: a repeat counts only from the same operator of the same account set.
struct RequestSender {
    qint64 accountId = 0;
    qint64 opId = 0;
};

// A write request sent with a RequestGuid. Its id serves this one request: a repeat must come
// from the same sender with the same action (and, where the settings say so, the same body).
struct OnceRequest {
    QString key;   // requestKey() of its RequestGuid
    RequestSender sender;
    QString action;
    QByteArray bodyDigest;          // bodyDigest() of its body
    bool repeatRunsAgain = false;   // its reply is never kept: a repeat runs it again, reading only
};

// Write requests carried out exactly once. A client that got no answer sends the request again
// under the same RequestGuid; it then gets the reply of the first run, which is not run again,
// also after a restart of the server (the replies are kept in the database for a day). A repeat
// that arrives while the first run still works waits for its reply.
//
// Only a run that changed rows is kept. Each operator's kept replies are bounded in rows and
// bytes. The rows bound holds at every moment: his oldest replies go, whatever their age, and a
// repeat of a write whose reply went is told only that it was carried out. At the bytes bound his
// oldest go, but never one younger than an hour, which a client that lost its answer may still
// repeat; past the bytes a reply keeps only its outcome.
class RequestReplies {
public:
    static constexpr qint64 KeptMs = qint64(24) * 3600 * 1000;
    static constexpr qint64 SparedMs = qint64(3600) * 1000;

    // The key of a RequestGuid as clients make them (a GUID, with or without braces): the GUID in
    // upper case without braces; nullopt for anything else.
    static std::optional<QString> requestKey(const QString &text);
    static QByteArray bodyDigest(const QByteArray &body);

    RequestReplies(DatabasePool &pool, const KeptReplySettings &settings) : pool_(pool), settings_(settings) {}

    // run(repeat) carries the request out; repeat: it was carried out before and now only reads.
    using Run = std::function<QByteArray(bool repeat)>;
    // The reply to request: the one its first run gave, or run's now.
    QByteArray once(const OnceRequest &request, const QDateTime &now, const Run &run);

    // Drops the replies older than a day and those beyond an operator's bounds, and gives the
    // space back to the file in small steps. For a schedule: a write only makes room for itself.
    void prune(const QDateTime &now);

private:
    // What a request id was first used for.
    struct FirstUse {
        RequestSender sender;
        QString action;
        QByteArray bodyDigest;   // empty for replies kept before bodies were digested
    };
    struct Running {
        FirstUse use;
        bool done = false;
        QByteArray reply;
    };
    struct Kept {
        qint64 rows = 0;
        qint64 bytes = 0;
        QString oldest;   // when the oldest was made; empty when there is none
    };

    QByteArray answerToRepeat(const FirstUse &first, const std::optional<QByteArray> &reply,
                              const OnceRequest &request, const Run &run) const;
    QByteArray waitFor(std::unique_lock<std::mutex> &lock, std::shared_ptr<Running> running, const OnceRequest &request);
    // What the request's writes kept of it: its row, with the reply's bytes or only its outcome.
    struct Recorded {
        bool row = false;
        std::optional<QByteArray> reply;
    };
    // The reply's bytes a request keeps: none for one that runs again or is too large.
    std::optional<QByteArray> keptBytes(const OnceRequest &request, const QByteArray &reply) const;
    void reserveRow(const RequestSender &sender, const QDateTime &now);
    void releaseRow(const RequestSender &sender);
    QByteArray runAndKeep(const OnceRequest &request, const QDateTime &now, const Run &run);
    void keep(const OnceRequest &request, const QDateTime &now, const QByteArray &reply, const Recorded &recorded);
    static Kept countKept(Database &db, const RequestSender &sender);
    Kept &keptOf(Database &db, const RequestSender &sender);

    DatabasePool &pool_;
    const KeptReplySettings settings_;
    std::mutex mutex_;
    std::condition_variable finished_;
    QHash<QString, std::shared_ptr<Running>> running_;
    std::mutex keptMutex_;       // taken before the database's writers' turn, never after it
    QHash<QString, Kept> kept_;  // by operator, counted since the last prune
    QHash<QString, int> runningWrites_;   // by operator: the rows his writes under way may add
};
