/*
 * Lays out, measures, splits and paints memo text with one QTextLayout built kTextLayoutScale
 * times larger than print, so the height a frame is given and the lines later drawn in it come
 * from the same line breaks. MemoTextLayout breaks the text at the frame's inner width and puts
 * each line on a fixed grid of the font's line height. memoTextHeight and memoTextFit build one to
 * size a frame or split text over pages. draw places the lines by vertical alignment and clips
 * only when they overflow.
 */
#include "MemoGeometry.h"

#include <QPainter>

#include <cmath>

QRectF memoTextRect(const QRectF &frameRect, const TextGap &gap, double unit)
{
    // Gaps are scaled by unit and taken off every side: gap.x 2 with unit 0.5 trims 1 from the
    // left and 1 from the right.
    const double x = gap.x * unit;
    const double y = gap.y * unit;
    return frameRect.adjusted(x, y, -x, -y);
}

namespace {

Qt::Alignment horizontalAlignment(HAlign h)
{
    switch (h) {
    case HAlign::Left: return Qt::AlignLeft;
    case HAlign::Right: return Qt::AlignRight;
    case HAlign::Center: return Qt::AlignHCenter;
    case HAlign::Block: return Qt::AlignJustify;
    }
    // Reached only for a value outside the listed cases.
    return Qt::AlignLeft;
}

double textWidth(double frameWidth, const TextGap &gap)
{
    // Clamped so a frame narrower than both gaps still lays out lines: width 3 with gap.x 2 gives
    // 1, not -1.
    return qMax(1.0, frameWidth - 2 * gap.x);
}

} // namespace

MemoTextLayout::MemoTextLayout(const FontStyle &style, const QString &text, double width, HAlign hAlign, bool wordWrap)
{
    // metrics_ stays in unscaled units and is multiplied by kTextLayoutScale wherever a layout
    // position is set.
    const ReportFace face = reportFace(style, kTextLayoutScale);
    metrics_ = face.metrics;
    // As QPainter::drawText reads them: CR LF is one break, a CR a space.
    QString laid = text;
    laid.replace(QLatin1Char('\r'), QLatin1Char(' '));
    laid.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout_.setText(laid);
    layout_.setFont(face.font);
    QTextOption option(horizontalAlignment(hAlign));
    option.setWrapMode(wordWrap ? QTextOption::WordWrap : QTextOption::ManualWrap);
    layout_.setTextOption(option);
    layout_.beginLayout();
    for (QTextLine line = layout_.createLine(); line.isValid(); line = layout_.createLine()) {
        line.setLineWidth(qMax(1.0, width) * kTextLayoutScale);
        // Every line stands on its own baseline, one line height below the one before.
        const double baseline = double(line.lineNumber()) * metrics_.height() + metrics_.ascent;
        line.setPosition(QPointF(0, baseline * kTextLayoutScale - line.ascent()));
    }
    layout_.endLayout();
}

int MemoTextLayout::fittingLength(double height, bool atLeastOneLine) const
{
    int fitting = 0;
    for (int i = 0; i < layout_.lineCount(); ++i) {
        // The 0.01 absorbs rounding: with height 30 and line height 15, two lines fit and the
        // third breaks. The first line is kept despite its height when atLeastOneLine is set.
        if (double(i + 1) * metrics_.height() > height + 0.01 && !(atLeastOneLine && i == 0))
            break;
        const QTextLine line = layout_.lineAt(i);
        // The replacements in the constructor swap one character for one, so offsets in the laid
        // text are offsets in the caller's text.
        fitting = line.textStart() + line.textLength();
    }
    return fitting;
}

QPointF MemoTextLayout::origin(const QRectF &box, VAlign vAlign) const
{
    // height() is unscaled and box is in layout units. A text taller than the box gets a negative
    // offset and overflows the box.
    const double textHeight = height() * kTextLayoutScale;
    double top = box.top();
    if (vAlign == VAlign::Center)
        top += (box.height() - textHeight) / 2;
    else if (vAlign == VAlign::Bottom)
        top += box.height() - textHeight;
    return QPointF(box.left(), top);
}

QRectF MemoTextLayout::extent() const
{
    const double lineHeight = metrics_.height() * kTextLayoutScale;
    QRectF out;
    for (int i = 0; i < layout_.lineCount(); ++i) {
        const QRectF natural = layout_.lineAt(i).naturalTextRect();
        // Each row takes the grid's line height, not its natural height, so the extent matches
        // where the constructor placed the lines.
        out |= QRectF(natural.left(), double(i) * lineHeight, natural.width(), lineHeight);
    }
    return out;
}

void MemoTextLayout::draw(QPainter &painter, const QRectF &frame, const QRectF &box, VAlign vAlign) const
{
    const QPointF at = origin(box, vAlign);
    // A clip costs every page that prints it: only text that reaches beyond its frame gets one.
    if (frame.contains(extent().translated(at))) {
        layout_.draw(&painter, at);
        return;
    }
    painter.save();
    // IntersectClip narrows any clip already set. save and restore keep it from reaching later
    // drawing.
    painter.setClipRect(frame, Qt::IntersectClip);
    layout_.draw(&painter, at);
    painter.restore();
}

double memoTextHeight(const FontStyle &font, const QString &text, double frameWidth, bool wordWrap, const TextGap &gap)
{
    // An empty text is laid out as a space so an empty memo still needs one line's height.
    const MemoTextLayout layout(font, text.isEmpty() ? QStringLiteral(" ") : text, textWidth(frameWidth, gap),
                                HAlign::Left, wordWrap);
    // Rounded up to a whole unit: two lines of 14.4 give 29 plus both vertical gaps.
    return std::ceil(layout.height()) + 2 * gap.y;
}

int memoTextFit(const FontStyle &font, const QString &text, double frameWidth, bool wordWrap, const TextGap &gap,
                double frameHeight, bool atLeastOneLine)
{
    const MemoTextLayout layout(font, text, textWidth(frameWidth, gap), HAlign::Left, wordWrap);
    // The gaps are taken off before lines are counted against the height.
    return layout.fittingLength(frameHeight - 2 * gap.y, atLeastOneLine);
}
