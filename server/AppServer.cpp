/*
 * Turns one POSTed action into a JSON reply. Each request looks up its action, parses the body and
 * charges the parsed members to the memory budget. It then checks the session and right where the
 * action's policy asks, runs the action, and turns any exception into a message. Every path writes
 * one line to the request log. Writes sent with a request GUID go through the kept replies so a
 * repeat gets the first run's reply. The constructor prepares the database, its schema and files,
 * and starts a periodic prune of the kept replies.
 */
#include "AppServer.h"

#include "ColumnValues.h"
#include "DemoData.h"
#include "SqlGrammar.h"
#include "actions/ActionRegistry.h"
#include "actions/ActionSupport.h"
#include "actions/FileStore.h"
#include "actions/OperatorAccess.h"

#include <QElapsedTimer>

#include <ctime>
#include <new>

namespace {

// runChecked returns this in place of running the action when the session is unknown, idle, barred
// from login, or bound to another account set or operator.
const QString SessionLostText = QStringLiteral("登陆已失效，请重新登陆！");

// The body's account set and operator must be those the GUID was bound to.
bool bodyMatchesSession(const JsonFields &body, const Session &session)
{
    // A member is checked only when the body has it, so a body without accountid or opid passes.
    // For example, opid " 7 " trims to 7 and matches a session whose opId is 7, while "abc"
    // converts to 0 and fails.
    auto accountId = body.text(u"accountid");
    if (accountId && accountId->trimmed().toLongLong() != session.accountId)
        return false;
    auto opId = body.text(u"opid");
    if (opId && opId->trimmed().toLongLong() != session.opId)
        return false;
    return true;
}

// For the request log: whether the reply refused or failed (its "msg" or a login's result).
QString outcomeOf(const Reply &reply)
{
    // A nonzero myresult counts as refused before msg is looked at; myresult "2" with msg "ok" is
    // still refused.
    const QString result = reply.text(QStringLiteral("myresult"));
    if (!result.isEmpty() && result != QLatin1String("0"))
        return QStringLiteral("refused");
    const QString msg = reply.text(QStringLiteral("msg"));
    return msg.isEmpty() || msg == QLatin1String("ok") ? QStringLiteral("ok") : QStringLiteral("refused");
}

QString refusalText(const QString &reason)
{
    return QStringLiteral("请求被拒绝：") + reason;
}

}  // namespace

const QString OutOfMemoryText = QStringLiteral("服务器内存不足，请稍后再试！");
const QString BusyText = QStringLiteral("服务器繁忙，请稍后再试！");
const QString ReplyTooLargeText = QStringLiteral("答复过大，服务器无法发送！");
const QString RequestTooLargeText = QStringLiteral("请求内容过多，服务器无法处理！");

// never means no wait could ever make room, so the client is told the reply is too large rather
// than to try later.
const QString &noRoomText(const NoRoom &e) { return e.never ? ReplyTooLargeText : BusyText; }

void keepLoadedTimeZone()
{
    // The C library's name of its default zone: loaded once, then known by its unchanged name.
    if (!qEnvironmentVariableIsSet("TZ")) {
        // Only when TZ is unset: tzset then reads the zone once, and later local-time calls see
        // the same TZ value.
        qputenv("TZ", ":/etc/localtime");
        tzset();
    }
}

// Members start in their order of declaration in the class. A sessionIdleMinutes of 0 or less is
// raised to 1 minute, which gives an idle limit of 60000 ms.
AppServer::AppServer(ServerSettings settings)
    : settings_(std::move(settings)), budget_(settings_.memoryBudgetBytes), pool_(settings_.databasePath),
      sessions_(qint64(std::max(1, settings_.sessionIdleMinutes)) * 60 * 1000), throttle_({}, settings_.loginDelayCapMs),
      hasher_(settings_.pwhashOps, settings_.pwhashMem), actions_(std::make_unique<ActionRegistry>(allActions())),
      requestReplies_(pool_, settings_.keptReplies), readShapes_(settings_.readShapes),
      clock_([] { return QDateTime::currentDateTime(); })
{
    // Opening makes a new database's file, whose mode the server's other files take.
    auto db = pool_.acquire();
    settings_.resolveFolders();
    requestLog_.open(settings_.requestLogPath, settings_.fileModes);
    // This is measured before Schema::create, which would add the table, so demo data goes only
    // into a database that had none.
    bool fresh = db->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name='aa_goods'")).toInt() == 0;
    const UpgradeReport upgrade = Schema::create(*db);
    for (const QString &misfit : upgrade.keptMisfits)
        requestLog_.error(QStringLiteral("schema upgrade"), misfit);
    // Attachment files the upgrade freed are deleted only after the schema work has run.
    removeAttachmentFiles(settings_.filesDir, upgrade.freedFiles);
    schema_ = Schema::load(*db);
    if (fresh && settings_.demo)
        fillDemoData(*db, settings_, hasher_, now());
    removeStrayFiles(*db, settings_.filesDir, settings_.strayFileGraceMs);
    // A failed prune is logged and caught, so no exception leaves the task.
    pruneKeptReplies_ = std::make_unique<PeriodicTask>(settings_.keptReplies.pruneEveryMs, [this] {
        try {
            requestReplies_.prune(now());
        } catch (const std::exception &e) {
            requestLog_.error(QStringLiteral("pruning the kept replies"), QString::fromUtf8(e.what()));
        }
    });
}

AppServer::~AppServer() = default;

QDateTime AppServer::now() const
{
    // The lock keeps setClock from swapping clock_ while a worker or the pruning task calls it.
    std::lock_guard lock(clockMutex_);
    return clock_();
}

void AppServer::setClock(std::function<QDateTime()> clock)
{
    std::lock_guard lock(clockMutex_);
    clock_ = std::move(clock);
}

std::optional<Session> AppServer::currentSession(const QString &guid, const QDateTime &now)
{
    // This call marks the session as used; an unknown or idle GUID ends the check here.
    std::optional<Session> session = sessions_.use(guid, now.toMSecsSinceEpoch());
    if (!session)
        return std::nullopt;
    // Read again only after a commit: asking the database on every request costs more than many a reply.
    const qint64 version = accessVersion_.get(QString(), [&] { return accessVersion(*pool_.acquire()); });
    if (version == session->accessVersion)
        return session;
    auto db = pool_.acquire();
    const OperatorAccess access = readOperatorAccess(*db, session->opId);
    // Every session of this operator is refreshed with the new access and version, not only this
    // one.
    sessions_.refreshOperator(session->opId, access, version);
    if (!access.canLogIn)
        return std::nullopt;
    session->administrator = access.administrator;
    session->rights = access.rights;
    session->accessVersion = version;
    return session;
}

namespace {

// The memory the members read as texts hold: each text with its header, and the member's pair.
qint64 parsedBytes(const JsonFields &fields)
{
    // The size is an estimate: 24 bytes per text header, and 2 bytes per UTF-16 unit of capacity.
    // A member with capacities 4 and 10 costs sizeof m + 48 + 28 bytes.
    constexpr qint64 TextHeader = 24;
    qint64 bytes = 0;
    for (const JsonFields::Member &m : fields.members())
        bytes += qint64(sizeof m) + 2 * TextHeader + 2 * (qint64(m.first.capacity()) + qint64(m.second.capacity()));
    return bytes;
}

}  // namespace

bool AppServer::isSmallRequest(QStringView action)
{
    // Names match exactly and case-sensitively.
    return action == u"AA_LinkSrv" || action == u"XT_LoginUser" || action == u"AA_GetLoginData"
           || action == u"AA_GetPackData";
}

QByteArray AppServer::handle(const QString &action, const QByteArray &body, const RequestHeaders &headers)
{
    BudgetHold room(budget_);
    return handle(action, body, headers, room);
}

QByteArray AppServer::handle(const QString &action, const QByteArray &body, const RequestHeaders &headers,
                             BudgetHold &room)
{
    QElapsedTimer timer;
    timer.start();
    // Unknown names are refused before the body is parsed, and are logged cut to 64 characters.
    const ActionDef *def = actions_->find(action);
    if (!def) {
        requestLog_.request(action.left(64), 0, timer.elapsed(), QStringLiteral("unknown action"));
        return Reply::message(QStringLiteral("未知的操作：") + action).toJson();
    }
    std::optional<JsonFields> fields;
    try {
        // Running out of memory while parsing is reported as such, never as a body that is not
        // JSON.
        fields = readRequestObject(body);
    } catch (const std::bad_alloc &) {
        requestLog_.request(action, 0, timer.elapsed(), QStringLiteral("out of memory"));
        return Reply::message(OutOfMemoryText).toJson();
    }
    if (!fields) {
        requestLog_.request(action, 0, timer.elapsed(), QStringLiteral("not JSON"));
        return Reply::message(QStringLiteral("请求内容不是有效的 JSON！")).toJson();
    }
    // What the parse holds beside the body: the members read as texts, short ones widened.
    try {
        // The body's own bytes are already in room; only the parsed members are added.
        room.grow(parsedBytes(*fields));
    } catch (const NoRoom &e) {
        requestLog_.request(action, 0, timer.elapsed(), QStringLiteral("no room"));
        return Reply::message(e.never ? RequestTooLargeText : BusyText).toJson();
    }
    ActionContext ctx{*this, *fields, headers, room, std::nullopt, now()};
    // Only writes with a non-empty request GUID go through runOnce, and the log marks them "once"
    // whatever the outcome.
    if (def->writes && !headers.requestGuid.isEmpty()) {
        QByteArray reply = runOnce(action, *def, ctx, body);
        requestLog_.request(action, ctx.operatorId, timer.elapsed(), QStringLiteral("once"));
        return reply;
    }
    Reply reply = run(action, *def, ctx);
    // A Required action whose context still has no session was refused for its session, including
    // when currentSession threw.
    const bool sessionLost = def->policy == SessionPolicy::Required && !ctx.session;
    requestLog_.request(action, ctx.operatorId, timer.elapsed(), sessionLost ? QStringLiteral("no session") : outcomeOf(reply));
    return reply.toJson();
}

// A write sent with a RequestGuid: a repeat of it by the same operator gets the first run's reply.
// Without a valid session it runs as any request, and is refused.
QByteArray AppServer::runOnce(const QString &action, const ActionDef &def, ActionContext &ctx, const QByteArray &body)
{
    // A malformed GUID is refused before any session lookup.
    const std::optional<QString> key = RequestReplies::requestKey(ctx.headers.requestGuid);
    if (!key)
        return Reply::message(QStringLiteral("请求编号不正确！")).toJson();
    // find leaves the session's last use unchanged; runChecked's currentSession marks it later.
    // With no session, the write is not kept and runChecked refuses it.
    const std::optional<Session> session = sessions_.find(ctx.headers.loginGuid);
    if (!session)
        return run(action, def, ctx).toJson();
    // A repeat is matched by key, account set and operator, action and body digest.
    const OnceRequest request{*key, {session->accountId, session->opId}, action, RequestReplies::bodyDigest(body),
                              def.repeatRunsAgain};
    return requestReplies_.once(request, ctx.now, [&](bool repeat) {
        // The action learns whether this run answers a repeat.
        ctx.repeat = repeat;
        return run(action, def, ctx).toJson();
    });
}

Reply AppServer::run(const QString &action, const ActionDef &def, ActionContext &ctx)
{
    // Handlers are tried in order, so bad_alloc is caught before the final std::exception handler,
    // which covers every other standard exception.
    try {
        return runChecked(def, ctx);
    } catch (const ActionRefusal &e) {
        return Reply::message(e.text);
    } catch (const sqlg::SqlError &e) {
        return Reply::message(refusalText(e.text));
    } catch (const KeysExhausted &e) {
        return Reply::message(QStringLiteral("【") + e.table() + QStringLiteral("】的编号已用尽，无法新增！"));
    } catch (const DbError &e) {
        const QString what = QString::fromUtf8(e.what());
        // A computed value its column cannot store: refused as a literal would have been.
        if (const std::optional<QString> misfit = sqlg::misfitInError(what))
            return Reply::message(refusalText(*misfit));
        requestLog_.error(action, what);
        if (what.contains(QLatin1String("FOREIGN KEY")))
            return Reply::message(QStringLiteral("该数据已被其它资料引用，不能删除或修改！"));
        return Reply::message(QStringLiteral("数据库错误，操作未完成！"));
    } catch (const NoRoom &e) {
        return Reply::message(noRoomText(e));
    } catch (const std::bad_alloc &) {
        requestLog_.error(action, QStringLiteral("out of memory"));
        return Reply::message(OutOfMemoryText);
    } catch (const std::exception &e) {
        requestLog_.error(action, QString::fromUtf8(e.what()));
        return Reply::message(QStringLiteral("服务器错误，操作未完成！"));
    }
}

Reply AppServer::runChecked(const ActionDef &def, ActionContext &ctx)
{
    // The checks run in order: session, then the body's account set and operator, then the
    // action's right. ctx.session and operatorId are set only after the first two pass.
    if (def.policy == SessionPolicy::Required) {
        std::optional<Session> session = currentSession(ctx.headers.loginGuid, ctx.now);
        if (!session || !bodyMatchesSession(ctx.body, *session))
            return Reply::message(SessionLostText);
        ctx.session = std::move(session);
        ctx.operatorId = ctx.session->opId;
        if (!def.right.isEmpty() && !hasRight(*ctx.session, def.right))
            return Reply::message(NoRightText);
    }
    return def.run(ctx);
}
