/*
 * Turns report values into display text and splits an inline format off a memo expression.
 * formatDisplayValue picks a Delphi-style formatter by the rule's kind and falls back to
 * reportText whenever the value cannot be read as that kind, so it always returns some text.
 * splitInlineFormat finds the format's "#" with inlineFormatStart and builds the DisplayFormatRule
 * that formatDisplayValue later consumes.
 */
#include "DisplayFormat.h"

#include "DelphiFormat.h"
#include "ReportFunctions.h"

#include <QDateTime>
#include <QLocale>

static QDateTime asDateTime(const QVariant &v)
{
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().startOfDay();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    if (isReportNumber(v))
        return daysToDate(v.toDouble()).value_or(QDateTime());
    // ISO text is tried first, then the space-separated form "2024-01-31 08:00:00"; anything else
    // yields an invalid QDateTime.
    QDateTime dt = QDateTime::fromString(v.toString().trimmed(), Qt::ISODate);
    if (!dt.isValid())
        dt = QDateTime::fromString(v.toString().trimmed(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return dt;
}

// Numbers, dates (as days) and texts that read as numbers ("12.5", "12,5").
static std::optional<double> numericValue(const QVariant &v)
{
    if (isReportNumber(v) || isReportDate(v) || v.typeId() == QMetaType::Bool)
        return reportNumber(v);
    bool ok = false;
    // The C locale with ',' turned into '.' accepts both decimal marks, so " 12,5 " reads as 12.5.
    const double d = QLocale::c().toDouble(reportText(v).trimmed().replace(QLatin1Char(','), QLatin1Char('.')), &ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

QString formatDisplayValue(const QVariant &value, const DisplayFormatRule &format)
{
    // Null and error values, and a rule with no format string, print as plain text whatever the
    // kind.
    if (value.isNull() || isReportError(value) || format.format.isEmpty())
        return reportText(value);
    switch (format.kind) {
    case FormatKind::Numeric: {
        const std::optional<double> number = numericValue(value);
        if (!number)
            return reportText(value);
        const QChar sep = format.decimalSeparator.isEmpty() ? QLatin1Char('.') : format.decimalSeparator.at(0);
        // A format containing '%' goes to formatDelphiNumber with the decimal separator, which
        // defaults to '.'; any other format goes to formatDelphiFloat.
        return format.format.contains(QLatin1Char('%')) ? formatDelphiNumber(format.format, *number, sep)
                                                        : formatDelphiFloat(format.format, *number);
    }
    case FormatKind::DateTime: {
        const QDateTime dt = asDateTime(value);
        return dt.isValid() ? formatDelphiDateTime(format.format, dt) : reportText(value);
    }
    case FormatKind::Boolean: {
        const QStringList words = format.format.split(QLatin1Char(','));
        // The format must be exactly two words, true then false; "yes,no,maybe" falls back to
        // plain text.
        if (words.size() != 2)
            return reportText(value);
        return reportBool(value) ? words[0] : words[1];
    }
    case FormatKind::Text:
        break;
    }
    return reportText(value);
}

// The "#" that starts an inline format: outside quotes, not part of a name such as
// "Page#", followed by the kind letter and a format.
static qsizetype inlineFormatStart(const QString &s)
{
    QChar quote;
    // Only the last qualifying '#' is kept, so the format is always the tail of the source.
    qsizetype found = -1;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            continue;
        }
        const bool afterName = i > 0 && (s[i - 1].isLetterOrNumber() || s[i - 1] == QLatin1Char('_'));
        // The '#' must follow no letter, digit or underscore, be followed by one of n, d or b in
        // either case, and leave at least one character after that letter; "#n" alone at the end
        // is not a format.
        if (c == QLatin1Char('#') && !afterName && i + 2 < s.size()
            && QStringLiteral("nNdDbB").contains(s[i + 1]))
            found = i;
    }
    return found;
}

InlineFormat splitInlineFormat(const QString &source)
{
    const qsizetype at = inlineFormatStart(source);
    if (at < 0)
        return {source, std::nullopt};
    DisplayFormatRule display;
    const QChar kind = source[at + 1].toLower();
    display.kind = kind == QLatin1Char('n') ? FormatKind::Numeric : kind == QLatin1Char('d') ? FormatKind::DateTime
                                                                                         : FormatKind::Boolean;
    display.format = source.mid(at + 2);
    // "%2,2f" becomes "%2.2f" with decimal separator ",", which formatDisplayValue passes on to
    // formatDelphiNumber.
    if (display.kind == FormatKind::Numeric && display.format.contains(QLatin1Char('%')) && display.format.contains(QLatin1Char(','))) {
        display.format.replace(QLatin1Char(','), QLatin1Char('.'));
        display.decimalSeparator = QStringLiteral(",");
    }
    // The expression keeps everything before the '#', trimmed, so "x #n%2,2f" gives "x".
    return {source.left(at).trimmed(), display};
}
