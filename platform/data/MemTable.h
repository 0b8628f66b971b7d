#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QTime>
#include <QVariant>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

// Column types of the data-set stream; the names are the stream's "DataType" names.
enum class FieldType {
    Boolean,
    SByte, Int16, Int32, Int64, Byte, UInt16, UInt32, UInt64,
    Single, Double, Extended, Currency, BCD, FmtBCD,
    DateTime, DateTimeStamp, Date, Time,
    AnsiString, Memo, HMemo,
    WideString, WideMemo, XML, WideHMemo,
    ByteString, Blob, HBlob, HBFile,
    GUID,
};

QString fieldTypeName(FieldType type);
std::optional<FieldType> fieldTypeFromName(QStringView name);

bool isIntegerType(FieldType type);
bool isFloatType(FieldType type);
bool isDateTimeType(FieldType type);   // DateTime, DateTimeStamp, Date, Time
bool isStringType(FieldType type);     // every text kind, memos included
bool isBlobType(FieldType type);       // ByteString, Blob, HBlob, HBFile
// The values an integer column of the type holds, least and greatest.
std::pair<qint64, qint64> integerRange(FieldType type);
// What the load setters of dates and times take: a day of the years 1 to 9999 (loadDate), a
// moment of such a day (loadDateTime), less than a day either way (loadTime).
bool isLoadableDate(qint64 julianDay);
bool isLoadableDateTime(qint64 julianDay, int msecsOfDay);
bool isLoadableTime(int signedMsecs);

// A float as plain decimal text: up to 15 significant digits, "." as decimal
// point, no exponent, no trailing zeros.
QString floatText(double value);

// A value as MemTable::fieldText shows it (see there); empty for null.
QString displayText(FieldType type, const QVariant &value);

struct FieldDef {
    QString name;
    FieldType type = FieldType::WideString;
    int size = 0;        // characters for strings
    int precision = 0;
    int scale = 0;
    bool readOnly = false;
    bool autoInc = false;

    bool operator==(const FieldDef &) const = default;
};

enum class RowState { Unchanged, Inserted, Modified, Deleted };

// A date-time as a table keeps it: the wall clock, without a time zone.
struct WallClock {
    qint64 julianDay = 0;
    int msecsOfDay = 0;
};

// A number cell as sums read it: the value, and for integer and boolean columns the same
// exactly (0 for float columns).
struct NumberCell {
    double value = 0;
    qint64 whole = 0;
};

// One entry of the change log: the row's state and its current values
// (for a deleted row, the values it had when it was deleted). original holds
// the values a modified or deleted row had before its first change; it is
// empty for inserted rows.
struct RowChange {
    RowState state = RowState::Unchanged;
    std::vector<QVariant> values;
    std::vector<QVariant> original;
};

// A change of a table's rows or values, as its observers are told of it.
struct TableChange {
    enum Kind {
        Reset,          // structure, or rows at large (open, close, a load): read the table afresh
        RowInserted,    // row is new (rows are always added at the end)
        RowChanged,     // row's values changed
        RowAboutToBeRemoved,   // row is still there and goes next
        RowRemoved,     // row is gone; the rows after it moved up by one
    };
    Kind kind = Reset;
    int row = -1;       // for the row kinds
};

// Told of every change of a table, after it, on the thread that made it.
class MemTableObserver {
public:
    virtual void tableChanged(const TableChange &change) = 0;
    virtual void tableDestroyed() = 0;

protected:
    ~MemTableObserver() = default;
};

// In-memory table with typed columns, a cursor and a change log.
//
// Values are QVariant: null is an invalid/null QVariant; integers are qint64,
// floats double, booleans bool, dates QDate, date-times QDateTime (local, no
// time zone), times QTime, texts QString, blobs QByteArray.
// Exceptions: UInt64 values are quint64; GUIDs are QString "{...}"; a negative
// time (a span before midnight, down to -23:59:59.999) is the signed number of
// milliseconds as qint64. Dates and date-times keep years 1 to 9999.
// Setting a value converts it to the column's type; a value that does not
// convert (or is out of the type's range) throws MemTableError. Only an
// invalid QVariant() sets null: an empty QString is an empty text.
//
// A closed table has fields (maybe) but no rows; open() makes it usable.
// Rows loaded with appendLoadedRow() arrive unchanged and do not enter the log;
// append/edit/post/deleteRow do.
//
// Observers hear of every change that a view would show: values posted, rows added or
// removed, a reset. Edits not yet posted, the cursor and the change log are not changes.
class MemTable {
public:
    MemTable();
    ~MemTable();
    MemTable(const MemTable &) = delete;
    MemTable &operator=(const MemTable &) = delete;

    // Structure
    void clearFields();                       // closes and drops all fields
    int addField(const FieldDef &def);        // returns its index; throws on a duplicate name
    int fieldCount() const;
    const FieldDef &field(int index) const;
    // Whether editors may change the field; the table itself accepts every edit.
    void setFieldReadOnly(int index, bool readOnly);
    int fieldIndex(QStringView name) const;   // case-insensitive; -1 when absent
    bool hasField(QStringView name) const { return fieldIndex(name) >= 0; }

    // State
    // Opens an empty table with the current fields. The storage of the rows it drops stays,
    // so that a table loaded afresh fills room it has already.
    void open();
    void close();       // drops rows and change log, and gives their storage back; keeps fields
    bool isOpen() const;
    bool isEmpty() const { return rowCount() == 0; }

    // Rows (deleted rows are not counted or visited)
    int rowCount() const;
    QVariant value(int row, int col) const;
    QVariant value(int row, QStringView name) const;
    bool isNull(int row, int col) const;
    RowState rowState(int row) const;
    // A date-time cell without building its QDateTime (a local QDateTime looks up
    // the time zone each time it is made); nullopt when null. Throws for other columns.
    std::optional<WallClock> wallClock(int row, int col) const;
    // An integer, float or boolean cell without building its QVariant; nullopt when null.
    // Throws for other columns.
    std::optional<NumberCell> numberCell(int row, int col) const;
    // A text (UTF-8) or blob cell's bytes as stored, valid until the table next
    // changes; empty when null. Throws for other columns.
    std::string_view storedBytes(int row, int col) const;

    // For a modified row, the value before its first change; otherwise value().
    QVariant originalValue(int row, int col) const;

    // Bulk load of unchanged (or, when asked, logged) rows: values by field index
    // (missing trailing values are null). original: a modified row's values
    // before its change (ignored for other states). A deleted row is logged only.
    // reserveRows() makes room for count rows in all, texts as long on average as
    // those of the rows already there.
    void reserveRows(int count);
    void appendLoadedRow(std::vector<QVariant> values, RowState state = RowState::Unchanged,
                         std::vector<QVariant> original = {});

    // Typed bulk load for stream readers, without a QVariant per cell:
    // beginLoadedRow() adds a row of nulls, the load setters fill its cells, and
    // endLoadedRow() files it like appendLoadedRow(). A setter that does not fit
    // the column's type or range throws MemTableError.
    void beginLoadedRow();
    void loadBool(int col, bool value);
    void loadInt(int col, qint64 value);              // integer columns but UInt64
    void loadUInt64(int col, quint64 value);
    void loadDouble(int col, double value);
    void loadText(int col, std::string_view utf8);    // string and GUID columns
    void loadBytes(int col, std::string_view bytes);  // blob columns
    void loadDate(int col, qint64 julianDay);
    void loadDateTime(int col, qint64 julianDay, int msecsOfDay);
    void loadTime(int col, int signedMsecs);          // |msecs| below one day
    void endLoadedRow(RowState state = RowState::Unchanged, std::vector<QVariant> original = {});

    // Bytes the table's storage holds (rows, texts, change log), an estimate.
    qint64 memoryUsage() const;

    // Cursor. recNo() is 0-based; -1 on an empty table. Moving posts a pending edit.
    bool first();
    bool last();
    bool next();        // false and eof() when it moves past the last row
    bool prior();
    bool eof() const;
    bool bof() const;
    int recNo() const;
    void setRecNo(int row);
    // Moves to the first row whose field equals value (texts compared without
    // regard to case when asked); false and no move when there is none.
    bool locate(QStringView fieldName, const QVariant &value, bool caseInsensitive = false);

    // Current row
    QVariant fieldValue(QStringView name) const;   // null QVariant when no current row
    QVariant fieldValue(int col) const;
    // Display text; empty for null. Booleans "True"/"False", dates "yyyy-MM-dd",
    // date-times "yyyy-MM-dd hh:mm:ss", times "hh:mm:ss", floats with up to 15
    // significant digits, blobs as upper-case hex.
    QString fieldText(QStringView name) const;
    QString fieldText(int col) const;

    // Editing the current row
    void append();                                  // new row at the end, becomes current
    void insert();                                  // same as append (position is not kept)
    void edit();                                    // no-op when already editing
    // Throws on an unknown field, outside edit/append, or on a value that does not convert.
    void setFieldValue(QStringView name, const QVariant &value);
    void setFieldValue(int col, const QVariant &value);
    void post();       // an edit that changed nothing leaves the row unchanged
    void cancel();
    void deleteRow();  // deletes the current row; cancels a pending append
    bool isEditing() const;

    // Change log: entries in the order of the first change of each row.
    // A row inserted and then deleted leaves no entry; a row changed twice has one.
    std::vector<RowChange> changes() const;
    bool hasChanges() const;
    void mergeChangeLog();                          // accept all changes: rows become unchanged

    // Copy structure and rows (rows arrive unchanged, log empty).
    void copyFrom(const MemTable &other);
    // Takes other's structure, rows, change log and cursor without copying them; other is left
    // closed. The observers stay where they were: this one's hear of one Reset.
    void takeFrom(MemTable &other);

    // Observers are not owned; one removes itself before it goes.
    void addObserver(MemTableObserver *observer);
    void removeObserver(MemTableObserver *observer);
    // Between the two (nested pairs allowed), changes are not told one by one: the outermost
    // end tells one Reset when anything changed. For loads and other changes at large.
    void beginChanges();
    void endChanges();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// beginChanges() for a scope.
class MemTableChanges {
public:
    explicit MemTableChanges(MemTable &table) : table_(table) { table_.beginChanges(); }
    ~MemTableChanges() { table_.endChanges(); }
    MemTableChanges(const MemTableChanges &) = delete;
    MemTableChanges &operator=(const MemTableChanges &) = delete;

private:
    MemTable &table_;
};

// Raised by MemTable on programming faults (unknown field, no current row).
class MemTableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
