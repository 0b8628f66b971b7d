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

QPen framePen(const FrameStyle &frame)
{
    QPen pen(frame.color.isValid() ? frame.color : QColor(Qt::black));
    pen.setWidthF(qMax(0.5, frame.width));
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

void paintFrame(QPainter &p, const PlacedItem &item)
{
    if (item.fill.isValid())
        p.fillRect(item.rect, item.fill);
    if (item.frame.sides == 0)
        return;
    p.setPen(framePen(item.frame));
    const QRectF r = item.rect;
    if (item.frame.sides & FrameLeft)
        p.drawLine(r.topLeft(), r.bottomLeft());
    if (item.frame.sides & FrameRight)
        p.drawLine(r.topRight(), r.bottomRight());
    if (item.frame.sides & FrameTop)
        p.drawLine(r.topLeft(), r.topRight());
    if (item.frame.sides & FrameBottom)
        p.drawLine(r.bottomLeft(), r.bottomRight());
}

// Turns the painter for an item's rotation (counter-clockwise degrees) and gives the
// item's box in the turned coordinates.
QRectF enterRotation(QPainter &p, const QRectF &r, int rotation)
{
    if (rotation != 90 && rotation != 180 && rotation != 270)
        return r;
    p.translate(r.center());
    p.rotate(-rotation);
    return rotation == 180 ? QRectF(-r.width() / 2, -r.height() / 2, r.width(), r.height())
                           : QRectF(-r.height() / 2, -r.width() / 2, r.height(), r.width());
}

void paintText(QPainter &p, const PlacedItem &item)
{
    paintFrame(p, item);
    if (item.text.isEmpty())
        return;
    p.save();
    p.setPen(item.font.color.isValid() ? item.font.color : QColor(Qt::black));
    const QRectF r = enterRotation(p, item.rect, item.rotation);
    const QRectF box = memoTextRect(r, item.gap);
    MemoTextLayout(item.font, item.text, box.width(), item.hAlign, item.wordWrap).draw(p, r, box, item.vAlign);
    p.restore();
}

void paintRichText(QPainter &p, const PlacedItem &item)
{
    paintFrame(p, item);
    const QRectF r = memoTextRect(item.rect, item.gap);
    QTextDocument document;
    document.setDocumentMargin(0);
    document.setDefaultFont(reportFont(item.font));
    document.setTextWidth(r.width());
    document.setHtml(item.text);
    p.save();
    p.translate(r.topLeft());
    QAbstractTextDocumentLayout::PaintContext context;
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
    p.drawRect(box.adjusted(0.75, 0.75, -0.75, -0.75));
    p.setFont(font);
    p.setClipRect(box, Qt::IntersectClip);
    p.drawText(box.adjusted(3, 2, -3, -2), Qt::AlignCenter | Qt::TextWrapAnywhere, text);
    p.restore();
}

void paintPicture(QPainter &p, const PlacedItem &item)
{
    paintFrame(p, item);
    const DecodedPicture &picture = item.picture;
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
    p.drawImage(pictureTarget(item.rect, picture.sourceSize, item.keepAspect, item.stretched), picture.image);
    p.restore();
}

void paintBars(QPainter &p, const QRectF &box, const BarcodeSymbol &symbol, const PlacedItem &item, const QFont &font)
{
    const double textHeight = item.showText ? QFontMetricsF(font).height() : 0;
    const QRectF bars = box.adjusted(0, 0, 0, -textHeight);
    const double sx = bars.width() / symbol.width;
    const double sy = bars.height() / symbol.height;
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
    paintFrame(p, item);
    const bool supported = isSupportedBarType(item.barType);
    if (supported && item.text.isEmpty())
        return;
    const BarcodeSymbol symbol = encodeBarcode(item.barType, item.text);
    const QFont font = reportFont(item.font);
    p.save();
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
    case ShapeKind::RoundRectangle: p.drawRoundedRect(r, 8, 8); break;
    case ShapeKind::Ellipse: p.drawEllipse(r); break;
    case ShapeKind::Triangle:
        p.drawPolygon(QPolygonF({QPointF(r.center().x(), r.top()), r.bottomRight(), r.bottomLeft()}));
        break;
    case ShapeKind::Diamond:
        p.drawPolygon(QPolygonF({QPointF(r.center().x(), r.top()), QPointF(r.right(), r.center().y()),
                                 QPointF(r.center().x(), r.bottom()), QPointF(r.left(), r.center().y())}));
        break;
    case ShapeKind::Diagonal1: p.drawLine(r.bottomLeft(), r.topRight()); break;
    case ShapeKind::Diagonal2: p.drawLine(r.topLeft(), r.bottomRight()); break;
    }
    p.setBrush(Qt::NoBrush);
}

void paintCheckBox(QPainter &p, const PlacedItem &item)
{
    paintFrame(p, item);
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
    p.setPen(QPen(Qt::black, qMax(1.0, side / 8)));
    p.drawPath(tick);
}

} // namespace

void paintItem(QPainter &painter, const PlacedItem &item)
{
    switch (item.kind) {
    case PlacedKind::Text: paintText(painter, item); break;
    case PlacedKind::Picture: paintPicture(painter, item); break;
    case PlacedKind::Barcode: paintBarcode(painter, item); break;
    case PlacedKind::Line: paintLine(painter, item); break;
    case PlacedKind::Shape: paintShape(painter, item); break;
    case PlacedKind::CheckBox: paintCheckBox(painter, item); break;
    case PlacedKind::RichText: paintRichText(painter, item); break;
    }
}

void paintPage(QPainter &painter, const PreparedPage &page, double scale)
{
    painter.save();
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (const PlacedItem &item : page.items)
        paintItem(painter, item);
    painter.restore();
}
