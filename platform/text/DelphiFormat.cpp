/*
 * Turns Delphi format strings into text along three independent paths. Date-time formats are
 * translated run by run into a Qt format and rendered in the C locale. FormatFloat picks a
 * section, reads a Layout from its placeholders, builds the digits with roundedDigits and splices
 * them in with applySection. Format() specifiers are matched by a regular expression, cached per
 * thread, and rendered by QString::number or fixedNumber. Fixed-decimal rounding in both number
 * paths goes through roundedDigits, which rounds text digits rather than the binary double.
 */
#include "DelphiFormat.h"

#include <QHash>
#include <QList>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMaxPrecision = 18;

// Date-time format letters, their runs translated to Qt's.
QString qtFieldOf(char letter, int count, char previousLetter) {
    // 'm' means minutes only in the first run after an hour, otherwise month, capped at MMMM. A
    // 'y' run of 3 or more becomes yyyy, and any 'z' run becomes milliseconds. Unknown letters
    // return empty, and the caller then quotes them.
    switch (letter) {
    case 'y': return count <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
    case 'm':
        if (previousLetter == 'h')
            return count == 1 ? QStringLiteral("m") : QStringLiteral("mm");
        return QString(qMin(count, 4), QLatin1Char('M'));
    case 'n': return count == 1 ? QStringLiteral("m") : QStringLiteral("mm");
    case 'd': return QString(qMin(count, 4), QLatin1Char('d'));
    case 'h': return count == 1 ? QStringLiteral("h") : QStringLiteral("hh");
    case 's': return count == 1 ? QStringLiteral("s") : QStringLiteral("ss");
    case 'z': return QStringLiteral("zzz");
    default: return QString();
    }
}

// Qt quotes literal text in single quotes and doubles any quote inside it: it's becomes 'it''s'.
QString qtQuoted(const QString &literal) {
    QString escaped = literal;
    escaped.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

bool isAsciiLetter(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}


// Splits at semicolons outside quotes.
QList<QStringView> sectionsOf(QStringView format) {
    // quote remembers the opening character, so a ' inside "..." does not close it; an unclosed
    // quote runs to the end. "0.00;(0.00);'-'" gives three sections.
    QList<QStringView> sections;
    QChar quote;
    qsizetype start = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        QChar c = format[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u';') {
            sections << format.mid(start, i - start);
            start = i + 1;
        }
    }
    sections << format.mid(start);
    return sections;
}

struct Layout {
    int minIntDigits = 0;     // '0's before the point
    int minFracDigits = 0;    // '0's after the point
    int maxFracDigits = 0;    // '0's and '#'s after the point
    bool thousands = false;
    bool hasPlaceholder = false;
};

// In the integer part, '#'s before the first '0' do not count and every placeholder after it does:
// "#,##0" gives 1 and "0#" gives 2. minFracDigits is the position of the last '0' after the point,
// so "0.0#0" sets both min and max to 3.
Layout layoutOf(QStringView section) {
    Layout layout;
    QChar quote;
    bool afterPoint = false;
    for (QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'0' || c == u'#') {
            layout.hasPlaceholder = true;
            if (afterPoint) {
                ++layout.maxFracDigits;
                if (c == u'0')
                    layout.minFracDigits = layout.maxFracDigits;
            } else if (c == u'0' || layout.minIntDigits > 0) {
                ++layout.minIntDigits;
            }
        } else if (c == u'.') {
            afterPoint = true;
        } else if (c == u',' && !afterPoint) {
            layout.thousands = true;
        }
    }
    return layout;
}

// The digits of the magnitude rounded to `decimals` places, half away from zero in decimal.
void roundedDigits(double magnitude, int decimals, QString &intPart, QString &fracPart) {
    // Keeps 15 significant digits overall, so 2.675 prints as 2.67500000000000 rather than its
    // binary 2.67499..., and rounding to 2 decimals gives 2.68. Magnitudes below 1 count as one
    // integer digit.
    const int intDigits = int(std::floor(std::log10(std::max(magnitude, 1.0)))) + 1;
    QString exact = QString::number(magnitude, 'f', std::max(0, 15 - intDigits));
    qsizetype point = exact.indexOf(u'.');
    QString digits = point < 0 ? exact : exact.left(point) + exact.mid(point + 1);
    qsizetype intLen = point < 0 ? exact.size() : point;
    qsizetype keep = intLen + decimals;
    while (digits.size() < keep)
        digits += u'0';
    bool roundUp = digits.size() > keep && digits[keep] >= u'5';
    digits.truncate(keep);
    // The carry runs through 9s: 9.995 to 2 decimals gives "999" followed by '5', which becomes
    // "1000" with two integer digits, so 10.00.
    if (roundUp) {
        qsizetype i = digits.size() - 1;
        while (i >= 0 && digits[i] == u'9')
            digits[i--] = u'0';
        if (i < 0) {
            digits.prepend(u'1');
            ++intLen;
        } else {
            digits[i] = QChar(digits[i].unicode() + 1);
        }
    }
    intPart = digits.left(intLen);
    fracPart = digits.mid(intLen);
    // Leading zeros are stripped, but one is always kept, so zero stays "0".
    while (intPart.size() > 1 && intPart.startsWith(u'0'))
        intPart.remove(0, 1);
}

// Puts a comma before each group of three counted from the right: "1234567" becomes "1,234,567".
QString groupThousands(const QString &digits) {
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += u',';
        out += digits[i];
    }
    return out;
}

QString numberText(const Layout &layout, double magnitude) {
    QString intPart, fracPart;
    roundedDigits(magnitude, layout.maxFracDigits, intPart, fracPart);
    // A lone integer zero is dropped so that "#.##" shows 0.5 as ".5". The padding then restores
    // it when the layout asks for '0's, as "0.0" does.
    if (intPart == u"0")
        intPart.clear();
    while (intPart.size() < layout.minIntDigits)
        intPart.prepend(u'0');
    // Trailing zeros are trimmed down to the count of '0's: "0.0#" shows 1.50 as "1.5" but 1.25 as
    // "1.25". Grouping happens after padding, so padded zeros are grouped too.
    while (fracPart.size() > layout.minFracDigits && fracPart.endsWith(u'0'))
        fracPart.chop(1);
    QString text = layout.thousands ? groupThousands(intPart) : intPart;
    if (!fracPart.isEmpty())
        text += u'.' + fracPart;
    return text;
}

// Copies the section's text and puts the number where its placeholders start.
QString applySection(QStringView section, const QString &number) {
    QString out;
    QChar quote;
    bool numberPlaced = false;
    for (QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                out += c;
            continue;
        }
        if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'0' || c == u'#' || c == u'.' || c == u',') {
            if (!numberPlaced) {
                out += number;
                numberPlaced = true;
            }
        } else {
            out += c;
        }
    }
    return out;
}

// Also true when both parts are empty.
bool allZeros(const QString &intPart, const QString &fracPart) {
    return (intPart + fracPart).count(u'0') == intPart.size() + fracPart.size();
}

bool roundsToZero(const Layout &layout, double magnitude) {
    QString intPart, fracPart;
    roundedDigits(magnitude, layout.maxFracDigits, intPart, fracPart);
    return allZeros(intPart, fracPart);
}

// Fixed decimals, optionally grouped, with the sign only when something other than zeros shows.
QString fixedNumber(double value, int decimals, bool thousands) {
    QString intPart, fracPart;
    roundedDigits(std::fabs(value), decimals, intPart, fracPart);
    QString text = thousands ? groupThousands(intPart) : intPart;
    if (!fracPart.isEmpty())
        text += u'.' + fracPart;
    // -0.001 with 2 decimals gives "0.00", without a sign.
    return value < 0 && !allZeros(intPart, fracPart) ? u'-' + text : text;
}

} // namespace

// Each pass consumes a quoted literal, a letter run (case-insensitive, so "YYYY" equals "yyyy") or
// one other character. Empty quotes add nothing, and an unclosed quote takes the rest as literal.
QString delphiDateTimeFormatToQt(const QString &format) {
    QString qt;
    char previousLetter = 0;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype close = format.indexOf(c, i + 1);
            const qsizetype end = close < 0 ? format.size() : close;
            const QString literal = format.mid(i + 1, end - i - 1);
            if (!literal.isEmpty())
                qt += qtQuoted(literal);
            i = end + 1;
        } else if (isAsciiLetter(c)) {
            const char letter = char(c.toLower().unicode());
            qsizetype run = i;
            while (run < format.size() && format[run].toLower() == c.toLower())
                ++run;
            const QString field = qtFieldOf(letter, int(run - i), previousLetter);
            qt += field.isEmpty() ? qtQuoted(format.mid(i, run - i)) : field;
            // Marking a minute run as 'n' means only the first m-run after an hour becomes
            // minutes; a later one is a month again. Non-letters such as ':' leave previousLetter
            // as it is, so "hh:mm" still reads minutes.
            previousLetter = letter == 'm' && previousLetter == 'h' ? 'n' : letter;
            i = run;
        } else {
            qt += c == QLatin1Char('/') ? QLatin1Char('-') : c;
            ++i;
        }
    }
    return qt;
}

QString formatDelphiDateTime(const QString &format, const QDateTime &value) {
    // The C locale keeps month names and digits independent of the user's locale.
    return QLocale::c().toString(value, delphiDateTimeFormatToQt(format));
}

QString formatDelphiFloat(QStringView format, double value) {
    if (!std::isfinite(value))
        return QString::number(value);
    if (format.isEmpty())
        return QString::number(value, 'g', 15);
    QList<QStringView> sections = sectionsOf(format);
    QStringView section = sections[0];
    const double magnitude = std::fabs(value);
    // The sign is judged with the first section's layout, so a negative that rounds to zero there
    // is formatted as not negative.
    bool negative = value < 0 && !roundsToZero(layoutOf(section), magnitude);
    bool signInSection = false;
    // A section for zero: most formats have none, and then no rounding is asked for it.
    const bool hasZeroSection = sections.size() > 2 && !sections[2].isEmpty();
    // The negative section is used only when present and non-empty; it gets the magnitude and
    // supplies its own sign text: "0.00;(0.00)" with -1.5 gives "(1.50)". An empty one, as in
    // "0.00;;Zero", falls back to the first section plus '-'.
    if (negative && sections.size() > 1 && !sections[1].isEmpty()) {
        section = sections[1];
        signInSection = true;
    } else if (!negative && hasZeroSection && (value == 0 || roundsToZero(layoutOf(section), magnitude))) {
        section = sections[2];
    }
    Layout layout = layoutOf(section);
    // A section without placeholders gets no number: "0;;'none'" with 0 gives "none".
    QString text = applySection(section, layout.hasPlaceholder ? numberText(layout, magnitude) : QString());
    return negative && !signInSection && layout.hasPlaceholder ? u'-' + text : text;
}

namespace {

// The first "%[-][width][.precision]kind" of a Format string.
struct NumberSpecifier {
    qsizetype start = -1;   // -1: none
    qsizetype end = -1;
    int precision = -1;     // -1: none given
    char16_t kind = 0;      // lower case
};

NumberSpecifier numberSpecifierOf(const QString &format) {
    // Only the first match counts. Kind letters are accepted in either case, and the lower-casing
    // below lets 'F' and 'f' share one branch.
    static const QRegularExpression specifier(QStringLiteral("%-?(\\d*)(?:\\.(\\d+))?([dDfFnNgGeEmM])"));
    const auto m = specifier.match(format);
    if (!m.hasMatch())
        return {};
    // More digits than a double holds only pad; the bound keeps a hostile "%.99999999f" small.
    const int precision = m.captured(2).isEmpty() ? -1 : qMin(m.captured(2).toInt(), kMaxPrecision);
    return {m.capturedStart(), m.capturedEnd(), precision, m.captured(3).at(0).toLower().unicode()};
}

// A report or a grid formats every value of a column with the same few formats: each is read once
// a thread.
NumberSpecifier keptNumberSpecifierOf(const QString &format) {
    // Being per thread, the table needs no lock; once it holds 64 formats it is emptied whole
    // rather than losing one entry. Formats with no specifier are cached too, with start -1.
    constexpr qsizetype kKept = 64;
    thread_local QHash<QString, NumberSpecifier> kept;
    if (const auto it = kept.constFind(format); it != kept.constEnd())
        return *it;
    if (kept.size() >= kKept)
        kept.clear();
    return *kept.insert(format, numberSpecifierOf(format));
}

} // namespace

QString formatDelphiNumber(const QString &format, double value, QChar decimalSeparator) {
    const NumberSpecifier specifier = keptNumberSpecifierOf(format);
    if (specifier.start < 0 || !std::isfinite(value))
        return QString::number(value, 'g', 15);
    const int precision = specifier.precision;
    QString number;
    switch (specifier.kind) {
    // llround rounds half away from zero: 2.5 gives 3 and -2.5 gives -3.
    case 'd': number = QString::number(qint64(std::llround(value))); break;
    case 'e': number = QString::number(value, 'e', precision < 0 ? 15 : precision); break;
    case 'g': number = QString::number(value, 'g', precision < 0 ? 15 : precision); break;
    case 'n':
    // n and m share the grouped fixed form; the default branch, reached by f, is the same without
    // grouping. Both default to 2 decimals.
    case 'm': number = fixedNumber(value, precision < 0 ? 2 : precision, true); break;
    default: number = fixedNumber(value, precision < 0 ? 2 : precision, false);
    }
    // Replaces every '.' after formatting, including in e and g results; grouping commas are left
    // as they are.
    if (decimalSeparator != QLatin1Char('.'))
        number.replace(QLatin1Char('.'), decimalSeparator);
    // Only the first specifier is replaced; everything before and after it is copied as it stands.
    return format.left(specifier.start) + number + format.mid(specifier.end);
}
