#pragma once

#include <QByteArray>
#include <QString>

#include <utility>
#include <variant>
#include <vector>

// One reply: {"result":[{...}]} with every value a JSON string in the wire's
// ASCII escaping, the keys in the order they were added.
class Reply {
public:
    Reply &add(const QString &key, const QString &value);
    Reply &add(const QString &key, qint64 value) { return add(key, QString::number(value)); }
    // A Base64 text, the largest value of most replies (data sets), kept as its bytes and
    // written out without a look at each character.
    Reply &addBase64(const QString &key, QByteArray base64);
    QString text(const QString &key) const;
    QByteArray toJson() const;
    // Encodes the reply now and keeps the text: a reply kept for many requests is encoded once.
    Reply &keepEncoded();

    static Reply message(const QString &msg) { return Reply().add(QStringLiteral("msg"), msg); }

private:
    QByteArray encode() const;

    // A text, or the bytes of a Base64 text.
    using Value = std::variant<QString, QByteArray>;
    Reply &set(const QString &key, Value value);

    std::vector<std::pair<QString, Value>> members_;
    QByteArray encoded_;   // empty unless kept; dropped by add()
};
