#include "DataSetStream.h"

#include "Base64.h"
#include "ByteSink.h"
#include "DigitText.h"

#include <simdjson.h>

#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <optional>
#include <cmath>
#include <string>

namespace od = simdjson::ondemand;

static_assert(std::endian::native == std::endian::little, "column names are compared as little-endian words");

namespace {

constexpr int streamVersion = 15;
constexpr int msecsPerSecond = 1000;

[[noreturn]] void streamFail(const QString &message)
{
    throw DataSetStreamError(message.toStdString());
}

[[noreturn, gnu::cold, gnu::noinline]] void parseFail(const char *what, simdjson::error_code error)
{
    streamFail(QStringLiteral("Data set: %1 is not valid (%2)")
                   .arg(QLatin1String(what), QLatin1String(simdjson::error_message(error))));
}

// Inlined: it wraps every step of the walk, the failure path kept out of line.
template <typename T>
[[gnu::always_inline]] inline T take(simdjson::simdjson_result<T> result, const char *what)
{
    T value;
    if (const auto error = std::move(result).get(value)) [[unlikely]]
        parseFail(what, error);
    return value;
}

// A member's field where the iteration holds it. Copying it out makes the processor wait on
// every field: the copy reads back as one word what was just stored as two.
[[gnu::always_inline]] inline od::field &fieldOf(simdjson::simdjson_result<od::field> &member, const char *what)
{
    if (const auto error = member.error()) [[unlikely]]
        parseFail(what, error);
    return member.value_unsafe();
}

QString utf8Text(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// ---- value forms -------------------------------------------------------

// "hhnnss" at text[at] -> msecs of the day, -1 when broken.
int timeOfDay(std::string_view text, size_t at)
{
    if (text.size() != at + 6)
        return -1;
    const int h = digitsAt(text, at, 2), n = digitsAt(text, at + 2, 2), s = digitsAt(text, at + 4, 2);
    if (h < 0 || n < 0 || s < 0 || h > 23 || n > 59 || s > 59)
        return -1;
    return ((h * 60 + n) * 60 + s) * msecsPerSecond;
}

struct DateTimeValue {
    qint64 julianDay = 0;
    int msecsOfDay = 0;
};

bool isLeapYear(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// Years 1 to 9999 of the Gregorian calendar (as QDate has them, without a year 0).
bool isValidDate(int y, int m, int d)
{
    static constexpr int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || m < 1 || m > 12 || d < 1)
        return false;
    return d <= monthDays[m - 1] + (m == 2 && isLeapYear(y) ? 1 : 0);
}

// The Julian day of a valid date, computed here: QDate's calendar lookup is the
// dearest part of reading a date cell.
qint64 julianDay(int y, int m, int d)
{
    const int a = (14 - m) / 12;
    const qint64 yy = qint64(y) + 4800 - a;
    const int mm = m + 12 * a - 3;
    return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

quint64 eightBytes(const char *at)
{
    quint64 word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// Whether all eight bytes are the digits 0 to 9.
bool eightDigits(quint64 word)
{
    constexpr quint64 highNibbles = 0xF0F0F0F0F0F0F0F0, six = 0x0606060606060606, threes = 0x3333333333333333;
    return ((word & highNibbles) | (((word + six) & highNibbles) >> 4)) == threes;
}

// The four numbers of two digits that eight digits make, first to last.
std::array<int, 4> digitPairs(quint64 word)
{
    const quint64 digits = word - 0x3030303030303030;
    const quint64 pairs = (digits * 10 + (digits >> 8)) & 0x00FF00FF00FF00FF;
    return {int(pairs & 0xFF), int(pairs >> 16 & 0xFF), int(pairs >> 32 & 0xFF), int(pairs >> 48 & 0xFF)};
}

// "yyyymmdd" or "yyyymmddThhnnss", its digits read eight at a time.
DateTimeValue parseDateTime(std::string_view text, const FieldDef &def)
{
    const bool withTime = text.size() == 15 && text[8] == 'T';
    if ((text.size() == 8 || withTime) && eightDigits(eightBytes(text.data()))) {
        const auto [century, year, m, d] = digitPairs(eightBytes(text.data()));
        const int y = century * 100 + year;
        // The last eight bytes: a date digit and "T", taken as "00", then the time.
        const quint64 clock = withTime ? (eightBytes(text.data() + 7) & ~quint64(0xFFFF)) | 0x3030 : 0x3030303030303030;
        const auto [none, h, n, s] = digitPairs(clock);
        if (eightDigits(clock) && isValidDate(y, m, d) && h <= 23 && n <= 59 && s <= 59)
            return {julianDay(y, m, d), ((h * 60 + n) * 60 + s) * msecsPerSecond};
    }
    streamFail(QStringLiteral("Data set: \"%1\" is not a date of field %2").arg(utf8Text(text), def.name));
}

// "hhnnss", a leading "-" for a negative time.
int parseTime(std::string_view text, const FieldDef &def)
{
    const bool negative = !text.empty() && text[0] == '-';
    const int ms = timeOfDay(text, negative ? 1 : 0);
    if (ms < 0)
        streamFail(QStringLiteral("Data set: \"%1\" is not a time of field %2").arg(utf8Text(text), def.name));
    return negative ? -ms : ms;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

void parseHex(std::string_view text, std::string &out, const FieldDef &def)
{
    out.clear();
    bool ok = text.size() % 2 == 0;
    for (size_t i = 0; ok && i < text.size(); i += 2) {
        const int high = hexDigit(text[i]), low = hexDigit(text[i + 1]);
        ok = high >= 0 && low >= 0;
        out.push_back(char(high * 16 + low));
    }
    if (!ok)
        streamFail(QStringLiteral("Data set: field %1 holds no hexadecimal bytes").arg(def.name));
}

std::optional<RowState> rowStateFromName(std::string_view name)
{
    if (name == "Unchanged")
        return RowState::Unchanged;
    if (name == "Inserted")
        return RowState::Inserted;
    if (name == "Modified")
        return RowState::Modified;
    if (name == "Deleted")
        return RowState::Deleted;
    return std::nullopt;
}

const char *rowStateName(RowState state)
{
    switch (state) {
    case RowState::Inserted: return "Inserted";
    case RowState::Modified: return "Modified";
    case RowState::Deleted: return "Deleted";
    case RowState::Unchanged: break;
    }
    return "Unchanged";
}

// ---- scalars read from their JSON text ------------------------------------
// The common forms are read here from the token; anything else is left to the
// parser, which then gives the same value or the same error.

// A scalar value's JSON text, without the whitespace behind it.
[[gnu::always_inline]] inline std::string_view scalarText(od::value &v)
{
    std::string_view text = v.raw_json_token();
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Digits after an optional "-" at text[at...]: the count read into value, 0 when the form
// is not plain (a leading zero before more digits, more than 18 digits).
[[gnu::always_inline]] inline size_t plainDigits(std::string_view text, size_t at, quint64 &value)
{
    size_t i = at;
    value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - at < 19)
        value = value * 10 + quint64(text[i++] - '0');
    const size_t count = i - at;
    if (count > 18 || (count > 1 && text[at] == '0'))
        return 0;
    return count;
}

// "-?(0|[1-9][0-9]*)" of at most 18 digits.
[[gnu::always_inline]] inline std::optional<qint64> plainInteger(std::string_view text)
{
    const bool negative = !text.empty() && text[0] == '-';
    quint64 value = 0;
    const size_t count = plainDigits(text, negative ? 1 : 0, value);
    if (count == 0 || count + (negative ? 1 : 0) != text.size())
        return std::nullopt;
    return negative ? -qint64(value) : qint64(value);
}

// "-?(0|[1-9][0-9]*)(\.[0-9]+)?" whose digits, read as one integer, are exact in a
// double: the quotient by an exact power of ten is then the correctly rounded value,
// as the parser computes it.
[[gnu::always_inline]] inline std::optional<double> plainDecimal(std::string_view text)
{
    static constexpr double powersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9,
                                             1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
    constexpr quint64 exactLimit = quint64(1) << 53;
    const bool negative = !text.empty() && text[0] == '-';
    const size_t start = negative ? 1 : 0;
    quint64 whole = 0;
    const size_t wholeDigits = plainDigits(text, start, whole);
    if (wholeDigits == 0)
        return std::nullopt;
    size_t at = start + wholeDigits;
    size_t fractionDigits = 0;
    quint64 mantissa = whole;
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && wholeDigits + fractionDigits < 18) {
            mantissa = mantissa * 10 + quint64(text[at++] - '0');
            ++fractionDigits;
        }
        if (fractionDigits == 0)
            return std::nullopt;
    }
    if (at != text.size() || mantissa > exactLimit)
        return std::nullopt;
    const double value = double(mantissa) / powersOfTen[fractionDigits];
    return negative ? -value : value;
}

// A string token without escapes is its own text; nullopt leaves unescaping to the parser.
[[gnu::always_inline]] inline std::optional<std::string_view> plainString(std::string_view token)
{
    if (token.size() < 2 || token.front() != '"' || token.back() != '"')
        return std::nullopt;
    const char *text = token.data() + 1;
    const size_t size = token.size() - 2;
    if (std::memchr(text, '\\', size))
        return std::nullopt;
    return std::string_view(text, size);
}

// ---- where the values of a row object go --------------------------------

// Straight into the table's storage.
struct TableSink {
    MemTable &table;
    void setBool(int col, bool v) { table.loadBool(col, v); }
    void setInt(int col, qint64 v) { table.loadInt(col, v); }
    void setUInt64(int col, quint64 v) { table.loadUInt64(col, v); }
    void setDouble(int col, double v) { table.loadDouble(col, v); }
    void setText(int col, std::string_view v) { table.loadText(col, v); }
    void setBytes(int col, std::string_view v) { table.loadBytes(col, v); }
    void setDate(int col, qint64 jd) { table.loadDate(col, jd); }
    void setDateTime(int col, DateTimeValue v) { table.loadDateTime(col, v.julianDay, v.msecsOfDay); }
    void setTime(int col, int ms) { table.loadTime(col, ms); }
};

// Into values by field index (a modified row's original values).
struct VariantSink {
    std::vector<QVariant> &values;
    void setBool(int col, bool v) { values[size_t(col)] = v; }
    void setInt(int col, qint64 v) { values[size_t(col)] = v; }
    void setUInt64(int col, quint64 v) { values[size_t(col)] = v; }
    void setDouble(int col, double v) { values[size_t(col)] = v; }
    void setText(int col, std::string_view v) { values[size_t(col)] = utf8Text(v); }
    void setBytes(int col, std::string_view v) { values[size_t(col)] = QByteArray(v.data(), qsizetype(v.size())); }
    void setDate(int col, qint64 jd) { values[size_t(col)] = QDate::fromJulianDay(jd); }
    void setDateTime(int col, DateTimeValue v)
    {
        values[size_t(col)] = QDateTime(QDate::fromJulianDay(v.julianDay), QTime::fromMSecsSinceStartOfDay(v.msecsOfDay));
    }
    void setTime(int col, int ms)
    {
        values[size_t(col)] = ms >= 0 ? QVariant(QTime::fromMSecsSinceStartOfDay(ms)) : QVariant(qint64(ms));
    }
};

// ---- the reader -----------------------------------------------------------

// One parser for each thread, kept from one load to the next: a fresh one maps its index anew
// and takes a page fault for every 4 KiB of it, a tenth of a large load's time. It keeps the
// room of the largest stream its thread has read.
od::parser &threadParser()
{
    thread_local od::parser parser;
    return parser;
}

class StreamReader {
public:
    explicit StreamReader(MemTable &target) : table_(target) {}

    // A buffer with room for the parser's padding behind the bytes is read where it is;
    // any other is copied first.
    void read(const QByteArray &streamJson)
    {
        std::string_view bytes(streamJson.constData(), size_t(streamJson.size()));
        size_t room = size_t(streamJson.capacity());
        if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
            bytes.remove_prefix(3);
            room -= 3;
        }
        std::optional<simdjson::padded_string> copy;
        if (room < bytes.size() + simdjson::SIMDJSON_PADDING)
            copy.emplace(bytes);
        const simdjson::padded_string_view json =
            copy ? simdjson::padded_string_view(*copy) : simdjson::padded_string_view(bytes.data(), bytes.size(), room);
        od::document doc = take(threadParser().iterate(json), "the stream");
        doc_ = &doc;
        end_ = json.data() + json.length();
        bool found = false;
        for (auto member : take(doc.get_object(), "the stream")) {
            od::field &f = fieldOf(member, "the stream");
            if (f.key() == "FDBS") {
                once(found, "\"FDBS\"");
                readFdbs(take(f.value().get_object(), "\"FDBS\""));
            }
        }
        if (!found)
            streamFail(QStringLiteral("Data set: the stream has no \"FDBS\" object"));
        if (!doc.current_location().error())
            streamFail(QStringLiteral("Data set: text follows the stream"));
    }

private:
    void readFdbs(od::object fdbs)
    {
        bool found = false;
        for (auto member : fdbs) {
            od::field &f = fieldOf(member, "\"FDBS\"");
            if (f.key() == "Manager") {
                once(found, "\"Manager\"");
                readManager(take(f.value().get_object(), "\"Manager\""));
            }
        }
        if (!found)
            streamFail(QStringLiteral("Data set: the stream has no \"Manager\" object"));
    }

    void readManager(od::object manager)
    {
        bool found = false;
        for (auto member : manager) {
            od::field &f = fieldOf(member, "\"Manager\"");
            if (f.key() == "TableList") {
                once(found, "\"TableList\"");
                readTableList(take(f.value().get_array(), "\"TableList\""));
            }
        }
        if (!found)
            streamFail(QStringLiteral("Data set: the stream has no \"TableList\""));
    }

    // A stream carries exactly one table: a second one (or a second list, manager
    // or stream object) would be read against the first one's columns.
    static void once(bool &seen, const char *what)
    {
        if (seen)
            streamFail(QStringLiteral("Data set: the stream holds more than one %1").arg(QLatin1String(what)));
        seen = true;
    }

    void readTableList(od::array tables)
    {
        bool found = false;
        for (auto element : tables) {
            od::value table = take(std::move(element), "\"TableList\"");
            once(found, "table");
            readTable(take(table.get_object(), "a table"));
        }
        if (!found)
            streamFail(QStringLiteral("Data set: the stream holds no table"));
    }

    void readTable(od::object tableObject)
    {
        bool columnsRead = false, rowsRead = false;
        for (auto member : tableObject) {
            od::field &f = fieldOf(member, "a table");
            if (f.key() == "ColumnList") {
                once(columnsRead, "\"ColumnList\" in its table");
                readColumns(take(f.value().get_array(), "\"ColumnList\""));
                takeFields();
            } else if (f.key() == "RowList") {
                if (!columnsRead)
                    streamFail(QStringLiteral("Data set: the rows come before the columns"));
                once(rowsRead, "\"RowList\" in its table");
                readRows(take(f.value().get_array(), "\"RowList\""));
            }
        }
        if (!columnsRead)
            takeFields();
    }

    void readColumns(od::array columns)
    {
        for (auto element : columns) {
            const FieldDef def = readColumn(take(take(std::move(element), "a column").get_object(), "a column"));
            cells_.push_back(cellOf(def.type));
            defs_.push_back(def);
            keys_.emplace_back(def.name.toUtf8());
        }
    }

    // The stream's columns become the table's fields. A table that has them already (loaded
    // again from the same source) keeps them, and with them the room its rows took.
    void takeFields()
    {
        if (!sameFields()) {
            table_.clearFields();
            for (const FieldDef &def : defs_)
                table_.addField(def);
        }
        table_.open();
    }

    bool sameFields() const
    {
        if (table_.fieldCount() != int(defs_.size()))
            return false;
        for (int col = 0; col < table_.fieldCount(); ++col)
            if (table_.field(col) != defs_[size_t(col)])
                return false;
        return true;
    }

    static FieldDef readColumn(od::object column)
    {
        FieldDef def;
        bool named = false, typed = false;
        for (auto member : column) {
            od::field &f = fieldOf(member, "a column");
            const std::string_view key = take(f.unescaped_key(), "a column name");
            od::value v = f.value();
            if (key == "Name") {
                def.name = utf8Text(take(v.get_string(), "a column name"));
                named = true;
            } else if (key == "DataType") {
                const QString name = utf8Text(take(v.get_string(), "a data type"));
                const auto type = fieldTypeFromName(name);
                if (!type)
                    streamFail(QStringLiteral("Data set: unknown data type \"%1\"").arg(name));
                def.type = *type;
                typed = true;
            } else if (key == "Size") {
                def.size = int(take(v.get_int64(), "\"Size\""));
            } else if (key == "Precision") {
                def.precision = int(take(v.get_int64(), "\"Precision\""));
            } else if (key == "Scale") {
                def.scale = int(take(v.get_int64(), "\"Scale\""));
            } else if (key == "ReadOnly") {
                def.readOnly = take(v.get_bool(), "\"ReadOnly\"");
            } else if (key == "AutoInc" || key == "AutoIncrement") {
                def.autoInc = def.autoInc || take(v.get_bool(), "\"AutoInc\"");
            }
        }
        if (!named || !typed)
            streamFail(QStringLiteral("Data set: a column lacks its name or data type"));
        return def;
    }

    // Once the first rows are in, the table makes room for as many more as the bytes left
    // hold at their size, so that a large load does not grow every column again and again.
    void readRows(od::array rows)
    {
        constexpr int sampleRows = 64;
        int count = 0;
        const char *first = nullptr;
        for (auto element : rows) {
            if (count == 0)
                first = location();
            readRow(take(take(std::move(element), "a row").get_object(), "a row"));
            if (++count == sampleRows)
                reserveForTheRest(count, first);
        }
    }

    void reserveForTheRest(int count, const char *first)
    {
        const char *now = location();
        if (!first || !now || now <= first || now > end_)
            return;
        const double bytesPerRow = double(now - first) / count;
        // A little more, lest the last rows double the columns.
        const double rest = double(end_ - now) / bytesPerRow * 1.05 + sampleSlack;
        table_.reserveRows(int(std::min(double(count) + rest, double(maxReservedRows))));
    }

    const char *location()
    {
        const char *at = nullptr;
        return doc_->current_location().get(at) ? nullptr : at;
    }

    void readRow(od::object row)
    {
        RowState state = RowState::Unchanged;
        std::vector<QVariant> original;
        table_.beginLoadedRow();
        for (auto member : row) {
            od::field &f = fieldOf(member, "a row");
            if (f.key() == "RowState") {
                const std::string_view name = take(f.value().get_string(), "\"RowState\"");
                const auto parsed = rowStateFromName(name);
                if (!parsed)
                    streamFail(QStringLiteral("Data set: unknown row state \"%1\"").arg(utf8Text(name)));
                state = *parsed;
            } else if (f.key() == "Original") {
                od::object values = take(f.value().get_object(), "\"Original\"");
                if (state == RowState::Modified) {
                    original.assign(keys_.size(), QVariant());
                    VariantSink sink{original};
                    readValues(values, sink);
                } else if (state != RowState::Inserted) {
                    TableSink sink{table_};
                    readValues(values, sink);
                }
            } else if (f.key() == "Current" && (state == RowState::Inserted || state == RowState::Modified)) {
                TableSink sink{table_};
                readValues(take(f.value().get_object(), "\"Current\""), sink);
            }
        }
        table_.endLoadedRow(state, std::move(original));
    }

    template <typename Sink>
    void readValues(od::object values, Sink &sink)
    {
        int expected = 0;
        for (auto member : values) {
            od::field &f = fieldOf(member, "a row value");
            const int col = matchColumn(f, expected);
            if (col < 0)
                continue;   // a column the table does not have
            expected = col + 1;
            readCell(f.value(), col, sink);
        }
    }

    // Row objects name the columns in column order, nulls left out: look ahead
    // first, then everywhere, then without regard to case.
    [[gnu::always_inline]] int matchColumn(od::field &f, int expected)
    {
        if (size_t(expected) < keys_.size() && keys_[size_t(expected)].matches(f.key().raw()))
            return expected;
        return searchColumn(f, expected);
    }

    [[gnu::noinline]] int searchColumn(od::field &f, int expected)
    {
        const char *raw = f.key().raw();
        const int count = int(keys_.size());
        for (int step = 1; step < count; ++step) {
            const int i = (expected + step) % count;
            if (keys_[size_t(i)].matches(raw))
                return i;
        }
        return table_.fieldIndex(utf8Text(take(f.unescaped_key(), "a column name")));
    }

    template <typename Sink>
    void readCell(od::value &v, int col, Sink &sink)
    {
        const std::string_view token = scalarText(v);
        // Only a token starting with "n" can be null (or an error).
        if ((token.empty() || token[0] == 'n') && take(v.is_null(), "a value"))
            return;
        switch (cells_[size_t(col)]) {
        case Cell::Bool:
            sink.setBool(col, take(v.get_bool(), "a boolean"));
            return;
        case Cell::UInt64:
            sink.setUInt64(col, take(v.get_uint64(), "an unsigned integer"));
            return;
        case Cell::Int: {
            const std::optional<qint64> plain = plainInteger(token);
            sink.setInt(col, plain ? *plain : take(v.get_int64(), "an integer"));
            return;
        }
        case Cell::Float: {
            const std::optional<double> plain = plainDecimal(token);
            sink.setDouble(col, plain ? *plain : take(v.get_double(), "a number"));
            return;
        }
        default: {
            const std::optional<std::string_view> plain = plainString(token);
            readTextCell(plain ? *plain : take(v.get_string(), "a string"), col, sink);
            return;
        }
        }
    }

    template <typename Sink>
    void readTextCell(std::string_view text, int col, Sink &sink)
    {
        switch (cells_[size_t(col)]) {
        case Cell::Date:
            sink.setDate(col, parseDateTime(text, defs_[size_t(col)]).julianDay);
            return;
        case Cell::DateTime:
            sink.setDateTime(col, parseDateTime(text, defs_[size_t(col)]));
            return;
        case Cell::Time:
            sink.setTime(col, parseTime(text, defs_[size_t(col)]));
            return;
        case Cell::Bytes:
            parseHex(text, scratch_, defs_[size_t(col)]);
            sink.setBytes(col, scratch_);
            return;
        default:
            sink.setText(col, text);
            return;
        }
    }

    // How a column's values are read.
    enum class Cell : quint8 { Bool, UInt64, Int, Float, Date, DateTime, Time, Bytes, Text };

    static Cell cellOf(FieldType type)
    {
        switch (type) {
        case FieldType::Boolean: return Cell::Bool;
        case FieldType::UInt64: return Cell::UInt64;
        case FieldType::Date: return Cell::Date;
        case FieldType::DateTime: case FieldType::DateTimeStamp: return Cell::DateTime;
        case FieldType::Time: return Cell::Time;
        default: break;
        }
        if (isIntegerType(type))
            return Cell::Int;
        if (isFloatType(type))
            return Cell::Float;
        return isBlobType(type) ? Cell::Bytes : Cell::Text;
    }

    // A column name as it stands in a row object, closing quote included: short names are
    // compared eight bytes at a time (the parser's padding lets the key's text be read past
    // its end).
    struct Key {
        QByteArray quoted;   // the name and '"', then zeros up to a multiple of eight
        size_t length = 0;   // of the name and its quote
        bool rawComparable = true;

        explicit Key(const QByteArray &name)
            : quoted(name + '"'), length(size_t(quoted.size())),
              rawComparable(!name.contains('"') && !name.contains('\\'))
        {
            quoted.append(QByteArray(qsizetype(8 - length % 8), '\0'));
        }

        [[gnu::always_inline]] bool matches(const char *raw) const
        {
            if (!rawComparable)
                return false;
            const char *own = quoted.constData();
            size_t at = 0;
            for (; at + 8 <= length; at += 8)
                if (word(raw + at) != word(own + at))
                    return false;
            const size_t rest = length - at;
            if (rest == 0)
                return true;
            const quint64 mask = ~quint64(0) >> (64 - 8 * rest);   // little-endian: the first rest bytes
            return ((word(raw + at) ^ word(own + at)) & mask) == 0;
        }

        static quint64 word(const char *at)
        {
            quint64 w;
            std::memcpy(&w, at, sizeof w);
            return w;
        }
    };

    static constexpr int sampleSlack = 16;
    static constexpr int maxReservedRows = 1 << 28;

    MemTable &table_;
    od::document *doc_ = nullptr;
    const char *end_ = nullptr;   // of the stream's bytes
    std::vector<Key> keys_;
    // By field index, looked up for every cell.
    std::vector<Cell> cells_;
    std::vector<FieldDef> defs_;
    std::string scratch_;
};

// ---- the writer ------------------------------------------------------------

// The length of text's start that JSON takes as it is: up to the first quote, backslash or
// byte below 32. Eight bytes a step, since texts are most of a stream.
size_t plainPrefix(std::string_view text)
{
    constexpr quint64 ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    const auto escaped = [](unsigned char u) { return u == '"' || u == '\\' || u < 32; };
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        quint64 word;
        std::memcpy(&word, text.data() + i, 8);
        const quint64 quotes = word ^ (ones * '"'), backslashes = word ^ (ones * '\\');
        // A high bit for each zero byte of quotes or backslashes, or byte of word below 32 (and
        // maybe for a byte beyond one of those, which the exact test below clears).
        const quint64 maybe = (((quotes - ones) & ~quotes) | ((backslashes - ones) & ~backslashes)
                               | ((word - ones * 32) & ~word)) & highs;
        if (maybe == 0) [[likely]]
            continue;
        for (size_t k = i; k < i + 8; ++k)
            if (escaped(static_cast<unsigned char>(text[k])))
                return k;
    }
    for (; i < text.size(); ++i)
        if (escaped(static_cast<unsigned char>(text[i])))
            return i;
    return text.size();
}

// UTF-8 as it is between quotes; quote, backslash and characters below 32 escaped.
void appendJsonText(ByteSink &out, std::string_view utf8)
{
    static const char hex[] = "0123456789ABCDEF";
    out.put('"');
    for (;;) {
        const size_t plain = plainPrefix(utf8);
        out.put(utf8.substr(0, plain));
        if (plain == utf8.size())
            break;
        const auto u = static_cast<unsigned char>(utf8[plain]);
        if (u < 32) {
            out.put("\\u00");
            out.put(hex[u >> 4]);
            out.put(hex[u & 0xF]);
        } else {
            out.put('\\');
            out.put(char(u));
        }
        utf8.remove_prefix(plain + 1);
    }
    out.put('"');
}

void appendJsonText(ByteSink &out, const QByteArray &utf8)
{
    appendJsonText(out, std::string_view(utf8.constData(), size_t(utf8.size())));
}

void appendDigits(ByteSink &out, int value, int width)
{
    char buffer[4];
    for (int i = width - 1; i >= 0; --i, value /= 10)
        buffer[i] = char('0' + value % 10);
    out.put(std::string_view(buffer, size_t(width)));
}

void appendTimeDigits(ByteSink &out, const QTime &time)
{
    appendDigits(out, time.hour(), 2);
    appendDigits(out, time.minute(), 2);
    appendDigits(out, time.second(), 2);
}

// "yyyymmdd", or "yyyymmddThhnnss" with a time.
void appendDateTime(ByteSink &out, const QDate &date, std::optional<QTime> time)
{
    int year = 0, month = 0, day = 0;
    date.getDate(&year, &month, &day);   // one conversion from the day number, not three
    out.put('"');
    appendDigits(out, year, 4);
    appendDigits(out, month, 2);
    appendDigits(out, day, 2);
    if (time) {
        out.put('T');
        appendTimeDigits(out, *time);
    }
    out.put('"');
}

void appendWallClock(ByteSink &out, const WallClock &moment)
{
    appendDateTime(out, QDate::fromJulianDay(moment.julianDay), QTime::fromMSecsSinceStartOfDay(moment.msecsOfDay));
}

// "hhnnss", "-hhnnss" for a negative time.
void appendTime(ByteSink &out, int signedMsecs)
{
    out.put('"');
    if (signedMsecs < 0)
        out.put('-');
    appendTimeDigits(out, QTime::fromMSecsSinceStartOfDay(std::abs(signedMsecs)));
    out.put('"');
}

template <typename Int>
void appendInt(ByteSink &out, Int value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.put(std::string_view(buffer, size_t(result.ptr - buffer)));
}

void appendDouble(ByteSink &out, double value)
{
    if (!std::isfinite(value)) {
        out.put("null");   // JSON has no form for it
        return;
    }
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.put(std::string_view(buffer, size_t(result.ptr - buffer)));
}

void appendHex(ByteSink &out, std::string_view bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    char *at = out.extend(2 + 2 * qsizetype(bytes.size()));
    *at++ = '"';
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        *at++ = hex[u >> 4];
        *at++ = hex[u & 0xF];
    }
    *at = '"';
}

void appendHex(ByteSink &out, const QByteArray &bytes)
{
    appendHex(out, std::string_view(bytes.constData(), size_t(bytes.size())));
}

void appendIntMember(ByteSink &out, const char *name, int value)
{
    if (value == 0)
        return;
    out.put(",\"");
    out.put(std::string_view(name));
    out.put("\":");
    appendInt(out, value);
}

void writeColumn(ByteSink &out, const FieldDef &def, int col)
{
    if (col > 0)
        out.put(',');
    out.put("{\"class\":\"Column\",\"Name\":");
    appendJsonText(out, def.name.toUtf8());
    out.put(",\"SourceName\":");
    appendJsonText(out, def.name.toUtf8());
    out.put(",\"SourceID\":");
    appendInt(out, col + 1);
    out.put(",\"DataType\":\"");
    out.put(fieldTypeName(def.type).toLatin1());
    out.put('"');
    appendIntMember(out, "Precision", def.precision);
    appendIntMember(out, "Scale", def.scale);
    appendIntMember(out, "Size", def.size);
    out.put(",\"Searchable\":true,\"AllowNull\":true");
    if (def.readOnly)
        out.put(",\"ReadOnly\":true");
    if (def.autoInc)
        out.put(",\"AutoInc\":true");
    out.put(",\"Base\":true,\"OAllowNull\":true,\"OInUpdate\":true,\"OInWhere\":true,\"OriginColName\":");
    appendJsonText(out, def.name.toUtf8());
    out.put('}');
}

// Everything of a stream before its rows, and its "name": of each column, as every row repeats it.
template <typename FieldAt>
std::vector<QByteArray> writeStreamHead(ByteSink &out, int fieldCount, FieldAt fieldAt, const QString &tableName)
{
    out.put("{\"FDBS\":{\"Version\":");
    appendInt(out, streamVersion);
    out.put(",\"Manager\":{\"TableList\":[{\"class\":\"Table\",\"Name\":");
    appendJsonText(out, tableName.toUtf8());
    out.put(",\"SourceName\":");
    appendJsonText(out, tableName.toUtf8());
    out.put(",\"TabID\":0,\"ColumnList\":[");
    std::vector<QByteArray> memberKeys;
    for (int col = 0; col < fieldCount; ++col) {
        const FieldDef &def = fieldAt(col);
        writeColumn(out, def, col);
        ByteSink key(def.name.size() * 3 + 3);
        appendJsonText(key, def.name.toUtf8());
        key.put(':');
        memberKeys.push_back(key.take());
    }
    out.put("],\"ConstraintList\":[],\"ViewList\":[],\"RowList\":[");
    return memberKeys;
}

void writeStreamTail(ByteSink &out)
{
    out.put("]}],\"RelationList\":[]}}}");
}

void beginRow(ByteSink &out, qint64 rowId, RowState state)
{
    out.put("{\"RowID\":");
    appendInt(out, rowId);
    if (state != RowState::Unchanged) {
        out.put(",\"RowState\":\"");
        out.put(std::string_view(rowStateName(state)));
        out.put('"');
    }
}

class StreamWriter {
public:
    explicit StreamWriter(const MemTable &table)
        : table_(table), out_(512 + qsizetype(table.fieldCount()) * (300 + 24 * qsizetype(table.rowCount())))
    {
    }

    QByteArray write(const QString &tableName)
    {
        memberKeys_ = writeStreamHead(
            out_, table_.fieldCount(), [&](int col) -> const FieldDef & { return table_.field(col); }, tableName);
        writeRows();
        writeStreamTail(out_);
        return out_.take();
    }

private:
    void separate(bool &first)
    {
        if (!first)
            out_.put(',');
        first = false;
    }

    void writeRows()
    {
        bool first = true;
        qint64 rowId = 0;
        for (int row = 0; row < table_.rowCount(); ++row) {
            separate(first);
            const RowState state = table_.rowState(row);
            beginRow(out_, rowId++, state);
            if (state == RowState::Unchanged)
                writeCells("Original", row);
            else if (state == RowState::Modified)
                writeValues("Original", [&](int col) { return table_.originalValue(row, col); });
            if (state != RowState::Unchanged)
                writeCells("Current", row);
            out_.put('}');
        }
        for (const RowChange &change : table_.changes()) {
            if (change.state != RowState::Deleted)
                continue;
            separate(first);
            beginRow(out_, rowId++, change.state);
            writeValues("Original", [&](int col) { return change.original[size_t(col)]; });
            out_.put('}');
        }
    }

    // Members of the values that are not null (null: left out).
    template <typename IsNull, typename WriteAt>
    void writeMembers(const char *name, IsNull isNull, WriteAt writeAt)
    {
        out_.put(",\"");
        out_.put(std::string_view(name));
        out_.put("\":{");
        bool first = true;
        for (int col = 0; col < table_.fieldCount(); ++col) {
            if (isNull(col))
                continue;
            separate(first);
            out_.put(memberKeys_[size_t(col)]);
            writeAt(col);
        }
        out_.put('}');
    }

    template <typename ValueAt>
    void writeValues(const char *name, ValueAt valueAt)
    {
        writeMembers(
            name, [&](int col) { return !valueAt(col).isValid(); },
            [&](int col) { writeValue(table_.field(col).type, valueAt(col)); });
    }

    // The row's current cells; date-times straight from their stored wall clock.
    void writeCells(const char *name, int row)
    {
        writeMembers(
            name, [&](int col) { return table_.isNull(row, col); },
            [&](int col) {
                const FieldType type = table_.field(col).type;
                if (type == FieldType::DateTime || type == FieldType::DateTimeStamp)
                    appendWallClock(out_, *table_.wallClock(row, col));
                else if (isBlobType(type))
                    appendHex(out_, table_.storedBytes(row, col));
                else if (isStringType(type) || type == FieldType::GUID)
                    appendJsonText(out_, table_.storedBytes(row, col));
                else
                    writeValue(type, table_.value(row, col));
            });
    }

    void writeValue(FieldType type, const QVariant &value)
    {
        if (type == FieldType::Boolean)
            out_.put(value.toBool() ? std::string_view("true") : std::string_view("false"));
        else if (type == FieldType::UInt64)
            appendInt(out_, value.toULongLong());
        else if (isIntegerType(type))
            appendInt(out_, value.toLongLong());
        else if (isFloatType(type))
            appendDouble(out_, value.toDouble());
        else if (type == FieldType::Date)
            appendDateTime(out_, value.toDate(), std::nullopt);
        else if (type == FieldType::DateTime || type == FieldType::DateTimeStamp)
            appendDateTime(out_, value.toDateTime().date(), value.toDateTime().time());
        else if (type == FieldType::Time)
            appendTime(out_, value.typeId() == QMetaType::QTime ? value.toTime().msecsSinceStartOfDay() : int(value.toLongLong()));
        else if (isBlobType(type))
            appendHex(out_, value.toByteArray());
        else
            appendJsonText(out_, value.toString().toUtf8());
    }

    const MemTable &table_;
    ByteSink out_;
    std::vector<QByteArray> memberKeys_;
};

}  // namespace

DataSetRowsWriter::DataSetRowsWriter(std::vector<FieldDef> fields, const QString &tableName)
    : fields_(std::move(fields)), out_(512 + qsizetype(fields_.size()) * 300)
{
    memberKeys_ = writeStreamHead(
        out_, int(fields_.size()), [&](int col) -> const FieldDef & { return fields_[size_t(col)]; }, tableName);
}

void DataSetRowsWriter::beginLoadedRow()
{
    if (rows_ > 0)
        out_.put(',');
    ::beginRow(out_, rows_++, RowState::Unchanged);
    out_.put(",\"Original\":{");
    firstCell_ = true;
}

void DataSetRowsWriter::endLoadedRow()
{
    out_.put("}}");
}

void DataSetRowsWriter::member(int col)
{
    if (!firstCell_)
        out_.put(',');
    firstCell_ = false;
    out_.put(memberKeys_[size_t(col)]);
}

void DataSetRowsWriter::loadBool(int col, bool value)
{
    member(col);
    out_.put(value ? std::string_view("true") : std::string_view("false"));
}

void DataSetRowsWriter::loadInt(int col, qint64 value)
{
    const auto [low, high] = integerRange(fields_[size_t(col)].type);
    if (value < low || value > high)
        streamFail(QStringLiteral("Value \"%1\" does not fit field %2").arg(value).arg(fields_[size_t(col)].name));
    member(col);
    appendInt(out_, value);
}

void DataSetRowsWriter::loadUInt64(int col, quint64 value)
{
    member(col);
    appendInt(out_, value);
}

void DataSetRowsWriter::loadDouble(int col, double value)
{
    member(col);
    appendDouble(out_, value);
}

void DataSetRowsWriter::loadText(int col, std::string_view utf8)
{
    member(col);
    appendJsonText(out_, utf8);
}

void DataSetRowsWriter::loadBytes(int col, std::string_view bytes)
{
    member(col);
    appendHex(out_, bytes);
}

void DataSetRowsWriter::loadDate(int col, qint64 julianDay)
{
    const QDate date = QDate::fromJulianDay(julianDay);
    if (!isLoadableDate(julianDay))
        streamFail(QStringLiteral("Value \"%1\" does not fit field %2").arg(date.toString(Qt::ISODate), fields_[size_t(col)].name));
    member(col);
    appendDateTime(out_, date, std::nullopt);
}

void DataSetRowsWriter::loadDateTime(int col, qint64 julianDay, int msecsOfDay)
{
    if (!isLoadableDateTime(julianDay, msecsOfDay))
        streamFail(QStringLiteral("Value \"%1\" does not fit field %2")
                       .arg(QDate::fromJulianDay(julianDay).toString(Qt::ISODate), fields_[size_t(col)].name));
    member(col);
    appendWallClock(out_, WallClock{julianDay, msecsOfDay});
}

void DataSetRowsWriter::loadTime(int col, int signedMsecs)
{
    if (!isLoadableTime(signedMsecs))
        streamFail(QStringLiteral("Value \"%1\" does not fit field %2").arg(signedMsecs).arg(fields_[size_t(col)].name));
    member(col);
    appendTime(out_, signedMsecs);
}

QByteArray DataSetRowsWriter::finish()
{
    writeStreamTail(out_);
    return out_.take();
}

namespace {

// The decoded stream, in a buffer the thread keeps from one load to the next: a fresh one takes a
// page fault for every 4 KiB it is written. Its room behind the bytes lets the parser read it in place.
QByteArray &decodeBuffer()
{
    thread_local QByteArray buffer;
    return buffer;
}

const QByteArray &decodedStream(QByteArrayView base64Json)
{
    QByteArray &buffer = decodeBuffer();
    if (!DecodeJsonBase64Into(base64Json, buffer))
        streamFail(QStringLiteral("Data set: the Base64 text is broken"));
    return buffer;
}

// After a load larger than what the thread keeps, its room is given back: one large list must
// not hold twice its size for the rest of the session.
struct ReleaseLargeRoom {
    ~ReleaseLargeRoom()
    {
        if (decodeBuffer().capacity() > DataSetReaderKeptRoom)
            decodeBuffer() = QByteArray();
        if (qsizetype(threadParser().capacity()) > DataSetReaderKeptRoom)
            threadParser() = od::parser();
    }
};

} // namespace

void readDataSetStream(const QByteArray &streamJson, MemTable &target)
{
    MemTableChanges changes(target);   // one reset for the whole load
    try {
        StreamReader(target).read(streamJson);
    } catch (const DataSetStreamError &) {
        target.clearFields();
        throw;
    } catch (const MemTableError &e) {
        target.clearFields();
        throw DataSetStreamError(std::string("Data set: ") + e.what());
    } catch (const simdjson::simdjson_error &e) {
        target.clearFields();
        throw DataSetStreamError(std::string("Data set: ") + e.what());
    }
}

QByteArray writeDataSetStream(const MemTable &table, const QString &tableName)
{
    return StreamWriter(table).write(tableName);
}

bool LoadDataContent(QByteArrayView base64Json, MemTable &target)
{
    const ReleaseLargeRoom release;
    const QByteArray &bytes = decodedStream(base64Json);
    if (bytes.isEmpty()) {
        target.close();
        return false;
    }
    readDataSetStream(bytes, target);
    target.first();
    return true;
}

DataSetReaderRoom DataSetReaderRoomOfThread()
{
    return {decodeBuffer().capacity(), qsizetype(threadParser().capacity())};
}

QString dataSetToBase64(const MemTable &table)
{
    return QString::fromLatin1(dataSetToBase64Bytes(table));
}

QByteArray dataSetToBase64Bytes(const MemTable &table)
{
    return EncodeBase64(writeDataSetStream(table));
}

#define MOX_TEXT(x) #x
#define MOX_NAME(x) MOX_TEXT(x)

std::string dataSetReaderKernels()
{
    return std::string(simdjson::get_active_implementation()->name()) + " + " + MOX_NAME(SIMDJSON_BUILTIN_IMPLEMENTATION);
}
