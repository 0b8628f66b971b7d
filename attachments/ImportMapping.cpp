/*
 * Describes each import kind: its server table, its system fields and its template path. It also
 * carries one sheet row through the import. AutoMapping pairs the fields with sheet columns, and
 * RequiredFieldsMapped checks the result. ImportRowBody then builds each row's request,
 * ImportRowOutcome turns that row's reply into a list line, and ResultListFileText writes the
 * lines out.
 */
#include "ImportMapping.h"

#include "WriteOnce.h"

#include "HttpClient.h"
#include "JsonReply.h"
#include "Requests.h"

#include <QDir>

#include <stdexcept>

namespace {

const QString FailedPreset = QStringLiteral("导入失败！");

// Numbers from 1 to count: numbered("字符型", 2) gives "字符型1" and "字符型2". A count of zero or less
// gives an empty list.
QStringList numbered(const QString &stem, int count)
{
    QStringList keys;
    for (int i = 1; i <= count; ++i)
        keys << stem + QString::number(i);
    return keys;
}

}  // namespace

QString ImportTable(int importKind)
{
    // Every kind other than Customers, SamplesUpdate among them, writes "aa_goods".
    return importKind == ImportKinds::Customers ? QStringLiteral("aa_company") : QStringLiteral("aa_goods");
}

QStringList ImportFieldKeys(int importKind)
{
    if (importKind == ImportKinds::Customers)
        return {"*客户编号", "*客户名称", "联系电话", "类别", "联系人", "微信", "邮编", "地址",
                "网址", "邮箱", "QQ", "传真", "税号", "开户帐号", "开户行", "备注"};
    // Sample kinds have 20 named fields followed by 18 + 6 + 3 numbered ones, 47 keys in all.
    return QStringList{"*样品编号", "*样品名称", "规格型号", "原厂编号", "类别", "材质", "产地", "单位",
                       "品牌", "颜色", "客户名称", "保质期", "条码", "默认仓库", "最大库存", "最小库存",
                       "入库价", "出库价", "成本价", "备注"}
           + numbered(QStringLiteral("字符型"), 18) + numbered(QStringLiteral("数字型"), 6)
           + numbered(QStringLiteral("日期型"), 3);
}

QList<FieldMapping> AutoMapping(const QStringList &keys, const QStringList &columns)
{
    QList<FieldMapping> mapping;
    for (const QString &key : keys) {
        FieldMapping row{key, {}};
        for (const QString &column : columns)
            if (column == key || QStringLiteral("*") + column == key) {
                row.column = column;
                break;
            }
        mapping << row;
    }
    return mapping;
}

bool RequiredFieldsMapped(const QList<FieldMapping> &mapping)
{
    for (const FieldMapping &row : mapping)
        if (row.key.contains(u'*') && row.column.isEmpty())
            return false;
    return true;
}

JsonObject ImportRowBody(int importKind, int rowNumber, const QList<FieldMapping> &mapping,
                         const QStringList &columns, const QStringList &record)
{
    QStringList fields, texts;
    for (const FieldMapping &row : mapping) {
        // Unmapped fields are skipped, so "fldcnt" counts only mapped fields. The "inputfld" and
        // "inputdata" arrays stay parallel, in mapping order.
        if (row.column.isEmpty())
            continue;
        const qsizetype at = columns.indexOf(row.column);
        if (at < 0)
            throw std::out_of_range("the sheet has no column " + row.column.toStdString());
        fields << row.key;
        // value() gives an empty string when the record is shorter than the header, so a short row
        // sends empty text.
        texts << record.value(at).trimmed();
    }
    JsonObject body = CommonBody();
    body.add("inflag", importKind)
        .add("fldcnt", int(fields.size()))
        .add("rowindex", rowNumber)
        .addArray("inputfld", fields)
        .addArray("inputdata", texts);
    return body;
}

ImportOutcome UnansweredImportRow(int rowNumber)
{
    return {false, FailedPreset + QStringLiteral("行(") + QString::number(rowNumber) + u')' + UnknownOutcomeText};
}

ImportOutcome ImportRowOutcome(int rowNumber, const HttpResult &result)
{
    // An unanswered request is checked before anything else, since its row may still have been
    // imported.
    if (result.unanswered())
        return UnansweredImportRow(rowNumber);
    // The preset stays as the reason when the reply cannot be read. The check at the end then
    // keeps it from appearing twice in the line.
    QString reason = FailedPreset;
    if (!result.ok)
        reason = TransportFaultText(result.fault);
    else if (const std::optional<JsonFields> reply = readReplyObject(result.body))
        reason = reply->text(u"msg").value_or(QStringLiteral("服务器的回复中没有“msg”"));
    const QString row = QStringLiteral("行(") + QString::number(rowNumber) + u')';
    if (reason.isEmpty())
        return {true, QStringLiteral("导入成功！") + row};
    // Row 5 with "msg" "编号重复" gives "导入失败！行(5)编号重复"; detail carries the transport's error text.
    return {false, FailedPreset + row + (reason == FailedPreset ? QString() : reason), result.error};
}

QByteArray ResultListFileText(const QStringList &lines)
{
    QByteArray text;
    for (const QString &line : lines)
        text += line.toUtf8() + "\r\r\n";
    return text;
}

QString ImportTemplatePath(const QString &exeDir, int importKind)
{
    // The path is relative to exeDir. Every kind but Customers gets the sample template.
    return QDir(exeDir).filePath(importKind == ImportKinds::Customers ? QStringLiteral("Template/客户资料导入模板.xls")
                                                                      : QStringLiteral("Template/样品资料导入模板.xls"));
}
