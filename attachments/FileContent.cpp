#include "FileContent.h"

#include "Base64.h"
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
            return {};
        const std::optional<JsonFields> reply = readReplyObject(result.body);
        if (!reply)
            return {true, {}};
        return {true, ReplyFileBytes(*reply)};
    } catch (const std::exception &e) {
        qWarning("The file %s could not be read: %s", qPrintable(fileuid), e.what());
        return {true, {}};   // an answer that cannot be read
    }
}
