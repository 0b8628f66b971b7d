#include "Reply.h"

#include "JsonWriter.h"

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
        appendJsonString(out, value);
    }
    out += "}]}";
    return out;
}
