#include "EditMulti.h"

namespace {

// One row per master table the save takes; a table's own checks go in its check function.
const std::vector<MasterDetailRule> &rules()
{
    static const std::vector<MasterDetailRule> list = {
        {QStringLiteral("aa_goods"), QStringLiteral("tablecode"),
         {{QStringLiteral("aa_goodsmaterials"), QStringLiteral("goodsid")}}, nullptr},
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
