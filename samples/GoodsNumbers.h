#pragma once

#include <QString>

#include <optional>

// Numbers go to the server as canonical decimal text: an optional minus, digits, and a
// fraction without trailing zeros ("012.50" → "12.5", "-0" → "0"). Anything else, blanks,
// exponents, "inf" and "nan" included, is no number.
std::optional<QString> CanonicalDecimal(const QString &text);

// Stock limits and prices: no number or a negative one becomes "0".
QString ZeroIfNegativeOrInvalid(const QString &text);
// Custom numbers: no number becomes "0"; negative numbers stay.
QString ZeroIfInvalid(const QString &text);
