#include "RequestReplies.h"

#include "Database.h"
#include "Reply.h"

#include <QRegularExpression>

#include <optional>

namespace {

// The request was carried out, but the server stopped before it kept the reply.
const QString DoneWithoutReplyText = QStringLiteral("操作已完成，请刷新后查看。");
const QString AnotherSendersText = QStringLiteral("请求编号已被其他操作员使用！");

struct StoredRequest {
    RequestSender sender;
    std::optional<QByteArray> reply;
};

bool sameSender(const RequestSender &a, const RequestSender &b)
{
    return a.accountId == b.accountId && a.opId == b.opId;
}

QByteArray answerFor(const StoredRequest &stored, const RequestSender &sender)
{
    if (!sameSender(stored.sender, sender))
        return Reply::message(AnotherSendersText).toJson();
    return stored.reply ? *stored.reply : Reply::message(DoneWithoutReplyText).toJson();
}

// The record of the request guid made since oldest.
std::optional<StoredRequest> storedRequest(Database &db, const QString &guid, const QString &oldest)
{
    Statement s = db.query(
        QStringLiteral("SELECT accountid, opid, reply FROM sys_requestreply WHERE requestguid=? AND created>=?"),
        {guid, oldest});
    if (!s.step())
        return std::nullopt;
    StoredRequest stored{{s.integer(0), s.integer(1)}, std::nullopt};
    if (!s.isNull(2))
        stored.reply = s.blob(2);
    return stored;
}

}  // namespace

bool RequestReplies::isRequestGuid(const QString &text)
{
    static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral(
        "\\{?[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}?")));
    return form.match(text).hasMatch();
}

QByteArray RequestReplies::once(DatabasePool &pool, const QString &guid, const RequestSender &sender,
                                const QString &action, const QDateTime &now, const std::function<QByteArray()> &run)
{
    const QString key = guid.toUpper();
    std::unique_lock lock(mutex_);
    if (const auto it = running_.constFind(key); it != running_.constEnd())
        return waitFor(lock, std::shared_ptr<Running>(*it), sender);   // a copy: the first run removes its entry
    // Registered before the look-up: a first run either is seen here, or has kept its reply
    // before it ends, so that the look-up finds it.
    const auto running = std::make_shared<Running>(Running{sender});
    running_.insert(key, running);
    lock.unlock();

    QByteArray reply;
    try {
        pruneOld(pool, now);
        const QString oldest = dateTimeText(now.addMSecs(-KeptMs));
        std::optional<StoredRequest> stored = storedRequest(*pool.acquire(), key, oldest);
        if (stored) {
            reply = answerFor(*stored, sender);
        } else {
            const QVariantList row = {key, sender.accountId, sender.opId, action, dateTimeText(now)};
            {
                const BeforeCommitOnThisThread recordWithTheWrites([&](Database &db) {
                    db.run(QStringLiteral("INSERT INTO sys_requestreply (requestguid, accountid, opid, action, created) "
                                          "VALUES (?,?,?,?,?) ON CONFLICT(requestguid) DO UPDATE SET "
                                          "accountid=excluded.accountid, opid=excluded.opid, action=excluded.action, "
                                          "created=excluded.created, reply=NULL"),
                           row);
                });
                reply = run();
            }
            pool.acquire()->run(QStringLiteral("INSERT INTO sys_requestreply (requestguid, accountid, opid, action, created, "
                                               "reply) VALUES (?,?,?,?,?,?) "
                                               "ON CONFLICT(requestguid) DO UPDATE SET accountid=excluded.accountid, "
                                               "opid=excluded.opid, action=excluded.action, created=excluded.created, "
                                               "reply=excluded.reply"),
                                QVariantList(row) << reply);
        }
    } catch (const std::exception &) {
        // A reply that could not be kept is still the answer; a repeat then finds the record of
        // the run (when its writes committed) or runs it anew (when nothing did).
        if (reply.isEmpty())
            reply = Reply::message(QStringLiteral("数据库错误，操作未完成！")).toJson();
    }

    lock.lock();
    running->done = true;
    running->reply = reply;
    running_.remove(key);
    lock.unlock();
    finished_.notify_all();
    return reply;
}

QByteArray RequestReplies::waitFor(std::unique_lock<std::mutex> &lock, std::shared_ptr<Running> running,
                                   const RequestSender &sender)
{
    finished_.wait(lock, [&] { return running->done; });
    return answerFor({running->sender, running->reply}, sender);
}

// Replies older than a day are dropped, at most once an hour.
void RequestReplies::pruneOld(DatabasePool &pool, const QDateTime &now)
{
    {
        std::lock_guard lock(mutex_);
        if (lastPruned_.isValid() && lastPruned_.msecsTo(now) < 3600 * 1000)
            return;
        lastPruned_ = now;
    }
    pool.acquire()->run(QStringLiteral("DELETE FROM sys_requestreply WHERE created<?"),
                        {dateTimeText(now.addMSecs(-KeptMs))});
}
