#include "JsonReply.h"

#include "Base64.h"

#include <simdjson.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>

namespace {

using simdjson::dom::element;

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

constexpr QByteArrayView ByteOrderMark("\xEF\xBB\xBF");

// Any error but a lack of memory makes the document invalid; running out of memory is no
// verdict on the document.
bool failed(simdjson::error_code error)
{
    if (error == simdjson::MEMALLOC)
        throw std::bad_alloc();
    return error != simdjson::SUCCESS;
}

// Parsers kept for each thread from one document to the next: a fresh one maps its buffers anew
// and takes a page fault for every 4 KiB of them, which costs a large reply more than reading it.
simdjson::ondemand::parser &threadParser()
{
    thread_local simdjson::ondemand::parser parser;
    return parser;
}

simdjson::dom::parser &threadDomParser()
{
    thread_local simdjson::dom::parser parser;
    return parser;
}

// After a document larger than what a thread keeps, its parsers give their room back: one large
// reply must not stay held for the rest of the session.
struct ReleaseLargeRoom {
    ~ReleaseLargeRoom()
    {
        if (qsizetype(threadParser().capacity()) > JsonReaderKeptRoom)
            threadParser() = simdjson::ondemand::parser();
        if (qsizetype(threadDomParser().capacity()) > JsonReaderKeptRoom)
            threadDomParser() = simdjson::dom::parser();
    }
};

// The text of a kept string: its JSON text read as a document of its own.
QString unescapedText(QByteArrayView json)
{
    const ReleaseLargeRoom release;
    simdjson::padded_string quoted(size_t(json.size()) + 2);
    quoted.data()[0] = '"';
    std::memcpy(quoted.data() + 1, json.data(), size_t(json.size()));
    quoted.data()[json.size() + 1] = '"';
    simdjson::dom::parser &parser = threadDomParser();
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
    element value;
    if (failed(threadDomParser().parse(json.data(), json.size()).get(value)))
        return std::nullopt;
    return utf8Text(simdjson::minify(value));
}

using simdjson::ondemand::json_type;

// Which strings keep their JSON text: a request's long ones only; every one of a reply, whose
// Base64 members are decoded where they stand.
enum class KeptJson { Long, Every };

// What the parser reads of a document. A large one stands there with the text of each long
// string value left out (an empty string in its place), so that the parser's structural pass
// walks only the rest: a long Base64 string is passed by finding its closing quote. The texts
// left out are validated here and kept in the bytes they came in.
struct Source {
    QByteArray parsed;     // padded for the parser
    QByteArray original;   // the bytes the long texts stand in
    std::unordered_map<qsizetype, QByteArrayView> longStrings;   // by their opening quote in parsed

    std::optional<QByteArrayView> longString(std::string_view token) const
    {
        const auto found = longStrings.find(qsizetype(token.data() - parsed.constData()));
        return found == longStrings.end() ? std::nullopt : std::optional(found->second);
    }
};

// The bytes themselves when JsonPadding bytes of capacity follow their end (shared, not copied),
// else a copy with that room.
QByteArray paddedDocument(const QByteArray &bytes)
{
    static_assert(JsonPadding >= qsizetype(simdjson::SIMDJSON_PADDING));
    if (bytes.capacity() - bytes.size() >= JsonPadding)
        return bytes;
    QByteArray copy;
    copy.reserve(bytes.size() + JsonPadding);
    copy.append(bytes.constData(), bytes.size());
    return copy;
}

#if defined(__x86_64__)
#define MOX_JSON_SCAN_AVX2 1
__attribute__((target("avx2"))) const char *plainRunEndAvx2(const char *at, const char *end)
{
    const __m256i quote = _mm256_set1_epi8('"'), backslash = _mm256_set1_epi8('\\'),
                  space = _mm256_set1_epi8(0x20);
    for (; end - at >= 32; at += 32) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at));
        // Signed, a byte from 0x80 on is below 0x20 too.
        const __m256i special = _mm256_or_si256(
            _mm256_or_si256(_mm256_cmpeq_epi8(bytes, quote), _mm256_cmpeq_epi8(bytes, backslash)),
            _mm256_cmpgt_epi8(space, bytes));
        if (const unsigned mask = unsigned(_mm256_movemask_epi8(special)))
            return at + __builtin_ctz(mask);
    }
    return at;
}
#endif

// Where the plain text from at ends: at its first quote, backslash, control character or byte of
// a multi-byte character; end when there is none.
const char *plainRunEnd(const char *at, const char *end)
{
#ifdef MOX_JSON_SCAN_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        at = plainRunEndAvx2(at, end);
#endif
    while (at < end && *at != '"' && *at != '\\' && static_cast<unsigned char>(*at) >= 0x20
           && static_cast<unsigned char>(*at) < 0x80)
        ++at;
    return at;
}

// A string's text from just after its opening quote to its closing one, and what it holds that
// needs a closer look.
struct StringScan {
    const char *close = nullptr;   // null: the string never ends, or holds a control character
    bool escapes = false;
    bool multiByte = false;
};

StringScan scanString(const char *at, const char *end)
{
    StringScan scan;
    while ((at = plainRunEnd(at, end)) < end) {
        const unsigned char c = static_cast<unsigned char>(*at);
        if (c == '"') {
            scan.close = at;
            return scan;
        }
        if (c < 0x20)
            return scan;   // JSON allows no raw control character in a string
        if (c == '\\') {
            scan.escapes = true;
            at += 2;   // the escaped character, whatever it is; validated later
        } else {
            scan.multiByte = true;
            ++at;
        }
    }
    return scan;
}

bool isValidLongString(QByteArrayView json, const StringScan &scan)
{
    return (!scan.escapes || hasValidEscapes(std::string_view(json.data(), size_t(json.size()))))
        && (!scan.multiByte || simdjson::validate_utf8(json.data(), size_t(json.size())));
}

bool isKey(const char *afterQuote, const char *end)
{
    while (afterQuote < end && (*afterQuote == ' ' || *afterQuote == '\t' || *afterQuote == '\n' || *afterQuote == '\r'))
        ++afterQuote;
    return afterQuote < end && *afterQuote == ':';
}

// The containers opened around a point of a document, outermost first; only the first few are
// remembered, which is all that is asked.
class Nesting {
public:
    void pass(const char *from, const char *to)
    {
        for (; from < to; ++from) {
            if (*from == '{' || *from == '[') {
                if (depth_ < Remembered)
                    opened_ += *from;
                ++depth_;
            } else if ((*from == '}' || *from == ']') && depth_ > 0 && --depth_ < Remembered) {
                opened_.resize(size_t(depth_));
            }
        }
    }
    bool is(std::string_view path) const { return depth_ == qsizetype(path.size()) && opened_ == path; }

private:
    static constexpr qsizetype Remembered = 8;
    std::string opened_;
    qsizetype depth_ = 0;
};

// membersAt: the containers around the object whose members are read (a request's "{", a reply's
// "{[{"); only long values of such objects are left out, a nested value is read whole. Nothing
// when a long string is no valid JSON string or a string never ends (the parser would refuse the
// document either way).
std::optional<Source> sourceOf(const QByteArray &bytes, std::string_view membersAt)
{
    if (bytes.size() < LongJsonText)
        return Source{paddedDocument(bytes), bytes, {}};
    Source source{QByteArray(), bytes, {}};
    source.parsed.reserve(std::min<qsizetype>(bytes.size(), 1024 * 1024) + JsonPadding);
    Nesting nesting;
    const char *at = bytes.constData();
    const char *const end = at + bytes.size();
    while (const char *open = static_cast<const char *>(std::memchr(at, '"', size_t(end - at)))) {
        nesting.pass(at, open);
        const StringScan scan = scanString(open + 1, end);
        if (!scan.close)
            return std::nullopt;
        const char *const close = scan.close;
        const QByteArrayView text(open + 1, close - open - 1);
        if (text.size() < LongJsonText || !nesting.is(membersAt) || isKey(close + 1, end)) {
            source.parsed.append(at, close + 1 - at);
        } else {
            if (!isValidLongString(text, scan))
                return std::nullopt;
            source.parsed.append(at, open - at);
            source.longStrings.emplace(source.parsed.size(), text);
            source.parsed.append("\"\"");
        }
        at = close + 1;
    }
    source.parsed.append(at, end - at);
    source.parsed.reserve(source.parsed.size() + JsonPadding);
    return source;
}

// A string member: a long one kept as its JSON text only, shorter ones as texts (and, as kept
// says, as JSON text too).
bool readString(QString key, simdjson::ondemand::value &value, const Source &source, KeptJson kept,
                JsonFields &fields)
{
    // The token runs from its opening quote over the blanks after its closing one.
    const std::string_view token = value.raw_json_token();
    if (const std::optional<QByteArrayView> text = source.longString(token)) {
        fields.appendJsonText(std::move(key), source.original, *text);
        return true;
    }
    const std::string_view json = token.substr(1, token.find_last_of('"') - 1);
    const QByteArrayView jsonView(json.data(), qsizetype(json.size()));
    std::string_view text;
    if (failed(value.get_string().get(text)))
        return false;
    if (kept == KeptJson::Every)
        fields.appendJsonText(key, source.parsed, jsonView);
    fields.append(std::move(key), utf8Text(text), true);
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

// One member into fields (a null one left out); false when its value is no valid JSON.
bool readMember(QString key, simdjson::ondemand::value &value, const Source &source, KeptJson kept,
                JsonFields &fields)
{
    json_type type;
    if (failed(value.type().get(type)))
        return false;
    if (type == json_type::string)
        return readString(std::move(key), value, source, kept, fields);
    if (type == json_type::null) {
        bool isNull = false;
        return !failed(value.is_null().get(isNull)) && isNull;
    }
    std::optional<QString> text = requestValueText(value, type);
    if (!text)
        return false;
    fields.append(std::move(key), std::move(*text), false);
    return true;
}

// The members of object; nothing when one of them is no valid JSON.
std::optional<JsonFields> readMembers(simdjson::ondemand::object &object, const Source &source, KeptJson kept)
{
    JsonFields fields;
    for (auto member : object) {
        simdjson::ondemand::field field;
        std::string_view key;
        if (failed(std::move(member).get(field)) || failed(field.unescaped_key().get(key))
            || !readMember(utf8Text(key), field.value(), source, kept, fields))
            return std::nullopt;
    }
    return fields;
}

// Whether a value that is not read is valid JSON all the same: every part of it is read.
bool isValidValue(simdjson::ondemand::value value)
{
    json_type type;
    if (failed(value.type().get(type)))
        return false;
    switch (type) {
    case json_type::object: {
        simdjson::ondemand::object object;
        if (failed(value.get_object().get(object)))
            return false;
        for (auto member : object) {
            simdjson::ondemand::field field;
            std::string_view key;
            if (failed(std::move(member).get(field)) || failed(field.unescaped_key().get(key))
                || !isValidValue(field.value()))
                return false;
        }
        return true;
    }
    case json_type::array: {
        simdjson::ondemand::array array;
        if (failed(value.get_array().get(array)))
            return false;
        for (auto element : array) {
            simdjson::ondemand::value item;
            if (failed(std::move(element).get(item)) || !isValidValue(item))
                return false;
        }
        return true;
    }
    case json_type::string: {
        std::string_view text;
        return !failed(value.get_string().get(text));
    }
    case json_type::number: {
        simdjson::ondemand::number number;
        return !failed(value.get_number().get(number));
    }
    case json_type::boolean: {
        bool truth = false;
        return !failed(value.get_bool().get(truth));
    }
    case json_type::null: {
        bool isNull = false;
        return !failed(value.is_null().get(isNull)) && isNull;
    }
    }
    return false;
}

// The reply's array: the members of its element 0, the other elements checked; nothing for an
// empty array or anything invalid.
std::optional<JsonFields> readResults(simdjson::ondemand::value value, const Source &source)
{
    simdjson::ondemand::array results;
    if (failed(value.get_array().get(results)))
        return std::nullopt;
    std::optional<JsonFields> fields;
    bool first = true;
    for (auto element : results) {
        simdjson::ondemand::value item;
        if (failed(std::move(element).get(item)))
            return std::nullopt;
        if (first) {
            simdjson::ondemand::object object;
            if (failed(item.get_object().get(object)) || !(fields = readMembers(object, source, KeptJson::Every)))
                return std::nullopt;
            first = false;
        } else if (!isValidValue(item)) {
            return std::nullopt;
        }
    }
    return fields;
}

// A padded document's top object, on the thread's parser; skip leaves a byte-order mark out.
bool iterateObject(const QByteArray &document, qsizetype skip, simdjson::ondemand::document &parsed,
                   simdjson::ondemand::object &top)
{
    return !failed(threadParser()
                       .iterate(document.constData() + skip, size_t(document.size() - skip),
                                size_t(document.capacity() - skip))
                       .get(parsed))
        && !failed(parsed.get_object().get(top));
}

// The whole document is read and validated, so a reply broken after the part we need still
// counts as broken. The members of the first element are read where the reply holds them.
std::optional<JsonFields> readReply(const QByteArray &replyBytes)
{
    const ReleaseLargeRoom release;
    const std::optional<Source> source = sourceOf(replyBytes, "{[{");
    simdjson::ondemand::document parsed;
    simdjson::ondemand::object top;
    if (!source || !iterateObject(source->parsed, 0, parsed, top))
        return std::nullopt;
    std::optional<JsonFields> fields;
    bool first = true;
    for (auto member : top) {
        simdjson::ondemand::field field;
        std::string_view key;
        if (failed(std::move(member).get(field)) || failed(field.unescaped_key().get(key)))
            return std::nullopt;
        if (first) {
            if (!(fields = readResults(field.value(), *source)))
                return std::nullopt;
            first = false;
        } else if (!isValidValue(field.value())) {
            return std::nullopt;
        }
    }
    if (!parsed.current_location().error())
        return std::nullopt;   // something after the object
    return fields;
}

// A plain object (a leading byte-order mark allowed), its long strings kept as JSON text.
std::optional<JsonFields> readObject(const QByteArray &jsonBytes, KeptJson kept)
{
    const ReleaseLargeRoom release;
    const std::optional<Source> source = sourceOf(jsonBytes, "{");
    if (!source)
        return std::nullopt;
    const qsizetype start = source->parsed.startsWith(ByteOrderMark) ? ByteOrderMark.size() : 0;
    simdjson::ondemand::document parsed;
    simdjson::ondemand::object top;
    if (!iterateObject(source->parsed, start, parsed, top))
        return std::nullopt;
    std::optional<JsonFields> fields = readMembers(top, *source, kept);
    if (!fields || !parsed.current_location().error())
        return std::nullopt;   // a broken member, or something after the object
    return fields;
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

std::optional<QByteArray> JsonFields::base64(QStringView key) const
{
    if (const std::optional<QByteArrayView> json = jsonText(key))
        return DecodeJsonBase64(*json);
    for (size_t i = 0; i < members_.size(); ++i)
        if (members_[i].first == key)
            return strings_[i] ? DecodeBase64(members_[i].second) : std::nullopt;
    return std::nullopt;
}

bool JsonFields::contains(QStringView key) const
{
    for (const auto &[name, value] : members_)
        if (name == key)
            return true;
    return jsonText(key).has_value();
}

std::optional<JsonFields> readReplyObject(const QByteArray &replyBytes)
{
    try {
        return readReply(replyBytes);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<JsonFields> readJsonObject(const QByteArray &jsonBytes)
{
    try {
        return readObject(jsonBytes, KeptJson::Long);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<JsonFields> readRequestObject(const QByteArray &body)
{
    return readObject(body, KeptJson::Long);
}

std::optional<std::vector<QString>> readJsonStrings(const QString &json)
{
    // Kept per thread: a bill's lines are thousands of small arrays.
    const ReleaseLargeRoom release;
    simdjson::dom::parser &parser = threadDomParser();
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

JsonReaderRoom JsonReaderRoomOfThread()
{
    return {qsizetype(threadParser().capacity()), qsizetype(threadDomParser().capacity())};
}

std::optional<int> ReplyDecimal(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    const int value = text->toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}
