#pragma once

#include "CommittedCache.h"
#include "Database.h"
#include "MemoryBudget.h"
#include "Passwords.h"
#include "PeriodicTask.h"
#include "ReadShapes.h"
#include "RequestReplies.h"
#include "Schema.h"
#include "Sessions.h"
#include "Settings.h"
#include "WorkerPool.h"
#include "actions/RequestLog.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// The "msg" of a request that found no memory left: never told as a malformed body.
extern const QString OutOfMemoryText;
// The "msg" of a request that found the memory budget spent, and of one whose reply the budget
// can never hold.
extern const QString BusyText;
extern const QString ReplyTooLargeText;
// The "msg" of a request whose parsed body the budget can never hold.
extern const QString RequestTooLargeText;
// Which of the two a request that found no room is told.
const QString &noRoomText(const NoRoom &e);

struct RequestHeaders {
    QString loginGuid;
    QString requestGuid;   // of a write that must run once; empty when the client sends none
    QString dsAuthUser;
    QString dsAuthPassword;
    QString clientAddress;
};

// Keeps the system time zone that the C library loads first, instead of its looking at
// /etc/localtime again at every local time (a file status each time, some for every request);
// a change of the zone then takes effect at the server's next start. Does nothing when TZ is
// set. For the start of main, before any other thread runs.
void keepLoadedTimeZone();

// The application server without its HTTP layer: one call per request.
class ActionRegistry;
struct ActionContext;
struct ActionDef;
class Reply;

class AppServer {
public:
    // Opens (and with settings.demo, creates and fills) the database; throws DbError.
    explicit AppServer(ServerSettings settings);
    ~AppServer();

    // The reply body for one POST of body to the action (name without slashes). What the request
    // builds takes its room in room, the connection's part of the budget, which holds its body.
    QByteArray handle(const QString &action, const QByteArray &body, const RequestHeaders &headers, BudgetHold &room);
    // The same with a part of the budget of its own.
    QByteArray handle(const QString &action, const QByteArray &body, const RequestHeaders &headers);

    // Whether the action is one of the small requests that keep a reserve of the workers: the
    // connection test, the login and its dialog's reads, and page reads.
    static bool isSmallRequest(QStringView action);

    const ServerSettings &settings() const { return settings_; }
    // Everything held for connections: their bodies, what their requests build, their replies.
    MemoryBudget &budget() { return budget_; }
    DatabasePool &pool() { return pool_; }
    const Schema &schema() const { return schema_; }
    Sessions &sessions() { return sessions_; }
    LoginThrottle &throttle() { return throttle_; }
    const PasswordHasher &hasher() const { return hasher_; }
    RequestLog &requestLog() { return requestLog_; }
    ReadShapes &readShapes() { return readShapes_; }
    // Where pictures are decoded for their thumbnails: a few at a time, beside the workers.
    WorkerPool &pictureDecoders() { return pictureDecoders_; }
    static constexpr int PictureDecoders = 2;

    // The session of guid with the operator's current rights, marked as used at now (the
    // request's moment); nullopt when unknown, idle too long, or the operator may no longer log in.
    std::optional<Session> currentSession(const QString &guid, const QDateTime &now);

    QDateTime now() const;
    void setClock(std::function<QDateTime()> clock);

private:
    Reply run(const QString &action, const ActionDef &def, ActionContext &ctx);
    QByteArray runOnce(const QString &action, const ActionDef &def, ActionContext &ctx, const QByteArray &body);
    Reply runChecked(const ActionDef &def, ActionContext &ctx);

    ServerSettings settings_;
    MemoryBudget budget_;
    DatabasePool pool_;
    Schema schema_;
    Sessions sessions_;
    LoginThrottle throttle_;
    PasswordHasher hasher_;
    std::unique_ptr<ActionRegistry> actions_;
    RequestLog requestLog_;
    CommittedCache<qint64> accessVersion_;
    RequestReplies requestReplies_;
    ReadShapes readShapes_;
    WorkerPool pictureDecoders_{PictureDecoders};
    mutable std::mutex clockMutex_;   // the clock is read on the workers' and the pruning thread
    std::function<QDateTime()> clock_;
    std::unique_ptr<PeriodicTask> pruneKeptReplies_;   // last: it stops before what it uses goes
};
