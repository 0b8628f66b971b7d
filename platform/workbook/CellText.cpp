#include "CellText.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>

QString NumberCellText(double value)
{
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString DateCellText(double serial)
{
    if (!std::isfinite(serial) || serial < -657434 || serial > 2958465)   // outside years 100..9999
        return NumberCellText(serial);
    const qint64 seconds = std::llround(serial * 86400.0);
    const QDateTime at = QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC).addSecs(seconds);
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
