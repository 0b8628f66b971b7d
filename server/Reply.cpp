#include "Reply.h"

#include "JsonWriter.h"

#include <cstring>

namespace {

// The same text as appendJsonString, in one pass for the plain values that make
// up most of a reply (the Base64 of data sets): printable ASCII but the quote and
// the backslash, of which the wire escapes only '/'.
void appendValue(QByteArray &out, const QString &value)
{
    qsizetype slashes = 0;
    for (QChar ch : value) {
        const char16_t u = ch.unicode();
        if (u < 32 || u > 127 || u == '"' || u == '\\') {
            appendJsonString(out, value);
            return;
        }
        slashes += u == '/';
    }
    const qsizetype start = out.size();
    out.resize(start + value.size() + slashes + 2);
    char *p = out.data() + start;
    *p++ = '"';
    for (QChar ch : value) {
        if (ch == u'/')
            *p++ = '\\';
        *p++ = char(ch.unicode());
    }
    *p = '"';
}

// Base64 in quotes, its '/' escaped as the wire wants; the alphabet needs nothing else.
void appendBase64(QByteArray &out, const QByteArray &base64)
{
    const char *at = base64.constData();
    const char *const end = at + base64.size();
    out.reserve(out.size() + base64.size() + base64.size() / 32 + 8);
    out += '"';
    while (at < end) {
        const char *slash = static_cast<const char *>(std::memchr(at, '/', size_t(end - at)));
        const char *runEnd = slash ? slash : end;
        out.append(at, runEnd - at);
        if (!slash)
            break;
        out += "\\/";
        at = slash + 1;
    }
    out += '"';
}

}  // namespace

Reply::Member &Reply::member(const QString &key)
{
    encoded_.clear();
    for (Member &m : members_)
        if (m.key == key)
            return m;
    return members_.emplace_back(Member{key, QString(), QByteArray()});
}

Reply &Reply::add(const QString &key, const QString &value)
{
    Member &m = member(key);
    m.text = value;
    m.base64.clear();
    m.isBase64 = false;
    return *this;
}

Reply &Reply::addBase64(const QString &key, QByteArray base64)
{
    Member &m = member(key);
    m.text.clear();
    m.base64 = std::move(base64);
    m.isBase64 = true;
    return *this;
}

QString Reply::text(const QString &key) const
{
    for (const Member &m : members_)
        if (m.key == key)
            return m.isBase64 ? QString::fromLatin1(m.base64) : m.text;
    return QString();
}

QByteArray Reply::toJson() const { return encoded_.isEmpty() ? encode() : encoded_; }

Reply &Reply::keepEncoded()
{
    encoded_ = encode();
    return *this;
}

QByteArray Reply::encode() const
{
    QByteArray out = "{\"result\":[{";
    bool first = true;
    for (const Member &m : members_) {
        if (!first)
            out += ',';
        first = false;
        appendJsonString(out, m.key);
        out += ':';
        if (m.isBase64)
            appendBase64(out, m.base64);
        else
            appendValue(out, m.text);
    }
    out += "}]}";
    return out;
}
