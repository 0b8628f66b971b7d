/*
 * Builds the picture-import request that ties each uploaded picture to a sample. The mode text
 * chosen from PictureMatchModes picks the sample field and whether a separator cuts the file name.
 * PictureMatchFor turns a file name into a SQL condition or a refusal text. PictureImportBody then
 * joins the row's upload fields and that match into one request body.
 */
#include "PictureImport.h"

#include "LoginState.h"
#include "Requests.h"
#include "TextHelpers.h"


QStringList PictureMatchModes()
{
    return {QStringLiteral("样品编号"), QStringLiteral("样品名称"), QStringLiteral("样品编号+分隔符"),
            QStringLiteral("样品名称+分隔符"), QStringLiteral("规格型号"), QStringLiteral("条码"),
            QStringLiteral("规格型号+分隔符"), QStringLiteral("条码+分隔符")};
}

QString MatchConditionField(const QString &modeText)
{
    // Matched by substring, so each "+分隔符" mode maps to the same field as its plain mode; an
    // unknown text gives an empty field.
    if (modeText.contains(u"样品编号"))
        return QStringLiteral("tablecode=");
    if (modeText.contains(u"样品名称"))
        return QStringLiteral("name=");
    if (modeText.contains(u"规格型号"))
        return QStringLiteral("goodsmodal=");
    if (modeText.contains(u"条码"))
        return QStringLiteral("barcode=");
    return QString();
}

bool ModeUsesSeparator(const QString &modeText)
{
    return modeText.contains(u"+分隔符");
}

QString FileKeyText(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // dot > 0 keeps a name that starts with its only dot whole: ".png" stays ".png", while
    // "a.b.jpg" gives "a.b".
    return dot > 0 ? name.left(dot) : name;
}

std::variant<PictureMatch, QString> PictureMatchFor(const QString &modeText, const QString &separator,
                                                    const QString &userName, int nameUse)
{
    const bool bySeparator = ModeUsesSeparator(modeText);
    if (bySeparator && separator.isEmpty())
        return QStringLiteral("分隔符不能为空！");
    QString key = FileKeyText(userName);
    // The key is the part before the first separator, with any extension stripped: with "_",
    // "A001_2.jpg" gives "A001". A name without the separator keeps its whole name minus the
    // extension.
    if (bySeparator && userName.contains(separator))
        key = FileKeyText(userName.left(userName.indexOf(separator)));
    if (key.trimmed().isEmpty())
        return QStringLiteral("图片名称为空，不能新增样品！");
    // nameUse goes out as its decimal text in addflag.
    return PictureMatch{MatchConditionField(modeText) + QuotedSqlText(key), key, QString::number(nameUse)};
}

JsonObject PictureImportBody(const AttachmentFields &row, int referBillType, const QString &fileData,
                             const PictureMatch &match, const QDateTime &now)
{
    // A ticked flag is sent as -1, an unticked one as 0.
    const auto flag = [](bool ticked) { return ticked ? QStringLiteral("-1") : QStringLiteral("0"); };
    // The thirteen values follow fldname's names in order: confidential fills bm, and upstatus is
    // always 0.
    const QStringList values{QString::number(OpId),
                             QuotedSqlText(FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), now)),
                             QString::number(referBillType),
                             flag(row.defaultFlag),
                             flag(row.confidential),
                             QuotedSqlText(row.userName),
                             QuotedSqlText(row.fileName),
                             QuotedSqlText(row.remark),
                             QuotedSqlText(row.fileType),
                             QuotedSqlText(row.fileSize),
                             QuotedSqlText(row.filePath),
                             QStringLiteral("0"),
                             QString::number(row.showFlag)};
    JsonObject body = CommonBody();
    body.add("editflag", "0")
        .add("fileflag", QString::number(row.showFlag))
        .add("filedata", fileData)
        .add("filename", row.fileName)
        .add("fldname", "opid,opdate,referbilltype,defaultflag,bm,username,filename,remark,filetype,filesize,filepath,"
                        "upstatus,showflag")
        .add("fldcontent", values.join(u','))
        .add("tbid", "0")
        .add("checkcontent", match.checkcontent)
        .add("addflag", match.addflag)
        .add("checkuser", match.checkuser);
    return body;
}
