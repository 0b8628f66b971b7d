#pragma once

#include <QString>
#include <QStringList>

#include <variant>
#include <vector>

// A request body: members in the order they were added; every value is a string
// or an array of strings, as the wire wants.
class JsonObject {
public:
    using Value = std::variant<QString, QStringList>;

    JsonObject &add(const QString &key, const QString &value);
    JsonObject &add(const QString &key, const char *value) { return add(key, QString::fromUtf8(value)); }
    JsonObject &add(const QString &key, qint64 value) { return add(key, QString::number(value)); }
    JsonObject &add(const QString &key, int value) { return add(key, QString::number(value)); }
    JsonObject &addArray(const QString &key, const QStringList &values);

    int size() const { return int(members_.size()); }
    const QString &keyAt(int i) const { return members_[size_t(i)].first; }
    const Value &valueAt(int i) const { return members_[size_t(i)].second; }
    // First value of key as text; empty when absent or an array.
    QString text(const QString &key) const;

    // Compact ASCII JSON: \" \\ \/ \b \t \n \f \r, every other UTF-16 unit
    // below 32 or above 127 as \uXXXX (upper-case hex).
    QByteArray toJson() const;

private:
    std::vector<std::pair<QString, Value>> members_;
};

// One JSON string literal in the wire's escaping, quotes included.
void appendJsonString(QByteArray &out, QStringView text);
