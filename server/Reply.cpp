#include "Reply.h"

#include "JsonWriter.h"

namespace {

// Printable ASCII but the quote and the backslash: the wire escapes nothing of it but '/'.
bool isPlainAscii(QStringView text)
{
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 32 || u > 127 || u == '"' || u == '\\')
            return false;
    }
    return true;
}

// The same text as appendJsonString, in one piece for the plain values that
// make up most of a reply (the Base64 of data sets).
void appendValue(QByteArray &out, const QString &value)
{
    if (!isPlainAscii(value)) {
        appendJsonString(out, value);
        return;
    }
    out += '"';
    out += value.toLatin1().replace("/", "\\/");
    out += '"';
}

}  // namespace

Reply &Reply::add(const QString &key, const QString &value)
{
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

QByteArray Reply::toJson() const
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
