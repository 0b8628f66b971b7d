/*
 * Supplies the SQL condition fragments of the staff and customer lists: the search menu entries
 * with their {t} marks, the state filter and the category prefix filter. All of them use the list
 * alias a.
 */
#include "OrgListConditions.h"

#include "TextHelpers.h"

namespace {

PagedListTab::SearchEntry entry(const char *caption, const char *condition)
{
    return {QString::fromUtf8(caption), QString::fromUtf8(condition)};
}

} // namespace

QList<PagedListTab::SearchEntry> StaffSearchEntries()
{
    // Each fragment starts with a space. The "显示全部" entry has an empty condition and adds nothing.
    return {entry("模糊查询", " ((a.name like '%{t}%' or a.namecode like '%{t}%') or a.tablecode like '%{t}%' or"
                              " a.phone like '%{t}%' or a.adr like '%{t}%' or a.remark like '%{t}%')"),
            entry("按员工编号查询", " a.tablecode like '%{t}%'"),
            entry("按员工姓名查询", " (a.name like '%{t}%' or a.namecode like '%{t}%')"),
            entry("按联系电话查询", " (a.phone like '%{t}%')"),
            entry("按地址查询", " (a.adr like '%{t}%')"),
            entry("按备注查询", " a.remark like '%{t}%'"),
            entry("显示全部", "")};
}

QList<PagedListTab::SearchEntry> CompanySearchEntries()
{
    return {entry("模糊查询", " ((a.name like '%{t}%' or a.namecode like '%{t}%') or a.tablecode like '%{t}%' or"
                              " a.linkman like '%{t}%' or a.phone like '%{t}%' or a.adr like '%{t}%')"),
            entry("按客户编号查询", " a.tablecode like '%{t}%'"),
            entry("按客户名称查询", " (a.name like '%{t}%' or a.namecode like '%{t}%')"),
            entry("按客户联系人查询", " (a.linkman like '%{t}%')"),
            entry("按联系电话查询", " (a.phone like '%{t}%')"),
            entry("按地址查询", " a.adr like '%{t}%'"),
            entry("按备注查询", " a.remark like '%{t}%'"),
            entry("显示全部", "")};
}

// The result begins with " and", so it is appended to a condition already present. State 0 and any
// unknown state add nothing.
QString StateCondition(int state)
{
    switch (state) {
    case 1: return QStringLiteral(" and a.useflag=0");
    case 2: return QStringLiteral(" and a.useflag=1");
    default: return QString();
    }
}

QString LevelCodeCondition(const QString &levelcode)
{
    // This is a prefix match. Levelcode 0102 gives a.levelcode like '0102%', which takes that
    // category and every code starting with it; apostrophes are doubled first.
    return QStringLiteral("a.levelcode like '") + QuoteSqlText(levelcode) + QStringLiteral("%'");
}
