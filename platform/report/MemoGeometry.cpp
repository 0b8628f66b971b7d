#include "MemoGeometry.h"

#include <QFontMetricsF>

#include <cmath>

static constexpr double kGapX = 2;
static constexpr double kGapY = 1;

QRectF memoTextRect(const QRectF &frameRect)
{
    return frameRect.adjusted(kGapX, kGapY, -kGapX, -kGapY);
}

int memoTextFlags(HAlign h, VAlign v, bool wordWrap)
{
    int flags = 0;
    switch (h) {
    case HAlign::Left: flags |= Qt::AlignLeft; break;
    case HAlign::Right: flags |= Qt::AlignRight; break;
    case HAlign::Center: flags |= Qt::AlignHCenter; break;
    case HAlign::Block: flags |= Qt::AlignJustify; break;
    }
    switch (v) {
    case VAlign::Top: flags |= Qt::AlignTop; break;
    case VAlign::Bottom: flags |= Qt::AlignBottom; break;
    case VAlign::Center: flags |= Qt::AlignVCenter; break;
    }
    if (wordWrap)
        flags |= Qt::TextWordWrap;
    return flags;
}

double memoTextHeight(const QFont &font, const QString &text, double frameWidth, bool wordWrap)
{
    const QFontMetricsF metrics(font);
    const double width = qMax(1.0, frameWidth - 2 * kGapX);
    const int flags = memoTextFlags(HAlign::Left, VAlign::Top, wordWrap);
    const QRectF bound = metrics.boundingRect(QRectF(0, 0, width, 1e6), flags, text.isEmpty() ? QStringLiteral(" ") : text);
    return std::ceil(bound.height()) + 2 * kGapY;
}
