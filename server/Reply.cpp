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

}  // namespace

Reply &Reply::add(const QString &key, const QString &value)
{
    encoded_.clear();
    for (auto &m : members_) {
        if (m.first == key) {
            m.second = value;
            return *this;
        }
    }
    members_.emplace_back(key, value);
    return *this;
}

QString Reply::text(const QString &key) const
{
    for (const auto &m : members_)
        if (m.first == key)
            return m.second;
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
    for (const auto &[key, value] : members_) {
        if (!first)
            out += ',';
        first = false;
        appendJsonString(out, key);
        out += ':';
        appendValue(out, value);
    }
    out += "}]}";
    return out;
}
