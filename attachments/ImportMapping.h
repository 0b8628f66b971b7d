#pragma once

#include "JsonWriter.h"

#include <QList>
#include <QString>
#include <QStringList>

struct HttpResult;

// The kinds of an import ("inflag"): 0 and 1 samples (the server tells them apart), 2 customers.
namespace ImportKinds {
inline constexpr int Samples = 0;
inline constexpr int SamplesUpdate = 1;
inline constexpr int Customers = 2;
}

// The server table an import of the kind writes: "aa_goods" or "aa_company".
QString ImportTable(int importKind);

// The system's fields of a kind, in the order the mapping shows them; a leading "*" marks a
// required one.
QStringList ImportFieldKeys(int importKind);

// One mapping row: a system field and the sheet column it takes its text from (empty: none).
struct FieldMapping {
    QString key;
    QString column;
};

// Each key mapped to the first column named as the key or as the key without its "*".
QList<FieldMapping> AutoMapping(const QStringList &keys, const QStringList &columns);
// True when every required key has a column.
bool RequiredFieldsMapped(const QList<FieldMapping> &mapping);

// The "AA_InputData/" body of one sheet row: rowNumber is the sheet's ("2" the first record).
// Throws std::out_of_range when a mapped column is not in the sheet.
JsonObject ImportRowBody(int importKind, int rowNumber, const QList<FieldMapping> &mapping,
                         const QStringList &columns, const QStringList &record);

// A row's outcome from the reply of its request: the line of the success or failure list, and
// for the error log the transport's own words when the request failed on the way.
struct ImportOutcome {
    bool imported = false;
    QString line;
    QString detail;
};
ImportOutcome ImportRowOutcome(int rowNumber, const HttpResult &result);
// A row whose request got no answer: it may have been imported.
ImportOutcome UnansweredImportRow(int rowNumber);

// The text of a saved result list: each line followed by CR and the line end CR LF.
QByteArray ResultListFileText(const QStringList &lines);

// The path of the template of a kind below the program folder.
QString ImportTemplatePath(const QString &exeDir, int importKind);
