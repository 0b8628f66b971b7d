#pragma once

#include <QColor>
#include <QPainter>
#include <QPen>
#include <QRectF>

// The strokes of the program's pictures: a coloured tile on a canvas of TileUnits with white
// signs on it. The command icons and the tool that draws the home page's pictures share them.
constexpr qreal TileUnits = 112;

QPen WhitePen(qreal width = 6);
// Sets the pen for white strokes without fill.
void Outline(QPainter &p, qreal width = 6);
// Sets a fill without pen.
void Filled(QPainter &p, const QColor &colour = Qt::white);
// The shaded rounded tile with its soft shadow; spans 6..102.
void Tile(QPainter &p, const QColor &colour);
// A page with a folded top right corner.
void Sheet(QPainter &p, QRectF r);
// count lines of text, step apart.
void Lines(QPainter &p, qreal left, qreal top, int count, qreal length, qreal step = 13);
