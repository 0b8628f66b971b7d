#include "JsonReply.h"

#include <simdjson.h>

#include <charconv>
#include <string>

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;
using simdjson::dom::object;

QString utf8Text(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QString doubleText(double value)
{
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return QString::fromLatin1(buffer, end - buffer);
}

// Text of a non-null member value.
QString valueText(const element &value)
{
    switch (value.type()) {
    case element_type::STRING: return utf8Text(value.get_string().value_unsafe());
    case element_type::INT64: return QString::number(value.get_int64().value_unsafe());
    case element_type::UINT64: return QString::number(value.get_uint64().value_unsafe());
    case element_type::DOUBLE: return doubleText(value.get_double().value_unsafe());
    case element_type::BOOL: return value.get_bool().value_unsafe() ? QStringLiteral("true") : QStringLiteral("false");
    case element_type::OBJECT:
    case element_type::ARRAY:
    case element_type::NULL_VALUE: break;
    }
    return utf8Text(simdjson::minify(value));
}

JsonFields fieldsOf(const object &source)
{
    JsonFields fields;
    for (const auto member : source) {
        if (!member.value.is_null())
            fields.append(utf8Text(member.key), valueText(member.value));
    }
    return fields;
}

// The whole document is parsed and validated before anything is read from it,
// so a reply broken after the part we need still counts as broken.
std::optional<JsonFields> readParsed(const QByteArray &bytes, bool replyShape)
{
    try {
        simdjson::dom::parser parser;
        element root;
        if (parser.parse(bytes.constData(), size_t(bytes.size())).get(root))
            return std::nullopt;
        object top;
        if (root.get_object().get(top))
            return std::nullopt;
        if (!replyShape)
            return fieldsOf(top);
        const auto first = top.begin();
        if (first == top.end())
            return std::nullopt;
        simdjson::dom::array results;
        if ((*first).value.get_array().get(results))
            return std::nullopt;
        object result;
        if (results.at(0).get_object().get(result))
            return std::nullopt;
        return fieldsOf(result);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

std::optional<QString> JsonFields::text(QStringView key) const
{
    for (const auto &[name, value] : members_)
        if (name == key)
            return value;
    return std::nullopt;
}

std::optional<JsonFields> readReplyObject(const QByteArray &replyBytes)
{
    return readParsed(replyBytes, true);
}

std::optional<JsonFields> readJsonObject(const QByteArray &jsonBytes)
{
    static const QByteArray byteOrderMark("\xEF\xBB\xBF");
    if (jsonBytes.startsWith(byteOrderMark))
        return readParsed(jsonBytes.mid(byteOrderMark.size()), false);
    return readParsed(jsonBytes, false);
}

std::optional<std::vector<QString>> readJsonStrings(const QString &json)
{
    // Kept per thread: a bill's lines are thousands of small arrays.
    thread_local simdjson::dom::parser parser;
    const QByteArray bytes = json.toUtf8();
    simdjson::dom::array array;
    if (parser.parse(bytes.constData(), size_t(bytes.size())).get_array().get(array))
        return std::nullopt;
    std::vector<QString> texts;
    for (const element item : array) {
        std::string_view text;
        if (item.get_string().get(text))
            return std::nullopt;
        texts.push_back(utf8Text(text));
    }
    return texts;
}

std::optional<int> ReplyDecimal(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    const int value = text->toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}
