#pragma once

#include <QString>

// Appends one line to the daily error log ExeDir/ErrorLog/yyyy-mm-dd.txt (UTF-16
// little-endian; a new file starts with a byte-order mark). Safe from any thread:
// lines never interleave. A log that cannot be written is reported as a warning.
void WriteErrorLog(int opflag, int actid, int opid, const QString &code, const QString &msg);

