#pragma once

#include "MemTable.h"

#include <QString>
#include <QStringView>
#include <QVariant>

#include <optional>

// SQLite stores whatever it is given; these rules keep each column to its declared kind, for
// the literals the translator binds and, through mox_fit, for the values computed as a write runs.

namespace sqlg {

// Integer, flag, float and date columns, and texts of a declared length: the columns whose
// values are checked.
bool isCheckedColumn(const FieldDef &column);

// The value as a column of the type stores it; nullopt when it does not fit. Integer columns
// take integers, integral reals and texts of an integer (blanks around allowed); flag columns
// the same of 0, 1 and -1, the client's ticked flag, which they store as 1; float columns
// finite numbers and texts of a plain decimal number; date columns the texts "yyyy-MM-dd" and
// "yyyy-MM-dd HH:mm[:ss[.fff]]" (a 'T' before the time is stored as a blank, and a date-time
// column stores at least "yyyy-MM-dd HH:mm:ss"), "0000-00-00..." standing for no date. Null fits
// every column; the other columns keep every value.
std::optional<QVariant> fittedValue(FieldType type, const QVariant &value);

// What the column makes of a value: the value as fittedValue stores it, or, when it does not
// fit or is a text longer than the column's length, the refusal that names the column.
struct ColumnFit {
    std::optional<QVariant> value;
    QString refusal;
};
ColumnFit fitColumn(const FieldDef &column, const QVariant &value);

// The refusal of a value that does not fit its column.
QString misfitText(const QString &column, const QVariant &value);

// The error mox_fit raises with a refusal, and the refusal a database error carries: one that
// mox_fit raised, or a null that a NOT NULL column refused (nullopt for other errors).
QString misfitError(const QString &refusal);
std::optional<QString> misfitInError(QStringView error);

}  // namespace sqlg
