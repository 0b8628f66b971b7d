/*
 * Turns the Delphi-style format strings found in templates into text. Date-time patterns are
 * rewritten into Qt's format syntax and applied under the C locale, so names and digits do not
 * depend on the system. FormatFloat patterns and printf-like Format specifiers are applied by
 * hand, and both share groupThousands for comma grouping.
 */
#include "DelphiFormat.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

QString delphiDateTimeFormatToQt(const QString &format)
{
    QString out;
    bool afterHour = false;
    // Walks the format in runs of one letter, ignoring case; for example, "yyyy-mm-dd hh:nn:ss"
    // becomes "yyyy-MM-dd HH:mm:ss".
    for (int i = 0; i < format.size();) {
        const QChar c = format[i];
        // A literal in either quote kind becomes a Qt single-quoted literal with inner apostrophes
        // doubled; an unclosed quote runs to the end.
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const int end = format.indexOf(c, i + 1);
            const QString literal = format.mid(i + 1, (end < 0 ? format.size() : end) - i - 1);
            out += QLatin1Char('\'') + QString(literal).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
            i = end < 0 ? format.size() : end + 1;
            continue;
        }
        int run = 1;
        while (i + run < format.size() && format[i + run].toLower() == c.toLower())
            ++run;
        const QChar l = c.toLower();
        QString part;
        // A y run shorter than three gives a two-digit year, and m is the month (up to MMMM)
        // unless it follows an hour. h always becomes the 24-hour H, z gives milliseconds whatever
        // its length, and other letters are quoted so Qt reads them as text.
        if (l == QLatin1Char('y'))
            part = run >= 3 ? QStringLiteral("yyyy") : QStringLiteral("yy");
        else if (l == QLatin1Char('m'))
            part = afterHour ? QString(qMin(run, 2), QLatin1Char('m')) : QString(qMin(run, 4), QLatin1Char('M'));
        else if (l == QLatin1Char('d'))
            part = QString(qMin(run, 4), QLatin1Char('d'));
        else if (l == QLatin1Char('h'))
            part = QString(qMin(run, 2), QLatin1Char('H'));
        else if (l == QLatin1Char('n'))
            part = QString(qMin(run, 2), QLatin1Char('m'));
        else if (l == QLatin1Char('s'))
            part = QString(qMin(run, 2), QLatin1Char('s'));
        else if (l == QLatin1Char('z'))
            part = QStringLiteral("zzz");
        else if (c.isLetter())
            part = QLatin1Char('\'') + QString(run, c) + QLatin1Char('\'');
        else
            part = QString(run, c);
        // The hour flag survives separators and m runs but is cleared by any other letter, so
        // "hh:mm" gives minutes while "hh dd/mm" gives the month.
        if (l == QLatin1Char('h'))
            afterHour = true;
        else if (c.isLetter() && l != QLatin1Char('m'))
            afterHour = false;
        out += part;
        i += run;
    }
    return out;
}

QString formatDelphiDateTime(const QString &format, const QDateTime &value)
{
    return QLocale::c().toString(value, delphiDateTimeFormatToQt(format));
}

// Inserts a comma before every group of three digits counted from the right, so "1234567" gives
// "1,234,567"; it takes bare digits, with no sign or point.
static QString groupThousands(const QString &digits)
{
    QString out;
    for (int i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += QLatin1Char(',');
        out += digits[i];
    }
    return out;
}

QString formatDelphiFloat(const QString &pattern, double value)
{
    static const QRegularExpression numberPart(QStringLiteral("[0#,]*(\\.[0#]*)?"));
    // The first run of pattern characters is the number; text around it stays.
    int start = 0;
    // Text before the first 0, #, . or , is kept as a prefix; the anchored match then takes the
    // number spec, such as "#,##0.00".
    while (start < pattern.size() && !QStringLiteral("0#.,").contains(pattern[start]))
        ++start;
    const auto m = numberPart.match(pattern, start, QRegularExpression::NormalMatch,
                                    QRegularExpression::AnchorAtOffsetMatchOption);
    const QString spec = m.captured(0);
    const int dot = spec.indexOf(QLatin1Char('.'));
    const QString intSpec = dot < 0 ? spec : spec.left(dot);
    const QString fracSpec = dot < 0 ? QString() : spec.mid(dot + 1);
    const int maxDecimals = int(fracSpec.size());
    const int minDecimals = int(fracSpec.count(QLatin1Char('0')));
    const int minIntDigits = int(intSpec.count(QLatin1Char('0')));

    // Traced with "#,##0.00" and 1234.5: two decimals at most and at least, plus one integer
    // digit, turn "1234.50" into "1,234.50". With "#.##" and 0.5, the trailing zero drops to leave
    // "5" and the lone 0 is cleared, giving ".5".
    QString text = QString::number(std::fabs(value), 'f', maxDecimals);
    QString intPart = text.section(QLatin1Char('.'), 0, 0);
    QString frac = text.section(QLatin1Char('.'), 1);
    while (frac.size() > minDecimals && frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    if (intPart == QLatin1String("0") && minIntDigits == 0)
        intPart.clear();
    while (intPart.size() < minIntDigits)
        intPart.prepend(QLatin1Char('0'));
    if (intSpec.contains(QLatin1Char(',')))
        intPart = groupThousands(intPart);
    QString number = intPart + (frac.isEmpty() ? QString() : QLatin1Char('.') + frac);
    // The sign is added only when a nonzero digit survives rounding, so -0.001 with "0.00" gives
    // "0.00".
    const bool negative = value < 0 && number.contains(QRegularExpression(QStringLiteral("[1-9]")));
    if (negative)
        number.prepend(QLatin1Char('-'));
    return pattern.left(start) + number + pattern.mid(start + spec.size());
}

QString formatDelphiNumber(const QString &format, double value, QChar decimalSeparator)
{
    // Only the first specifier is used; its width digits are matched but not applied, and its
    // letter is read case-insensitively.
    static const QRegularExpression spec(QStringLiteral("%-?(\\d*)(?:\\.(\\d+))?([dDfFnNgGeEmM])"));
    const auto m = spec.match(format);
    if (!m.hasMatch())
        return QString::number(value, 'g', 15);
    const int precision = m.captured(2).isEmpty() ? -1 : m.captured(2).toInt();
    const QChar kind = m.captured(3).at(0).toLower();
    QString number;
    switch (kind.unicode()) {
    case 'd':
        // d rounds half away from zero, so 2.5 gives 3 and -2.5 gives -3.
        number = QString::number(qint64(std::llround(value)));
        break;
    case 'e':
        number = QString::number(value, 'e', precision < 0 ? 15 : precision);
        break;
    case 'g':
        number = QString::number(value, 'g', precision < 0 ? 15 : precision);
        break;
    case 'n':
    case 'm': {
        // n and m group the integer part and put the sign back in front, so "%.2n" with -1234.567
        // gives "-1,234.57".
        number = QString::number(std::fabs(value), 'f', precision < 0 ? 2 : precision);
        const QString intPart = groupThousands(number.section(QLatin1Char('.'), 0, 0));
        const QString frac = number.section(QLatin1Char('.'), 1);
        number = (value < 0 ? QStringLiteral("-") : QString()) + intPart + (frac.isEmpty() ? QString() : QLatin1Char('.') + frac);
        break;
    }
    default:
        number = QString::number(value, 'f', precision < 0 ? 2 : precision);
    }
    if (decimalSeparator != QLatin1Char('.'))
        number.replace(QLatin1Char('.'), decimalSeparator);
    return format.left(m.capturedStart()) + number + format.mid(m.capturedEnd());
}
