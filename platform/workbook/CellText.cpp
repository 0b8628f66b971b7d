/*
 * Turns raw cell values into the text the import shows, and decides from a number format code or a
 * format id whether a number should show as a date. DateCellText falls back to NumberCellText for
 * serials it cannot place in the calendar.
 */
#include "CellText.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>

QString NumberCellText(double value)
{
    // Whole values under 1e15 go through qint64, so 1e14 prints as its digits rather than the
    // exponent form 'g' would give. The bound keeps the cast in range and every digit exact.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString DateCellText(double serial)
{
    if (!std::isfinite(serial) || serial < -657434 || serial > 2958465)   // outside years 100..9999
        return NumberCellText(serial);
    // Rounding to whole seconds absorbs binary fraction error: 0.5 days is exactly 43200 seconds,
    // so a serial ending in .5 lands on noon.
    const qint64 seconds = std::llround(serial * 86400.0);
    const QDateTime at = QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC).addSecs(seconds);
    // A serial with no fraction, such as 45000.0, lands exactly on midnight and prints as a date
    // alone.
    if (at.time() == QTime(0, 0))
        return at.date().toString(QStringLiteral("yyyy-MM-dd"));
    return at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString BoolCellText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

QString UnnamedColumn(int column)
{
    return QStringLiteral("F") + QString::number(column + 1);
}

// Whether an Excel number format shows a date or time: y, m, d, h or s outside quotes,
// escapes and brackets (colours, conditions; [h] and [mm] of elapsed times do count).
bool IsDateFormat(const QString &code)
{
    bool quoted = false;
    for (int i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i).toLower();
        if (quoted) {
            // Inside quotes only a closing quote matters; every other character is literal text.
            quoted = c != u'"';
            continue;
        }
        if (c == u'"')
            quoted = true;
        else if (c == u'\\' || c == u'_' || c == u'*')
            ++i;
        else if (c == u'[') {
            // An unclosed bracket gives end -1, so mid takes the rest of the code. That rest still
            // counts when it starts with h, m or s; otherwise the scan stops, since nothing
            // outside a bracket follows.
            const int end = code.indexOf(u']', i);
            const QString inner = code.mid(i + 1, end - i - 1).toLower();
            if (!inner.isEmpty() && (inner.at(0) == u'h' || inner.at(0) == u'm' || inner.at(0) == u's'))
                return true;
            if (end < 0)
                return false;
            i = end;
        } else if (c == u'y' || c == u'm' || c == u'd' || c == u'h' || c == u's')
            return true;
    }
    return false;
}

bool IsBuiltInDateFormat(int id)
{
    return (id >= 14 && id <= 22) || (id >= 45 && id <= 47) || (id >= 27 && id <= 36) || (id >= 50 && id <= 58);
}
