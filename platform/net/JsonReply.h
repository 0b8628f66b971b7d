#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>
#include <utility>
#include <vector>

// The members of one JSON object as texts, in the order of the document.
// A string gives its text, a number its JSON text, true/false "true"/"false",
// a nested object or array its compact JSON text; a null member is left out,
// so it reads as missing. A long string may instead be kept as its JSON text
// (see readRequestObject).
class JsonFields {
public:
    using Member = std::pair<QString, QString>;

    // isString: the member was a JSON string, which base64 alone decodes.
    void append(QString key, QString value, bool isString)
    {
        members_.emplace_back(std::move(key), std::move(value));
        strings_.push_back(isString);
    }
    // A string member as it stands between its quotes inside document, which is kept with it.
    void appendJsonText(QString key, QByteArray document, QByteArrayView json)
    {
        kept_.push_back({std::move(key), std::move(document), json});
    }
    // The members read as texts; those kept as JSON text are not among them.
    const std::vector<Member> &members() const { return members_; }
    // Text of the first member named key, a kept one unescaped now; nothing when it is missing.
    std::optional<QString> text(QStringView key) const;
    // The JSON text of the first kept member named key; nothing when no such member was kept.
    std::optional<QByteArrayView> jsonText(QStringView key) const;
    // The bytes of the Base64 string member named key, decoded from its JSON text where that was
    // kept, with JsonPadding bytes of room behind them; nothing when it is missing, no string
    // (true would read as Base64 of three bytes) or no valid Base64.
    std::optional<QByteArray> base64(QStringView key) const;
    // Whether a member is named key, of whatever kind (a null one is left out).
    bool contains(QStringView key) const;

private:
    struct Kept {
        QString key;
        QByteArray document;
        QByteArrayView json;
    };

    std::vector<Member> members_;
    std::vector<bool> strings_;   // for each of members_: whether it was a string
    std::vector<Kept> kept_;
};

// A server reply: the object that is element 0 of the array held by the reply
// object's first member. Nothing when the bytes are not valid JSON (anywhere in
// the document) or the reply has another shape. Every string member also keeps its JSON
// text inside the reply (a long one only that, as readRequestObject keeps it), so that a
// Base64 member is decoded from the reply's bytes. Read in place when JsonPadding bytes of
// capacity follow the reply's end, on a parser kept by the thread.
std::optional<JsonFields> readReplyObject(const QByteArray &replyBytes);

// What a thread's JSON readers keep from one document to the next, in bytes of document each can
// take without growing; a document larger than JsonReaderKeptRoom has them give it back.
struct JsonReaderRoom {
    qsizetype parser = 0;
    qsizetype domParser = 0;
};
constexpr qsizetype JsonReaderKeptRoom = 16 * 1024 * 1024;
JsonReaderRoom JsonReaderRoomOfThread();

// A UTF-8 JSON object (a leading byte-order mark allowed), its own members; long strings are
// kept as readRequestObject keeps them.
std::optional<JsonFields> readJsonObject(const QByteArray &jsonBytes);

// Bytes of capacity behind a document's end that let readRequestObject read it in place.
constexpr qsizetype JsonPadding = 64;
// The length from which readRequestObject keeps a string's JSON text.
constexpr qsizetype LongJsonText = 64 * 1024;

// A request body, read as readJsonObject reads it, except that a string member of LongJsonText
// bytes or more is kept as its JSON text inside the body (validated, not unescaped): an upload is
// then never copied whole. Reads the body in place when JsonPadding bytes of capacity follow its
// end, else a padded copy. Throws std::bad_alloc when memory runs out, which says nothing about
// the body.
std::optional<JsonFields> readRequestObject(const QByteArray &body);

// A JSON array of strings (held as text by a JsonFields member), its texts in order; nothing
// when the text is no valid JSON or the array holds anything else.
std::optional<std::vector<QString>> readJsonStrings(const QString &json);

// A reply value read as a decimal integer; nothing when it is missing or no
// 32-bit integer, which callers count as a failed call.
std::optional<int> ReplyDecimal(const std::optional<QString> &text);
