#pragma once

#include <QByteArray>
#include <QString>

// Peak resident memory of this process since the last reset, in MB.
void resetPeakMemory();
double peakMemoryMb();

// Runs a program to its end; false (with a line on stderr) when it cannot run or fails.
bool runProgram(const QString &program, const QStringList &args, QByteArray *output = nullptr);
