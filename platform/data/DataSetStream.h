#pragma once

#include "ByteSink.h"
#include "MemTable.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The JSON data-set stream ("FDBS", version 15) that carries rows between server and client.

class DataSetStreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Loads the one table of a stream (UTF-8 JSON, optional BOM) into target: its
// columns become target's fields, its rows target's rows (rows whose "RowState" is
// not "Unchanged" enter the change log). Throws DataSetStreamError on anything that
// is not such a stream; target is then left closed, without fields.
void readDataSetStream(const QByteArray &streamJson, MemTable &target);

// Writes table (structure and every row, unchanged rows as "Original" only) as a stream.
QByteArray writeDataSetStream(const MemTable &table, const QString &tableName = QStringLiteral("Table"));

// A stream of unchanged rows written as they are read, cell by cell, without a table between: the
// stream that writeDataSetStream writes of a table loaded by MemTable's setters of the same names.
// Each row's cells come in the order of their columns; a null is no cell. A value that the column
// cannot hold throws DataSetStreamError.
class DataSetRowsWriter {
public:
    explicit DataSetRowsWriter(std::vector<FieldDef> fields, const QString &tableName = QStringLiteral("Table"));

    void beginLoadedRow();
    void loadBool(int col, bool value);
    void loadInt(int col, qint64 value);     // integer columns but UInt64
    void loadUInt64(int col, quint64 value);
    void loadDouble(int col, double value);
    void loadText(int col, std::string_view utf8);    // string and GUID columns
    void loadBytes(int col, std::string_view bytes);  // blob columns
    void loadDate(int col, qint64 julianDay);
    void loadDateTime(int col, qint64 julianDay, int msecsOfDay);
    void loadTime(int col, int signedMsecs);
    void endLoadedRow();

    qint64 rowCount() const { return rows_; }
    // The stream; the writer is empty afterwards.
    QByteArray finish();

private:
    void member(int col);

    std::vector<FieldDef> fields_;
    ByteSink out_;
    std::vector<QByteArray> memberKeys_;
    qint64 rows_ = 0;
    bool firstCell_ = true;
};

// "datacontent": Base64 of a stream as it stands between the quotes of the reply's JSON string
// (its escapes, "\/" among them, and line breaks allowed; decoded strictly).
// Empty text or no bytes -> false, target closed.
// Otherwise loads it, moves to the first row and returns true. Throws on broken
// Base64 or a broken stream.
bool LoadDataContent(QByteArrayView base64Json, MemTable &target);

// What a thread keeps from one LoadDataContent to the next so that the next one writes into
// pages it already has: the decoded stream's buffer and the parser's capacity, in bytes. A load
// larger than DataSetReaderKeptRoom gives them back.
struct DataSetReaderRoom {
    qsizetype decodeBuffer = 0;
    qsizetype parser = 0;
};
constexpr qsizetype DataSetReaderKeptRoom = 16 * 1024 * 1024;
DataSetReaderRoom DataSetReaderRoomOfThread();

QString dataSetToBase64(const MemTable &table);
// The same text as its Latin-1 bytes, as a server puts it into its replies.
QByteArray dataSetToBase64Bytes(const MemTable &table);

// The simdjson kernels the reader runs, e.g. "haswell + fallback": the library's, chosen at
// run time for the processor, for the structural pass and the strings, and the one this
// library is compiled with for walking the document and reading numbers.
std::string dataSetReaderKernels();
