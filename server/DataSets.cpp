#include "DataSets.h"

#include "Base64.h"
#include "DataSetStream.h"
#include "Database.h"
#include "DigitText.h"

#include <QDate>
#include <QDateTime>

#include <simdjson.h>

#include <cstring>
#include <optional>
#include <string_view>

namespace {

QDateTime parseDateTime(const QString &text)
{
    static const QString formats[] = {QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-ddTHH:mm:ss"),
                                      QStringLiteral("yyyy-MM-dd HH:mm"), QStringLiteral("yyyy-MM-dd")};
    QString trimmed = text.left(19);
    for (const QString &f : formats) {
        QDateTime dt = QDateTime::fromString(trimmed, f);
        if (dt.isValid())
            return dt;
    }
    return QDateTime();
}

// The stored forms written digit by digit, read without QDateTime: a local
// QDateTime looks up the time zone each time one is made. nullopt for any other
// form, which the general conversion then judges.

// "yyyy-MM-dd" at the start of text.
std::optional<qint64> leadingJulianDay(std::string_view text)
{
    const int y = digitsAt(text, 0, 4), m = digitsAt(text, 5, 2), d = digitsAt(text, 8, 2);
    if (y < 0 || m < 0 || d < 0 || text[4] != '-' || text[7] != '-' || !QDate::isValid(y, m, d))
        return std::nullopt;
    return QDate(y, m, d).toJulianDay();
}

// "HH:mm" or "HH:mm:ss" filling text from at.
std::optional<int> clockMsecs(std::string_view text, size_t at)
{
    const size_t length = text.size() - at;
    if (length != 5 && length != 8)
        return std::nullopt;
    const int h = digitsAt(text, at, 2), m = digitsAt(text, at + 3, 2);
    const int s = length == 8 ? digitsAt(text, at + 6, 2) : 0;
    if (h < 0 || m < 0 || s < 0 || text[at + 2] != ':' || (length == 8 && text[at + 5] != ':')
        || !QTime::isValid(h, m, s))
        return std::nullopt;
    return QTime(h, m, s).msecsSinceStartOfDay();
}

// "yyyy-MM-dd", "yyyy-MM-dd HH:mm" or "yyyy-MM-dd HH:mm:ss" ('T' allowed before
// the seconds form), anything after the seconds ignored.
std::optional<WallClock> wallClockOf(std::string_view text)
{
    text = text.substr(0, 19);
    const std::optional<qint64> day = leadingJulianDay(text);
    if (!day)
        return std::nullopt;
    if (text.size() == 10)
        return WallClock{*day, 0};
    const bool separated = text.size() > 10 && (text[10] == ' ' || (text[10] == 'T' && text.size() == 19));
    const std::optional<int> msecs = separated ? clockMsecs(text, 11) : std::nullopt;
    if (!msecs)
        return std::nullopt;
    return WallClock{*day, *msecs};
}

// A value converted by storedValueAs into the row being loaded: a table's, or a stream's.
template <class Target>
void loadConverted(Target &target, int col, FieldType type, const QVariant &value)
{
    if (!value.isValid())
        return;
    if (type == FieldType::Boolean) {
        target.loadBool(col, value.toBool());
    } else if (type == FieldType::UInt64) {
        target.loadUInt64(col, value.toULongLong());
    } else if (isIntegerType(type)) {
        target.loadInt(col, value.toLongLong());
    } else if (isFloatType(type)) {
        target.loadDouble(col, value.toDouble());
    } else if (type == FieldType::Date) {
        target.loadDate(col, value.toDate().toJulianDay());
    } else if (type == FieldType::DateTime || type == FieldType::DateTimeStamp) {
        const QDateTime moment = value.toDateTime();
        target.loadDateTime(col, moment.date().toJulianDay(), moment.time().msecsSinceStartOfDay());
    } else if (type == FieldType::Time) {
        target.loadTime(col, value.toTime().msecsSinceStartOfDay());
    } else if (isBlobType(type)) {
        const QByteArray bytes = value.toByteArray();
        target.loadBytes(col, std::string_view(bytes.constData(), size_t(bytes.size())));
    } else {
        const QByteArray utf8 = value.toString().toUtf8();
        target.loadText(col, std::string_view(utf8.constData(), size_t(utf8.size())));
    }
}

// True when every byte of text is below 128: no UTF-8 to check. Eight bytes a step.
bool isAscii(std::string_view text)
{
    constexpr quint64 highs = 0x8080808080808080ull;
    size_t i = 0;
    quint64 seen = 0;
    for (; i + 8 <= text.size(); i += 8) {
        quint64 word;
        std::memcpy(&word, text.data() + i, 8);
        seen |= word;
    }
    for (; i < text.size(); ++i)
        seen |= static_cast<unsigned char>(text[i]);
    return (seen & highs) == 0;
}

// Numbers into number columns, texts in the forms above and valid UTF-8 for text columns go
// straight in; true when done.
template <class Target>
bool loadDirectly(Target &target, int col, FieldType type, Statement::Stored stored, const Statement &statement)
{
    if (stored == Statement::Stored::Integer && isIntegerType(type) && type != FieldType::UInt64) {
        target.loadInt(col, statement.integer(col));
        return true;
    }
    if ((stored == Statement::Stored::Integer || stored == Statement::Stored::Real) && isFloatType(type)) {
        target.loadDouble(col, statement.real(col));
        return true;
    }
    if (stored != Statement::Stored::Text)
        return false;
    if (type == FieldType::Date) {
        const std::optional<qint64> day = leadingJulianDay(statement.utf8(col).substr(0, 10));
        if (day)
            target.loadDate(col, *day);
        return day.has_value();
    }
    if (type == FieldType::DateTime || type == FieldType::DateTimeStamp) {
        const std::optional<WallClock> moment = wallClockOf(statement.utf8(col));
        if (moment)
            target.loadDateTime(col, moment->julianDay, moment->msecsOfDay);
        return moment.has_value();
    }
    if (type == FieldType::Time) {
        const std::string_view text = statement.utf8(col);
        const std::optional<int> msecs = text.size() == 8 ? clockMsecs(text, 0) : std::nullopt;
        if (msecs)
            target.loadTime(col, *msecs);
        return msecs.has_value();
    }
    if (isStringType(type) || type == FieldType::GUID) {
        const std::string_view utf8 = statement.utf8(col);
        if (!isAscii(utf8) && !simdjson::validate_utf8(utf8.data(), utf8.size()))
            return false;
        target.loadText(col, utf8);
        return true;
    }
    return false;
}

// The room rows take on their way to a reply, counted as they are read and taken a batch at a
// time. A cell takes a slot in the table and its bytes; in the stream, unless it is null, its
// member name and its value: a number of at most 16 characters, a text escaped to at most twice
// its bytes. The stream then exists beside its Base64 (a third larger), and at last the Base64
// beside the reply's JSON made of it.
class RowRoom {
public:
    RowRoom(const std::vector<FieldDef> &fields, BudgetHold *room) : room_(room)
    {
        for (const FieldDef &f : fields)
            memberBytes_.push_back(f.name.toUtf8().size() + 4);
    }
    void addRow(const Statement &statement)
    {
        if (!room_)
            return;
        qint64 table = RowSlot;
        qint64 stream = RowSlot;
        for (size_t i = 0; i < memberBytes_.size(); ++i) {
            table += CellSlot;
            const Statement::Stored stored = statement.stored(int(i));
            if (stored == Statement::Stored::Null)
                continue;
            const bool bytes = stored == Statement::Stored::Text || stored == Statement::Stored::Blob;
            const qint64 length = bytes ? statement.bytes(int(i)) : 0;
            table += length;
            stream += memberBytes_[i] + (bytes ? 2 * length + 2 : 16);
        }
        pending_ += table + stream * 7 / 3;
        if (++rows_ % Batch == 0)
            take();
    }
    void take()
    {
        if (room_ && pending_ > 0)
            room_->grow(std::exchange(pending_, 0));
    }

private:
    static constexpr qint64 CellSlot = 24;
    static constexpr qint64 RowSlot = 32;
    static constexpr int Batch = 256;

    BudgetHold *room_;
    std::vector<qint64> memberBytes_;
    qint64 pending_ = 0;
    qint64 rows_ = 0;
};

}  // namespace

QVariant storedValueAs(FieldType type, const QVariant &stored)
{
    if (!stored.isValid() || stored.isNull())
        return QVariant();
    if (isIntegerType(type))
        return stored.toLongLong();
    if (isFloatType(type))
        return stored.toDouble();
    switch (type) {
    case FieldType::Boolean:
        return stored.toLongLong() != 0;
    case FieldType::Date: {
        QDate d = QDate::fromString(stored.toString().left(10), QStringLiteral("yyyy-MM-dd"));
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case FieldType::DateTime:
    case FieldType::DateTimeStamp: {
        QDateTime dt = parseDateTime(stored.toString());
        return dt.isValid() ? QVariant(dt) : QVariant();
    }
    case FieldType::Time: {
        QTime t = QTime::fromString(stored.toString(), QStringLiteral("HH:mm:ss"));
        return t.isValid() ? QVariant(t) : QVariant();
    }
    default:
        break;
    }
    if (isBlobType(type))
        return stored.toByteArray();
    return stored.toString();
}

namespace {

// The statement's rows into target, a table open with the fields or a stream of them; with
// count, the column after the fields' as the first row gives it.
template <class Target>
void loadRows(Statement &statement, const std::vector<FieldDef> &fields, Target &target, BudgetHold *room,
              std::optional<qint64> *count = nullptr)
{
    const int columns = int(fields.size());
    RowRoom rowRoom(fields, room);
    while (statement.step()) {
        if (count && !*count)
            *count = statement.integer(columns);
        rowRoom.addRow(statement);
        target.beginLoadedRow();
        for (int i = 0; i < columns; ++i) {
            const FieldType type = fields[size_t(i)].type;
            const Statement::Stored stored = statement.stored(i);
            if (stored != Statement::Stored::Null && !loadDirectly(target, i, type, stored, statement))
                loadConverted(target, i, type, storedValueAs(type, statement.value(i)));
        }
        target.endLoadedRow();
    }
    rowRoom.take();
}

}  // namespace

void readRows(Statement &statement, const std::vector<FieldDef> &fields, MemTable &target, BudgetHold *room)
{
    target.clearFields();
    for (const FieldDef &f : fields)
        target.addField(f);
    target.open();
    loadRows(statement, fields, target, room);
}

void readQuery(Database &db, const QString &sql, const QVariantList &params, const std::vector<FieldDef> &fields,
               MemTable &target, BudgetHold &room)
{
    Statement s = db.query(sql, params);
    readRows(s, fields, target, &room);
}

StreamedRows streamQuery(Database &db, const QString &sql, const QVariantList &params, const std::vector<FieldDef> &fields,
                         BudgetHold &room, bool counted)
{
    Statement s = db.query(sql, params);
    DataSetRowsWriter stream(fields);
    std::optional<qint64> count;
    loadRows(s, fields, stream, &room, counted ? &count : nullptr);
    return {stream.finish(), stream.rowCount(), count};
}

QByteArray queryAsDataContent(Database &db, const QString &sql, const QVariantList &params,
                              const std::vector<FieldDef> &fields, BudgetHold &room)
{
    return EncodeBase64(streamQuery(db, sql, params, fields, room).stream);
}
