#pragma once

#include <QByteArray>
#include <QString>

class ExportSheet;

// An Excel 97-2003 workbook (BIFF8 in a compound file) of one sheet; throws ExportError.
// The format holds at most 65 536 rows (the captions' row included) and 256 columns.
void WriteXls(const ExportSheet &sheet, const QString &path);

// A compound file holding one stream of the given name.
QByteArray CompoundFile(const QString &streamName, QByteArray stream);
