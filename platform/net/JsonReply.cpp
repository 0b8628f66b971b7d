#include "JsonReply.h"

#include <simdjson.h>

#include <charconv>
#include <cstring>
#include <new>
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

constexpr QByteArrayView ByteOrderMark("\xEF\xBB\xBF");

// Any error but a lack of memory makes the document invalid; running out of memory is no
// verdict on the document.
bool failed(simdjson::error_code error)
{
    if (error == simdjson::MEMALLOC)
        throw std::bad_alloc();
    return error != simdjson::SUCCESS;
}

// The text of a kept string: its JSON text read as a document of its own.
QString unescapedText(QByteArrayView json)
{
    simdjson::padded_string quoted(size_t(json.size()) + 2);
    quoted.data()[0] = '"';
    std::memcpy(quoted.data() + 1, json.data(), size_t(json.size()));
    quoted.data()[json.size() + 1] = '"';
    simdjson::dom::parser parser;
    std::string_view text;
    if (failed(parser.parse(quoted).get_string().get(text)))
        return QString();   // not met: the string was validated when it was kept
    return utf8Text(text);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    const char lower = char(c | 0x20);
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// The code unit of the four hex digits at `at`.
std::optional<char16_t> hexUnit(std::string_view json, size_t at)
{
    if (json.size() - at < 4)
        return std::nullopt;
    char16_t unit = 0;
    for (const char c : json.substr(at, 4)) {
        const int digit = hexDigit(c);
        if (digit < 0)
            return std::nullopt;
        unit = char16_t(unit << 4 | digit);
    }
    return unit;
}

// Whether every escape in a string's JSON text is one JSON allows, and every high surrogate is
// followed by a low one: what the parser checks of a string it unescapes.
bool hasValidEscapes(std::string_view json)
{
    static constexpr std::string_view simple = "\"\\/bfnrt";
    for (size_t at = json.find('\\'); at != std::string_view::npos; at = json.find('\\', at)) {
        if (++at == json.size())
            return false;
        if (json[at] != 'u') {
            if (simple.find(json[at++]) == std::string_view::npos)
                return false;
            continue;
        }
        const std::optional<char16_t> unit = hexUnit(json, at + 1);
        if (!unit || QChar::isLowSurrogate(*unit))
            return false;
        at += 5;
        if (QChar::isHighSurrogate(*unit)) {
            const std::optional<char16_t> low = json.substr(at, 2) == "\\u" ? hexUnit(json, at + 2) : std::nullopt;
            if (!low || !QChar::isLowSurrogate(*low))
                return false;
            at += 6;
        }
    }
    return true;
}

QString numberText(simdjson::ondemand::number number)
{
    switch (number.get_number_type()) {
    case simdjson::ondemand::number_type::signed_integer: return QString::number(number.get_int64());
    case simdjson::ondemand::number_type::unsigned_integer: return QString::number(number.get_uint64());
    case simdjson::ondemand::number_type::floating_point_number: break;
    }
    return doubleText(number.get_double());
}

// A nested object or array, validated, as compact JSON text.
std::optional<QString> compactText(std::string_view json)
{
    simdjson::dom::parser parser;
    element value;
    if (failed(parser.parse(json.data(), json.size()).get(value)))
        return std::nullopt;
    return utf8Text(simdjson::minify(value));
}

using simdjson::ondemand::json_type;

// A string member: from LongJsonText bytes on kept as its JSON text, shorter ones as texts.
bool readRequestString(QString key, simdjson::ondemand::value &value, const QByteArray &document, JsonFields &fields)
{
    // The token runs from its opening quote over the blanks after its closing one.
    const std::string_view token = value.raw_json_token();
    const std::string_view json = token.substr(1, token.find_last_of('"') - 1);
    if (qsizetype(json.size()) >= LongJsonText) {
        if (!hasValidEscapes(json))
            return false;
        fields.appendJsonText(std::move(key), document, QByteArrayView(json.data(), qsizetype(json.size())));
        return true;
    }
    std::string_view text;
    if (failed(value.get_string().get(text)))
        return false;
    fields.append(std::move(key), utf8Text(text));
    return true;
}

// The text of a number, a truth value or a nested object or array; nothing when it is no valid JSON.
std::optional<QString> requestValueText(simdjson::ondemand::value &value, json_type type)
{
    std::string_view json;
    switch (type) {
    case json_type::number: {
        simdjson::ondemand::number number;
        return failed(value.get_number().get(number)) ? std::nullopt : std::optional(numberText(number));
    }
    case json_type::boolean: {
        bool truth = false;
        if (failed(value.get_bool().get(truth)))
            return std::nullopt;
        return truth ? QStringLiteral("true") : QStringLiteral("false");
    }
    case json_type::object: {
        simdjson::ondemand::object object;
        if (failed(value.get_object().get(object)) || failed(object.raw_json().get(json)))
            return std::nullopt;
        return compactText(json);
    }
    case json_type::array: {
        simdjson::ondemand::array array;
        if (failed(value.get_array().get(array)) || failed(array.raw_json().get(json)))
            return std::nullopt;
        return compactText(json);
    }
    case json_type::string:
    case json_type::null:
        break;
    }
    return std::nullopt;
}

// One member of a request into fields (a null one left out); false when its value is no valid JSON.
bool readRequestMember(QString key, simdjson::ondemand::value &value, const QByteArray &document, JsonFields &fields)
{
    json_type type;
    if (failed(value.type().get(type)))
        return false;
    if (type == json_type::string)
        return readRequestString(std::move(key), value, document, fields);
    if (type == json_type::null) {
        bool isNull = false;
        return !failed(value.is_null().get(isNull)) && isNull;
    }
    std::optional<QString> text = requestValueText(value, type);
    if (!text)
        return false;
    fields.append(std::move(key), std::move(*text));
    return true;
}

} // namespace

std::optional<QString> JsonFields::text(QStringView key) const
{
    for (const auto &[name, value] : members_)
        if (name == key)
            return value;
    if (const std::optional<QByteArrayView> json = jsonText(key))
        return unescapedText(*json);
    return std::nullopt;
}

std::optional<QByteArrayView> JsonFields::jsonText(QStringView key) const
{
    for (const Kept &kept : kept_)
        if (kept.key == key)
            return kept.json;
    return std::nullopt;
}

std::optional<JsonFields> readReplyObject(const QByteArray &replyBytes)
{
    return readParsed(replyBytes, true);
}

std::optional<JsonFields> readJsonObject(const QByteArray &jsonBytes)
{
    if (jsonBytes.startsWith(ByteOrderMark))
        return readParsed(jsonBytes.mid(ByteOrderMark.size()), false);
    return readParsed(jsonBytes, false);
}

std::optional<JsonFields> readRequestObject(const QByteArray &body)
{
    static_assert(JsonPadding >= qsizetype(simdjson::SIMDJSON_PADDING));
    QByteArray document = body;   // shared, not copied
    if (document.capacity() - document.size() < JsonPadding) {
        document = QByteArray();
        document.reserve(body.size() + JsonPadding);
        document.append(body.constData(), body.size());
    }
    const qsizetype start = document.startsWith(ByteOrderMark) ? ByteOrderMark.size() : 0;
    simdjson::ondemand::parser parser;
    simdjson::ondemand::document parsed;
    simdjson::ondemand::object top;
    if (failed(parser.iterate(document.constData() + start, size_t(document.size() - start),
                              size_t(document.capacity() - start))
                   .get(parsed))
        || failed(parsed.get_object().get(top)))
        return std::nullopt;
    JsonFields fields;
    for (auto member : top) {
        simdjson::ondemand::field field;
        std::string_view key;
        if (failed(std::move(member).get(field)) || failed(field.unescaped_key().get(key))
            || !readRequestMember(utf8Text(key), field.value(), document, fields))
            return std::nullopt;
    }
    if (!parsed.current_location().error())
        return std::nullopt;   // something after the object
    return fields;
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
