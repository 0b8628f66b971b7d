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
    JsonObject body = CommonBody();
    body.add("fileflag", fileflag).add("fileuid", fileuid);
    const std::optional<JsonFields> reply = PostJson(client, QStringLiteral("AA_GetFile/"), body);
    if (!reply)
        return {};
    return ReplyFileBytes(*reply);
}
