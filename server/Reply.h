#pragma once

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

// One reply: {"result":[{...}]} with every value a JSON string in the wire's
// ASCII escaping, the keys in the order they were added.
class Reply {
public:
    Reply &add(const QString &key, const QString &value);
    Reply &add(const QString &key, qint64 value) { return add(key, QString::number(value)); }
    QString text(const QString &key) const;
    QByteArray toJson() const;
    // Encodes the reply now and keeps the text: a reply kept for many requests is encoded once.
    Reply &keepEncoded();

    static Reply message(const QString &msg) { return Reply().add(QStringLiteral("msg"), msg); }

private:
    QByteArray encode() const;

    std::vector<std::pair<QString, QString>> members_;
    QByteArray encoded_;   // empty unless kept; dropped by add()
};
