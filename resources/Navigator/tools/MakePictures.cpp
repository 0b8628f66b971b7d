// Draws the home page's pictures into the folder given as the only argument.
// Build and run once after a change (not part of the build; the pictures are committed):
//   g++ -std=c++20 -fPIC -I../../../shell MakePictures.cpp ../../../shell/TileDrawing.cpp \
//       $(pkg-config --cflags --libs Qt6Gui) -o /tmp/MakePictures
//   QT_QPA_PLATFORM=offscreen /tmp/MakePictures ../images
#include "TileDrawing.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <functional>

namespace {

// The tile side in pixels; every glyph coordinate below is a pixel of this image.
constexpr int Size = int(TileUnits);

using Glyph = std::function<void(QPainter &)>;

void Box(QPainter &p, QRectF r)
{
    Outline(p);
    p.drawRect(r);
    // The lid line lies at 30% of the box's height.
    p.drawLine(QPointF(r.left(), r.top() + r.height() * 0.3), QPointF(r.right(), r.top() + r.height() * 0.3));
}

void Arrow(QPainter &p, QPointF from, QPointF to)
{
    p.setPen(WhitePen(7));
    p.drawLine(from, to);
    // d is the unit direction of the shaft and n is perpendicular to it. Each head stroke goes 13
    // pixels back along d and 12 aside along n.
    const QPointF d = (to - from) / std::hypot(to.x() - from.x(), to.y() - from.y());
    const QPointF n(-d.y(), d.x());
    p.drawLine(to, to - d * 13 + n * 12);
    p.drawLine(to, to - d * 13 - n * 12);
}

void Magnifier(QPainter &p, QPointF centre, qreal radius)
{
    Outline(p, 7);
    p.drawEllipse(centre, radius, radius);
    // The handle starts 0.72·radius along each axis, about 1.02·radius from the centre, just
    // outside the rim. It ends at 1.7·radius along each axis.
    p.drawLine(centre + QPointF(radius * 0.72, radius * 0.72), centre + QPointF(radius * 1.7, radius * 1.7));
}

void Person(QPainter &p)
{
    Filled(p);
    p.drawEllipse(QPointF(50, 38), 14, 14);
    QPainterPath body;
    body.moveTo(24, 84);
    body.cubicTo(24, 56, 76, 56, 76, 84);
    body.closeSubpath();
    p.drawPath(body);
    // The second figure is half-transparent white (alpha 150), drawn after the first and to its
    // right.
    p.setBrush(QColor(255, 255, 255, 150));
    p.drawEllipse(QPointF(74, 44), 10, 10);
    QPainterPath second;
    second.moveTo(66, 62);
    second.cubicTo(78, 56, 92, 64, 92, 80);
    second.lineTo(80, 80);
    second.cubicTo(80, 72, 75, 66, 66, 62);
    p.drawPath(second);
}

void Tag(QPainter &p)
{
    QPainterPath tag;
    tag.moveTo(30, 28);
    tag.lineTo(60, 28);
    tag.lineTo(86, 54);
    tag.lineTo(58, 82);
    // A five-sided tag, pointed at the right, with a white hole near its upper-left corner.
    tag.lineTo(30, 56);
    tag.closeSubpath();
    Outline(p);
    p.drawPath(tag);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(44, 42), 5, 5);
}

void Stack(QPainter &p)
{
    // Two boxes side by side, with a third centred above them.
    Box(p, QRectF(26, 56, 28, 26));
    Box(p, QRectF(58, 56, 28, 26));
    Box(p, QRectF(42, 26, 28, 26));
}

void Yuan(QPainter &p, QPointF c)
{
    p.setPen(WhitePen(6));
    // Two diagonals meet at c+(0,−2) to form the Y; the stem runs down to c+(0,16), and two bars
    // cross it.
    p.drawLine(c + QPointF(-10, -14), c + QPointF(0, -2));
    p.drawLine(c + QPointF(10, -14), c + QPointF(0, -2));
    p.drawLine(c + QPointF(0, -2), c + QPointF(0, 16));
    p.drawLine(c + QPointF(-10, 2), c + QPointF(10, 2));
    p.drawLine(c + QPointF(-10, 10), c + QPointF(10, 10));
}

bool Save(const QString &folder, const QString &name, const QColor &color, const Glyph &glyph)
{
    QImage image(Size, Size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The tile background is painted before the glyph, so the glyph lies on top.
    Tile(p, color);
    glyph(p);
    // Painting is ended before the image is saved.
    p.end();
    return image.save(folder + "/" + name + ".png");
}

bool SaveArrow(const QString &folder, const QString &name, bool down)
{
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (down) {
        // Translating by 64 and rotating 90° sends (x, y) to (64−y, x). The tip at (58, 32) moves
        // to (32, 58), so the arrow points down.
        p.translate(64, 0);
        p.rotate(90);
    }
    QPainterPath arrow;
    arrow.moveTo(8, 26);
    arrow.lineTo(38, 26);
    arrow.lineTo(38, 14);
    arrow.lineTo(58, 32);
    arrow.lineTo(38, 50);
    arrow.lineTo(38, 38);
    arrow.lineTo(8, 38);
    arrow.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x9f, 0xb3, 0xc8));
    p.drawPath(arrow);
    p.end();
    return image.save(folder + "/" + name + ".png");
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    // A wrong argument count ends with 2. Otherwise every picture is tried, and any failed save
    // makes the result 1.
    if (argc != 2)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    bool ok = true;
    ok &= Save(folder, "rkkd", QColor(0x2e, 0x9d, 0x5b), [](QPainter &p) { Box(p, QRectF(28, 50, 56, 36)); Arrow(p, {56, 18}, {56, 62}); });
    ok &= Save(folder, "rkcx", QColor(0x1f, 0x8a, 0x8a), [](QPainter &p) { Lines(p, 26, 32, 4, 34, 14); Magnifier(p, {68, 58}, 13); });
    ok &= Save(folder, "khml", QColor(0x7b, 0x55, 0xc7), [](QPainter &p) { Person(p); });
    ok &= Save(folder, "ypml", QColor(0x2f, 0x7f, 0xd8), [](QPainter &p) { Tag(p); });
    ok &= Save(folder, "kccx", QColor(0xe0, 0x8a, 0x1e), [](QPainter &p) { Stack(p); });
    ok &= Save(folder, "ckkd", QColor(0xd9, 0x53, 0x4f), [](QPainter &p) { Box(p, QRectF(28, 50, 56, 36)); Arrow(p, {56, 66}, {56, 20}); });
    // The same glyph as rkcx on a different colour.
    ok &= Save(folder, "ckcx", QColor(0xb8, 0x45, 0x6a), [](QPainter &p) { Lines(p, 26, 32, 4, 34, 14); Magnifier(p, {68, 58}, 13); });
    ok &= Save(folder, "bjkd", QColor(0x3a, 0x6f, 0xb0), [](QPainter &p) { Sheet(p, QRectF(30, 22, 48, 64)); Yuan(p, {54, 56}); });
    ok &= Save(folder, "bjcx", QColor(0x2b, 0x5a, 0x8f), [](QPainter &p) { Sheet(p, QRectF(26, 22, 44, 60)); Magnifier(p, {66, 62}, 12); });
    ok &= SaveArrow(folder, "b_arrow_right", false);
    ok &= SaveArrow(folder, "b_arrow_bottom", true);
    return ok ? 0 : 1;
}
