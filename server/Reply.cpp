#include "Reply.h"

#include "JsonWriter.h"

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

// Base64 in quotes as it is: its alphabet needs no escape, and a '/' left plain lets the client
// decode a reply's Base64 where it arrived.
void appendBase64(QByteArray &out, const QByteArray &base64)
{
    out += '"';
    out += base64;
    out += '"';
}

}  // namespace

Reply &Reply::set(const QString &key, Value value)
{
    encoded_.clear();
    for (auto &[k, v] : members_) {
        if (k == key) {
            v = std::move(value);
            return *this;
        }
    }
    members_.emplace_back(key, std::move(value));
    return *this;
}

Reply &Reply::add(const QString &key, const QString &value) { return set(key, value); }

Reply &Reply::addBase64(const QString &key, QByteArray base64) { return set(key, std::move(base64)); }

QString Reply::text(const QString &key) const
{
    for (const auto &[k, v] : members_) {
        if (k == key) {
            const QByteArray *base64 = std::get_if<QByteArray>(&v);
            return base64 ? QString::fromLatin1(*base64) : std::get<QString>(v);
        }
    }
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
    // Room for the Base64 members and the small rest, so that a large reply is written once.
    qsizetype base64Bytes = 0;
    for (const auto &[key, value] : members_)
        if (const QByteArray *base64 = std::get_if<QByteArray>(&value))
            base64Bytes += base64->size();
    QByteArray out;
    out.reserve(base64Bytes + 1024);
    out += "{\"result\":[{";
    bool first = true;
    for (const auto &[key, value] : members_) {
        if (!first)
            out += ',';
        first = false;
        appendJsonString(out, key);
        out += ':';
        if (const QByteArray *base64 = std::get_if<QByteArray>(&value))
            appendBase64(out, *base64);
        else
            appendValue(out, std::get<QString>(value));
    }
    out += "}]}";
    return out;
}
