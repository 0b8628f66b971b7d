#pragma once

#include "ReportTemplate.h"

#include <QFont>

// Windows font names of templates on installed fonts: 宋体 on Noto Serif CJK SC,
// 黑体 and the other Chinese sans faces on Noto Sans CJK SC, Latin faces on the face
// fontconfig substitutes, the metric-compatible one where installed (Arial and Tahoma on
// Liberation Sans or Nimbus Sans), so that text wraps as it was designed; Chinese text in
// a Latin face falls back to Noto Sans CJK SC.
QString installedFontFamily(const QString &windowsName);
QFont reportFont(const FontStyle &fontStyle);
