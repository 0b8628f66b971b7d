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

// How far a line of text reaches above and below its baseline, in pixels. The faces that
// stand in for the Windows fonts match their widths, not their heights: lines are laid out
// with the published metrics of the Windows font the template names (its usWinAscent and
// usWinDescent, as Windows lays lines out), with the installed face's own for other fonts.
struct LineMetrics {
    double ascent = 0;
    double descent = 0;
    double height() const { return ascent + descent; }
};
LineMetrics reportLineMetrics(const FontStyle &fontStyle);
LineMetrics reportLineMetrics(const FontStyle &fontStyle, const QFont &font);   // font: reportFont(fontStyle)
