#pragma once

#include "PreparedReport.h"

#include <QFont>

// Where and how a memo's text sits inside its frame; shared by layout and painting
// so that a stretched memo is exactly as tall as the text it draws.
QRectF memoTextRect(const QRectF &frameRect, const TextGap &gap);
int memoTextFlags(HAlign h, VAlign v, bool wordWrap);
double memoTextHeight(const QFont &font, const QString &text, double frameWidth, bool wordWrap, const TextGap &gap);

// The length of the leading part of `text` whose lines fit into a frame of `frameHeight`
// (gaps included), for a memo split over two pages; 0 when not even one line fits, unless
// `atLeastOneLine` (a line taller than the frame still has to go somewhere).
int memoTextFit(const QFont &font, const QString &text, double frameWidth, bool wordWrap, const TextGap &gap,
                double frameHeight, bool atLeastOneLine);
