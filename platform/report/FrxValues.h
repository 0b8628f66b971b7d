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

// Colour numbers. Windows (VCL) templates: 0x00BBGGRR, system colours 0xFF0000nn (often
// written negative) in the default Windows palette, clNone 0x1FFFFFFF. FireMonkey templates
// (IsFMXReport="True"): 0xAARRGGBB. No colour gives an invalid QColor (nothing painted);
// a text that is no colour gives none.
enum class ColorForm { Windows, Argb };
std::optional<QColor> parseFrxColor(const QString &text, ColorForm form);
QString formatFrxColor(const QColor &color, ColorForm form);
