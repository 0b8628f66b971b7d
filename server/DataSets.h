#pragma once

#include "MemTable.h"

#include <QString>
#include <QVariantList>

#include <vector>

class Database;
class Statement;

// Reads every row of the statement into a fresh table with the given columns,
// converting the stored values to the columns' stream types.
void readRows(Statement &statement, const std::vector<FieldDef> &fields, MemTable &target);

// Reads the rows of a query into target, as readRows does.
void readQuery(Database &db, const QString &sql, const QVariantList &params, const std::vector<FieldDef> &fields,
               MemTable &target);

// "datacontent" of a query: Base64 of the data-set stream, its columns present also without rows
// (for Reply::addBase64).
QByteArray queryAsDataContent(Database &db, const QString &sql, const QVariantList &params,
                              const std::vector<FieldDef> &fields);

QVariant storedValueAs(FieldType type, const QVariant &stored);
