#include "AppServer.h"

#include "Actions.h"
#include "DemoData.h"
#include "SqlGrammar.h"

namespace {

const QString SessionLostText = QStringLiteral("登陆已失效，请重新登陆！");

// The body's account set and operator must be those the GUID was bound to.
bool bodyMatchesSession(const JsonFields &body, const Session &session)
{
    auto accountId = body.text(u"accountid");
    if (accountId && accountId->trimmed().toLongLong() != session.accountId)
        return false;
    auto opId = body.text(u"opid");
    if (opId && opId->trimmed().toLongLong() != session.opId)
        return false;
    return true;
}

}  // namespace

AppServer::AppServer(ServerSettings settings)
    : settings_(std::move(settings)), pool_(settings_.databasePath),
      hasher_(settings_.pwhashOps, settings_.pwhashMem), clock_([] { return QDateTime::currentDateTime(); })
{
    settings_.resolveFolders();
    auto db = pool_.acquire();
    bool fresh = db->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name='aa_goods'")).toInt() == 0;
    Schema::create(*db);
    schema_ = Schema::load(*db);
    if (fresh && settings_.demo)
        fillDemoData(*db, settings_, hasher_, now());
}

QByteArray AppServer::handle(const QString &action, const QByteArray &body, const RequestHeaders &headers)
{
    const ActionDef *def = findAction(action);
    if (!def)
        return Reply::message(QStringLiteral("未知的操作：") + action).toJson();
    std::optional<JsonFields> fields = readJsonObject(body);
    if (!fields)
        return Reply::message(QStringLiteral("请求内容不是有效的 JSON！")).toJson();
    ActionContext ctx{*this, *fields, headers, std::nullopt, now()};
    if (def->policy == SessionPolicy::Required) {
        ctx.session = sessions_.find(headers.loginGuid);
        if (!ctx.session || !bodyMatchesSession(*fields, *ctx.session))
            return Reply::message(SessionLostText).toJson();
    }
    try {
        return def->run(ctx).toJson();
    } catch (const sqlg::SqlError &e) {
        return Reply::message(QStringLiteral("请求被拒绝：") + e.text).toJson();
    } catch (const DbError &e) {
        QString what = QString::fromUtf8(e.what());
        if (what.contains(QLatin1String("FOREIGN KEY")))
            return Reply::message(QStringLiteral("该数据已被其它资料引用，不能删除或修改！")).toJson();
        return Reply::message(QStringLiteral("数据库错误：") + what).toJson();
    } catch (const std::exception &e) {
        return Reply::message(QStringLiteral("服务器错误：") + QString::fromUtf8(e.what())).toJson();
    }
}
