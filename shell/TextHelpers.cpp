#include "TextHelpers.h"

#include <QUuid>

QString NewGuidText()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

QString FormatOneDecimal(double value)
{
    return QString::number(value, 'f', 1);
}
