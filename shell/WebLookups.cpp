/*
 * GET helpers for the maker's web service. FetchUrlText performs the request with fixed time-outs,
 * logs failures as W_10001 and returns empty text. QueryTestIp and QueryWanIp keep only a valid
 * address or host name found after "ip:". CheckUpdateManifest parses the JSON reply, logs format
 * errors as U_10000, and compares the manifest's integer version with the local update number.
 */
#include "WebLookups.h"

#include "ErrorLog.h"
#include "HttpClient.h"
#include "JsonReply.h"
#include "LoginState.h"
#include "TextHelpers.h"

#include <QRegularExpression>

#include <arpa/inet.h>

namespace {

bool IsIpAddress(const QString &text)
{
    if (text.contains(QChar(0)))   // inet_pton would stop there
        return false;
    // toLatin1 turns characters outside Latin-1 into '?', which neither address parse accepts.
    const QByteArray bytes = text.toLatin1();
    // Sixteen bytes hold an IPv6 address; IPv4 uses four of them.
    unsigned char address[16];
    return inet_pton(AF_INET, bytes.constData(), address) == 1 || inet_pton(AF_INET6, bytes.constData(), address) == 1;
}

// Dot-separated labels of letters, digits and inner hyphens (RFC 1123), at most 253
// characters; digits and dots alone are an address, not a name.
bool IsHostName(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^(?=.{1,253}$)(?![0-9.]+$)[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$"));
    return pattern.match(text).hasMatch();
}

// The address after the first "ip:" of a look-up answer; empty when there is none or
// when it is anything but an address or a host name (it becomes a server host).
QString AddressOfAnswer(const QString &answer)
{
    const qsizetype at = answer.indexOf(QLatin1String("ip:"));
    if (at < 0)
        return QString();
    const QString address = answer.mid(at + 3).trimmed();
    return IsIpAddress(address) || IsHostName(address) ? address : QString();
}

QString WanIpUrl()
{
    if (SrvAccountName.isEmpty())
        return MakerWebUrl + QStringLiteral("/api/getmywanip.php");
    // The account name is percent-encoded so it cannot add query keys; ClientVersion 5 is sent as
    // "5.0".
    return MakerWebUrl + QStringLiteral("/api/getwanip.php?type=2&softid=%1&version=%2&accountname=%3")
                             .arg(SoftId)
                             .arg(FormatOneDecimal(ClientVersion), UrlPathEncode(SrvAccountName));
}

void LogManifestError(const QString &message)
{
    WriteErrorLog(0, -1, 0, QStringLiteral("U_10000"), message);
}

} // namespace

QString FetchUrlText(const QString &url)
{
    HttpClient client;
    client.setConnectTimeout(3000);
    client.setResponseTimeout(10000);
    const HttpResult result = client.get(url);
    if (!result.ok) {
        WriteErrorLog(0, -1, -1, QStringLiteral("W_10001"), result.error);
        return QString();
    }
    return QString::fromUtf8(result.body);
}

QString QueryTestIp()
{
    return AddressOfAnswer(FetchUrlText(MakerWebUrl + QStringLiteral("/testip.html")));
}

QString QueryWanIp()
{
    const QString address = AddressOfAnswer(FetchUrlText(WanIpUrl()));
    return address.isEmpty() ? QString::fromUtf8("获取外网IP失败") : address;
}

int CheckUpdateManifest(const QString &url, int localUpdateNo, UpdateManifest &manifest)
{
    const QString text = FetchUrlText(url);
    // A reply without the word "version" is dropped before parsing, without a log line.
    if (!text.contains(QLatin1String("version")))
        return 0;
    const std::optional<JsonFields> fields = readJsonObject(text.toUtf8());
    if (!fields) {
        LogManifestError(QStringLiteral("the update manifest is not a JSON object"));
        return 0;
    }
    // Missing fields become empty text; an empty version then fails the integer check below and is
    // logged.
    manifest.version = fields->text(u"version").value_or(QString());
    manifest.title = fields->text(u"title").value_or(QString());
    manifest.content = fields->text(u"content").value_or(QString());
    bool isNumber = false;
    const int version = manifest.version.toInt(&isNumber);
    if (!isNumber) {
        LogManifestError(QStringLiteral("'%1' is not a valid integer value").arg(manifest.version));
        return 0;
    }
    // With localUpdateNo 12, manifest "13" gives 2, while "12" or "11" gives 1.
    return version > localUpdateNo ? 2 : 1;
}
