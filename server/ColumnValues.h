#pragma once

#include "MemTable.h"

#include <QString>
#include <QStringView>
#include <QVariant>

#include <optional>

// SQLite stores whatever it is given; these rules keep each column to its declared kind, for
// the literals the translator binds and, through mox_fit, for the values computed as a write runs.

namespace sqlg {

// Integer, flag, float and date columns: the columns whose values are checked.
bool isCheckedType(FieldType type);

// The value as a column of the type stores it; nullopt when it does not fit. Integer and flag
// columns take integers, integral reals and texts of an integer (blanks around allowed); float
// columns numbers and texts of a plain decimal number; date columns the texts "yyyy-MM-dd" and
// "yyyy-MM-dd HH:mm[:ss[.fff]]" (a 'T' before the time is stored as a blank, and a date-time
// column stores at least "yyyy-MM-dd HH:mm:ss"), "0000-00-00..." standing for no date. Null fits every column; the other columns keep every value.
std::optional<QVariant> fittedValue(FieldType type, const QVariant &value);

// The refusal of a value that does not fit its column.
QString misfitText(const QString &column, const QVariant &value);

// The error mox_fit raises for such a value, and the refusal it carries back out of a
// database error's text (nullopt for other errors).
QString misfitError(const QString &column, const QVariant &value);
std::optional<QString> misfitInError(QStringView error);

}  // namespace sqlg
