#pragma once

#include <QColor>
#include <QString>

#include <optional>

// Attribute values of template files.

// "12.5" and "12,5" (templates saved under a decimal-comma locale) are the same number.
std::optional<double> parseFrxNumber(const QString &text);
double parseFrxNumber(const QString &text, double fallback);
QString formatFrxNumber(double value);

// "True"/"False" (any case); anything else gives the fallback.
bool parseFrxBool(const QString &text, bool fallback);
QString formatFrxBool(bool value);

// Windows colour numbers: 0x00BBGGRR, system colours 0xFF0000nn (often written
// negative), clNone 0x1FFFFFFF. clNone gives an invalid QColor (nothing painted).
QColor parseWindowsColor(const QString &text, const QColor &fallback);
QString formatWindowsColor(const QColor &color);
