/*
 * Draws a millimetre ruler beside the canvas: setPlacement stores where the paper's edge sits and
 * the zoom and requests a repaint, and paintEvent maps every visible millimetre to a pixel
 * position from those two values.
 */
#include "DesignerRuler.h"

#include <QPainter>

#include <cmath>

namespace {
constexpr int kThickness = 20;
constexpr double kPxPerMm = 96.0 / 25.4;
}

DesignerRuler::DesignerRuler(Qt::Orientation orientation, QWidget *parent) : QWidget(parent), orientation_(orientation)
{
    if (orientation_ == Qt::Horizontal)
        setFixedHeight(kThickness);
    else
        setFixedWidth(kThickness);
}

void DesignerRuler::setPlacement(double origin, double zoom)
{
    origin_ = origin;
    zoom_ = zoom;
    update();
}

QSize DesignerRuler::sizeHint() const { return {kThickness, kThickness}; }

void DesignerRuler::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(238, 240, 244));
    p.setPen(QColor(120, 124, 132));
    QFont f = font();
    f.setPixelSize(9);
    p.setFont(f);
    const bool across = orientation_ == Qt::Horizontal;
    const int length = across ? width() : height();
    const double perMm = kPxPerMm * zoom_;
    // The outermost whole millimetres inside the widget; origin 30 at zoom 1 gives perMm about
    // 3.78 and firstMm -8, so ticks before the paper edge are drawn as well.
    const int firstMm = int(std::floor(-origin_ / perMm));
    const int lastMm = int(std::ceil((length - origin_) / perMm));
    const int every = perMm < 2 ? 5 : 1;   // at small zooms, millimetre ticks would merge
    // Subtracting the remainder puts the start on a multiple of every, so 5-mm steps keep landing
    // on the 5 and 10 ticks.
    for (int mm = firstMm - firstMm % every; mm <= lastMm; mm += every) {
        const double at = origin_ + mm * perMm;
        const int tick = mm % 10 == 0 ? kThickness - 4 : mm % 5 == 0 ? 7 : 4;
        if (across)
            p.drawLine(QPointF(at, kThickness - tick), QPointF(at, kThickness));
        else
            p.drawLine(QPointF(kThickness - tick, at), QPointF(kThickness, at));
        // Only whole centimetres get a number, mm / 10, and the paper edge itself stays
        // unlabelled.
        if (mm % 10 != 0 || mm == 0)
            continue;
        const QString label = QString::number(mm / 10);
        if (across)
            p.drawText(QPointF(at + 2, 9), label);
        else
            p.drawText(QRectF(0, at + 1, kThickness - 6, 10), Qt::AlignLeft | Qt::AlignTop, label);
    }
    p.setPen(QColor(180, 184, 192));
    if (across)
        p.drawLine(0, height() - 1, width(), height() - 1);
    else
        p.drawLine(width() - 1, 0, width() - 1, height());
}
