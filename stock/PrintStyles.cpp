/*
 * Keeps the local printcfg table and the template files under ExeDir/Print in step, by the kind
 * pair (flag1, flag2). It lists a kind's styles into a MemTable, adds a style by copying a factory
 * or imported template under a new numbered file name, and edits, deletes, restores, exports and
 * uploads styles. Every statement goes through Prepared, which throws std::runtime_error when the
 * driver fails, so callers of the loading, numbering, adding, editing, deleting and stamping
 * functions must catch. A style's file is always found through PrintTemplatePath(PrintFile); its
 * factory original is found through FactoryTemplatePath.
 */
#include "PrintStyles.h"

#include "HttpClient.h"
#include "LocalStore.h"
#include "LoginState.h"
#include "MemTable.h"
#include "Messages.h"
#include "PrintEngine.h"
#include "Requests.h"
#include "TextHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>

#include <stdexcept>

namespace {

// One entry for each (flag1, flag2) pair a style can have; PrintKindOf falls back to the first
// entry when a pair matches none.
const std::array<PrintKind, 4> Kinds = {{
    {0, 0, "标签", "样品标签", "aa_barcode", "Sample_barcode.fr3", 1},
    {1, 0, "入库单", "入库单", "st_otherin", "Sample_otherin.fr3", 2},
    {1, 1, "出库单", "出库单", "st_otherout", "Sample_otherout.fr3", 2},
    {1, 2, "报价单", "报价单", "st_quotation", "Sample_quotation.fr3", 2},
}};

// A failed statement reaches the caller as an exception carrying the driver's text, never as an
// empty result.
void Run(QSqlQuery &query)
{
    if (!query.exec())
        throw std::runtime_error(query.lastError().text().toStdString());
}

// Values bind positionally, in list order, to the ? marks; the returned query has run and sits
// before its first row.
QSqlQuery Prepared(QSqlDatabase db, const QString &sql, const QVariantList &values)
{
    QSqlQuery query(db);
    if (!query.prepare(sql))
        throw std::runtime_error(query.lastError().text().toStdString());
    for (const QVariant &value : values)
        query.addBindValue(value);
    Run(query);
    return query;
}

struct StyleColumn {
    const char *name;
    FieldType type;
};

// This order is both the select list and the field order of the loaded table; LoadPrintStyles
// reads query.value(i) by index, so a column added here lines up in both.
const StyleColumn StyleColumns[] = {
    {"RecID", FieldType::Int32},          {"PrintFile", FieldType::WideString},
    {"stylename", FieldType::WideString}, {"DefaultName", FieldType::WideString},
    {"MydefineName", FieldType::WideString}, {"curno", FieldType::Int32},
    {"flag1", FieldType::Int32},          {"flag2", FieldType::Int32},
    {"qty", FieldType::Int32},            {"defaultstyle", FieldType::Boolean},
    {"remark", FieldType::WideString},    {"postop", FieldType::WideString},
    {"postaccountid", FieldType::Int32},  {"postdatetime", FieldType::DateTime},
};

// The text columns of printcfg allow no null: a null text is stored as empty.
QVariant Text(const QString &text)
{
    // Only a null string is replaced; an empty but non-null one is stored unchanged.
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

QString StampFormat()
{
    // The same format parses stored stamps and writes new ones, so what StoreUploadStamp writes is
    // what StampValue can read back.
    return QtDateTimeFormat(QStringLiteral("yyyy-mm-dd hh:nn:ss"));
}

QVariant StampValue(const QVariant &stored)
{
    // A blank or unparsable stamp gives a null value, so one bad row shows an empty time instead
    // of failing the whole load.
    const QString text = stored.toString().trimmed();
    if (text.isEmpty())
        return {};
    const QDateTime time = QDateTime::fromString(text, StampFormat());
    return time.isValid() ? QVariant(time) : QVariant();
}

} // namespace

const std::array<PrintKind, 4> &PrintKinds()
{
    return Kinds;
}

const PrintKind &PrintKindOf(int flag1, int flag2)
{
    for (const PrintKind &kind : Kinds)
        if (kind.flag1 == flag1 && kind.flag2 == flag2)
            return kind;
    // An unknown pair gets the first kind rather than an error.
    return Kinds[0];
}

QString FactoryTemplatePath(const PrintKind &kind)
{
    // Factory templates sit in Print_bak beside the program; styles copy from there into Print.
    return QDir(ExeDir).filePath(QStringLiteral("Print_bak/") + QString::fromUtf8(kind.factoryFile));
}

void LoadPrintStyles(QSqlDatabase db, int flag1, int flag2, MemTable &target)
{
    QStringList names;
    for (const StyleColumn &c : StyleColumns)
        names << QString::fromLatin1(c.name);
    // Rows come sorted by defaultstyle, then by curno ascending.
    QSqlQuery query = Prepared(db,
                               QStringLiteral("select ") + names.join(u',')
                                   + QStringLiteral(" from printcfg where flag1=? and flag2=? order by defaultstyle,curno asc"),
                               {flag1, flag2});
    MemTableChanges batch(target);
    // Fields are rebuilt on each load, so target always ends with exactly the columns above,
    // whatever it held before.
    target.clearFields();
    for (const StyleColumn &c : StyleColumns)
        target.addField(FieldDef{QString::fromLatin1(c.name), c.type});
    target.open();
    const int stamp = target.fieldIndex(u"postdatetime");
    const int defaultStyle = target.fieldIndex(u"defaultstyle");
    while (query.next()) {
        std::vector<QVariant> values;
        for (int i = 0; i < target.fieldCount(); ++i)
            values.push_back(i == stamp ? StampValue(query.value(i))
                             : i == defaultStyle ? QVariant(query.value(i).toInt() != 0)
                                                 : query.value(i));
        target.appendLoadedRow(std::move(values));
    }
    target.first();
}

int NextStyleNumber(QSqlDatabase db, int flag1, int flag2)
{
    QSqlQuery query =
        Prepared(db, QStringLiteral("select max(curno) as iMax from printcfg where flag1=? and flag2=?"), {flag1, flag2});
    // With no style of the kind, max gives a null that reads as 0, so the first style gets number
    // 1.
    return (query.next() ? query.value(0).toInt() : 0) + 1;
}

bool StyleNameTaken(QSqlDatabase db, const QString &name, int flag1, int flag2)
{
    QSqlQuery query = Prepared(
        db, QStringLiteral("select count(RecID) as iCnt from printcfg where stylename=? and flag1=? and flag2=?"),
        {name, flag1, flag2});
    // Names are unique within one kind only; the same name may exist under another kind.
    return query.next() && query.value(0).toInt() > 0;
}

NewStyle AddPrintStyle(QSqlDatabase db, const PrintKind &kind, const PrintStyleFields &fields, const QString &importFile)
{
    if (fields.stylename.isEmpty())
        return {QStringLiteral("样式名称不能为空！")};
    const int number = NextStyleNumber(db, kind.flag1, kind.flag2);
    // The file name is the kind's prefix plus the next number: if the highest curno is 3, the file
    // is prefix + "4.fr3".
    const QString printFile = QString::fromUtf8(kind.filePrefix) + QString::number(number) + QStringLiteral(".fr3");
    const QString source = importFile.isEmpty() ? FactoryTemplatePath(kind) : importFile;
    if (!QFileInfo(source).isFile())
        return {QStringLiteral("模板报表文件不存在或丢失！")};
    // The name check runs after the source check, so a missing template is reported before a
    // duplicate name.
    if (StyleNameTaken(db, fields.stylename, kind.flag1, kind.flag2))
        return {QStringLiteral("样式名称重复！")};
    QString error;
    // The Print folder is created if absent, and the copy replaces any file already at the new
    // name.
    if (!QDir().mkpath(QDir(ExeDir).filePath(QStringLiteral("Print")))
        || !CopyFileOver(source, PrintTemplatePath(printFile), &error)) {
        qWarning("The template %s could not be copied: %s", qPrintable(source), qPrintable(error));
        return {QStringLiteral("保存失败！")};
    }
    QSqlQuery query = Prepared(
        db,
        QStringLiteral("insert into printcfg (stylename, defaultstyle, DefaultName, MydefineName, remark, PrintFile, "
                       "curno, flag1, flag2, qty, filedigest) values (?,?,?,?,?,?,?,?,?,?,?)"),
        {Text(fields.stylename), LocalStore::accessBool(fields.defaultstyle), QString::fromUtf8(kind.defaultName),
         Text(fields.MydefineName), Text(fields.remark), printFile, number, kind.flag1, kind.flag2, kind.newQty,
         Text(LocalStore::printFileDigestOf(PrintTemplatePath(printFile)))});
    // The new row's RecID is returned so the caller can put its list on the added style.
    return {QString(), query.lastInsertId().toInt()};
}

QString EditPrintStyle(QSqlDatabase db, int recId, const PrintStyleFields &fields)
{
    if (fields.stylename.isEmpty())
        return QStringLiteral("样式名称不能为空！");
    QSqlQuery current = Prepared(db, QStringLiteral("select stylename, flag1, flag2 from printcfg where RecID=?"), {recId});
    if (!current.next())
        return QStringLiteral("保存失败！");
    // The duplicate check runs only when the name changed, so saving a style under its own name
    // never counts itself; the kind comes from the stored row and cannot change here.
    if (fields.stylename != current.value(0).toString()
        && StyleNameTaken(db, fields.stylename, current.value(1).toInt(), current.value(2).toInt()))
        return QStringLiteral("样式名称重复！");
    Prepared(db, QStringLiteral("update printcfg set stylename=?, defaultstyle=?, MydefineName=?, remark=? where RecID=?"),
             {Text(fields.stylename), LocalStore::accessBool(fields.defaultstyle), Text(fields.MydefineName),
              Text(fields.remark), recId});
    return QString();
}

void DeletePrintStyle(QSqlDatabase db, int recId, const QString &printFile)
{
    const QString path = PrintTemplatePath(printFile);
    // The file goes first: if it cannot be removed, the exception leaves the row in place; a
    // missing file does not stop the delete.
    if (!printFile.isEmpty() && QFileInfo(path).isFile() && !QFile::remove(path))
        throw std::runtime_error("the template " + path.toStdString() + " could not be removed");
    Prepared(db, QStringLiteral("delete from printcfg where RecID=?"), {recId});
}

// The whole source is read into memory; QSaveFile replaces target only on commit, so a failed
// write leaves any earlier target as it was. error may be null.
bool CopyFileOver(const QString &source, const QString &target, QString *error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = in.errorString();
        return false;
    }
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError) {
        if (error)
            *error = in.errorString();
        return false;
    }
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        if (error)
            *error = out.errorString();
        return false;
    }
    return true;
}

QString RestoreFactoryTemplate(QSqlDatabase db, const QString &printFile, const PrintKind &kind)
{
    if (printFile.isEmpty())
        return QStringLiteral("请选择您要恢复的报表！");
    const QString factory = FactoryTemplatePath(kind);
    if (!QFile::exists(factory))
        return QStringLiteral("报表文件不存在或丢失！");
    QString error;
    // The restored file overwrites the style's current template under the same name, and the row
    // keeps pointing at it.
    if (!QDir().mkpath(QDir(ExeDir).filePath(QStringLiteral("Print")))
        || !CopyFileOver(factory, PrintTemplatePath(printFile), &error)) {
        qWarning("The factory template %s could not be restored: %s", qPrintable(factory), qPrintable(error));
        return QStringLiteral("恢复失败！");
    }
    // The factory file counts as installed: a synchronisation may replace it again. Without the
    // digest it counts as changed here, which keeps it from being replaced.
    try {
        Prepared(db, QStringLiteral("update printcfg set filedigest=? where PrintFile=?"),
                 {Text(LocalStore::printFileDigestOf(PrintTemplatePath(printFile))), printFile});
    } catch (const std::exception &error) {
        // A failed digest update is only logged; the file itself was restored, so success is still
        // reported.
        qWarning("The digest of the restored template %s was not kept: %s", qPrintable(printFile), error.what());
    }
    return QStringLiteral("恢复成功！");
}

QString ExportPrintTemplate(const QString &printFile, const QString &target)
{
    QString error;
    // The target, as chosen by the operator, is overwritten if it exists.
    if (!CopyFileOver(PrintTemplatePath(printFile), target, &error))
        return LoggedFailureText(QStringLiteral("导出失败！"), error);
    return QStringLiteral("导出成功！");
}

QString ImportedStyleName(const QString &path)
{
    // Only the last suffix is dropped: "a.b.fr3" gives "a.b".
    return QFileInfo(path).completeBaseName();
}

// ---- upload ----------------------------------------------------------------------------------

StyleUpload StyleUploadOf(const MemTable &styles, int row)
{
    // Values are read by column name from the given row of the loaded styles table.
    auto text = [&](const char *name) { return styles.value(row, QString::fromLatin1(name)).toString(); };
    auto number = [&](const char *name) { return styles.value(row, QString::fromLatin1(name)).toInt(); };
    StyleUpload s;
    s.stylename = text("stylename");
    s.DefaultName = text("DefaultName");
    s.MydefineName = text("MydefineName");
    s.PrintFile = text("PrintFile");
    s.remark = text("remark");
    s.flag1 = number("flag1");
    s.flag2 = number("flag2");
    s.qty = number("qty");
    s.curno = number("curno");
    s.defaultstyle = styles.value(row, u"defaultstyle").toBool();
    return s;
}

QString Base64Lines(const QByteArray &bytes)
{
    // The text is split into lines of 76 characters joined by CR LF, with none at the end: 120
    // bytes give 160 characters, as lines of 76, 76 and 8, and reserve allows 160 + 2 * 2.
    const QByteArray text = bytes.toBase64();
    QString lines;
    lines.reserve(text.size() + text.size() / 76 * 2);
    for (qsizetype at = 0; at < text.size(); at += 76) {
        if (at > 0)
            lines += QStringLiteral("\r\n");
        lines += QString::fromLatin1(text.mid(at, 76));
    }
    return lines;
}

JsonObject StyleUploadBody(const StyleUpload &style, const QByteArray &templateBytes)
{
    JsonObject body = CommonBody();
    body.add("stylename", style.stylename)
        .add("defaultname", style.DefaultName)
        .add("mydefinename", style.MydefineName)
        .add("printfile", style.PrintFile)
        .add("flag1", style.flag1)
        .add("flag2", style.flag2)
        .add("qty", style.qty)
        .add("curno", style.curno)
        .add("defaultstyle", style.defaultstyle ? "-1" : "0")
        .add("remark", style.remark)
        .add("filedata", Base64Lines(templateBytes))
        .add("postop", OpName);
    return body;
}

StyleUploadResult UploadPrintStyle(HttpClient &client, const StyleUpload &style)
{
    QFile file(PrintTemplatePath(style.PrintFile));
    // An empty PrintFile is refused before any open; the bytes read are both sent and digested, so
    // the stored digest matches what the server got.
    if (style.PrintFile.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {false, QStringLiteral("样式文件不存在或丢失！")};
    const QByteArray bytes = file.readAll();
    const std::optional<JsonFields> reply = PostJson(client, QStringLiteral("PR_File/"), StyleUploadBody(style, bytes));
    if (!reply)
        return {false, QStringLiteral("上传失败：服务器没有应答或应答无法识别！")};
    // No msg field means the reply cannot be judged; an empty msg is success, and any other text
    // is the server's reason, shown as it stands.
    const std::optional<QString> message = reply->text(u"msg");
    if (!message)
        return {false, QStringLiteral("上传失败：服务器的应答中没有结果！")};
    if (!message->isEmpty())
        return {false, *message};
    // The server's stamp may be absent and then stays empty.
    return {true, QStringLiteral("上传成功！"), reply->text(u"postdatetime").value_or(QString()),
            LocalStore::printFileDigest(bytes)};
}

void StoreUploadStamp(QSqlDatabase db, int recId, const QString &postop, const StyleUploadResult &upload)
{
    // The server's stamp is parsed in a fixed format and stored in StampFormat; one that does not
    // parse is stored as null.
    const QDateTime stamp = QDateTime::fromString(upload.postdatetime, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    Prepared(db, QStringLiteral("update printcfg set postop=?, postdatetime=?, filedigest=? where RecID=?"),
             {Text(postop), stamp.isValid() ? QVariant(stamp.toString(StampFormat())) : QVariant(),
              Text(upload.filedigest), recId});
}
