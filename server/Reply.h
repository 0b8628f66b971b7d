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

    struct Member {
        QString key;
        QString text;
        QByteArray base64;   // the value instead of text when isBase64
        bool isBase64 = false;
    };
    Member &member(const QString &key);

    std::vector<Member> members_;
    QByteArray encoded_;   // empty unless kept; dropped by add()
};
