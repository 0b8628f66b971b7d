#include "MemoGeometry.h"

#include <QFontMetricsF>
#include <QTextLayout>

#include <cmath>

QRectF memoTextRect(const QRectF &frameRect, const TextGap &gap)
{
    return frameRect.adjusted(gap.x, gap.y, -gap.x, -gap.y);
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

double memoTextHeight(const QFont &font, const QString &text, double frameWidth, bool wordWrap, const TextGap &gap)
{
    const QFontMetricsF metrics(font);
    const double width = qMax(1.0, frameWidth - 2 * gap.x);
    const int flags = memoTextFlags(HAlign::Left, VAlign::Top, wordWrap);
    const QRectF bound = metrics.boundingRect(QRectF(0, 0, width, 1e6), flags, text.isEmpty() ? QStringLiteral(" ") : text);
    return std::ceil(bound.height()) + 2 * gap.y;
}

int memoTextFit(const QFont &font, const QString &text, double frameWidth, bool wordWrap, const TextGap &gap,
                double frameHeight, bool atLeastOneLine)
{
    // Lines as QPainter::drawText breaks them: newlines become line separators.
    QString laid = text;
    laid.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laid, font);
    QTextOption option;
    option.setWrapMode(wordWrap ? QTextOption::WordWrap : QTextOption::ManualWrap);
    layout.setTextOption(option);
    const double width = qMax(1.0, frameWidth - 2 * gap.x);
    const double available = frameHeight - 2 * gap.y;
    const double leading = QFontMetricsF(font).leading();
    double height = 0;
    int fitting = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        height += (fitting > 0 ? leading : 0) + line.height();
        if (height > available && !(atLeastOneLine && fitting == 0))
            break;
        fitting = line.textStart() + line.textLength();
    }
    layout.endLayout();
    return fitting;
}
