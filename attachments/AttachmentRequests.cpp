/*
 * Builds and sends the request bodies of "AA_PostFile/", and turns file bytes into the text those
 * bodies carry. Every body starts from CommonBody and adds editflag, fileflag, filedata, filename,
 * a field list, content and tbid. Uploads send a comma-joined value list in UploadFieldList's
 * order, edits send SQL-style assignments, and deletes send neither. PostAttachmentFile posts one
 * body, returns the reply's msg and hands back tbid when asked.
 */
#include "AttachmentRequests.h"

#include "JsonReply.h"
#include "LoginState.h"
#include "Requests.h"
#include "TextHelpers.h"

#include <QFile>

#include <stdexcept>

namespace {

// The column order that AddFileBody's values follow one by one; edits send it as fldname too.
const char *const UploadFieldList = "opid,opdate,referbilltype,refermasterid,referdetailid,defaultflag,bm,username,"
                                    "filename,remark,filetype,filesize,filepath,upstatus,showflag";

// Booleans go out as text: true "-1", false "0".
QString flag(bool ticked)
{
    return ticked ? QStringLiteral("-1") : QStringLiteral("0");
}

JsonObject fileBody(int editFlag, const QString &fileFlag, const QString &fileData, const QString &fileName,
                    const QString &fieldList, const QString &content, qint64 tbid)
{
    JsonObject body = CommonBody();
    body.add("editflag", editFlag)
        .add("fileflag", fileFlag)
        .add("filedata", fileData)
        .add("filename", fileName)
        .add("fldname", fieldList)
        .add("fldcontent", content)
        .add("tbid", tbid);
    return body;
}

} // namespace

std::optional<QString> FileDataToSend(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("the file cannot be read: " + path.toStdString() + ": "
                                 + file.errorString().toStdString());
    return WrapBase64Lines(file.readAll());
}

QString WrapBase64Lines(const QByteArray &bytes)
{
    constexpr qsizetype LineLength = 76;
    const QByteArray text = bytes.toBase64();
    QByteArray wrapped;
    // Reserves room for a CR LF after each full line: 200 Base64 characters hold 2 full lines of
    // 76, so 4 extra bytes.
    wrapped.reserve(text.size() + text.size() / LineLength * 2);
    for (qsizetype at = 0; at < text.size(); at += LineLength) {
        wrapped.append(text.mid(at, LineLength));
        // Only full lines get CR LF: with 200 characters, lines start at 0, 76 and 152, and 152 +
        // 76 = 228 exceeds 200, so the last line of 48 has none; text of exactly 152 ends with CR
        // LF.
        if (at + LineLength <= text.size())
            wrapped.append("\r\n");
    }
    return QString::fromLatin1(wrapped);
}

JsonObject AddFileBody(const AttachmentFields &row, const AttachmentOwner &owner, const QString &fileData,
                       const QDateTime &now)
{
    // Fifteen values, one per UploadFieldList column in the same order; text values are quoted as
    // SQL text, and upstatus is always "0".
    const QStringList values = {QString::number(OpId),
                                QuotedSqlText(FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), now)),
                                QString::number(owner.referBillType),
                                QString::number(owner.referMasterId),
                                QString::number(owner.referDetailId),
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
    // fileflag carries showFlag; tbid is 0 here, and PostAttachmentFile reads the id from the
    // reply.
    return fileBody(0, QString::number(row.showFlag), fileData, row.fileName, QString::fromLatin1(UploadFieldList),
                    values.join(u','), 0);
}

JsonObject EditFileBody(const AttachmentFields &row)
{
    // An edit changes only defaultflag, bm, username and remark; the row is addressed by picFileId
    // in tbid, and no file data is sent.
    const QString assignments = QStringLiteral("defaultflag=") + flag(row.defaultFlag) + QStringLiteral(",bm=")
                                + flag(row.confidential) + QStringLiteral(",username=") + QuotedSqlText(row.userName)
                                + QStringLiteral(",remark=") + QuotedSqlText(row.remark);
    return fileBody(1, QString::number(row.showFlag), QString(), row.fileName, QString::fromLatin1(UploadFieldList),
                    assignments, row.picFileId);
}

JsonObject DeleteFileBody(qint64 picFileId, const QString &fileName)
{
    // A delete sends fileflag "2", no field list and no content, only the row id and the file
    // name.
    return fileBody(2, QStringLiteral("2"), QString(), fileName, QString(), QString(), picFileId);
}

std::optional<QString> PostAttachmentFile(HttpClient &client, const JsonObject &body, qint64 *tbid)
{
    const std::optional<JsonFields> reply = PostJson(client, QStringLiteral("AA_PostFile/"), body);
    if (!reply)
        return std::nullopt;
    const std::optional<QString> msg = reply->text(u"msg");
    // Only a delete (editflag "2") may succeed without a numeric tbid; an upload or edit whose
    // reply lacks one counts as failed.
    const bool needsId = body.text(QStringLiteral("editflag")) != QLatin1String("2");
    const std::optional<int> id = ReplyDecimal(reply->text(u"tbid"));
    if (!msg || (needsId && !id))
        return std::nullopt;
    if (tbid)
        *tbid = id.value_or(0);
    return msg;
}
