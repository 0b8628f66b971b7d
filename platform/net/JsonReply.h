#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>
#include <utility>
#include <vector>

// The members of one JSON object as texts, in the order of the document.
// A string gives its text, a number its JSON text, true/false "true"/"false",
// a nested object or array its compact JSON text; a null member is left out,
// so it reads as missing.
class JsonFields {
public:
    using Member = std::pair<QString, QString>;

    void append(QString key, QString value) { members_.emplace_back(std::move(key), std::move(value)); }
    const std::vector<Member> &members() const { return members_; }
    // Text of the first member named key; nothing when it is missing.
    std::optional<QString> text(QStringView key) const;

private:
    std::vector<Member> members_;
};

// A server reply: the object that is element 0 of the array held by the reply
// object's first member. Nothing when the bytes are not valid JSON (anywhere in
// the document) or the reply has another shape.
std::optional<JsonFields> readReplyObject(const QByteArray &replyBytes);

// A UTF-8 JSON object (a leading byte-order mark allowed), its own members.
std::optional<JsonFields> readJsonObject(const QByteArray &jsonBytes);

// A JSON array of strings (held as text by a JsonFields member), its texts in order; nothing
// when the text is no valid JSON or the array holds anything else.
std::optional<std::vector<QString>> readJsonStrings(const QString &json);

// A reply value read as a decimal integer; nothing when it is missing or no
// 32-bit integer, which callers count as a failed call.
std::optional<int> ReplyDecimal(const std::optional<QString> &text);
