/*
 * Builds compact, ASCII-only JSON request bodies. A JsonObject keeps string or string-array
 * members in the order they were added, and toJson joins them with braces and commas. Every key
 * and string goes through appendJsonString, so all of them share one escaping.
 */
#include "JsonWriter.h"

JsonObject &JsonObject::add(const QString &key, const QString &value)
{
    members_.emplace_back(key, value);
    return *this;
}

JsonObject &JsonObject::addArray(const QString &key, const QStringList &values)
{
    members_.emplace_back(key, values);
    return *this;
}

// Returns the first member named key that holds a string, passing over array members of that name;
// an empty string when there is none.
QString JsonObject::text(const QString &key) const
{
    for (const auto &[k, v] : members_)
        if (k == key)
            if (const auto *s = std::get_if<QString>(&v))
                return *s;
    return {};
}

void appendJsonString(QByteArray &out, QStringView text)
{
    static const char hex[] = "0123456789ABCDEF";
    out += '"';
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        switch (u) {
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        case '/': out += "\\/"; continue;
        case '\b': out += "\\b"; continue;
        case '\t': out += "\\t"; continue;
        case '\n': out += "\\n"; continue;
        case '\f': out += "\\f"; continue;
        case '\r': out += "\\r"; continue;
        default: break;
        }
        if (u < 32 || u > 127) {
            out += "\\u";
            out += hex[(u >> 12) & 0xF];
            out += hex[(u >> 8) & 0xF];
            out += hex[(u >> 4) & 0xF];
            out += hex[u & 0xF];
        } else {
            out += char(u);
        }
    }
    out += '"';
}

QByteArray JsonObject::toJson() const
{
    QByteArray out;
    out.reserve(64 * int(members_.size()));
    out += '{';
    bool firstMember = true;
    for (const auto &[key, value] : members_) {
        if (!firstMember)
            out += ',';
        firstMember = false;
        appendJsonString(out, key);
        out += ':';
        // A string member gives "key":"value" and an array member gives "key":["a","b"]; an empty
        // list gives [].
        if (const auto *s = std::get_if<QString>(&value)) {
            appendJsonString(out, *s);
        } else {
            out += '[';
            const auto &list = std::get<QStringList>(value);
            for (qsizetype i = 0; i < list.size(); ++i) {
                if (i)
                    out += ',';
                appendJsonString(out, list[i]);
            }
            out += ']';
        }
    }
    out += '}';
    return out;
}
