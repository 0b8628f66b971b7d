#include "RequestReplies.h"

#include "Database.h"
#include "Reply.h"

#include <QRegularExpression>
#include <QScopeGuard>

#include <sodium.h>

namespace {

// The request was carried out, but its reply was not kept: the server stopped before it could,
// or the reply was too large.
const QString DoneWithoutReplyText = QStringLiteral("操作已完成，请刷新后查看。");
const QString AnotherSendersText = QStringLiteral("请求编号已被其他操作员使用！");
const QString AnotherRequestsText = QStringLiteral("请求编号已用于其他操作！");

const QString KeepSql = QStringLiteral(
    "INSERT INTO sys_requestreply (requestguid, accountid, opid, action, created, bodydigest, reply) "
    "VALUES (?,?,?,?,?,?,?) ON CONFLICT(requestguid) DO UPDATE SET accountid=excluded.accountid, "
    "opid=excluded.opid, action=excluded.action, created=excluded.created, bodydigest=excluded.bodydigest, "
    "reply=excluded.reply");

// Pages given back to the file per step of the incremental vacuum: a few milliseconds of the
// writers' turn each.
constexpr int VacuumStepPages = 256;

bool sameSender(const RequestSender &a, const RequestSender &b)
{
    return a.accountId == b.accountId && a.opId == b.opId;
}

QString operatorKey(const RequestSender &sender)
{
    return QString::number(sender.accountId) + u'/' + QString::number(sender.opId);
}

// The rows of every operator (or of one, whose account set and operator come first in the
// parameters) that lie beyond the given rows or bytes counted from his newest: beyond the rows
// whatever their age, beyond the bytes except those made since the spared moment (the last
// parameter).
QString beyondBoundsSql(bool oneOperator)
{
    return QStringLiteral("SELECT id FROM (SELECT rowid AS id, created, row_number() OVER newest AS rows_up_to, "
                          "sum(ifnull(length(reply),0)) OVER newest AS bytes_up_to FROM sys_requestreply %1"
                          "WINDOW newest AS (PARTITION BY accountid, opid ORDER BY created DESC, rowid DESC)) "
                          "WHERE rows_up_to>? OR (bytes_up_to>? AND created<?)")
        .arg(oneOperator ? QStringLiteral("WHERE accountid=? AND opid=? ") : QString());
}

// Drops the replies beyond the bounds; the writes they answered stay known as done.
void dropBeyondBounds(Database &db, bool oneOperator, const QVariantList &params)
{
    const QString beyond = beyondBoundsSql(oneOperator);
    db.run(QStringLiteral("INSERT OR REPLACE INTO sys_requestdone (requestguid, accountid, opid, action, created) "
                          "SELECT requestguid, accountid, opid, action, created FROM sys_requestreply WHERE rowid IN (")
               + beyond + u')',
           params);
    db.run(QStringLiteral("DELETE FROM sys_requestreply WHERE rowid IN (") + beyond + u')', params);
}

// The pages that deletes freed go back to the file a few at a time, so that no writer waits
// long. A database without incremental auto-vacuum keeps them for its next rows.
void giveSpaceBack(Database &db)
{
    constexpr int Incremental = 2;
    if (db.scalar(QStringLiteral("PRAGMA auto_vacuum")).toInt() != Incremental)
        return;
    const qint64 freePages = db.scalar(QStringLiteral("PRAGMA freelist_count")).toLongLong();
    for (qint64 step = 0; step * VacuumStepPages < freePages; ++step)
        db.transaction([&] { db.exec(QStringLiteral("PRAGMA incremental_vacuum(%1)").arg(VacuumStepPages)); });
}

}  // namespace

std::optional<QString> RequestReplies::requestKey(const QString &text)
{
    static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral(
        "(\\{)?([0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12})(?(1)\\})")));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(2).toUpper();
}

QByteArray RequestReplies::bodyDigest(const QByteArray &body)
{
    QByteArray digest(crypto_generichash_BYTES, Qt::Uninitialized);
    crypto_generichash(reinterpret_cast<unsigned char *>(digest.data()), size_t(digest.size()),
                       reinterpret_cast<const unsigned char *>(body.constData()), size_t(body.size()), nullptr, 0);
    return digest;
}

// The answer to a repeat of request whose id was first used by first; reply: what was kept of
// the first run's reply.
QByteArray RequestReplies::answerToRepeat(const FirstUse &first, const std::optional<QByteArray> &reply,
                                          const OnceRequest &request, const Run &run) const
{
    if (!sameSender(first.sender, request.sender))
        return Reply::message(AnotherSendersText).toJson();
    const bool otherBody = !first.bodyDigest.isEmpty() && first.bodyDigest != request.bodyDigest;
    if (first.action != request.action || otherBody)
        return Reply::message(AnotherRequestsText).toJson();
    if (reply)
        return *reply;
    return request.repeatRunsAgain ? run(true) : Reply::message(DoneWithoutReplyText).toJson();
}

QByteArray RequestReplies::once(const OnceRequest &request, const QDateTime &now, const Run &run)
{
    std::unique_lock lock(mutex_);
    if (const auto it = running_.constFind(request.key); it != running_.constEnd())
        return waitFor(lock, std::shared_ptr<Running>(*it), request);   // a copy: the first run removes its entry
    // Registered before the look-up: a first run either is seen here, or has kept its reply
    // before it ends, so that the look-up finds it.
    const auto running = std::make_shared<Running>(Running{{request.sender, request.action, request.bodyDigest}, false, {}});
    running_.insert(request.key, running);
    lock.unlock();

    QByteArray reply;
    try {
        std::optional<FirstUse> first;
        std::optional<QByteArray> kept;
        {
            auto db = pool_.acquire();
            const QString since = dateTimeText(now.addMSecs(-KeptMs));
            Statement s = db->query(QStringLiteral("SELECT accountid, opid, action, bodydigest, reply FROM sys_requestreply "
                                                   "WHERE requestguid=? AND created>=? UNION ALL "
                                                   "SELECT accountid, opid, action, NULL, NULL FROM sys_requestdone "
                                                   "WHERE requestguid=? AND created>=?"),
                                    {request.key, since, request.key, since});
            if (s.step()) {
                first = FirstUse{{s.integer(0), s.integer(1)}, s.text(2), s.blob(3)};
                if (!s.isNull(4))
                    kept = s.blob(4);
            }
        }
        reply = first ? answerToRepeat(*first, kept, request, run) : runAndKeep(request, now, run);
    } catch (const std::exception &) {
        // A reply that could not be kept is still the answer; a repeat then finds the record of
        // the run (when its writes committed) or runs it anew (when nothing did).
        if (reply.isEmpty())
            reply = Reply::message(QStringLiteral("数据库错误，操作未完成！")).toJson();
    }

    lock.lock();
    running->done = true;
    running->reply = reply;
    running_.remove(request.key);
    lock.unlock();
    finished_.notify_all();
    return reply;
}

QByteArray RequestReplies::waitFor(std::unique_lock<std::mutex> &lock, std::shared_ptr<Running> running,
                                   const OnceRequest &request)
{
    finished_.wait(lock, [&] { return running->done; });
    return answerToRepeat(running->use, running->reply, request, Run());
}

void replyOnCommit(const QByteArray &reply)
{
    BeforeCommitOnThisThread::setReply(reply);
}

std::optional<QByteArray> RequestReplies::keptBytes(const OnceRequest &request, const QByteArray &reply) const
{
    if (request.repeatRunsAgain || reply.size() > settings_.largestReply)
        return std::nullopt;
    return reply;
}

// Before the run, so that the operator's rows stay within the bound at every moment, also while
// his writes run at once: each takes its row's room first, his oldest going to make it.
void RequestReplies::reserveRow(const RequestSender &sender, const QDateTime &now)
{
    auto db = pool_.acquire();
    std::lock_guard lock(keptMutex_);
    Kept &kept = keptOf(*db, sender);
    int &running = runningWrites_[operatorKey(sender)];
    const qint64 bound = settings_.rowsPerOperator;
    if (kept.rows + running >= bound) {
        // Room for a tenth more, so that a steady writer makes room only now and then.
        const qint64 rows = std::max<qint64>(0, std::min(bound * 9 / 10, bound - running - 1));
        pool_.write([&](Database &g) {
            dropBeyondBounds(g, true, {sender.accountId, sender.opId, rows, settings_.bytesPerOperator,
                                       dateTimeText(now.addMSecs(-SparedMs))});
        });
        kept = countKept(*db, sender);
    }
    ++running;
}

void RequestReplies::releaseRow(const RequestSender &sender)
{
    std::lock_guard lock(keptMutex_);
    const auto it = runningWrites_.find(operatorKey(sender));
    if (it != runningWrites_.end() && --*it <= 0)
        runningWrites_.erase(it);
}

QByteArray RequestReplies::runAndKeep(const OnceRequest &request, const QDateTime &now, const Run &run)
{
    reserveRow(request.sender, now);
    const auto release = qScopeGuard([&] { releaseRow(request.sender); });
    const qint64 committedBefore = Database::rowsCommittedOnThisThread();
    QByteArray reply;
    Recorded recorded;
    {
        // With the writes themselves: a server stopped before it keeps the reply still knows
        // that the request was carried out, and has the reply when the work told it.
        BeforeCommitOnThisThread::takeReply();
        const BeforeCommitOnThisThread recordWithTheWrites([&](Database &db) {
            if (db.uncommittedRows() == 0)
                return;
            const std::optional<QByteArray> told = BeforeCommitOnThisThread::takeReply();
            recorded = {true, told ? keptBytes(request, *told) : std::nullopt};
            db.run(KeepSql, {request.key, request.sender.accountId, request.sender.opId, request.action,
                             dateTimeText(now), request.bodyDigest, recorded.reply ? QVariant(*recorded.reply) : QVariant()});
        });
        reply = run(false);
        BeforeCommitOnThisThread::takeReply();
    }
    // A run that changed nothing (a refusal, a request with nothing to do) may simply run again.
    if (Database::rowsCommittedOnThisThread() != committedBefore)
        keep(request, now, reply, recorded);
    return reply;
}

void RequestReplies::keep(const OnceRequest &request, const QDateTime &now, const QByteArray &reply, const Recorded &recorded)
{
    std::optional<QByteArray> bytes = keptBytes(request, reply);
    const qint64 size = bytes ? bytes->size() : 0;
    const QString spared = dateTimeText(now.addMSecs(-SparedMs));
    auto db = pool_.acquire();
    {
        std::lock_guard lock(keptMutex_);
        Kept &kept = keptOf(*db, request.sender);
        if (kept.bytes + size > settings_.bytesPerOperator && !kept.oldest.isEmpty() && kept.oldest < spared) {
            pool_.write([&](Database &g) {
                dropBeyondBounds(g, true, {request.sender.accountId, request.sender.opId, settings_.rowsPerOperator,
                                           settings_.bytesPerOperator * 9 / 10, spared});
            });
            kept = countKept(*db, request.sender);
            if (recorded.row) {   // counted again with its own row
                kept.rows -= 1;
                kept.bytes -= recorded.reply ? recorded.reply->size() : 0;
            }
        }
        if (bytes && kept.bytes + size > settings_.bytesPerOperator)
            bytes.reset();
        // Counted before it is written, so that the replies kept at once share a commit.
        kept.rows += 1;
        kept.bytes += bytes ? size : 0;
        if (kept.oldest.isEmpty())
            kept.oldest = dateTimeText(now);
    }
    if (recorded.row && recorded.reply == bytes)
        return;   // the writes kept it as it is
    pool_.write([&](Database &g) {
        g.run(KeepSql, {request.key, request.sender.accountId, request.sender.opId, request.action, dateTimeText(now),
                        request.bodyDigest, bytes ? QVariant(*bytes) : QVariant()});
    });
}

RequestReplies::Kept RequestReplies::countKept(Database &db, const RequestSender &sender)
{
    Statement s = db.query(QStringLiteral("SELECT count(*), ifnull(sum(length(reply)),0), min(created) "
                                          "FROM sys_requestreply WHERE accountid=? AND opid=?"),
                           {sender.accountId, sender.opId});
    s.step();
    return Kept{s.integer(0), s.integer(1), s.text(2)};
}

RequestReplies::Kept &RequestReplies::keptOf(Database &db, const RequestSender &sender)
{
    const QString key = operatorKey(sender);
    if (const auto it = kept_.find(key); it != kept_.end())
        return *it;
    return *kept_.insert(key, countKept(db, sender));
}

void RequestReplies::prune(const QDateTime &now)
{
    auto db = pool_.acquire();
    {
        std::lock_guard lock(keptMutex_);
        db->transaction([&] {
            const QString dayAgo = dateTimeText(now.addMSecs(-KeptMs));
            db->run(QStringLiteral("DELETE FROM sys_requestreply WHERE created<?"), {dayAgo});
            db->run(QStringLiteral("DELETE FROM sys_requestdone WHERE created<?"), {dayAgo});
            dropBeyondBounds(*db, false, {settings_.rowsPerOperator, settings_.bytesPerOperator,
                                          dateTimeText(now.addMSecs(-SparedMs))});
        });
        kept_.clear();
    }
    giveSpaceBack(*db);
}
