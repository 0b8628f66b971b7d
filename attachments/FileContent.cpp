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
    try {
        JsonObject body = CommonBody();
        body.add("fileflag", fileflag).add("fileuid", fileuid);
        const HttpResult result = PostBody(client, QStringLiteral("AA_GetFile/"), body);
        if (!result.ok)
            return {false, {}, QStringLiteral("无法读取文件：") + TransportFaultText(result.fault)};
        const std::optional<JsonFields> reply = readReplyObject(result.body);
        if (!reply)
            return {true, {}, QStringLiteral("无法读取文件：服务器的答复无法识别")};
        if (const QString msg = reply->text(u"msg").value_or(QString()); !msg.isEmpty())
            return {true, {}, QStringLiteral("服务器拒绝读取文件：") + msg};
        QByteArray bytes = ReplyFileBytes(*reply);
        if (bytes.isEmpty())
            return {true, {}, QStringLiteral("服务器上没有该文件")};
        return {true, std::move(bytes), QString()};
    } catch (const std::exception &e) {
        qWarning("The file %s could not be read: %s", qPrintable(fileuid), e.what());
        return {true, {}, QStringLiteral("无法读取文件：服务器的答复无法识别")};
    }
}
