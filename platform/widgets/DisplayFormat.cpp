/*
 * formatFloat chooses a section of the format by the value's sign, or the zero section when the
 * value rounds to zero under the first section. It reads that section's placeholders into a
 * Layout, rounds the magnitude to digits, and splices the digits into the section's literal text.
 * Every scan of the format skips quoted text, so a semicolon, point or digit inside quotes is
 * copied as text.
 */
#include "DisplayFormat.h"

#include <QList>

#include <cmath>

namespace {

// Splits at semicolons outside quotes.
QList<QStringView> sectionsOf(QStringView format) {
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

// Rounds half away from zero in decimal, from the shortest text that reads back as the value,
// so that 2.675 with two decimals gives 2.68 as the user expects.
void roundedDigits(double magnitude, int decimals, QString &intPart, QString &fracPart) {
    // Fixed notation with 15 significant digits in all: for 2.675, intDigits is 1 and the text is
    // "2.67500000000000" with 14 decimals, which hides the binary error lying beyond them.
    const int intDigits = int(std::floor(std::log10(std::max(magnitude, 1.0)))) + 1;
    QString exact = QString::number(magnitude, 'f', std::max(0, 15 - intDigits));
    qsizetype point = exact.indexOf(u'.');
    QString digits = point < 0 ? exact : exact.left(point) + exact.mid(point + 1);
    qsizetype intLen = point < 0 ? exact.size() : point;
    qsizetype keep = intLen + decimals;
    while (digits.size() < keep)
        digits += u'0';
    // The first dropped digit decides: "267500…" with intLen 1 and two decimals keeps "267", sees
    // '5' and carries to "268".
    bool roundUp = digits.size() > keep && digits[keep] >= u'5';
    digits.truncate(keep);
    if (roundUp) {
        qsizetype i = digits.size() - 1;
        // A carry runs through trailing nines. When every digit is a nine, a new leading 1
        // lengthens the integer part, so 9.996 at two decimals gives "1000", split as "10" and
        // "00".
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
    while (intPart.size() > 1 && intPart.startsWith(u'0'))
        intPart.remove(0, 1);
}

QString groupThousands(const QString &digits) {
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit that has a multiple of three digits after it: "1234567"
        // becomes "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += u',';
        out += digits[i];
    }
    return out;
}

QString numberText(const Layout &layout, double magnitude) {
    QString intPart, fracPart;
    roundedDigits(magnitude, layout.maxFracDigits, intPart, fracPart);
    // A lone zero integer is dropped so that minIntDigits decides it: "#.00" shows 0.5 as ".50",
    // while "0.00" shows "0.50".
    if (intPart == u"0")
        intPart.clear();
    while (intPart.size() < layout.minIntDigits)
        intPart.prepend(u'0');
    // Trailing zeros beyond the required '0' decimals are dropped, and the point with them when no
    // decimals remain.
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
            // Only the first placeholder, point or comma receives the number; later ones are
            // swallowed, so literal text between placeholders ends up after the number.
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

bool roundsToZero(const Layout &layout, double magnitude) {
    QString intPart, fracPart;
    roundedDigits(magnitude, layout.maxFracDigits, intPart, fracPart);
    // True when every kept digit is '0'; -0.004 under "0.00" rounds to "000".
    return (intPart + fracPart).count(u'0') == intPart.size() + fracPart.size();
}

} // namespace

QString formatFloat(QStringView format, double value) {
    if (!std::isfinite(value))
        return QString::number(value);
    if (format.isEmpty())
        return QString::number(value, 'g', 15);
    QList<QStringView> sections = sectionsOf(format);
    QStringView section = sections[0];
    const double magnitude = std::fabs(value);
    // A value that rounds to zero loses its sign, so -0.004 under "0.00" shows as "0.00", or
    // through the zero section, never as "-0.00".
    bool negative = value < 0 && !roundsToZero(layoutOf(section), magnitude);
    bool signInSection = false;
    if (negative && sections.size() > 1 && !sections[1].isEmpty()) {
        section = sections[1];
        signInSection = true;
    } else if (!negative && (value == 0 || roundsToZero(layoutOf(section), magnitude))
               && sections.size() > 2 && !sections[2].isEmpty()) {
        section = sections[2];
    }
    Layout layout = layoutOf(section);
    QString text = applySection(section, layout.hasPlaceholder ? numberText(layout, magnitude) : QString());
    // A chosen negative section carries its own sign text and receives the magnitude, so the '-'
    // is prefixed only when the first section serves a negative value and has placeholders.
    return negative && !signInSection && layout.hasPlaceholder ? u'-' + text : text;
}
