#pragma once

#include "ReportTemplate.h"

#include <QVariant>

#include <optional>

// The text of one value under a memo's display format. A number format shows
// numbers and texts that read as numbers; any other text prints as it is.
QString formatDisplayValue(const QVariant &value, const DisplayFormatRule &format);

// An expression of a memo may carry its own format after " #": "[x #n%2,2f]"
// (n a number, "," in a %-format the decimal separator), "[Date #dyyyy-mm-dd]",
// "[flag #b是,否]".
struct InlineFormat {
    QString expression;
    std::optional<DisplayFormatRule> format;
};
InlineFormat splitInlineFormat(const QString &source);
