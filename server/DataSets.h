#pragma once

#include "MemTable.h"
#include "MemoryBudget.h"

#include <QString>
#include <QVariantList>

#include <optional>
#include <vector>

class Database;
class Statement;

// Reads every row of the statement into a fresh table with the given columns,
// converting the stored values to the columns' stream types. With a room, the rows take room
// in it as they arrive for all that they become on their way to a reply (the table, its
// stream, the stream's Base64 and the reply's JSON); BudgetHold::grow throws when there is none.
void readRows(Statement &statement, const std::vector<FieldDef> &fields, MemTable &target, BudgetHold *room = nullptr);

// Reads the rows of a query into target, as readRows does, for a reply.
void readQuery(Database &db, const QString &sql, const QVariantList &params, const std::vector<FieldDef> &fields,
               MemTable &target, BudgetHold &room);

// The rows of a query as the data-set stream that readQuery's table writes, written from the
// statement's columns as they are read, with no table between; and how many they are. counted:
// after the fields' columns the statement gives one more, the same in every row, a count made
// along with the rows (count holds it; nullopt when there is no row).
struct StreamedRows {
    QByteArray stream;
    qint64 rows = 0;
    std::optional<qint64> count;
};
StreamedRows streamQuery(Database &db, const QString &sql, const QVariantList &params, const std::vector<FieldDef> &fields,
                         BudgetHold &room, bool counted = false);

// "datacontent" of a query: Base64 of the data-set stream, its columns present also without rows
// (for Reply::addBase64).
QByteArray queryAsDataContent(Database &db, const QString &sql, const QVariantList &params,
                              const std::vector<FieldDef> &fields, BudgetHold &room);

QVariant storedValueAs(FieldType type, const QVariant &stored);
