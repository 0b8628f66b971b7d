#pragma once

#include "ReportTemplate.h"

#include <QFont>

// Windows font names of templates on installed fonts: 宋体 on Noto Serif CJK SC,
// 黑体 and the other Chinese sans faces on Noto Sans CJK SC, Latin faces on the face
// fontconfig substitutes, the metric-compatible one where installed (Arial and Tahoma on
// Liberation Sans or Nimbus Sans), so that text wraps as it was designed; Chinese text in
// a Latin face falls back to Noto Sans CJK SC.
QString installedFontFamily(const QString &windowsName);

// The em of a template's font in 96-dpi pixels, as Windows lays text out: it keeps a font's size
// in whole points, so Font.Height -19 (14.25 pt) is 14 pt, 18.67 px. A positive height is the
// cell's, which holds ascent and descent.
double reportFontEm(const FontStyle &fontStyle);

// Text is laid out this many times larger than it prints: there every whole-point em is a whole
// number of pixels (4 a point), which is all a QFont can hold.
inline constexpr int kTextLayoutScale = 3;

// The installed face at `scale` times the em, rounded to a whole pixel.
QFont reportFont(const FontStyle &fontStyle, int scale = 1);

// How far a line of text reaches above and below its baseline, in pixels. The faces that
// stand in for the Windows fonts match their widths, not their heights: lines are laid out
// with the published metrics of the Windows font the template names (its usWinAscent and
// usWinDescent, as Windows lays lines out), with the installed face's own for other fonts.
struct LineMetrics {
    double ascent = 0;
    double descent = 0;
    double height() const { return ascent + descent; }
};

// reportFont(fontStyle, scale) with the line metrics of its em, as a text laid out `scale` times
// larger than it prints needs them both.
struct ReportFace {
    QFont font;
    LineMetrics metrics;
};
ReportFace reportFace(const FontStyle &fontStyle, int scale);
