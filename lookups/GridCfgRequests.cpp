/*
 * Builds and sends the grid configuration dialog's requests. GridColumnsSaveOf turns an open
 * configuration table into a field list and one SQL value text per row. SaveGridColumns posts
 * those texts as numbered insertdata arrays, CopyGridColumns posts the target staff ids, and
 * ResetGridColumns deletes through PostDelete1. Every request returns the server's msg or a fixed
 * failure text, and IsSuccessMessage is what decides whether that text means success.
 */
#include "GridCfgRequests.h"

#include "LoginState.h"
#include "MemTable.h"
#include "Requests.h"
#include "TextHelpers.h"

namespace {

QString quoted(const QString &text)
{
    // Builds an SQL text literal: the escaped text between apostrophes, e.g. a'b becomes 'a''b'.
    return QStringLiteral("'") + QuoteSqlText(text) + QStringLiteral("'");
}

bool isSentColumn(const QString &name)
{
    // staffid and gridname are already the first two names in the field list and take the operator
    // and the grid, so sending them from the table would repeat them.
    static const QStringList notSent = {QStringLiteral("recid"), QStringLiteral("stafflvcfgid"), QStringLiteral("staffid"),
                                        QStringLiteral("gridname")};
    return !notSent.contains(name, Qt::CaseInsensitive);
}

QString valueText(const MemTable &table, int row, int col)
{
    // The checks run in order: booleans and strings are handled before the null test, so a null
    // boolean sends 0 and a null string sends ''. Only other types can become NULL.
    const FieldType type = table.field(col).type;
    const QVariant value = table.value(row, col);
    if (type == FieldType::Boolean)
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (isStringType(type))
        return quoted(value.toString());
    if (value.isNull() || !value.isValid())
        return QStringLiteral("NULL");
    const QString text = displayText(type, value);
    return isDateTimeType(type) ? quoted(text) : text;
}

QString replyMessage(HttpClient &client, const QString &action, const JsonObject &body, const QString &failure)
{
    // A failed post and a reply without "msg" both give the failure text.
    const std::optional<JsonFields> reply = PostJson(client, action, body);
    if (!reply)
        return failure;
    return reply->text(u"msg").value_or(failure);
}

} // namespace

GridColumnsSave GridColumnsSaveOf(const MemTable &table, int opId, const QString &gridName)
{
    QList<int> sent;
    QStringList names = {QStringLiteral("staffid"), QStringLiteral("gridname")};
    // Starts at column 1, so the table's first column is never sent, whatever its name.
    for (int col = 1; col < table.fieldCount(); ++col) {
        if (isSentColumn(table.field(col).name)) {
            sent << col;
            names << table.field(col).name;
        }
    }
    GridColumnsSave save;
    save.fldname = names.join(u',');
    // Example: opId 7 and grid orders give "7,'orders'", and a row might then become
    // "7,'orders','Qty',100,1".
    const QString owner = QString::number(opId) + QStringLiteral(",") + quoted(gridName);
    // A closed table yields no rows, but fldname is still filled.
    for (int row = 0; table.isOpen() && row < table.rowCount(); ++row) {
        QString text = owner;
        for (int col : sent)
            text += u',' + valueText(table, row, col);
        save.rows << text;
    }
    return save;
}

bool IsSuccessMessage(const QString &msg)
{
    // Both an empty message and "no" count as success.
    return msg.isEmpty() || msg == QLatin1String("no");
}

QString SaveGridColumns(HttpClient &client, const QString &gridName, const GridColumnsSave &save)
{
    JsonObject body = CommonBody();
    body.add("gridname", gridName).add("rowcnt", int(save.rows.size())).add("fldname", save.fldname);
    // Each row goes as a one-element array named insertdata0, insertdata1 and so on, and rowcnt
    // tells the server how many to read.
    for (int k = 0; k < save.rows.size(); ++k)
        body.addArray(QStringLiteral("insertdata") + QString::number(k), {save.rows[k]});
    return replyMessage(client, QStringLiteral("XT_ColCfg/"), body, QStringLiteral("保存失败！"));
}

QString CopyGridColumns(HttpClient &client, const QString &gridName, const QStringList &targetStaffIds)
{
    JsonObject body = CommonBody();
    // souid is the current operator, whose stored rows are the source of the copy.
    body.add("gridname", gridName).add("souid", OpId).add("rowcnt", int(targetStaffIds.size()));
    for (int k = 0; k < targetStaffIds.size(); ++k)
        body.addArray(QStringLiteral("insertdata") + QString::number(k), {targetStaffIds[k]});
    return replyMessage(client, QStringLiteral("XT_ColCopy/"), body, QStringLiteral("复制失败！"));
}

QString ResetGridColumns(HttpClient &client, const QString &gridName)
{
    // The condition limits the delete to the current operator's rows for this grid only.
    const QString msg = PostDelete1(client, QStringLiteral("aa_stafflvcfg"),
                                    QStringLiteral(" staffid=") + QString::number(OpId) + QStringLiteral(" and gridname=")
                                        + quoted(gridName));
    // No rows of the operator's own: the grid uses the defaults already, which is what was asked.
    return msg == MissingRecordText ? QString() : msg;
}
