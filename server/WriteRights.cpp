/*
 * Maps a table and a kind of write to the right code an operator needs, and tests a session
 * against such a code. moduleOfTable gives each client-writable table a three-digit module and
 * actionCode a two-digit action, and rightCodeFor joins them after "01". A table missing from the
 * map yields an empty code, which hasRight lets only administrators pass. checkWriteRight turns
 * that test into the text sent back to the client, where an empty text means the write may go
 * ahead.
 */
#include "WriteRights.h"

#include <QHash>

// Exported through WriteRights.h as the names of the administrator's and the operator's rights.
const QString AdministratorRightName = QStringLiteral("管理员权限");
const QString OperatorRightName = QStringLiteral("普通权限");

namespace {

// Module codes of the tables clients write; tables missing here are for administrators only.
const QHash<QString, QString> &moduleOfTable()
{
    // A function-local static, so it is built once, on the first call, and shared by every lookup.
    // Its keys are lower case to match the lowering done in rightCodeFor.
    static const QHash<QString, QString> modules = {
        {QStringLiteral("aa_texture"), QStringLiteral("001")},   {QStringLiteral("aa_parea"), QStringLiteral("001")},
        {QStringLiteral("aa_unit"), QStringLiteral("001")},      {QStringLiteral("aa_brand"), QStringLiteral("001")},
        {QStringLiteral("aa_color"), QStringLiteral("001")},     {QStringLiteral("aa_store"), QStringLiteral("001")},
        {QStringLiteral("aa_inouttype"), QStringLiteral("001")}, {QStringLiteral("aa_printway"), QStringLiteral("001")},
        {QStringLiteral("aa_department"), QStringLiteral("002")},
        {QStringLiteral("aa_staff"), QStringLiteral("003")},
        {QStringLiteral("aa_companytype"), QStringLiteral("005")},
        {QStringLiteral("aa_company"), QStringLiteral("006")},
        {QStringLiteral("aa_goodstype"), QStringLiteral("008")},
        {QStringLiteral("aa_goods"), QStringLiteral("009")},     {QStringLiteral("aa_goodsmaterials"), QStringLiteral("009")},
        {QStringLiteral("aa_picfile"), QStringLiteral("010")},
        {QStringLiteral("oa_note"), QStringLiteral("020")},
        {QStringLiteral("oa_callboard"), QStringLiteral("021")},
        {QStringLiteral("pr_printcfg"), QStringLiteral("022")},
        {QStringLiteral("aa_stafflvcfg"), QStringLiteral("024")},
    };
    return modules;
}

QString actionCode(WriteKind kind)
{
    switch (kind) {
    case WriteKind::Insert: return QStringLiteral("03");
    case WriteKind::Update: return QStringLiteral("04");
    case WriteKind::Delete: return QStringLiteral("05");
    }
    // Not reached for any of the three enumerators; it keeps every path returning a value.
    return QString();
}

}  // namespace

QString rightCodeFor(const QString &table, WriteKind kind)
{
    // The lookup ignores case because the name is lowered first. For example, "AA_Goods" with
    // Update gives "01" + "009" + "04" = "0100904". An unknown table gives an empty module and so
    // an empty code.
    QString module = moduleOfTable().value(table.toLower());
    return module.isEmpty() ? QString() : QStringLiteral("01") + module + actionCode(kind);
}

bool hasRight(const Session &session, const QString &code)
{
    // Administrators pass whatever the code is. Anyone else needs a non-empty code that is present
    // in their rights, so an empty code never lets them pass.
    return session.administrator || (!code.isEmpty() && session.rights.contains(code));
}

QString checkWriteRight(const Session &session, const QString &table, WriteKind kind)
{
    if (hasRight(session, rightCodeFor(table, kind)))
        return QString();
    return QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！");
}
