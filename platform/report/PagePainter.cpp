/*
 * Draws prepared report pages, or single items, with a QPainter. paintPage and paintItem both
 * scale the painter so that one painter unit is one layout unit (kUnit per 96-dpi pixel), then
 * pass each item to paintInUnits. Memo text is drawn directly in those units; every other kind is
 * scaled back to pixels and sent to its painter by kind. Items at 90, 180 or 270 degrees are drawn
 * by moving the origin to the box centre and turning the painter. Pen and brush can carry over
 * from one item to the next, so each painter sets what it relies on.
 */
#include "PagePainter.h"

#include "Barcode.h"
#include "FontMapper.h"
#include "MemoGeometry.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>

namespace {

// A page is painted in layout units, kTextLayoutScale to a 96-dpi pixel, the units memo text is
// laid out in: memos (text and frames), nearly all of a page, are then drawn under one transform,
// and a PDF writer states no graphics state again between them.
constexpr double kUnit = kTextLayoutScale;

QRectF inUnits(const QRectF &r)
{
    // Both the corner and the size are scaled, so a box in 96-dpi pixels becomes the same box in
    // layout units.
    return QRectF(r.topLeft() * kUnit, r.size() * kUnit);
}

// unit: the painter's units to a 96-dpi pixel.
QPen framePen(const FrameStyle &frame, double unit = 1)
{
    QPen pen(frame.color.isValid() ? frame.color : QColor(Qt::black));
    // The width has a floor of half a pixel and is then multiplied by unit, so a frame drawn in
    // layout units is as thick as one drawn in pixels. Flat caps stop each side at the box corner
    // instead of running half a pen width past it.
    pen.setWidthF(qMax(0.5, frame.width) * unit);
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

// The item's fill and frame sides around r, its box in the painter's coordinates.
void paintFrame(QPainter &p, const PlacedItem &item, const QRectF &r, double unit = 1)
{
    if (item.fill.isValid())
        p.fillRect(r, item.fill);
    // sides is a bitmask of FrameLeft, FrameRight, FrameTop and FrameBottom; zero leaves only the
    // fill.
    if (item.frame.sides == 0)
        return;
    p.setPen(framePen(item.frame, unit));
    QLineF sides[4];
    int count = 0;
    if (item.frame.sides & FrameLeft)
        sides[count++] = QLineF(r.topLeft(), r.bottomLeft());
    if (item.frame.sides & FrameRight)
        sides[count++] = QLineF(r.topRight(), r.bottomRight());
    if (item.frame.sides & FrameTop)
        sides[count++] = QLineF(r.topLeft(), r.topRight());
    if (item.frame.sides & FrameBottom)
        sides[count++] = QLineF(r.bottomLeft(), r.bottomRight());
    // All chosen sides, between none and four, go to the device in one call.
    p.drawLines(sides, count);
}

bool isTurned(int rotation)
{
    return rotation == 90 || rotation == 180 || rotation == 270;
}

// An item's box r in the coordinates turned for its rotation (counter-clockwise degrees) about
// the box's centre.
QRectF turnedBox(const QRectF &r, int rotation)
{
    if (!isTurned(rotation))
        return r;
    // At 90 or 270 degrees the width and height swap: a 100×20 box gives (-10, -50, 20, 100),
    // centred on the new origin.
    return rotation == 180 ? QRectF(-r.width() / 2, -r.height() / 2, r.width(), r.height())
                           : QRectF(-r.height() / 2, -r.width() / 2, r.height(), r.width());
}

// Turns the painter for an item's rotation and gives the item's box in the turned coordinates.
QRectF enterRotation(QPainter &p, const QRectF &r, int rotation)
{
    // Any other angle, 0 or an odd value such as 45, draws the box unturned.
    if (!isTurned(rotation))
        return r;
    p.translate(r.center());
    // QPainter::rotate turns clockwise on screen, so the angle is negated to get the
    // counter-clockwise rotation the item asks for.
    p.rotate(-rotation);
    return turnedBox(r, rotation);
}

// In layout units.
void paintText(QPainter &p, const PlacedItem &item)
{
    const QRectF frame = inUnits(item.rect);
    paintFrame(p, item, frame, kUnit);
    if (item.text.isEmpty())
        return;
    // Text is filled with the pen's colour alone: a frame's pen of that colour serves as it is.
    const QColor color = item.font.color.isValid() ? item.font.color : QColor(Qt::black);
    // A NoPen pen draws no text, so it is replaced even when its colour matches.
    if (p.pen().style() == Qt::NoPen || p.pen().color() != color)
        p.setPen(color);
    const bool turned = isTurned(item.rotation);
    // Only a turned item changes the transform, so unturned text skips the save and restore.
    if (turned)
        p.save();
    const QRectF r = enterRotation(p, frame, item.rotation);
    // The width in pixels as the layout measured it, not one brought back from layout units.
    const double width = memoTextRect(turnedBox(item.rect, item.rotation), item.gap).width();
    MemoTextLayout(item.font, item.text, width, item.hAlign, item.wordWrap)
        .draw(p, r, memoTextRect(r, item.gap, kUnit), item.vAlign);
    if (turned)
        p.restore();
}

void paintRichText(QPainter &p, const PlacedItem &item)
{
    // Rich text runs in pixels: it is not turned, and its HTML is laid out by QTextDocument at the
    // text rectangle's width.
    paintFrame(p, item, item.rect);
    const QRectF r = memoTextRect(item.rect, item.gap);
    QTextDocument document;
    document.setDocumentMargin(0);
    document.setDefaultFont(reportFont(item.font));
    document.setTextWidth(r.width());
    document.setHtml(item.text);
    p.save();
    p.translate(r.topLeft());
    QAbstractTextDocumentLayout::PaintContext context;
    // The clip starts at the translated origin, so text past the memo's height or width is cut
    // off. The palette's Text colour applies to runs that set no colour of their own.
    context.clip = QRectF(QPointF(), r.size());
    context.palette.setColor(QPalette::Text, item.font.color.isValid() ? item.font.color : QColor(Qt::black));
    p.setClipRect(context.clip, Qt::IntersectClip);
    document.documentLayout()->draw(&p, context);
    p.restore();
}

// What cannot be drawn as it should: the box in red with a text saying what was meant.
void paintMarked(QPainter &p, const QRectF &box, const QFont &font, const QString &text)
{
    p.save();
    QPen pen(QColor(200, 0, 0));
    pen.setWidthF(1.5);
    pen.setStyle(Qt::DashLine);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The 1.5-pixel pen is inset by half its width, so the dashed outline stays inside the box.
    p.drawRect(box.adjusted(0.75, 0.75, -0.75, -0.75));
    p.setFont(font);
    p.setClipRect(box, Qt::IntersectClip);
    // Wrapping anywhere lets long text without spaces still break inside a narrow box.
    p.drawText(box.adjusted(3, 2, -3, -2), Qt::AlignCenter | Qt::TextWrapAnywhere, text);
    p.restore();
}

void paintPicture(QPainter &p, const PlacedItem &item)
{
    paintFrame(p, item, item.rect);
    const DecodedPicture &picture = item.picture;
    // An empty image with an error is a failed decode. It is shown as a marked box at 9 pixels
    // with the error text.
    if (picture.image.isNull() && picture.error.isEmpty())
        return;   // no picture in this record
    if (picture.image.isNull()) {
        QFont font = reportFont(FontStyle());
        font.setPixelSize(9);
        paintMarked(p, item.rect, font, picture.error);
        return;
    }
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // pictureTarget gives the drawn rectangle: natural size at the top-left, clipped to the box,
    // or stretched to fill or fit.
    p.drawImage(pictureTarget(item.rect, picture.sourceSize, item.keepAspect, item.stretched), picture.image);
    p.restore();
}

void paintBars(QPainter &p, const QRectF &box, const BarcodeSymbol &symbol, const PlacedItem &item, const QFont &font)
{
    // The caption strip is one font line high, taken from the bottom of the box; the bars get the
    // rest.
    const double textHeight = item.showText ? QFontMetricsF(font).height() : 0;
    const QRectF bars = box.adjusted(0, 0, 0, -textHeight);
    // Symbol coordinates are in the symbol's own units. A symbol 95 units wide in a 190-pixel box
    // gives sx = 2, and each bar is placed and sized by that factor.
    const double sx = bars.width() / symbol.width;
    const double sy = bars.height() / symbol.height;
    // Without antialiasing, bar edges are not blended into grey. paintBarcode's save and restore
    // undoes this.
    p.setRenderHint(QPainter::Antialiasing, false);
    for (const QRectF &bar : symbol.bars)
        p.fillRect(QRectF(bars.left() + bar.x() * sx, bars.top() + bar.y() * sy, bar.width() * sx, bar.height() * sy),
                   Qt::black);
    if (item.showText) {
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QRectF(box.left(), bars.bottom(), box.width(), textHeight), Qt::AlignCenter,
                   symbol.humanText.isEmpty() ? item.text : symbol.humanText);
    }
}

void paintBarcode(QPainter &p, const PlacedItem &item)
{
    paintFrame(p, item, item.rect);
    const bool supported = isSupportedBarType(item.barType);
    // A supported type with empty text draws only the frame. An unsupported type goes on, and its
    // box is marked whenever encoding gives an error or zero width.
    if (supported && item.text.isEmpty())
        return;
    const BarcodeSymbol symbol = encodeBarcode(item.barType, item.text);
    const QFont font = reportFont(item.font);
    p.save();
    // The rotation is applied inside the save, so the restore at the end undoes it and the render
    // hint together.
    const QRectF box = enterRotation(p, item.rect, item.rotation);
    if (symbol.error.isEmpty() && symbol.width > 0)
        paintBars(p, box, symbol, item, font);
    else
        paintMarked(p, box, font, item.text);
    p.restore();
}

void paintLine(QPainter &p, const PlacedItem &item)
{
    p.setPen(framePen(item.frame));
    const QRectF r = item.rect;
    if (item.diagonal)
        p.drawLine(r.topLeft(), r.bottomRight());
    else
        p.drawLine(r.topLeft(), r.width() >= r.height() ? r.topRight() : r.bottomLeft());
}

void paintShape(QPainter &p, const PlacedItem &item)
{
    const QRectF r = item.rect;
    p.setPen(framePen(item.frame));
    p.setBrush(item.fill.isValid() ? QBrush(item.fill) : QBrush(Qt::NoBrush));
    switch (item.shape) {
    case ShapeKind::Rectangle: p.drawRect(r); break;
    // The corner radius is a fixed 8 pixels whatever the shape's size.
    case ShapeKind::RoundRectangle: p.drawRoundedRect(r, 8, 8); break;
    case ShapeKind::Ellipse: p.drawEllipse(r); break;
    case ShapeKind::Triangle:
        p.drawPolygon(QPolygonF({QPointF(r.center().x(), r.top()), r.bottomRight(), r.bottomLeft()}));
        break;
    case ShapeKind::Diamond:
        p.drawPolygon(QPolygonF({QPointF(r.center().x(), r.top()), QPointF(r.right(), r.center().y()),
                                 QPointF(r.center().x(), r.bottom()), QPointF(r.left(), r.center().y())}));
        break;
    // Diagonal1 rises from bottom-left to top-right; Diagonal2 falls from top-left to
    // bottom-right.
    case ShapeKind::Diagonal1: p.drawLine(r.bottomLeft(), r.topRight()); break;
    case ShapeKind::Diagonal2: p.drawLine(r.topLeft(), r.bottomRight()); break;
    }
    // The brush is cleared because later drawRect calls use it: a checkbox drawn next would
    // otherwise be filled.
    p.setBrush(Qt::NoBrush);
}

void paintCheckBox(QPainter &p, const PlacedItem &item)
{
    paintFrame(p, item, item.rect);
    // The box is 80% of the shorter side, centred: a 20×30 item gives a 16-pixel box.
    const double side = qMin(item.rect.width(), item.rect.height()) * 0.8;
    QRectF box(0, 0, side, side);
    box.moveCenter(item.rect.center());
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(box);
    if (!item.checked)
        return;
    QPainterPath tick;
    tick.moveTo(box.left() + side * 0.2, box.top() + side * 0.5);
    tick.lineTo(box.left() + side * 0.42, box.top() + side * 0.75);
    tick.lineTo(box.left() + side * 0.8, box.top() + side * 0.25);
    // The tick's pen is an eighth of the side, at least 1: a 16-pixel box gets a 2-pixel tick.
    p.setPen(QPen(Qt::black, qMax(1.0, side / 8)));
    p.drawPath(tick);
}

// The kinds other than memos, few on a page, in 96-dpi pixels.
void paintInPixels(QPainter &painter, const PlacedItem &item)
{
    switch (item.kind) {
    // Memo text is drawn by paintInUnits and never reaches this switch.
    case PlacedKind::Text: break;
    case PlacedKind::Picture: paintPicture(painter, item); break;
    case PlacedKind::Barcode: paintBarcode(painter, item); break;
    case PlacedKind::Line: paintLine(painter, item); break;
    case PlacedKind::Shape: paintShape(painter, item); break;
    case PlacedKind::CheckBox: paintCheckBox(painter, item); break;
    case PlacedKind::RichText: paintRichText(painter, item); break;
    }
}

void paintInUnits(QPainter &painter, const PlacedItem &item)
{
    if (item.kind == PlacedKind::Text) {
        paintText(painter, item);
        return;
    }
    painter.save();
    // Scaling by kUnit turns layout units back into 96-dpi pixels for this item only.
    painter.scale(kUnit, kUnit);
    paintInPixels(painter, item);
    painter.restore();
}

} // namespace

void paintItem(QPainter &painter, const PlacedItem &item)
{
    painter.save();
    // Dividing by kUnit makes one layout unit map to the caller's pixel divided by kUnit, so
    // layout-unit drawing lands where the caller's pixel coordinates expect.
    painter.scale(1 / kUnit, 1 / kUnit);
    paintInUnits(painter, item);
    painter.restore();
}

void paintPage(QPainter &painter, const PreparedPage &page, double scale)
{
    painter.save();
    // scale / kUnit is device units per layout unit: a 600-dpi PDF has scale 6.25, so each pixel's
    // worth of layout units covers 6.25 device units.
    painter.scale(scale / kUnit, scale / kUnit);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (const PlacedItem &item : page.items)
        paintInUnits(painter, item);
    painter.restore();
}
