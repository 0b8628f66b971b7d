#include "EditMulti.h"

#include "ActionRegistry.h"
#include "ActionSupport.h"
#include "AppServer.h"
#include "StaffRules.h"

namespace {

// The administrator flag and the rights rows need the rights right and never one's own record;
// a new member starts with the empty password. (Rights rows are deleted only when they belong
// to the member: the save's own rule for every detail table.)
void checkStaffSave(MasterSave &save)
{
    StaffSaveShape shape;
    shape.staffId = save.inserted ? 0 : save.masterId;
    shape.insert = save.inserted;
    shape.fldname = save.ctx.text("fldname");
    shape.fldcontent = save.ctx.text("fldcontent");
    shape.rightsInserted = int(save.detailInserts + save.detailEdits);
    shape.rightsDeleted = int(save.detailDeletes);
    if (const QString refusal = checkStaffAccessChange(*save.ctx.session, shape); !refusal.isEmpty())
        throw ActionRefusal(refusal);
    if (save.inserted)
        storeEmptyPassword(save.db, save.ctx.server.hasher(), save.masterId);
}

// One row per master table the save takes; a table's own checks go in its check function.
const std::vector<MasterDetailRule> &rules()
{
    static const std::vector<MasterDetailRule> list = {
        {QStringLiteral("aa_goods"), QStringLiteral("tablecode"),
         {{QStringLiteral("aa_goodsmaterials"), QStringLiteral("goodsid")}}, nullptr},
        {QStringLiteral("aa_staff"), QStringLiteral("tablecode"),
         {{QStringLiteral("xt_authoritydetail"), QStringLiteral("staffid")}}, checkStaffSave},
    };
    return list;
}

}  // namespace

const MasterDetailRule *masterDetailRule(QStringView table)
{
    for (const MasterDetailRule &r : rules())
        if (QStringView(r.masterTable).compare(table, Qt::CaseInsensitive) == 0)
            return &r;
    return nullptr;
}
