#pragma once

#include "PreparedReport.h"

#include <QFont>

// Where and how a memo's text sits inside its frame; shared by layout and painting
// so that a stretched memo is exactly as tall as the text it draws.
QRectF memoTextRect(const QRectF &frameRect, const TextGap &gap);
int memoTextFlags(HAlign h, VAlign v, bool wordWrap);
double memoTextHeight(const QFont &font, const QString &text, double frameWidth, bool wordWrap, const TextGap &gap);
