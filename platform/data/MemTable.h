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

struct FieldDef {
    QString name;
    FieldType type = FieldType::WideString;
    int size = 0;        // characters for strings
    int precision = 0;
    int scale = 0;
    bool readOnly = false;
    bool autoInc = false;
};

enum class RowState { Unchanged, Inserted, Modified, Deleted };

// One entry of the change log: the row's state and its current values
// (for a deleted row, the values it had when it was deleted).
struct RowChange {
    RowState state = RowState::Unchanged;
    std::vector<QVariant> values;
};

// In-memory table with typed columns, a cursor and a change log.
//
// Values are QVariant: null is an invalid/null QVariant; integers are qint64,
// floats double, booleans bool, dates QDate, date-times QDateTime (local, no
// time zone), times QTime, texts QString, blobs QByteArray.
//
// A closed table has fields (maybe) but no rows; open() makes it usable.
// Rows loaded with appendLoadedRow() arrive unchanged and do not enter the log;
// append/edit/post/deleteRow do.
class MemTable {
public:
    MemTable();
    ~MemTable();
    MemTable(const MemTable &) = delete;
    MemTable &operator=(const MemTable &) = delete;

    // Structure
    void clearFields();                       // closes and drops all fields
    int addField(const FieldDef &def);        // returns its index
    int fieldCount() const;
    const FieldDef &field(int index) const;
    int fieldIndex(QStringView name) const;   // case-insensitive; -1 when absent
    bool hasField(QStringView name) const { return fieldIndex(name) >= 0; }

    // State
    void open();        // opens an empty table with the current fields
    void close();       // drops rows and change log; keeps fields
    bool isOpen() const;
    bool isEmpty() const { return rowCount() == 0; }

    // Rows (deleted rows are not counted or visited)
    int rowCount() const;
    QVariant value(int row, int col) const;
    QVariant value(int row, QStringView name) const;
    bool isNull(int row, int col) const;
    RowState rowState(int row) const;

    // Bulk load of unchanged (or, when asked, logged) rows: values by field index.
    void reserveRows(int count);
    void appendLoadedRow(std::vector<QVariant> values, RowState state = RowState::Unchanged);

    // Cursor. recNo() is 0-based; -1 on an empty table.
    bool first();
    bool last();
    bool next();        // false and eof() when it moves past the last row
    bool prior();
    bool eof() const;
    bool bof() const;
    int recNo() const;
    void setRecNo(int row);
    bool locate(QStringView fieldName, const QVariant &value, bool caseInsensitive = false);

    // Current row
    QVariant fieldValue(QStringView name) const;   // null QVariant when no current row
    QVariant fieldValue(int col) const;
    QString fieldText(QStringView name) const;     // display text; empty for null

    // Editing the current row
    void append();                                  // new row at the end, becomes current
    void insert();                                  // same as append (position is not kept)
    void edit();
    void setFieldValue(QStringView name, const QVariant &value);   // throws on unknown field
    void setFieldValue(int col, const QVariant &value);
    void post();
    void cancel();
    void deleteRow();                               // deletes the current row
    bool isEditing() const;

    // Change log: entries in the order of the first change of each row.
    // A row inserted and then deleted leaves no entry; a row changed twice has one.
    std::vector<RowChange> changes() const;
    bool hasChanges() const;
    void mergeChangeLog();                          // accept all changes: rows become unchanged

    // Copy structure and rows (rows arrive unchanged, log empty).
    void copyFrom(const MemTable &other);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Raised by MemTable on programming faults (unknown field, no current row).
class MemTableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
