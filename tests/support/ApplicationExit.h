#pragma once

#include <QCoreApplication>
#include <QTimer>

// The client's end leaves the application told to exit, which ends every later event loop at
// once; one turn of the application's own loop clears that for the next case.
inline void ClearApplicationExit()
{
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}
