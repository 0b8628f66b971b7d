/*
 * Keeps the attachment browser's rules out of any window: tile texts, the list filter sent to the
 * server, right checks, the viewer chosen per file type, icon and save names, failure reports, the
 * details text, step-button states and picture export. Only the right checks consult the login
 * through HasRight; every other function works on its arguments and fixed tables alone.
 */
#include "AttachmentRules.h"

#include "LoginState.h"
#include "Rights.h"

#include <QRegularExpression>

QString TileTopText(const AttachmentTile &tile)
{
    return tile.defaultFlag ? QStringLiteral("【√】") : QString();
}

QString TileInfoText(const AttachmentTile &tile)
{
    return tile.userName.isEmpty() ? QStringLiteral(" ") : tile.userName;
}

QString TileBottomText(const AttachmentTile &tile)
{
    return tile.remark.isEmpty() ? QStringLiteral(" ") : tile.remark;
}

QString AttachmentListCondition(const AttachmentOwner &owner, bool seesConfidential)
{
    QString condition = QStringLiteral("referbilltype=") + QString::number(owner.referBillType)
                        + QStringLiteral(" and refermasterid=") + QString::number(owner.referMasterId)
                        + QStringLiteral(" and referdetailid=") + QString::number(owner.referDetailId);
    // Owner {0, 12, 3} without the right gives "referbilltype=0 and refermasterid=12 and
    // referdetailid=3 and bm=0".
    if (!seesConfidential)
        condition += QStringLiteral(" and bm=0");
    return condition;
}

bool SeesConfidentialAttachments()
{
    return HasRight(QStringLiteral("0102502")) || HasAdminRight();
}

QString AttachmentRightCode(int referBillType, AttachmentAction action)
{
    // Kind 0 maps to "010" and kind 1 to "004"; any other kind gets no code, so AttachmentRefusal
    // lets it through. For example, kind 0 with Delete gives "01" + "010" + "05" = "0101005".
    const char *module = referBillType == 0 ? "010" : referBillType == 1 ? "004" : nullptr;
    if (!module)
        return QString();
    // Indexed by the enum's value, so this order and that of words below must match
    // AttachmentAction: Add, Edit, Delete, Export.
    const char *codes[] = {"03", "04", "05", "08"};
    return QStringLiteral("01") + QLatin1String(module) + QLatin1String(codes[int(action)]);
}

QString AttachmentRefusal(int referBillType, AttachmentAction action)
{
    const QString code = AttachmentRightCode(referBillType, action);
    if (code.isEmpty() || HasRight(code))
        return QString();
    const char *words[] = {"新增", "修改", "删除", "导出"};
    return RightRefusalText(RightMenuPath::BaseData,
                            referBillType == 0 ? QStringLiteral("样品图文") : QStringLiteral("员工图文"),
                            QString::fromUtf8(words[int(action)]));
}

QString EditRowCondition(const QList<qint64> &picFileIds)
{
    QString condition;
    // Only the first term lacks "or"; an empty list gives empty text.
    for (qint64 id : picFileIds)
        condition += (condition.isEmpty() ? QStringLiteral(" picfileid=") : QStringLiteral(" or picfileid="))
                     + QString::number(id);
    return condition;
}

AttachmentViewer ViewerForAttachment(int showFlag, const QString &fileType)
{
    // showFlag 1 decides alone: such a row opens as a picture whatever its fileType.
    if (showFlag == 1)
        return AttachmentViewer::Picture;
    // Types are compared upper-cased with their dot, so ".Pdf" gives Pdf but "pdf" gives None.
    const QString type = fileType.toUpper();
    if (type == QLatin1String(".PDF"))
        return AttachmentViewer::Pdf;
    if (type == QLatin1String(".XLS") || type == QLatin1String(".XLSX"))
        return AttachmentViewer::Spreadsheet;
    static const QStringList documents = {".DOC", ".DOCX", ".RTF", ".TXT", ".HTM", ".HTML"};
    if (documents.contains(type))
        return AttachmentViewer::Document;
    return AttachmentViewer::None;
}

QString FileTypeIconName(const QString &fileType)
{
    // Anchored at both ends: ".docx" gives ".docx.png", while "docx" or ".a/b" gives empty text,
    // so a result never holds a path separator.
    static const QRegularExpression plain(QStringLiteral("^\\.[0-9A-Za-z]{1,10}$"));
    return plain.match(fileType).hasMatch() ? fileType + QStringLiteral(".png") : QString();
}

QString FallbackIconName()
{
    return QStringLiteral(".new.png");
}

QString OfferedSaveName(const QString &userName)
{
    QString name = userName;
    // Backslashes become slashes first, so both kinds of separator cut: "a\b/c.txt " gives
    // "c.txt", while "dir/", "." or ".." gives empty text.
    name.replace(u'\\', u'/');
    name = name.mid(name.lastIndexOf(u'/') + 1).trimmed();
    return name == QLatin1String(".") || name == QLatin1String("..") ? QString() : name;
}

QString FailedRowsReport(const QString &heading, const QList<RowResult> &results)
{
    QStringList failures;
    for (const RowResult &r : results)
        if (!r.done())
            failures << r.userName + QStringLiteral("：") + (r.msg ? *r.msg : QStringLiteral("服务器没有响应"));
    if (failures.isEmpty())
        return QString();
    return heading + QStringLiteral("\r\n") + failures.join(QStringLiteral("\r\n"));
}

QString AttachmentInfoText(const AttachmentDetails &details, const QString &nameCaption)
{
    const QStringList lines = {QStringLiteral("编号："), details.referCode,  QString(), QStringLiteral("名称："),
                               details.referName,       QString(),          nameCaption, details.userName,
                               QString(),               QStringLiteral("备注："), details.remark, QString(),
                               QStringLiteral("文件大小："), details.fileSize};
    return lines.join(u'\n');
}

StepButtons StepButtonStates(int count, int no)
{
    // Zero or one picture turns all four off. With count 5: no 1 gives first and prior off, next
    // and last on; no 5 the reverse; no 3 all on. An out-of-range no acts as the nearer end.
    if (count <= 1)
        return {};
    const bool atFirst = no <= 1;
    const bool atLast = no >= count;
    return {!atFirst, !atFirst, !atLast, !atLast};
}

namespace {

struct ExportType {
    QString filter;
    QByteArray format;
    QStringList extensions;   // the first is added to a name without one of them
};

const QList<ExportType> &ExportTypes()
{
    static const QList<ExportType> types = {
        {QStringLiteral("JPEG (*.jpg *.jpeg)"), "JPG", {QStringLiteral(".jpg"), QStringLiteral(".jpeg")}},
        {QStringLiteral("PNG (*.png)"), "PNG", {QStringLiteral(".png")}},
        {QStringLiteral("BMP (*.bmp)"), "BMP", {QStringLiteral(".bmp")}}};
    return types;
}

} // namespace

QStringList PictureExportFilters()
{
    QStringList filters;
    for (const ExportType &type : ExportTypes())
        filters << type.filter;
    return filters;
}

PictureExport PictureExportOf(const QString &typedPath, const QString &chosenFilter)
{
    // A typed extension wins over the filter: "a.JPEG" under the PNG filter stays "a.JPEG" and is
    // written as JPG.
    for (const ExportType &type : ExportTypes())
        for (const QString &extension : type.extensions)
            if (typedPath.endsWith(extension, Qt::CaseInsensitive))
                return {typedPath, type.format};
    // Otherwise the filter's first extension is appended: "a" under the BMP filter becomes
    // "a.bmp", and an unknown filter text gives "a.png".
    const ExportType *chosen = &ExportTypes()[1];   // PNG unless a filter was chosen
    for (const ExportType &type : ExportTypes())
        if (type.filter == chosenFilter)
            chosen = &type;
    return {typedPath + chosen->extensions.first(), chosen->format};
}
