#pragma once

#include "LoginState.h"

#include <QDate>
#include <QFile>
#include <QStringDecoder>

// Today's error log of the program folder ExeDir as text; empty when there is none.
inline QString TodaysErrorLog()
{
    QFile file(ExeDir + "/ErrorLog/" + QDate::currentDate().toString("yyyy-MM-dd") + ".txt");
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QStringDecoder(QStringConverter::Utf16LE).decode(file.readAll());
}
