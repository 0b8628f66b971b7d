/*
 * Builds the query fragments and column layouts for lookup reads. Conditions are written against
 * the alias "a" that LookupReadTable gives the table, and search text is quoted through
 * QuoteSqlText before going into like patterns. The two-column variants of the company and staff
 * tables search, show and size more columns; others use name and namecode.
 */
#include "LookupRequests.h"

#include "TextHelpers.h"

namespace {

// Table names are compared case-insensitively.
bool same(const QString &a, const char *b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

// E.g. column "name" with q "ab" gives "a.name like '%ab%'"; q is pasted in as it is given.
QString like(const char *column, const QString &q)
{
    return QStringLiteral("a.") + QLatin1String(column) + QStringLiteral(" like '%") + q + QStringLiteral("%'");
}

GridColumn column(const char *field, const char *caption, int width, bool readOnly)
{
    return MakeGridColumn(field, caption, width, readOnly, ColumnKind::Text);
}

} // namespace

bool IsStaffTable(const QString &table) { return same(table, "aa_staff") || same(table, "v_aa_stafflist"); }
bool IsCompanyTable(const QString &table) { return same(table, "aa_company"); }

QString LookupAllRowsCondition() { return QStringLiteral(" 1=1"); }

QString LookupSearchCondition(LookupKind kind, const QString &table, const QString &text)
{
    const QString q = QuoteSqlText(text);
    // Text that quotes to empty searches all rows.
    if (q.isEmpty())
        return LookupAllRowsCondition();
    const QString names = QStringLiteral("(") + like("name", q) + QStringLiteral(" or ") + like("namecode", q)
                          + QStringLiteral(")");
    // The company table, in a two-column lookup, also searches code, contact, phone and address.
    if (kind == LookupKind::TwoColumn && IsCompanyTable(table))
        return QStringLiteral(" (") + names + QStringLiteral(" or ") + like("tablecode", q) + QStringLiteral(" or ")
               + like("linkman", q) + QStringLiteral(" or ") + like("phone", q) + QStringLiteral(" or ") + like("adr", q)
               + QStringLiteral(")");
    // Both staff tables, in a two-column lookup, also search code, phone, address and remark.
    if (kind == LookupKind::TwoColumn && IsStaffTable(table))
        return QStringLiteral(" (") + names + QStringLiteral(" or ") + like("tablecode", q) + QStringLiteral(" or ")
               + like("phone", q) + QStringLiteral(" or ") + like("adr", q) + QStringLiteral(" or ") + like("remark", q)
               + QStringLiteral(")");
    // Every other case searches name and namecode only.
    return QStringLiteral(" ") + names;
}

QString LookupReadCondition(const QString &condition, const QString &extraCondition)
{
    // E.g. " 1=1" with extra "x=1" gives " 1=1 and a.useflag=0 and x=1"; an empty extra adds
    // nothing.
    QString read = condition + QStringLiteral(" and a.useflag=0");
    if (!extraCondition.isEmpty())
        read += QStringLiteral(" and ") + extraCondition;
    return read;
}

// The alias is what the "a." prefixes in the conditions refer to.
QString LookupReadTable(const QString &table) { return table + QStringLiteral(" a"); }

QList<GridColumn> TwoColumnLookupColumns(const QString &table)
{
    if (IsCompanyTable(table))
        return {column("tablecode", "客户编号", 100, true), column("name", "客户名称", 100, true),
                column("linkman", "联系人", 100, true), column("phone", "联系电话", 100, true),
                column("adr", "地址", 100, true)};
    // Only the staff list view gets this layout; aa_staff falls to the name and namecode columns.
    if (same(table, "v_aa_stafflist"))
        return {column("tablecode", "员工编号", 100, true), column("name", "员工姓名", 100, true),
                column("by_department", "业务部门", 100, true)};
    return {column("name", "名称", 100, true), column("namecode", "助记码", 100, true)};
}

int TwoColumnLookupWidth(const QString &table)
{
    if (IsCompanyTable(table))
        return 600;
    if (same(table, "v_aa_stafflist"))
        return 400;
    return 300;
}

QList<GridColumn> OneColumnLookupColumns()
{
    // Only the name column is editable here; namecode is read-only.
    return {column("name", "名称", 165, false), column("namecode", "助记码", 90, true)};
}

QString TwoColumnLookupBaseTable(const QString &table)
{
    // The staff list view is mapped to its base table; every other table maps to itself.
    return same(table, "v_aa_stafflist") ? QStringLiteral("aa_staff") : table;
}
