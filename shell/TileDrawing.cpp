/*
 * Drawing helpers for icons on a TileUnits-square canvas. Outline and Filled change the painter's
 * pen and brush for the calls that follow; Sheet and Lines set Outline themselves, so they always
 * stroke in white without fill. Tile paints its shadow first and the shaded tile over it.
 */
#include "TileDrawing.h"

#include <QLinearGradient>
#include <QPainterPath>

QPen WhitePen(qreal width)
{
    return QPen(Qt::white, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void Outline(QPainter &p, qreal width)
{
    p.setPen(WhitePen(width));
    p.setBrush(Qt::NoBrush);
}

void Filled(QPainter &p, const QColor &colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
}

void Tile(QPainter &p, const QColor &colour)
{
    // A vertical gradient over the canvas height: a lighter top fades into a darker bottom.
    QLinearGradient shade(0, 0, 0, TileUnits);
    shade.setColorAt(0, colour.lighter(118));
    shade.setColorAt(1, colour.darker(108));
    Filled(p, QColor(0, 0, 0, 40));
    // Shadow and tile are both 96 units square (TileUnits − 16); the shadow is offset by (2, 5)
    // and drawn first, so the tile covers all but its lower edge.
    p.drawRoundedRect(QRectF(8, 11, TileUnits - 16, TileUnits - 16), 24, 24);   // soft shadow
    p.setBrush(shade);
    p.drawRoundedRect(QRectF(6, 6, TileUnits - 16, TileUnits - 16), 24, 24);
}

void Sheet(QPainter &p, QRectF r)
{
    QPainterPath path;
    path.moveTo(r.topLeft());
    // The corner is cut 14 units each way, making a diagonal fold from the top edge to the right
    // edge.
    path.lineTo(r.right() - 14, r.top());
    path.lineTo(r.right(), r.top() + 14);
    path.lineTo(r.bottomRight());
    path.lineTo(r.bottomLeft());
    path.closeSubpath();
    Outline(p);
    p.drawPath(path);
}

void Lines(QPainter &p, qreal left, qreal top, int count, qreal length, qreal step)
{
    Outline(p);
    for (int i = 0; i < count; ++i)
        p.drawLine(QPointF(left, top + i * step), QPointF(left + length, top + i * step));
}
