#pragma once

#include <QString>

// A new random GUID: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hex.
QString NewGuidText();
// 5.1 -> "5.1": numbers as they appear in paths, titles and pool names.
QString FormatOneDecimal(double value);
