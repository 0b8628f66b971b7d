#pragma once

#include "FontMapper.h"
#include "PreparedReport.h"

#include <QTextLayout>

class QPainter;

// Where and how a memo's text sits inside its frame; shared by layout and painting
// so that a stretched memo is exactly as tall as the text it draws. unit: frameRect's units to a
// 96-dpi pixel (the gaps are in pixels).
QRectF memoTextRect(const QRectF &frameRect, const TextGap &gap, double unit = 1);

// A memo's text broken into lines of the frame's width, one line height apart, with the
// metrics of the template's font (reportFace) and widths of its whole-point em
// (reportFontEm): the lines fill the frame and break where they did where the template
// was designed. Newlines break lines.
class MemoTextLayout {
public:
    MemoTextLayout(const FontStyle &style, const QString &text, double width, HAlign hAlign, bool wordWrap);

    double height() const { return double(layout_.lineCount()) * metrics_.height(); }
    // The length of the leading part of the text whose lines fit into `height`; 0 when not
    // even one line fits, unless `atLeastOneLine`.
    int fittingLength(double height, bool atLeastOneLine) const;
    // Draws the lines into `box` (the frame less its gaps), placed by `vAlign`, on a painter in
    // layout units (kTextLayoutScale to a pixel), frame and box in those units: the text's own
    // units, so that drawing it changes no transform. What reaches beyond `frame` is cut there.
    void draw(QPainter &painter, const QRectF &frame, const QRectF &box, VAlign vAlign) const;

private:
    // In layout units, as draw's arguments.
    QPointF origin(const QRectF &box, VAlign vAlign) const;
    QRectF extent() const;   // the lines' ink room: their natural width, ascent to descent


    LineMetrics metrics_;
    QTextLayout layout_;   // kTextLayoutScale times larger than it prints
};

// The frame height the text needs (gaps included).
double memoTextHeight(const FontStyle &font, const QString &text, double frameWidth, bool wordWrap, const TextGap &gap);

// The length of the leading part of `text` whose lines fit into a frame of `frameHeight`
// (gaps included), for a memo split over two pages; 0 when not even one line fits, unless
// `atLeastOneLine` (a line taller than the frame still has to go somewhere).
int memoTextFit(const FontStyle &font, const QString &text, double frameWidth, bool wordWrap, const TextGap &gap,
                double frameHeight, bool atLeastOneLine);
