/*
 * Keeps a table in memory column by column. Each Column holds its non-null cells in one typed
 * vector chosen by the field type, with one byte of null flag per cell; texts and blobs are slices
 * of a single string pool. While the table stays open, physical rows are never removed. The order
 * vector maps visible rows onto them, and a PhysState per row, together with logOrder and
 * originals, forms the change log that changes() reports and mergeChangeLog accepts. Values enter
 * through normalise, which turns a QVariant into the column's canonical form or throws
 * MemTableError, or through the begin/load/endLoadedRow calls, which write typed cells of the
 * newest row directly. A cursor with Browse, Edit and Append modes buffers edits until post writes
 * them, and each change is reported to observers unless a batch collects the changes into one
 * Reset.
 */
#include "MemTable.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <unordered_map>

namespace {

struct TypeName {
    FieldType type;
    const char *name;
};

// Maps each field type to its name for fieldTypeName and fieldTypeFromName, which both scan it
// linearly. A type missing here has an empty name, and no name finds it.
constexpr std::array<TypeName, 31> typeNames{{
    {FieldType::Boolean, "Boolean"},
    {FieldType::SByte, "SByte"}, {FieldType::Int16, "Int16"}, {FieldType::Int32, "Int32"},
    {FieldType::Int64, "Int64"}, {FieldType::Byte, "Byte"}, {FieldType::UInt16, "UInt16"},
    {FieldType::UInt32, "UInt32"}, {FieldType::UInt64, "UInt64"},
    {FieldType::Single, "Single"}, {FieldType::Double, "Double"}, {FieldType::Extended, "Extended"},
    {FieldType::Currency, "Currency"}, {FieldType::BCD, "BCD"}, {FieldType::FmtBCD, "FmtBCD"},
    {FieldType::DateTime, "DateTime"}, {FieldType::DateTimeStamp, "DateTimeStamp"},
    {FieldType::Date, "Date"}, {FieldType::Time, "Time"},
    {FieldType::AnsiString, "AnsiString"}, {FieldType::Memo, "Memo"}, {FieldType::HMemo, "HMemo"},
    {FieldType::WideString, "WideString"}, {FieldType::WideMemo, "WideMemo"}, {FieldType::XML, "XML"},
    {FieldType::WideHMemo, "WideHMemo"},
    {FieldType::ByteString, "ByteString"}, {FieldType::Blob, "Blob"}, {FieldType::HBlob, "HBlob"},
    {FieldType::HBFile, "HBFile"},
    {FieldType::GUID, "GUID"},
}};

constexpr qint64 msecsPerDay = 86400000;
// Dates load only between 0001-01-01 and 9999-12-31. The DateTime store packs day * msecsPerDay +
// msecs, so 2000-01-01 12:00 is 2451545 * 86400000 + 43200000.
const qint64 firstJulianDay = QDate(1, 1, 1).toJulianDay();
const qint64 lastJulianDay = QDate(9999, 12, 31).toJulianDay();

// How a column keeps its cells.
enum class Store : quint8 { Bool, Int32, Int64, UInt64, Float, Date, DateTime, Time, Text, Bytes };

// UInt32 goes to the 64-bit store because its top values exceed qint32. UInt64 keeps its bits in
// the same i64 vector and is read back as quint64. After the listed cases, float types go to
// Float, blob types go to Bytes, and everything else, the strings among them, goes to Text.
Store storeOf(FieldType type)
{
    switch (type) {
    case FieldType::Boolean: return Store::Bool;
    case FieldType::SByte: case FieldType::Int16: case FieldType::Int32:
    case FieldType::Byte: case FieldType::UInt16:
        return Store::Int32;
    case FieldType::Int64: case FieldType::UInt32: return Store::Int64;
    case FieldType::UInt64: return Store::UInt64;
    case FieldType::Date: return Store::Date;
    case FieldType::DateTime: case FieldType::DateTimeStamp: return Store::DateTime;
    case FieldType::Time: return Store::Time;
    case FieldType::GUID: return Store::Text;
    default: break;
    }
    if (isFloatType(type))
        return Store::Float;
    if (isBlobType(type))
        return Store::Bytes;
    return Store::Text;
}

[[noreturn, gnu::cold]] void fail(const QString &message)
{
    throw MemTableError(message.toStdString());
}

// The checks a load makes for every cell fail out of line, their messages built only then.
[[noreturn, gnu::cold, gnu::noinline]] void failNoField(int col)
{
    fail(QStringLiteral("No field number %1").arg(col));
}

[[noreturn, gnu::cold, gnu::noinline]] void failNotOfThatKind(const FieldDef &def)
{
    fail(QStringLiteral("Field %1 is not of that kind").arg(def.name));
}

[[noreturn, gnu::cold, gnu::noinline]] void failNoRowLoaded()
{
    fail(QStringLiteral("No row is being loaded"));
}

// The message shows the rejected input as text, along with the field's name and type name; load
// setters without a QVariant pass a date or millisecond count for it.
[[noreturn, gnu::cold, gnu::noinline]] void failValue(const FieldDef &def, const QVariant &value)
{
    fail(QStringLiteral("Value \"%1\" does not fit field %2 (%3)")
             .arg(value.toString(), def.name, fieldTypeName(def.type)));
}

// A valid QDate can lie outside years 1 to 9999; this narrows it to the same range isLoadableDate
// checks by Julian day.
bool inDateRange(const QDate &date)
{
    return date.isValid() && date.year() >= 1 && date.year() <= 9999;
}

// The canonical QVariant of a value for a column of def's type.
QVariant normalise(const FieldDef &def, const QVariant &value)
{
    // An invalid or null QVariant becomes the invalid QVariant, which put stores as a null cell.
    // Any other value either converts for the column's store or throws through failValue.
    if (!value.isValid() || value.isNull())
        return {};
    bool ok = false;
    switch (storeOf(def.type)) {
    case Store::Bool:
        if (!value.canConvert<bool>())
            failValue(def, value);
        return value.toBool();
    case Store::Int32:
    case Store::Int64: {
        // Int32 and Int64 stores share the check against integerRange: a Byte column rejects 256,
        // an Int16 column rejects -32769, and UInt32 values up to 4294967295 pass into the 64-bit
        // store.
        const qint64 v = value.toLongLong(&ok);
        const auto [low, high] = integerRange(def.type);
        if (!ok || v < low || v > high)
            failValue(def, value);
        return v;
    }
    case Store::UInt64: {
        // No range check here: any quint64 is accepted and later stored as the same 64 bits in
        // i64.
        const quint64 v = value.toULongLong(&ok);
        if (!ok)
            failValue(def, value);
        return v;
    }
    case Store::Float: {
        const double v = value.toDouble(&ok);
        if (!ok)
            failValue(def, value);
        return v;
    }
    case Store::Date: {
        const QDate date = value.toDate();
        if (!inDateRange(date))
            failValue(def, value);
        return date;
    }
    case Store::DateTime: {
        const QDateTime dt = value.toDateTime();
        if (!dt.isValid() || !inDateRange(dt.date()))
            failValue(def, value);
        // The result is rebuilt from the value's date and time alone, so whatever zone or offset
        // it carried is not kept; put then packs these two parts.
        return QDateTime(dt.date(), dt.time());
    }
    case Store::Time: {
        // A QTime or a time text gives a time of day. Any other value is read as signed
        // milliseconds strictly within one day: 3600000 becomes QTime 01:00:00, while -3600000
        // stays the qint64 -3600000, which is how a negative time is kept.
        if (value.typeId() == QMetaType::QTime || value.typeId() == QMetaType::QString) {
            const QTime time = value.toTime();
            if (!time.isValid())
                failValue(def, value);
            return time;
        }
        const qint64 ms = value.toLongLong(&ok);
        if (!ok || ms <= -msecsPerDay || ms >= msecsPerDay)
            failValue(def, value);
        return ms >= 0 ? QVariant(QTime::fromMSecsSinceStartOfDay(int(ms))) : QVariant(ms);
    }
    case Store::Text:
        if (!value.canConvert<QString>())
            failValue(def, value);
        return value.toString();
    case Store::Bytes:
        if (!value.canConvert<QByteArray>())
            failValue(def, value);
        return value.toByteArray();
    }
    return {};
}

// A cell's value is read only once its null flag says it holds one, so the cells a column
// grows by are left unwritten: the room sized ahead for a load is first touched by the load.
template <typename T>
struct UnwrittenCells : std::allocator<T> {
    // Default construction uses new without parentheses, which leaves scalar cells uninitialised,
    // so resize in growTypedCells does not write the memory. The second overload keeps copies and
    // moves working.
    template <typename U>
    void construct(U *at) noexcept
    {
        ::new (static_cast<void *>(at)) U;
    }
    template <typename U, typename... Args>
    void construct(U *at, Args &&...args)
    {
        ::new (static_cast<void *>(at)) U(std::forward<Args>(args)...);
    }
};

template <typename T>
using Cells = std::vector<T, UnwrittenCells<T>>;

// Where a text or blob cell lies in its column's pool. The 32-bit fields cap a column's pool at
// 4294967295 bytes, which putBytes enforces.
struct Slice {
    quint32 offset;
    quint32 size;
};

// One column's cells, kept in the vector its store needs; the others stay empty.
// That vector may hold more cells than there are rows: it grows with nulls' capacity,
// so that adding a row costs one append per column.
struct Column {
    FieldDef def;
    Store store = Store::Text;
    std::vector<quint8> nulls;   // bytes, not bits: a load sets one for every cell
    Cells<quint8> u8;
    Cells<qint32> i32;
    Cells<qint64> i64;
    Cells<double> f64;
    Cells<Slice> slices;
    std::string pool;
    size_t typedCells = 0;   // size of the store's vector

    // For non-integer types integerRange gives the whole qint64 range, so loadInt's range check
    // passes and its store check rejects them instead.
    qint64 low = 0, high = 0;   // the range of an integer column

    explicit Column(const FieldDef &d) : def(d), store(storeOf(d.type))
    {
        std::tie(low, high) = integerRange(d.type);
    }

    size_t rows() const { return nulls.size(); }
    // Only meaningful once a row exists; the load setters check rows() before they use it.
    size_t lastRow() const { return nulls.size() - 1; }

    // Inlined: a load calls it for every cell.
    [[gnu::always_inline]] void appendNull()
    {
        // One flag is pushed per row; the typed vectors grow only when the flags outgrow them.
        nulls.push_back(true);
        if (nulls.size() > typedCells)
            growTypedCells();
    }

    [[gnu::noinline]] void growTypedCells()
    {
        // Sizes the typed vector to the flags' capacity, not their size. When nulls reallocates
        // from 8 to 16, the typed vector grows to 16 once, and the next eight appends skip this
        // call.
        typedCells = nulls.capacity();
        switch (store) {
        case Store::Bool: u8.resize(typedCells); break;
        case Store::Int32: case Store::Date: case Store::Time: i32.resize(typedCells); break;
        case Store::Int64: case Store::UInt64: case Store::DateTime: i64.resize(typedCells); break;
        case Store::Float: f64.resize(typedCells); break;
        case Store::Text: case Store::Bytes: slices.resize(typedCells); break;
        }
    }

    void reserve(size_t count)
    {
        nulls.reserve(count);
        switch (store) {
        case Store::Bool: u8.reserve(count); break;
        case Store::Int32: case Store::Date: case Store::Time: i32.reserve(count); break;
        case Store::Int64: case Store::UInt64: case Store::DateTime: i64.reserve(count); break;
        case Store::Float: f64.reserve(count); break;
        case Store::Text: case Store::Bytes:
            slices.reserve(count);
            // Pool room is projected from the mean bytes per row so far. With 1000 bytes over 10
            // rows and a count of 50, it reserves 1000 / 10 * 50 + 0 = 5000 bytes. The guard
            // avoids dividing by zero rows and reserving less than is held.
            if (!nulls.empty() && count > rows())   // texts as long as those so far
                pool.reserve(pool.size() / rows() * count + pool.size() % rows());
            break;
        }
    }

    // The rows go; with keepRoom, the storage they took stays for the rows to come.
    void clear(bool keepRoom)
    {
        // Without keepRoom, the column is rebuilt empty and its storage released. With keepRoom,
        // only nulls and pool are cleared, so the typed vectors keep their size and typedCells
        // stays true for them.
        if (!keepRoom) {
            *this = Column(def);
            return;
        }
        nulls.clear();
        pool.clear();
    }

    void requireStore(Store wanted) const
    {
        if (store != wanted) [[unlikely]]
            failNotOfThatKind(def);
    }

    [[noreturn, gnu::cold, gnu::noinline]] void failTooMuchText() const
    {
        fail(QStringLiteral("Field %1 holds too much text").arg(def.name));
    }

    void putBytes(size_t row, std::string_view bytes)
    {
        // Checked before anything is written, so a failure leaves the cell as it was and the pool
        // unchanged.
        if (pool.size() + bytes.size() > std::numeric_limits<quint32>::max()) [[unlikely]]
            failTooMuchText();
        slices[row] = {quint32(pool.size()), quint32(bytes.size())};
        pool.append(bytes);
        nulls[row] = false;
    }

    std::string_view bytesAt(size_t row) const
    {
        // The view points into pool, so it lasts only until the next append to this column's pool.
        return std::string_view(pool).substr(slices[row].offset, slices[row].size);
    }

    // value must be canonical (see normalise).
    void put(size_t row, const QVariant &value)
    {
        // Invalid means null; the typed cell is left as it was and is not read while the flag is
        // set.
        if (!value.isValid()) {
            nulls[row] = true;
            return;
        }
        switch (store) {
        case Store::Bool: u8[row] = value.toBool(); break;
        // The qint32 cast keeps the value because normalise has limited it to the column's integer
        // range.
        case Store::Int32: i32[row] = qint32(value.toLongLong()); break;
        case Store::Int64: i64[row] = value.toLongLong(); break;
        case Store::UInt64: i64[row] = qint64(value.toULongLong()); break;
        case Store::Float: f64[row] = value.toDouble(); break;
        case Store::Date: i32[row] = qint32(value.toDate().toJulianDay()); break;
        case Store::DateTime: {
            const QDateTime dt = value.toDateTime();
            i64[row] = dt.date().toJulianDay() * msecsPerDay + dt.time().msecsSinceStartOfDay();
            break;
        }
        case Store::Time:
            i32[row] = value.typeId() == QMetaType::QTime ? value.toTime().msecsSinceStartOfDay()
                                                           : qint32(value.toLongLong());
            break;
        // Text and blob cases return early because putBytes clears the null flag itself; putting a
        // row again appends its new bytes to the pool.
        case Store::Text: {
            const QByteArray utf8 = value.toString().toUtf8();
            putBytes(row, std::string_view(utf8.constData(), size_t(utf8.size())));
            return;
        }
        case Store::Bytes: {
            const QByteArray bytes = value.toByteArray();
            putBytes(row, std::string_view(bytes.constData(), size_t(bytes.size())));
            return;
        }
        }
        nulls[row] = false;
    }

    // Returns the canonical forms normalise produces: integers as qint64 or quint64, dates and
    // date-times from Julian days, negative times as qint64, and texts decoded from UTF-8.
    QVariant get(size_t row) const
    {
        if (nulls[row])
            return {};
        switch (store) {
        case Store::Bool: return bool(u8[row]);
        case Store::Int32: return qint64(i32[row]);
        case Store::Int64: return i64[row];
        case Store::UInt64: return quint64(i64[row]);
        case Store::Float: return f64[row];
        case Store::Date: return QDate::fromJulianDay(i32[row]);
        case Store::DateTime:
            return QDateTime(QDate::fromJulianDay(i64[row] / msecsPerDay),
                             QTime::fromMSecsSinceStartOfDay(int(i64[row] % msecsPerDay)));
        case Store::Time:
            return i32[row] >= 0 ? QVariant(QTime::fromMSecsSinceStartOfDay(i32[row])) : QVariant(qint64(i32[row]));
        case Store::Text: {
            const std::string_view utf8 = bytesAt(row);
            return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
        }
        case Store::Bytes: {
            const std::string_view bytes = bytesAt(row);
            return QByteArray(bytes.data(), qsizetype(bytes.size()));
        }
        }
        return {};
    }

    // Typed cells are copied raw. Text and blob bytes are added again to this column's pool at a
    // new offset, since offsets are relative to their own pool. src must have the same store.
    void appendCopy(const Column &src, size_t row)
    {
        appendNull();
        if (src.nulls[row])
            return;
        const size_t last = rows() - 1;
        nulls[last] = false;
        switch (store) {
        case Store::Bool: u8[last] = src.u8[row]; break;
        case Store::Int32: case Store::Date: case Store::Time: i32[last] = src.i32[row]; break;
        case Store::Int64: case Store::UInt64: case Store::DateTime: i64[last] = src.i64[row]; break;
        case Store::Float: f64[last] = src.f64[row]; break;
        case Store::Text: case Store::Bytes: putBytes(last, src.bytesAt(row)); break;
        }
    }

    // target: canonical and not null.
    bool equals(size_t row, const QVariant &target, const QByteArray &targetUtf8, bool caseInsensitive) const
    {
        if (nulls[row])
            return false;
        switch (store) {
        case Store::Int32: return i32[row] == target.toLongLong();
        case Store::Int64: return i64[row] == target.toLongLong();
        case Store::Text: {
            const std::string_view utf8 = bytesAt(row);
            if (!caseInsensitive)
                return utf8 == std::string_view(targetUtf8.constData(), size_t(targetUtf8.size()));
            return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()))
                       .compare(target.toString(), Qt::CaseInsensitive) == 0;
        }
        default:
            return get(row) == target;
        }
    }

    // Counts allocated capacity, including typed room beyond the rows and pool room reserved
    // ahead.
    qint64 memoryUsage() const
    {
        return qint64(nulls.capacity() + u8.capacity() + i32.capacity() * sizeof(qint32)
                      + i64.capacity() * sizeof(qint64) + f64.capacity() * sizeof(double)
                      + slices.capacity() * sizeof(Slice) + pool.capacity());
    }
};

// Gone marks a physical row that does not count: one still being loaded or appended, a cancelled
// append, a deleted inserted row, or a deleted row after mergeChangeLog. Such rows stay in the
// columns and are only missing from order.
enum class PhysState : quint8 { Unchanged, Inserted, Modified, Deleted, Gone };

RowState toRowState(PhysState state)
{
    switch (state) {
    // A row still being appended is Gone and is reported as Inserted.
    case PhysState::Inserted: case PhysState::Gone: return RowState::Inserted;
    case PhysState::Modified: return RowState::Modified;
    case PhysState::Deleted: return RowState::Deleted;
    case PhysState::Unchanged: break;
    }
    return RowState::Unchanged;
}

// A negative time prints as a minus sign and its magnitude: -5400000 ms gives -01:30:00.
QString timeText(const QVariant &value)
{
    if (value.typeId() == QMetaType::QTime)
        return value.toTime().toString(QStringLiteral("hh:mm:ss"));
    const int ms = int(value.toLongLong());
    return QLatin1Char('-') + QTime::fromMSecsSinceStartOfDay(-ms).toString(QStringLiteral("hh:mm:ss"));
}

} // namespace

// UInt64's upper bound is capped at qint64's maximum, so loadInt accepts only values below 2^63
// for it; larger ones go through loadUInt64.
std::pair<qint64, qint64> integerRange(FieldType type)
{
    switch (type) {
    case FieldType::SByte: return {-128, 127};
    case FieldType::Int16: return {-32768, 32767};
    case FieldType::Int32: return {std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()};
    case FieldType::Byte: return {0, 255};
    case FieldType::UInt16: return {0, 65535};
    case FieldType::UInt32: return {0, 4294967295LL};
    case FieldType::UInt64: return {0, std::numeric_limits<qint64>::max()};
    default: return {std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()};
    }
}

bool isLoadableDate(qint64 julianDay)
{
    return julianDay >= firstJulianDay && julianDay <= lastJulianDay;
}

bool isLoadableDateTime(qint64 julianDay, int msecsOfDay)
{
    return isLoadableDate(julianDay) && msecsOfDay >= 0 && msecsOfDay < msecsPerDay;
}

// Strictly within one day on either side of zero, the same range normalise accepts for numeric
// times.
bool isLoadableTime(int signedMsecs)
{
    return signedMsecs > -msecsPerDay && signedMsecs < msecsPerDay;
}

// Booleans print as True or False, dates as yyyy-MM-dd text, blobs as upper-case hex and floats
// through floatText; other values use QVariant's own text. A null gives an empty string.
QString displayText(FieldType type, const QVariant &value)
{
    if (!value.isValid())
        return {};
    switch (type) {
    case FieldType::Boolean: return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Date: return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case FieldType::DateTime: case FieldType::DateTimeStamp:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    case FieldType::Time: return timeText(value);
    default: break;
    }
    if (isFloatType(type))
        return floatText(value.toDouble());
    if (isBlobType(type))
        return QString::fromLatin1(value.toByteArray().toHex().toUpper());
    return value.toString();
}

QString fieldTypeName(FieldType type)
{
    for (const auto &entry : typeNames)
        if (entry.type == type)
            return QString::fromLatin1(entry.name);
    return {};
}

std::optional<FieldType> fieldTypeFromName(QStringView name)
{
    for (const auto &entry : typeNames)
        if (name.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0)
            return entry.type;
    return std::nullopt;
}

// These range checks require each family's FieldType enumerators to be declared consecutively,
// between the bounds named here.
bool isIntegerType(FieldType type)
{
    return type >= FieldType::SByte && type <= FieldType::UInt64;
}

bool isFloatType(FieldType type)
{
    return type >= FieldType::Single && type <= FieldType::FmtBCD;
}

bool isDateTimeType(FieldType type)
{
    return type >= FieldType::DateTime && type <= FieldType::Time;
}

bool isStringType(FieldType type)
{
    return type >= FieldType::AnsiString && type <= FieldType::WideHMemo;
}

bool isBlobType(FieldType type)
{
    return type >= FieldType::ByteString && type <= FieldType::HBFile;
}

// Prints 15 significant digits, then trims trailing zeros. For 1234.5 the exponent is 3, so 11
// decimals give 1234.50000000000, which is trimmed to 1234.5. For 1e20 the decimals drop to 0 and
// no point is printed.
QString floatText(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    if (value == 0)
        return QStringLiteral("0");
    const int exponent = int(std::floor(std::log10(std::fabs(value))));
    QString text = QString::number(value, 'f', std::max(0, 14 - exponent));
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

struct MemTable::Impl {
    enum class Mode { Browse, Edit, Append };

    std::vector<Column> columns;
    bool open = false;
    std::vector<PhysState> states;                 // per physical row
    std::vector<int> order;                        // visible row -> physical row
    std::vector<int> logOrder;                     // physical rows in order of first change
    // Rows filed as Modified by a load, and rows first modified while Unchanged, get an entry
    // here; inserted rows get none.
    std::unordered_map<int, std::vector<QVariant>> originals;   // before the first change
    // Index into order, or -1 when there is no current row.
    int current = -1;
    bool atEof = true;
    bool atBof = true;
    Mode mode = Mode::Browse;
    // The row cancel returns to when an append is abandoned.
    int rowBeforeAppend = -1;
    // Per-column values being edited or appended, sized to the columns outside Browse mode; post
    // writes them and cancel discards them.
    std::vector<QVariant> buffer;
    std::vector<MemTableObserver *> observers;
    // While this is above zero, changes only set batchChanged, and endChanges reports them as one
    // Reset.
    int batchDepth = 0;
    bool batchChanged = false;

    // Does nothing without observers, so batchChanged is not set then either.
    void changed(TableChange::Kind kind, int row = -1)
    {
        if (observers.empty())
            return;
        if (batchDepth > 0) {
            batchChanged = true;
            return;
        }
        const std::vector<MemTableObserver *> told = observers;   // an observer may leave meanwhile
        for (MemTableObserver *observer : told)
            observer->tableChanged({kind, row});
    }

    int physicalRows() const { return int(states.size()); }

    void requireOpen() const
    {
        if (!open)
            fail(QStringLiteral("The table is not open"));
    }

    const Column &column(int col) const
    {
        if (col < 0 || col >= int(columns.size())) [[unlikely]]
            failNoField(col);
        return columns[size_t(col)];
    }

    Column &column(int col) { return const_cast<Column &>(std::as_const(*this).column(col)); }

    int physical(int row) const
    {
        if (row < 0 || row >= int(order.size()))
            fail(QStringLiteral("No row number %1").arg(row));
        return order[size_t(row)];
    }

    // New physical rows start all-null with state Gone, so they stay out of changes() until they
    // are filed or posted.
    int appendPhysicalRow()
    {
        requireOpen();
        for (Column &c : columns)
            c.appendNull();
        states.push_back(PhysState::Gone);
        return physicalRows() - 1;
    }

    std::vector<QVariant> rowValues(int phys) const
    {
        std::vector<QVariant> values;
        values.reserve(columns.size());
        for (const Column &c : columns)
            values.push_back(c.get(size_t(phys)));
        return values;
    }

    // Columns beyond the end of values are written as null.
    void writeRow(int phys, const std::vector<QVariant> &values)
    {
        for (size_t i = 0; i < columns.size(); ++i)
            columns[i].put(size_t(phys), i < values.size() ? values[i] : QVariant());
    }

    // A row enters logOrder only when it leaves Unchanged or Gone, so a row already logged keeps
    // its place and logOrder follows the order of first change.
    void logChange(int phys, PhysState state)
    {
        if (states[size_t(phys)] == PhysState::Unchanged || states[size_t(phys)] == PhysState::Gone)
            logOrder.push_back(phys);
        states[size_t(phys)] = state;
    }

    // Files a loaded row. Unchanged rows join order without logging. Inserted and Modified rows
    // are logged and visible. Deleted rows are logged but never enter order, so they appear only
    // in changes(). Modified originals are padded or cut to the column count.
    void fileRow(int phys, RowState state, std::vector<QVariant> original)
    {
        switch (state) {
        case RowState::Unchanged:
            states[size_t(phys)] = PhysState::Unchanged;
            break;
        case RowState::Inserted:
            logChange(phys, PhysState::Inserted);
            break;
        case RowState::Modified:
            original.resize(columns.size());
            originals[phys] = std::move(original);
            logChange(phys, PhysState::Modified);
            break;
        case RowState::Deleted:
            logChange(phys, PhysState::Deleted);
            return;
        }
        order.push_back(phys);
    }

    // atEof and atBof are both set only when there are no rows; moving onto a row clears them.
    void setCurrent(int row)
    {
        current = row;
        atEof = atBof = order.empty();
    }

    void dropRows(bool keepRoom)
    {
        for (Column &c : columns)
            c.clear(keepRoom);
        states.clear();
        order.clear();
        logOrder.clear();
        originals.clear();
        buffer.clear();
        mode = Mode::Browse;
        current = -1;
        atEof = atBof = true;
    }

    // Load setters write into the newest physical row. This fails if no row exists yet or if the
    // column's store differs, for example loadDate on a DateTime column.
    Column &loadColumn(int col, Store store)
    {
        Column &c = column(col);
        if (c.rows() == 0) [[unlikely]]
            failNoRowLoaded();
        c.requireStore(store);
        return c;
    }
};

MemTable::MemTable() : d(std::make_unique<Impl>()) {}

MemTable::~MemTable()
{
    // Observers are told from a copy because tableDestroyed may remove them.
    const std::vector<MemTableObserver *> told = d->observers;
    for (MemTableObserver *observer : told)
        observer->tableDestroyed();
}

void MemTable::addObserver(MemTableObserver *observer)
{
    if (observer && std::find(d->observers.begin(), d->observers.end(), observer) == d->observers.end())
        d->observers.push_back(observer);
}

void MemTable::removeObserver(MemTableObserver *observer)
{
    d->observers.erase(std::remove(d->observers.begin(), d->observers.end(), observer), d->observers.end());
}

void MemTable::beginChanges()
{
    ++d->batchDepth;
}

void MemTable::endChanges()
{
    // An unmatched endChanges is ignored. Only the call that closes the outermost batch reports,
    // and only if a change was collected.
    if (d->batchDepth == 0 || --d->batchDepth > 0 || !d->batchChanged)
        return;
    d->batchChanged = false;
    d->changed(TableChange::Reset);
}

void MemTable::clearFields()
{
    MemTableChanges changes(*this);
    close();
    d->columns.clear();
    d->changed(TableChange::Reset);
}

int MemTable::addField(const FieldDef &def)
{
    if (hasField(def.name))
        fail(QStringLiteral("Field %1 exists already").arg(def.name));
    // The new column is padded with nulls for every physical row, Gone ones included, so all
    // columns keep equal lengths.
    Column column(def);
    for (int i = 0; i < d->physicalRows(); ++i)
        column.appendNull();
    d->columns.push_back(std::move(column));
    // Keeps buffer indexed like the columns while a row is being edited or appended.
    if (d->mode != Impl::Mode::Browse)
        d->buffer.emplace_back();
    d->changed(TableChange::Reset);
    return fieldCount() - 1;
}

int MemTable::fieldCount() const
{
    return int(d->columns.size());
}

const FieldDef &MemTable::field(int index) const
{
    return d->column(index).def;
}

void MemTable::setFieldReadOnly(int index, bool readOnly)
{
    d->column(index).def.readOnly = readOnly;
}

int MemTable::fieldIndex(QStringView name) const
{
    for (size_t i = 0; i < d->columns.size(); ++i)
        if (name.compare(d->columns[i].def.name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

void MemTable::open()
{
    // Opening drops all rows but keeps their storage for the next load, whereas close releases it.
    d->dropRows(true);
    d->open = true;
    d->changed(TableChange::Reset);
}

void MemTable::close()
{
    d->dropRows(false);
    d->open = false;
    d->changed(TableChange::Reset);
}

bool MemTable::isOpen() const
{
    return d->open;
}

int MemTable::rowCount() const
{
    return int(d->order.size());
}

QVariant MemTable::value(int row, int col) const
{
    return d->column(col).get(size_t(d->physical(row)));
}

QVariant MemTable::value(int row, QStringView name) const
{
    const int col = fieldIndex(name);
    if (col < 0)
        fail(QStringLiteral("No field %1").arg(name));
    return value(row, col);
}

bool MemTable::isNull(int row, int col) const
{
    return d->column(col).nulls[size_t(d->physical(row))];
}

std::optional<WallClock> MemTable::wallClock(int row, int col) const
{
    const Column &c = d->column(col);
    c.requireStore(Store::DateTime);
    const size_t phys = size_t(d->physical(row));
    if (c.nulls[phys])
        return std::nullopt;
    // Splits the packed value: 2451545 * 86400000 + 43200000 gives day 2451545 and 43200000 ms.
    return WallClock{c.i64[phys] / msecsPerDay, int(c.i64[phys] % msecsPerDay)};
}

std::optional<NumberCell> MemTable::numberCell(int row, int col) const
{
    const Column &c = d->column(col);
    const size_t phys = size_t(d->physical(row));
    const bool null = c.nulls[phys];
    switch (c.store) {
    case Store::Bool: return null ? std::nullopt : std::optional(NumberCell{double(c.u8[phys]), qint64(c.u8[phys])});
    case Store::Int32: return null ? std::nullopt : std::optional(NumberCell{double(c.i32[phys]), c.i32[phys]});
    case Store::Int64: return null ? std::nullopt : std::optional(NumberCell{double(c.i64[phys]), c.i64[phys]});
    case Store::UInt64:
        return null ? std::nullopt : std::optional(NumberCell{double(quint64(c.i64[phys])), c.i64[phys]});
    case Store::Float: return null ? std::nullopt : std::optional(NumberCell{c.f64[phys], 0});
    default: failNotOfThatKind(c.def);
    }
}

std::string_view MemTable::storedBytes(int row, int col) const
{
    const Column &c = d->column(col);
    // Bytes columns pass, and any other store must be Text or this fails. A null gives an empty
    // view, and the view lives in the pool until that pool next grows.
    if (c.store != Store::Bytes)
        c.requireStore(Store::Text);
    const size_t phys = size_t(d->physical(row));
    return c.nulls[phys] ? std::string_view() : c.bytesAt(phys);
}

RowState MemTable::rowState(int row) const
{
    return toRowState(d->states[size_t(d->physical(row))]);
}

QVariant MemTable::originalValue(int row, int col) const
{
    const int phys = d->physical(row);
    const auto it = d->originals.find(phys);
    if (it == d->originals.end())
        return value(row, col);
    // Checks col before the saved row is indexed with it.
    d->column(col);
    return it->second[size_t(col)];
}

void MemTable::reserveRows(int count)
{
    for (Column &c : d->columns)
        c.reserve(size_t(std::max(0, count)));
    d->states.reserve(size_t(std::max(0, count)));
    d->order.reserve(size_t(std::max(0, count)));
}

void MemTable::appendLoadedRow(std::vector<QVariant> values, RowState state, std::vector<QVariant> original)
{
    d->requireOpen();
    // Missing trailing values become nulls, and values beyond the columns are ignored. Everything
    // is normalised before a row is appended, so a bad value throws without leaving a row behind.
    std::vector<QVariant> canonical(d->columns.size());
    for (size_t i = 0; i < d->columns.size() && i < values.size(); ++i)
        canonical[i] = normalise(d->columns[i].def, values[i]);
    for (size_t i = 0; i < d->columns.size() && i < original.size(); ++i)
        original[i] = normalise(d->columns[i].def, original[i]);
    const int phys = d->appendPhysicalRow();
    d->writeRow(phys, canonical);
    d->fileRow(phys, state, std::move(original));
    // Deleted rows are not visible, so observers hear of no insertion.
    if (state != RowState::Deleted)
        d->changed(TableChange::RowInserted, rowCount() - 1);
}

void MemTable::beginLoadedRow()
{
    // Starts a row for the load setters, which fill its cells until endLoadedRow files it; cells
    // that are not set stay null.
    d->appendPhysicalRow();
}

void MemTable::loadBool(int col, bool value)
{
    Column &c = d->loadColumn(col, Store::Bool);
    c.u8[c.lastRow()] = value;
    c.nulls[c.lastRow()] = false;
}

void MemTable::loadInt(int col, qint64 value)
{
    Column &c = d->column(col);
    if (c.rows() == 0) [[unlikely]]
        failNoRowLoaded();
    // The range check comes first: for non-integer columns, low and high span all of qint64, so
    // those reach requireStore and fail as the wrong kind.
    if (value < c.low || value > c.high) [[unlikely]]
        failValue(c.def, value);
    if (c.store == Store::Int32)
        c.i32[c.lastRow()] = qint32(value);
    else if (c.store == Store::Int64 || c.store == Store::UInt64)
        c.i64[c.lastRow()] = value;
    else
        c.requireStore(Store::Int64);
    c.nulls[c.lastRow()] = false;
}

void MemTable::loadUInt64(int col, quint64 value)
{
    Column &c = d->loadColumn(col, Store::UInt64);
    c.i64[c.lastRow()] = qint64(value);
    c.nulls[c.lastRow()] = false;
}

void MemTable::loadDouble(int col, double value)
{
    Column &c = d->loadColumn(col, Store::Float);
    c.f64[c.lastRow()] = value;
    c.nulls[c.lastRow()] = false;
}

void MemTable::loadText(int col, std::string_view utf8)
{
    Column &c = d->loadColumn(col, Store::Text);
    c.putBytes(c.lastRow(), utf8);
}

void MemTable::loadBytes(int col, std::string_view bytes)
{
    Column &c = d->loadColumn(col, Store::Bytes);
    c.putBytes(c.lastRow(), bytes);
}

void MemTable::loadDate(int col, qint64 julianDay)
{
    Column &c = d->loadColumn(col, Store::Date);
    // failValue gets the date for its message. isLoadableDate has already bounded the day, so the
    // qint32 cast keeps it.
    if (!isLoadableDate(julianDay))
        failValue(c.def, QDate::fromJulianDay(julianDay));
    c.i32[c.lastRow()] = qint32(julianDay);
    c.nulls[c.lastRow()] = false;
}

void MemTable::loadDateTime(int col, qint64 julianDay, int msecsOfDay)
{
    Column &c = d->loadColumn(col, Store::DateTime);
    if (!isLoadableDateTime(julianDay, msecsOfDay))
        failValue(c.def, QDate::fromJulianDay(julianDay));
    // Packed as put packs it: the day times msecsPerDay, plus the milliseconds of the day.
    c.i64[c.lastRow()] = julianDay * msecsPerDay + msecsOfDay;
    c.nulls[c.lastRow()] = false;
}

void MemTable::loadTime(int col, int signedMsecs)
{
    Column &c = d->loadColumn(col, Store::Time);
    if (!isLoadableTime(signedMsecs))
        failValue(c.def, signedMsecs);
    c.i32[c.lastRow()] = signedMsecs;
    c.nulls[c.lastRow()] = false;
}

void MemTable::endLoadedRow(RowState state, std::vector<QVariant> original)
{
    const int phys = d->physicalRows() - 1;
    // Only a row begun by beginLoadedRow and not yet filed is still Gone. Once filed it no longer
    // is, so a second endLoadedRow for it fails.
    if (phys < 0 || d->states[size_t(phys)] != PhysState::Gone)
        failNoRowLoaded();
    for (size_t i = 0; i < d->columns.size() && i < original.size(); ++i)
        original[i] = normalise(d->columns[i].def, original[i]);
    d->fileRow(phys, state, std::move(original));
    if (state != RowState::Deleted)
        d->changed(TableChange::RowInserted, rowCount() - 1);
}

qint64 MemTable::memoryUsage() const
{
    // Counts capacity; originals add only their QVariant slots, not the texts those may hold.
    qint64 bytes = qint64(d->states.capacity() + (d->order.capacity() + d->logOrder.capacity()) * sizeof(int));
    for (const Column &c : d->columns)
        bytes += c.memoryUsage();
    for (const auto &entry : d->originals)
        bytes += qint64(entry.second.size() * sizeof(QVariant));
    return bytes;
}

bool MemTable::first()
{
    // Every move first posts a pending edit or append, so leaving a row commits it.
    post();
    d->setCurrent(d->order.empty() ? -1 : 0);
    return !d->order.empty();
}

bool MemTable::last()
{
    post();
    d->setCurrent(rowCount() - 1);
    return !d->order.empty();
}

bool MemTable::next()
{
    post();
    // At the last row, or without a current row, only atEof is set and current stays.
    if (d->current < 0 || d->current >= rowCount() - 1) {
        d->atEof = true;
        return false;
    }
    d->setCurrent(d->current + 1);
    return true;
}

bool MemTable::prior()
{
    post();
    if (d->current <= 0) {
        d->atBof = true;
        return false;
    }
    d->setCurrent(d->current - 1);
    return true;
}

bool MemTable::eof() const
{
    return d->order.empty() || d->atEof;
}

bool MemTable::bof() const
{
    return d->order.empty() || d->atBof;
}

int MemTable::recNo() const
{
    return d->current;
}

void MemTable::setRecNo(int row)
{
    post();
    // Called for its range check, which throws for a row out of range before current changes.
    d->physical(row);
    d->setCurrent(row);
}

bool MemTable::locate(QStringView fieldName, const QVariant &value, bool caseInsensitive)
{
    const int col = fieldIndex(fieldName);
    if (col < 0)
        fail(QStringLiteral("No field %1").arg(fieldName));
    post();
    const Column &c = d->columns[size_t(col)];
    QVariant target;
    try {
        // Normalising the search value once lets equals compare it against raw cells.
        target = normalise(c.def, value);
    } catch (const MemTableError &) {
        return false;   // a value of another kind matches no row
    }
    const QByteArray targetUtf8 = c.store == Store::Text ? target.toString().toUtf8() : QByteArray();
    for (int row = 0; row < rowCount(); ++row) {
        const size_t phys = size_t(d->order[size_t(row)]);
        // A null search value matches the first null cell in visible order.
        const bool match = target.isValid() ? c.equals(phys, target, targetUtf8, caseInsensitive) : bool(c.nulls[phys]);
        if (match) {
            d->setCurrent(row);
            return true;
        }
    }
    return false;
}

QVariant MemTable::fieldValue(QStringView name) const
{
    const int col = fieldIndex(name);
    if (col < 0)
        fail(QStringLiteral("No field %1").arg(name));
    return fieldValue(col);
}

QVariant MemTable::fieldValue(int col) const
{
    d->column(col);
    // While editing or appending, reads come from the buffer, so values not yet posted are seen.
    if (d->mode != Impl::Mode::Browse)
        return d->buffer[size_t(col)];
    if (d->current < 0)
        return {};
    return value(d->current, col);
}

QString MemTable::fieldText(QStringView name) const
{
    const int col = fieldIndex(name);
    if (col < 0)
        fail(QStringLiteral("No field %1").arg(name));
    return fieldText(col);
}

QString MemTable::fieldText(int col) const
{
    return displayText(field(col).type, fieldValue(col));
}

void MemTable::append()
{
    d->requireOpen();
    post();
    // The new row goes at the end whatever the current row is, and it is visible at once with
    // state Gone until post.
    d->rowBeforeAppend = d->current;
    const int phys = d->appendPhysicalRow();
    d->order.push_back(phys);
    d->setCurrent(rowCount() - 1);
    d->buffer.assign(d->columns.size(), QVariant());
    d->mode = Impl::Mode::Append;
    d->changed(TableChange::RowInserted, d->current);
}

void MemTable::insert()
{
    // insert appends at the end, just as append does.
    append();
}

void MemTable::edit()
{
    d->requireOpen();
    // Calling edit while already editing or appending keeps the buffer as it is.
    if (d->mode != Impl::Mode::Browse)
        return;
    if (d->current < 0)
        fail(QStringLiteral("No current row to edit"));
    d->buffer = d->rowValues(d->physical(d->current));
    d->mode = Impl::Mode::Edit;
}

void MemTable::setFieldValue(QStringView name, const QVariant &value)
{
    const int col = fieldIndex(name);
    if (col < 0)
        fail(QStringLiteral("No field %1").arg(name));
    setFieldValue(col, value);
}

void MemTable::setFieldValue(int col, const QVariant &value)
{
    const Column &c = d->column(col);
    if (d->mode == Impl::Mode::Browse)
        fail(QStringLiteral("The table is not being edited"));
    // Normalised here, so a value the column cannot hold throws at this assignment rather than at
    // post.
    d->buffer[size_t(col)] = normalise(c.def, value);
}

void MemTable::post()
{
    if (d->mode == Impl::Mode::Browse)
        return;
    const int phys = d->physical(d->current);
    bool valuesChanged = true;
    if (d->mode == Impl::Mode::Append) {
        d->writeRow(phys, d->buffer);
        d->logChange(phys, PhysState::Inserted);
    } else {
        std::vector<QVariant> before = d->rowValues(phys);
        // An edit that changes nothing posts without logging or notifying.
        valuesChanged = before != d->buffer;
        if (valuesChanged) {
            // Only the first change of an Unchanged row saves originals. Later edits of Modified
            // or Inserted rows keep their state and their first originals.
            if (d->states[size_t(phys)] == PhysState::Unchanged) {
                d->originals[phys] = std::move(before);
                d->logChange(phys, PhysState::Modified);
            }
            d->writeRow(phys, d->buffer);
        }
    }
    d->mode = Impl::Mode::Browse;
    d->buffer.clear();
    if (valuesChanged)
        d->changed(TableChange::RowChanged, d->current);
}

void MemTable::cancel()
{
    const bool appending = d->mode == Impl::Mode::Append;
    if (appending) {
        d->changed(TableChange::RowAboutToBeRemoved, rowCount() - 1);
        // Only the visible entry goes; the physical row stays behind as Gone.
        d->order.pop_back();
        const int back = d->rowBeforeAppend;
        // Returns to the row that was current before the append or, when that index is not valid,
        // to the last row.
        d->setCurrent(back >= 0 && back < rowCount() ? back : rowCount() - 1);
    }
    d->mode = Impl::Mode::Browse;
    d->buffer.clear();
    if (appending)
        d->changed(TableChange::RowRemoved, rowCount());
}

void MemTable::deleteRow()
{
    d->requireOpen();
    if (d->mode == Impl::Mode::Append) {
        cancel();
        return;
    }
    // Discards any pending edit first; with no current row, physical throws.
    cancel();
    const int phys = d->physical(d->current);
    const PhysState state = d->states[size_t(phys)];
    // A row inserted since the last merge simply becomes Gone, so changes() skips it; other rows
    // are logged as Deleted.
    if (state == PhysState::Inserted)
        d->states[size_t(phys)] = PhysState::Gone;
    else
        d->logChange(phys, PhysState::Deleted);
    const int removed = d->current;
    d->changed(TableChange::RowAboutToBeRemoved, removed);
    d->order.erase(d->order.begin() + removed);
    // The cursor keeps its index, which now holds the next row, or moves to the new last row.
    d->setCurrent(std::min(removed, rowCount() - 1));
    d->changed(TableChange::RowRemoved, removed);
}

bool MemTable::isEditing() const
{
    return d->mode != Impl::Mode::Browse;
}

std::vector<RowChange> MemTable::changes() const
{
    std::vector<RowChange> log;
    for (int phys : d->logOrder) {
        const PhysState state = d->states[size_t(phys)];
        if (state == PhysState::Unchanged || state == PhysState::Gone)
            continue;
        // A row with saved originals reports them. A deleted row without them reports its own
        // values as original, and inserted rows report none.
        RowChange change{toRowState(state), d->rowValues(phys), {}};
        const auto it = d->originals.find(phys);
        if (it != d->originals.end())
            change.original = it->second;
        else if (state == PhysState::Deleted)
            change.original = change.values;
        log.push_back(std::move(change));
    }
    return log;
}

bool MemTable::hasChanges() const
{
    return std::any_of(d->logOrder.begin(), d->logOrder.end(), [this](int phys) {
        const PhysState state = d->states[size_t(phys)];
        return state != PhysState::Unchanged && state != PhysState::Gone;
    });
}

void MemTable::mergeChangeLog()
{
    for (int phys : d->logOrder) {
        PhysState &state = d->states[size_t(phys)];
        // Accepting the log turns deleted rows into Gone for good and every other logged row into
        // Unchanged.
        state = state == PhysState::Deleted || state == PhysState::Gone ? PhysState::Gone : PhysState::Unchanged;
    }
    d->logOrder.clear();
    d->originals.clear();
}

void MemTable::takeFrom(MemTable &other)
{
    if (&other == this)
        return;
    MemTableChanges changes(*this);
    // Swapping the impls moves rows and fields; observers and batch state are then swapped back,
    // so each object keeps its own.
    std::swap(d, other.d);
    std::swap(d->observers, other.d->observers);
    std::swap(d->batchDepth, other.d->batchDepth);
    std::swap(d->batchChanged, other.d->batchChanged);
    // Forces a Reset when endChanges brings this table's batchDepth to zero.
    d->batchChanged = true;
    // other ends up closed, holding this table's former fields and no rows.
    other.close();
}

void MemTable::copyFrom(const MemTable &other)
{
    if (&other == this)
        return;
    MemTableChanges changes(*this);
    clearFields();
    for (const Column &c : other.d->columns)
        addField(c.def);
    open();
    reserveRows(other.rowCount());
    // Only visible rows are copied, all as Unchanged; the source's change log, originals and
    // deleted rows are not carried over.
    for (int phys : other.d->order) {
        for (size_t i = 0; i < d->columns.size(); ++i)
            d->columns[i].appendCopy(other.d->columns[i], size_t(phys));
        d->states.push_back(PhysState::Unchanged);
        d->order.push_back(d->physicalRows() - 1);
    }
    first();
}
