/*
 * Parses one HTTP/1.x request head into an HttpHead, in a fixed order: the request line, then each
 * field line, then the body length, then the connection flags. Any refusal is reported through
 * HeadParse::errorStatus instead of an exception. routeAction turns a parsed path into an action
 * name, and statusLine writes the first line of a reply.
 */
#include "HttpRequest.h"

#include <limits>

namespace {

// Token characters are letters, digits and the fifteen symbols in extra.
bool isTokenChar(char c)
{
    static constexpr QByteArrayView extra("!#$%&'*+-.^_`|~");
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || extra.contains(c);
}

bool isToken(QByteArrayView text)
{
    // An empty token is refused, so a field line that starts with a colon, or a request line that
    // starts with a space, fails.
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (!isTokenChar(c))
            return false;
    }
    return true;
}

// Visible characters, spaces, tabs and bytes above 0x7f; no other controls.
bool isFieldValue(QByteArrayView text)
{
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t') || u == 0x7f)
            return false;
    }
    return true;
}

// Only origin-form targets pass. An asterisk or an absolute URI fails, and so does any space,
// which also refuses a request line with extra spaces inside its target.
bool isTarget(QByteArrayView text)
{
    if (!text.startsWith('/'))
        return false;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f)
            return false;
    }
    return true;
}

// Digits only; a number beyond qint64 saturates, which any body limit refuses.
std::optional<qint64> parseLength(QByteArrayView text)
{
    if (text.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        // The check comes before the multiply. Once value exceeds (max - digit) / 10 it pins at
        // max, and later digits keep it there.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            value = std::numeric_limits<qint64>::max();
        else
            value = value * 10 + digit;
    }
    return value;
}

bool hasToken(QByteArrayView list, QByteArrayView token)
{
    // Items are split on commas and trimmed, so "Keep-Alive, Upgrade" contains keep-alive.
    for (const QByteArray &item : list.toByteArray().split(',')) {
        if (item.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool parseRequestLine(QByteArrayView line, HttpHead &head, int &status)
{
    const qsizetype firstSpace = line.indexOf(' ');
    const qsizetype lastSpace = line.lastIndexOf(' ');
    // Every early false reports 400. Only a well-formed version other than 1.0 or 1.1 gets 505.
    status = 400;
    // This refuses a line with no space, one starting with a space, and one with only one space.
    if (firstSpace <= 0 || lastSpace == firstSpace)
        return false;
    const QByteArrayView method = line.first(firstSpace);
    const QByteArrayView target = line.sliced(firstSpace + 1, lastSpace - firstSpace - 1);
    const QByteArrayView version = line.sliced(lastSpace + 1);
    if (!isToken(method) || !isTarget(target))
        return false;
    // "HTTP/2.0" fits the shape and gets 505; "HTTP/2" does not fit and gets 400.
    if (version.size() != 8 || !version.startsWith("HTTP/") || version[6] != '.')
        return false;
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
        status = 505;
        return false;
    }
    head.method = method.toByteArray();
    const qsizetype query = target.indexOf('?');
    // "/a?b=1" keeps the path "/a"; the query is dropped.
    head.path = (query < 0 ? target : target.first(query)).toByteArray();
    head.http10 = version == "HTTP/1.0";
    return true;
}

// Folded lines, names with spaces and control characters in values are refused:
// each lets two parties read the same head differently.
bool parseFieldLine(QByteArrayView line, HttpHead &head)
{
    const qsizetype colon = line.indexOf(':');
    // "Host : x" is refused because the space stays in the name. A folded line starts with a
    // space, so its name is no token.
    if (colon <= 0 || !isToken(line.first(colon)))
        return false;
    const QByteArrayView value = line.sliced(colon + 1).trimmed();
    if (!isFieldValue(value))
        return false;
    head.fields.emplace_back(line.first(colon).toByteArray(), value.toByteArray());
    return true;
}

// One length however often it is given; any transfer coding is refused, the
// client always sends the length.
int readBodyFraming(HttpHead &head)
{
    std::optional<qint64> length;
    for (const auto &[name, value] : head.fields) {
        // Transfer-Encoding refuses the request wherever it appears, even after a valid length.
        if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0)
            return 411;
        if (name.compare("Content-Length", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray &item : value.split(',')) {
            std::optional<qint64> one = parseLength(item.trimmed());
            // "5, 5" or two fields of 5 give 5, while 5 and 6 give 400. With no Content-Length the
            // length is 0.
            if (!one || (length && *length != *one))
                return 400;
            length = one;
        }
    }
    head.contentLength = length.value_or(0);
    return 0;
}

void readConnectionFields(HttpHead &head)
{
    const QByteArray connection = head.field("Connection");
    // HTTP/1.0 keeps the connection only when keep-alive is asked for; 1.1 keeps it unless close
    // is given.
    head.keepAlive = head.http10 ? hasToken(connection, "keep-alive") : !hasToken(connection, "close");
    // Only the whole value "100-continue" counts.
    head.expectContinue = head.field("Expect").compare("100-continue", Qt::CaseInsensitive) == 0;
}

}  // namespace

QByteArray HttpHead::field(QByteArrayView name) const
{
    for (const auto &[fieldName, value] : fields) {
        if (fieldName.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

HeadParse parseHttpHead(QByteArrayView text)
{
    HeadParse result;
    qsizetype lineEnd = text.indexOf("\r\n");
    // With no CRLF at all, the whole text is the request line and there are no fields.
    if (!parseRequestLine(text.first(lineEnd < 0 ? text.size() : lineEnd), result.head, result.errorStatus))
        return result;
    // From here on, a bad field line reports 400.
    result.errorStatus = 400;
    while (lineEnd >= 0) {
        const qsizetype start = lineEnd + 2;
        lineEnd = text.indexOf("\r\n", start);
        const QByteArrayView line = text.sliced(start, (lineEnd < 0 ? text.size() : lineEnd) - start);
        // A bare CR or LF inside a line is refused. An empty line has no colon, so it fails too.
        if (line.contains('\r') || line.contains('\n') || !parseFieldLine(line, result.head))
            return result;
        // The 101st field gives 431.
        if (result.head.fields.size() > size_t(MaxHeaderFields)) {
            result.errorStatus = 431;
            return result;
        }
    }
    result.errorStatus = readBodyFraming(result.head);
    // Connection flags are read even when the framing was refused.
    readConnectionFields(result.head);
    return result;
}

std::optional<QString> routeAction(QByteArrayView path)
{
    static constexpr QByteArrayView prefix("/ROVAro/5.1/TServerMethods1/");
    if (!path.startsWith(prefix))
        return std::nullopt;
    QByteArrayView action = path.sliced(prefix.size());
    // Only one trailing slash is dropped: "…TServerMethods1//" leaves "/", chops to empty, and
    // gives nullopt.
    if (action.endsWith('/'))
        action.chop(1);
    if (action.isEmpty())
        return std::nullopt;
    for (char c : action) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return std::nullopt;
    }
    return QString::fromLatin1(action);
}

QByteArray statusLine(int status)
{
    // Statuses not listed below get the reason "Error".
    const char *reason = "Error";
    switch (status) {
    case 100: reason = "Continue"; break;
    case 200: reason = "OK"; break;
    case 400: reason = "Bad Request"; break;
    case 404: reason = "Not Found"; break;
    case 405: reason = "Method Not Allowed"; break;
    case 411: reason = "Length Required"; break;
    case 413: reason = "Content Too Large"; break;
    case 431: reason = "Request Header Fields Too Large"; break;
    case 500: reason = "Internal Server Error"; break;
    case 503: reason = "Service Unavailable"; break;
    case 505: reason = "HTTP Version Not Supported"; break;
    }
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason;
}
