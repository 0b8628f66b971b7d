#include "ActionRegistry.h"
#include "ActionSupport.h"
#include "Database.h"
#include "DomainActions.h"

namespace {

Reply auditOrDeleteBill(ActionContext &ctx)
{
    int billFlag = int(ctx.integer("billflag"));
    int proFlag = int(ctx.integer("proflag"));
    if ((billFlag != 0 && billFlag != 1) || proFlag < 0 || proFlag > 2)
        return Reply::message(QStringLiteral("单据类型或操作无效！"));
    static const char *modules[] = {"017", "019"};
    static const char *actions[] = {"06", "07", "05"};
    QString code = QStringLiteral("01") + QLatin1String(modules[billFlag]) + QLatin1String(actions[proFlag]);
    if (!hasRight(*ctx.session, code))
        return Reply::message(NoRightText);
    auto db = ctx.server.pool().acquire();
    QString msg;
    db->transaction([&] {
        Statement bill = db->query(QStringLiteral("SELECT billstate, ifnull(billcode,'') FROM st_inout "
                                                  "WHERE inoutid=? AND billtype=?"),
                                   {ctx.integer("tbid"), billFlag});
        if (!bill.step()) {
            msg = QStringLiteral("单据不存在！");
            return;
        }
        qint64 state = bill.integer(0);
        QString billCode = bill.text(1);
        static const qint64 requiredState[] = {0, 1, 0};
        static const char *stateText[] = {"只有待审核的单据才能审核！", "只有已审核的单据才能反审核！",
                                          "只有待审核的单据才能删除！"};
        if (state != requiredState[proFlag]) {
            msg = QString::fromUtf8(stateText[proFlag]);
            return;
        }
        if (proFlag == 2)
            db->run(QStringLiteral("DELETE FROM st_inout WHERE inoutid=?"), {ctx.integer("tbid")});
        else
            db->run(QStringLiteral("UPDATE st_inout SET billstate=? WHERE inoutid=?"),
                    {proFlag == 0 ? 1 : 0, ctx.integer("tbid")});
        static const char *logText[] = {"审核单据", "反审核单据", "删除单据"};
        writeLog(*db, billFlag + 2, ctx.integer("tbid"), ctx.session->opId, ctx.now, billCode,
                 QString::fromUtf8(logText[proFlag]));
    });
    return Reply::message(msg);
}

}  // namespace

void registerBillActions(ActionRegistry &registry)
{
    registry.add(QStringLiteral("AA_YesNoDelBill"), auditOrDeleteBill, SessionPolicy::Required);
}
