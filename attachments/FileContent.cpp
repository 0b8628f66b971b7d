/*
 * Builds the stored names of thumbnails and fetches stored files from the server. Base64 text is
 * decoded by the fast decoder when it accepts the text, and otherwise by a tolerant pass that
 * first drops every character outside the alphabet. FetchFileContent keeps only the bytes of
 * FetchFile. When FetchFile ends without bytes, it asks FileReadFailure to put the reason in words
 * for the user.
 */
#include "FileContent.h"

#include "Base64.h"
#include "HttpClient.h"
#include "JsonReply.h"
#include "Requests.h"

QString SmallThumbnailName(const QString &filename)
{
    return QStringLiteral("s_") + filename;
}

QString TileThumbnailName(const QString &filename)
{
    return QStringLiteral("l_") + filename;
}

namespace {

bool IsBase64Character(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+' || u == '/'
        || u == '=';
}

} // namespace

QByteArray DecodeFileContent(QStringView base64Text)
{
    // The usual text (one line, or lines broken by CR LF) takes the fast decoder.
    if (std::optional<QByteArray> bytes = DecodeBase64(base64Text))
        return *std::move(bytes);
    // Fallback for text the fast decoder turns down: for example "QUJD\nRA==" keeps "QUJDRA==",
    // which decodes to "ABCD".
    QByteArray kept;
    kept.reserve(base64Text.size());
    for (QChar c : base64Text)
        if (IsBase64Character(c))
            kept.append(char(c.unicode()));
    return QByteArray::fromBase64(kept);
}

QByteArray FetchFileContent(HttpClient &client, const QString &fileflag, const QString &fileuid)
{
    return FetchFile(client, fileflag, fileuid).bytes;
}

FileFetch FetchFile(HttpClient &client, const QString &fileflag, const QString &fileuid)
{
    HttpResult result;
    std::optional<JsonFields> reply;
    try {
        JsonObject body = CommonBody();
        body.add("fileflag", fileflag).add("fileuid", fileuid);
        result = PostBody(client, QStringLiteral("AA_GetFile/"), body);
        reply = result.ok ? readReplyObject(result.body) : std::nullopt;
        // Bytes are read only from a reply whose "msg" is absent or empty. A non-empty "msg" is
        // taken as a refusal, so bytes stay empty and FileReadFailure reports it.
        QByteArray bytes = reply && reply->text(u"msg").value_or(QString()).isEmpty() ? ReplyFileBytes(*reply) : QByteArray();
        if (!bytes.isEmpty())
            return {true, std::move(bytes), QString()};
    } catch (const std::exception &e) {
        qWarning("The file %s could not be read: %s", qPrintable(fileuid), e.what());
        reply.reset();   // an answer that cannot be read
    }
    return {result.ok, {}, FileReadFailure(result, reply)};
}

QString FileReadFailure(const HttpResult &result, const std::optional<JsonFields> &reply)
{
    // The checks run in this order, so an unreadable answer is never mistaken for a refusal, and a
    // refusal is never mistaken for a missing file.
    if (!result.ok)
        return QStringLiteral("无法读取文件：") + TransportFaultText(result.fault);
    if (!reply)
        return QStringLiteral("无法读取文件：服务器的答复无法识别");
    if (const QString msg = reply->text(u"msg").value_or(QString()); !msg.isEmpty())
        return QStringLiteral("服务器拒绝读取文件：") + msg;
    return QStringLiteral("服务器上没有该文件");
}
