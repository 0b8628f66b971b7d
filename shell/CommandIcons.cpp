/*
 * Provides the icons of the shell's commands and of the program itself. A command name first looks
 * for a PNG under :/commands/. Failing that, it looks up a drawn icon: a coloured tile with a sign
 * painted over it. Every sign is drawn in units on a 112-unit canvas. DrawImage scales that canvas
 * to the requested pixel size, paints the tile in the icon's colour, then the sign. CommandIcon
 * and ApplicationIcon gather several sizes into one QIcon. The drawing helpers only read their
 * arguments and share no state.
 */
#include "CommandIcons.h"
#include "TileDrawing.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <functional>

namespace {

// Drawn on a canvas of 112 units, the size of the home page's pictures; the tile spans 6..102.
constexpr qreal Units = TileUnits;
// (54, 54) is the middle of the tile span 6..102.
constexpr QPointF Centre(54, 54);

using Sign = std::function<void(QPainter &)>;

// One drawn icon: the tile colour and the function that paints the sign in tile units.
struct DrawnIcon {
    QColor colour;
    Sign sign;
};

void ArrowHead(QPainter &p, QPointF tip, QPointF direction, qreal size = 12)
{
    // The direction is divided by its length, so only its direction counts. The two strokes run
    // back size units along it and size units to either side, at 45 degrees. With tip (54,70) and
    // direction (0,48), they end at (42,58) and (66,58).
    const QPointF d = direction / std::hypot(direction.x(), direction.y());
    const QPointF n(-d.y(), d.x());
    p.drawLine(tip, tip - d * size + n * size);
    p.drawLine(tip, tip - d * size - n * size);
}

void Arrow(QPainter &p, QPointF from, QPointF to)
{
    Outline(p, 7);
    p.drawLine(from, to);
    // The head points along from-to, at the to end.
    ArrowHead(p, to, to - from);
}

// A circle arrow around the centre, open at the top right.
void CircleArrow(QPainter &p, QPointF centre, qreal radius)
{
    Outline(p, 7);
    const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    // Qt arc angles are in sixteenths of a degree, counted anticlockwise from three o'clock. The
    // arc runs from 60 to 340 degrees, leaving an 80-degree gap at the top right.
    p.drawArc(circle, 60 * 16, 280 * 16);
    const qreal angle = qDegreesToRadians(60.0);
    // The minus sign turns y up, because screen y grows downward. The head sits at the 60-degree
    // end and points clockwise, into the gap.
    const QPointF end = centre + QPointF(radius * std::cos(angle), -radius * std::sin(angle));
    ArrowHead(p, end, QPointF(std::sin(angle), std::cos(angle)), 10);
}

void Person(QPainter &p, QPointF head, qreal scale, const QColor &colour = Qt::white)
{
    Filled(p, colour);
    p.drawEllipse(head, 12 * scale, 12 * scale);
    QPainterPath body;
    // The body is closed at the shoulders' width, 48 scale units, 44 below the head's centre; the
    // curve bulges upward between them.
    body.moveTo(head + QPointF(-24 * scale, 44 * scale));
    body.cubicTo(head + QPointF(-24 * scale, 18 * scale), head + QPointF(24 * scale, 18 * scale),
                 head + QPointF(24 * scale, 44 * scale));
    body.closeSubpath();
    p.drawPath(body);
}

// Three nodes: a root and two children joined by branches.
void Tree(QPainter &p)
{
    Outline(p);
    // The root box ends at y 40, the stem drops to the crossbar at 54, and the child boxes start
    // at 64.
    p.drawLine(QPointF(54, 40), QPointF(54, 54));
    p.drawLine(QPointF(34, 54), QPointF(74, 54));
    p.drawLine(QPointF(34, 54), QPointF(34, 64));
    p.drawLine(QPointF(74, 54), QPointF(74, 64));
    Filled(p);
    p.drawRoundedRect(QRectF(42, 22, 24, 18), 4, 4);
    p.drawRoundedRect(QRectF(22, 64, 24, 18), 4, 4);
    p.drawRoundedRect(QRectF(62, 64, 24, 18), 4, 4);
}

void Window(QPainter &p, QRectF r, qreal width = 6)
{
    Outline(p, width);
    p.drawRoundedRect(r, 4, 4);
    // The title bar line lies 12 units below the top.
    p.drawLine(QPointF(r.left(), r.top() + 12), QPointF(r.right(), r.top() + 12));
}

void Gear(QPainter &p, QPointF centre, qreal radius)
{
    Filled(p);
    QPainterPath gear;
    for (int tooth = 0; tooth < 8; ++tooth) {
        QPainterPath rect;
        // Each tooth is a 14-wide bar from 6 units outside the ring to 10 units inside it, so it
        // overlaps the ring and the union is one outline.
        rect.addRoundedRect(QRectF(-7, -radius - 6, 14, 16), 3, 3);
        QTransform turn;
        turn.translate(centre.x(), centre.y());
        // Translate and then rotate turns each tooth about the gear's centre, at 45-degree steps
        // for eight teeth.
        turn.rotate(tooth * 45.0);
        gear = gear.united(turn.map(rect));
    }
    QPainterPath ring;
    ring.addEllipse(centre, radius, radius);
    gear = gear.united(ring);
    QPainterPath hole;
    // The hole has 0.42 of the radius: 8.4 units for the radius of 20 that CentredGear uses.
    hole.addEllipse(centre, radius * 0.42, radius * 0.42);
    p.drawPath(gear.subtracted(hole));
}

void Cylinder(QPainter &p, QRectF r)
{
    Outline(p);
    const qreal lid = 14;
    p.drawEllipse(QRectF(r.left(), r.top(), r.width(), lid));
    // The sides start and end half a lid height in, so they meet the ellipses at their widest
    // points.
    p.drawLine(QPointF(r.left(), r.top() + lid / 2), QPointF(r.left(), r.bottom() - lid / 2));
    p.drawLine(QPointF(r.right(), r.top() + lid / 2), QPointF(r.right(), r.bottom() - lid / 2));
    // A start of 180 degrees with a span of 180 draws the lower half of an ellipse. The second arc
    // does this at mid height, as a band.
    p.drawArc(QRectF(r.left(), r.bottom() - lid, r.width(), lid), 180 * 16, 180 * 16);
    p.drawArc(QRectF(r.left(), r.center().y() - lid / 2, r.width(), lid), 180 * 16, 180 * 16);
}

void Key(QPainter &p, QPointF ring)
{
    Outline(p, 7);
    p.drawEllipse(ring, 12, 12);
    const QPointF start = ring + QPointF(9, 9);
    const QPointF end = ring + QPointF(38, 38);
    p.drawLine(start, end);
    // Two teeth stand at 8 and 16 units back from the shaft's end, each pointing up and right.
    p.drawLine(end - QPointF(8, 8), end - QPointF(8, 8) + QPointF(8, -8));
    p.drawLine(end - QPointF(16, 16), end - QPointF(16, 16) + QPointF(7, -7));
}

void Padlock(QPainter &p)
{
    Outline(p, 7);
    // The shackle's legs run down to y 50, past the body's top at 48, so no gap shows.
    p.drawArc(QRectF(38, 24, 32, 36), 0, 180 * 16);
    p.drawLine(QPointF(38, 42), QPointF(38, 50));
    p.drawLine(QPointF(70, 42), QPointF(70, 50));
    Filled(p);
    p.drawRoundedRect(QRectF(28, 48, 52, 36), 6, 6);
    Filled(p, QColor(0, 0, 0, 70));
    p.drawEllipse(QPointF(54, 62), 5, 5);
    p.drawRect(QRectF(52, 62, 4, 12));
}

void Power(QPainter &p)
{
    Outline(p, 8);
    // The arc runs from 125 to 415 degrees, leaving a 70-degree gap centred at the top. The stroke
    // through that gap runs from 22 down to 52.
    p.drawArc(QRectF(28, 30, 52, 52), 125 * 16, 290 * 16);
    p.drawLine(QPointF(54, 22), QPointF(54, 52));
}

void Tray(QPainter &p)
{
    Outline(p);
    QPainterPath tray;
    tray.moveTo(24, 62);
    tray.lineTo(24, 84);
    tray.lineTo(84, 84);
    tray.lineTo(84, 62);
    p.drawPath(tray);
}

void Import(QPainter &p)
{
    Tray(p);
    // The arrow's tip at 70 reaches below the tray's top at 62.
    Arrow(p, {54, 22}, {54, 70});
}

void Picture(QPainter &p, QRectF r)
{
    Outline(p);
    p.drawRoundedRect(r, 4, 4);
    QPainterPath hills;
    hills.moveTo(r.left() + 4, r.bottom() - 4);
    // The hill points are fractions of the rect, so the picture scales with r; the sun sits a
    // quarter in from the right and 28% down.
    hills.lineTo(r.left() + r.width() * 0.38, r.top() + r.height() * 0.45);
    hills.lineTo(r.left() + r.width() * 0.6, r.top() + r.height() * 0.7);
    hills.lineTo(r.left() + r.width() * 0.75, r.top() + r.height() * 0.55);
    hills.lineTo(r.right() - 4, r.bottom() - 4);
    p.drawPath(hills);
    Filled(p);
    p.drawEllipse(QPointF(r.right() - r.width() * 0.25, r.top() + r.height() * 0.28), 5, 5);
}

void Clock(QPainter &p, QPointF centre, qreal radius)
{
    Outline(p, 7);
    p.drawEllipse(centre, radius, radius);
    p.drawLine(centre, centre + QPointF(0, -radius * 0.6));
    p.drawLine(centre, centre + QPointF(radius * 0.45, radius * 0.3));
}

void Letters(QPainter &p, const QString &text, QRectF r, int pixelSize)
{
    QFont font = p.font();
    font.setPixelSize(pixelSize);
    font.setBold(true);
    p.setFont(font);
    // The pen is white, whatever colour the tile has.
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter, text);
}

void Book(QPainter &p)
{
    Outline(p);
    QPainterPath left;
    left.moveTo(54, 34);
    left.cubicTo(44, 26, 32, 26, 22, 30);
    left.lineTo(22, 80);
    left.cubicTo(32, 76, 44, 76, 54, 84);
    QPainterPath right;
    right.moveTo(54, 34);
    right.cubicTo(64, 26, 76, 26, 86, 30);
    right.lineTo(86, 80);
    right.cubicTo(76, 76, 64, 76, 54, 84);
    p.drawPath(left);
    p.drawPath(right);
    p.drawLine(QPointF(54, 34), QPointF(54, 84));
}

void OrgChart(QPainter &p)
{
    Outline(p);
    p.drawLine(QPointF(54, 40), QPointF(54, 52));
    p.drawLine(QPointF(28, 52), QPointF(80, 52));
    for (const qreal x : {28.0, 54.0, 80.0})
        p.drawLine(QPointF(x, 52), QPointF(x, 64));
    Filled(p);
    p.drawRoundedRect(QRectF(38, 22, 32, 18), 4, 4);
    for (const qreal x : {18.0, 44.0, 70.0})
        p.drawRoundedRect(QRectF(x, 64, 20, 18), 4, 4);
}

void Notepad(QPainter &p)
{
    Outline(p);
    p.drawRoundedRect(QRectF(28, 26, 52, 60), 5, 5);
    for (const qreal x : {40.0, 54.0, 68.0})
        p.drawLine(QPointF(x, 20), QPointF(x, 32));
    // The arguments of Lines are passed through to TileDrawing and are not read here.
    Lines(p, 38, 48, 3, 32, 12);
}

void Megaphone(QPainter &p)
{
    Outline(p);
    QPainterPath horn;
    horn.moveTo(26, 46);
    horn.lineTo(40, 46);
    horn.lineTo(74, 28);
    horn.lineTo(74, 80);
    horn.lineTo(40, 62);
    horn.lineTo(26, 62);
    horn.closeSubpath();
    p.drawPath(horn);
    p.drawLine(QPointF(40, 62), QPointF(46, 82));
    p.drawArc(QRectF(72, 40, 16, 28), -60 * 16, 120 * 16);
}

void Printer(QPainter &p)
{
    Outline(p);
    p.drawRect(QRectF(36, 22, 36, 20));
    p.drawRoundedRect(QRectF(22, 42, 64, 30), 5, 5);
    Filled(p);
    p.drawRect(QRectF(36, 62, 36, 24));
    Filled(p, QColor(0, 0, 0, 60));
    p.drawRect(QRectF(42, 70, 24, 3));
    p.drawRect(QRectF(42, 78, 16, 3));
}

void Folder(QPainter &p)
{
    Outline(p);
    QPainterPath folder;
    folder.moveTo(22, 80);
    folder.lineTo(22, 32);
    folder.lineTo(44, 32);
    folder.lineTo(50, 40);
    folder.lineTo(86, 40);
    folder.lineTo(86, 80);
    folder.closeSubpath();
    p.drawPath(folder);
    p.drawLine(QPointF(22, 50), QPointF(86, 50));
}

void Calculator(QPainter &p)
{
    Outline(p);
    p.drawRoundedRect(QRectF(30, 20, 48, 66), 6, 6);
    p.drawRect(QRectF(38, 28, 32, 14));
    Filled(p);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            p.drawEllipse(QPointF(42 + column * 12, 54 + row * 11), 4, 4);
}

void Cascade(QPainter &p)
{
    Window(p, QRectF(22, 22, 44, 36));
    // The second window is offset by 20 and 24 units, so it overlaps the first.
    Window(p, QRectF(42, 46, 44, 36));
}

void TileWindows(QPainter &p)
{
    Outline(p);
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 2; ++column)
            p.drawRoundedRect(QRectF(24 + column * 32, 24 + row * 32, 26, 26), 4, 4);
}

void Arrange(QPainter &p)
{
    Window(p, QRectF(24, 22, 60, 40));
    Filled(p);
    for (const qreal x : {22.0, 46.0, 70.0})
        p.drawRoundedRect(QRectF(x, 72, 18, 10), 3, 3);
}

void CloseAll(QPainter &p)
{
    Window(p, QRectF(22, 24, 64, 58));
    Outline(p, 7);
    p.drawLine(QPointF(42, 48), QPointF(66, 72));
    p.drawLine(QPointF(66, 48), QPointF(42, 72));
}

void MinimiseAll(QPainter &p)
{
    Window(p, QRectF(22, 24, 64, 58));
    Outline(p, 8);
    p.drawLine(QPointF(38, 68), QPointF(70, 68));
}

void Cloud(QPainter &p)
{
    Outline(p);
    QPainterPath cloud;
    cloud.moveTo(34, 76);
    cloud.cubicTo(18, 76, 18, 54, 34, 54);
    cloud.cubicTo(34, 36, 62, 30, 68, 48);
    cloud.cubicTo(86, 46, 92, 76, 74, 76);
    p.drawPath(cloud);
    // The arrow is drawn from bottom to top, so its head points up into the cloud.
    Arrow(p, {54, 84}, {54, 52});
}

void Globe(QPainter &p)
{
    Outline(p);
    const QRectF ball(24, 24, 60, 60);
    p.drawEllipse(ball);
    p.drawEllipse(QRectF(42, 24, 24, 60));
    p.drawLine(QPointF(24, 54), QPointF(84, 54));
    p.drawArc(QRectF(28, 20, 52, 22), 200 * 16, 140 * 16);
    p.drawArc(QRectF(28, 66, 52, 22), 20 * 16, 140 * 16);
}

void Info(QPainter &p)
{
    Outline(p, 7);
    p.drawEllipse(QRectF(24, 24, 60, 60));
    Filled(p);
    p.drawEllipse(QPointF(54, 39), 5, 5);
    p.drawRoundedRect(QRectF(50, 49, 8, 24), 3, 3);
}

void Server(QPainter &p)
{
    Outline(p);
    p.drawRoundedRect(QRectF(26, 22, 56, 26), 5, 5);
    p.drawRoundedRect(QRectF(26, 58, 56, 26), 5, 5);
    Filled(p);
    p.drawEllipse(QPointF(38, 35), 4, 4);
    p.drawEllipse(QPointF(38, 71), 4, 4);
    p.drawRect(QRectF(50, 33, 22, 4));
    p.drawRect(QRectF(50, 69, 22, 4));
}

void SwapArrows(QPainter &p, QPointF centre)
{
    Outline(p, 5);
    p.drawLine(centre + QPointF(-12, -6), centre + QPointF(12, -6));
    ArrowHead(p, centre + QPointF(12, -6), {1, 0}, 6);
    // The two strokes are 12 units apart and point opposite ways, with small heads of size 6.
    p.drawLine(centre + QPointF(12, 6), centre + QPointF(-12, 6));
    ArrowHead(p, centre + QPointF(-12, 6), {-1, 0}, 6);
}

void ChangeOperator(QPainter &p)
{
    Person(p, {38, 36}, 0.8);
    // The second person is drawn in white at alpha 150, so it appears fainter behind the first.
    Person(p, {72, 36}, 0.8, QColor(255, 255, 255, 150));
    SwapArrows(p, {56, 80});
}

void ListSheet(QPainter &p)
{
    Sheet(p, QRectF(30, 22, 48, 64));
    Lines(p, 40, 44, 3, 28);
}

void CentredGear(QPainter &p)
{
    Gear(p, Centre, 20);
}

void CornerKey(QPainter &p)
{
    Key(p, {38, 38});
}

void ChangeAccount(QPainter &p)
{
    Cylinder(p, QRectF(30, 20, 48, 48));
    SwapArrows(p, {54, 80});
}

const QHash<QString, DrawnIcon> &DrawnIcons()
{
    // The table is a function-local static, so it is built once on first use. Several names share
    // one sign and differ only in colour; a missing name gives no drawn icon.
    static const QHash<QString, DrawnIcon> icons = {
        {"dictionary", {QColor(0x2f, 0x7f, 0xd8), Book}},
        {"department", {QColor(0x3a, 0x6f, 0xb0), OrgChart}},
        {"staff", {QColor(0x8e, 0x5c, 0xc2), [](QPainter &p) { Person(p, {54, 36}, 1.1); }}},
        {"customertype", {QColor(0x7b, 0x55, 0xc7), Tree}},
        {"import-customer", {QColor(0x6a, 0x4f, 0xb5), Import}},
        {"sampletype", {QColor(0x2b, 0x8c, 0xc4), Tree}},
        {"import-samples", {QColor(0x1f, 0x8a, 0x8a), Import}},
        {"import-info", {QColor(0x1f, 0x8a, 0x8a), [](QPainter &p) {
             Sheet(p, QRectF(32, 22, 44, 62));
             Arrow(p, {54, 32}, {54, 70});
         }}},
        {"import-pictures", {QColor(0x1f, 0x8a, 0x8a), [](QPainter &p) { Picture(p, QRectF(22, 28, 64, 52)); }}},
        {"exit", {QColor(0xd9, 0x53, 0x4f), Power}},
        {"notes", {QColor(0xe0, 0xa2, 0x1e), Notepad}},
        {"notice", {QColor(0xe0, 0x6a, 0x1e), Megaphone}},
        {"printcfg", {QColor(0x4a, 0x6f, 0xa5), Printer}},
        {"mysettings", {QColor(0x6b, 0x7c, 0x93), CentredGear}},
        {"backup", {QColor(0x2e, 0x9d, 0x5b), [](QPainter &p) { Cylinder(p, QRectF(30, 22, 48, 62)); }}},
        {"refresh-view", {QColor(0x1f, 0x8a, 0x8a), [](QPainter &p) { CircleArrow(p, Centre, 26); }}},
        {"refresh-keys", {QColor(0x1f, 0x8a, 0x8a), CornerKey}},
        {"refresh-pinyin", {QColor(0x1f, 0x8a, 0x8a), [](QPainter &p) { Letters(p, "拼", QRectF(18, 18, 72, 72), 50); }}},
        {"refresh-clock", {QColor(0x1f, 0x8a, 0x8a), [](QPainter &p) { Clock(p, Centre, 28); }}},
        {"folder", {QColor(0xe0, 0x8a, 0x1e), Folder}},
        {"calculator", {QColor(0x5a, 0x6b, 0x7d), Calculator}},
        {"cascade", {QColor(0x3a, 0x6f, 0xb0), Cascade}},
        {"tile", {QColor(0x3a, 0x6f, 0xb0), TileWindows}},
        {"arrange", {QColor(0x3a, 0x6f, 0xb0), Arrange}},
        {"closeall", {QColor(0xd9, 0x53, 0x4f), CloseAll}},
        {"minimiseall", {QColor(0x3a, 0x6f, 0xb0), MinimiseAll}},
        {"update", {QColor(0x2e, 0x9d, 0x5b), Cloud}},
        {"updatelog", {QColor(0x2b, 0x5a, 0x8f), ListSheet}},
        {"website", {QColor(0x2f, 0x7f, 0xd8), Globe}},
        {"about", {QColor(0x2b, 0x8c, 0xc4), Info}},
        {"syssettings", {QColor(0x3a, 0x6f, 0xb0), CentredGear}},
        {"dataimport", {QColor(0x1f, 0x8a, 0x8a), Import}},
        {"syslog", {QColor(0x5a, 0x6b, 0x7d), ListSheet}},
        {"server", {QColor(0x3a, 0x6f, 0xb0), Server}},
        {"password", {QColor(0xe0, 0xa2, 0x1e), CornerKey}},
        {"changeop", {QColor(0x7b, 0x55, 0xc7), ChangeOperator}},
        {"lock", {QColor(0x5a, 0x6b, 0x7d), Padlock}},
        {"changeaccount", {QColor(0x2e, 0x9d, 0x5b), ChangeAccount}},
    };
    return icons;
}

QImage DrawImage(const DrawnIcon &icon, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Scaling by size over 112 lets signs be drawn in units: at size 32 the factor is about 0.286,
    // so the centre 54 falls near pixel 15.4.
    p.scale(size / Units, size / Units);
    // The tile is painted first, so the sign covers it.
    Tile(p, icon.colour);
    icon.sign(p);
    // Painting is ended before the image is returned.
    p.end();
    return image;
}

QPixmap Draw(const DrawnIcon &icon, int size)
{
    return QPixmap::fromImage(DrawImage(icon, size));
}

// A white card with two rows of swatches and a yellow tag hanging at its lower right corner.
void SampleCard(QPainter &p)
{
    Filled(p);
    p.drawRoundedRect(QRectF(20, 26, 68, 52), 7, 7);
    const QColor swatches[] = {QColor(0xe5, 0x73, 0x73), QColor(0xff, 0xb7, 0x4d), QColor(0x81, 0xc7, 0x84),
                               QColor(0x64, 0xb5, 0xf6), QColor(0xba, 0x68, 0xc8), QColor(0x4d, 0xb6, 0xac)};
    for (int i = 0; i < 6; ++i) {
        Filled(p, swatches[i]);
        // Column i mod 3 and row i div 3 place six swatches in two rows of three, at x 27, 46 and
        // 65 and y 33 and 53.
        p.drawRoundedRect(QRectF(27 + (i % 3) * 19, 33 + (i / 3) * 20, 16, 16), 3, 3);
    }
    QPainterPath tag;
    // The tag is a pentagon pointing left, from x 66 to 94, with a dark hole near its point.
    tag.moveTo(74, 70);
    tag.lineTo(94, 70);
    tag.lineTo(94, 90);
    tag.lineTo(74, 90);
    tag.lineTo(66, 80);
    tag.closeSubpath();
    Filled(p, QColor(0xff, 0xd5, 0x4f));
    p.drawPath(tag);
    Filled(p, QColor(0x1d, 0x4b, 0x8a));
    p.drawEllipse(QPointF(75, 80), 3, 3);
}

const DrawnIcon &ClientIcon()
{
    static const DrawnIcon icon{QColor(0x2f, 0x6d, 0xb5), SampleCard};
    return icon;
}

} // namespace

QIcon CommandIcon(const QString &name)
{
    const QString picture = QStringLiteral(":/commands/") + name + QStringLiteral(".png");
    // A shipped PNG takes precedence over a drawn icon. An empty name skips the file check and,
    // having no drawn entry, yields a null QIcon.
    if (!name.isEmpty() && QFile::exists(picture))
        return QIcon(picture);
    const auto drawn = DrawnIcons().constFind(name);
    if (drawn == DrawnIcons().cend())
        return QIcon();
    QIcon icon;
    // Drawing at 16, 32 and 64 pixels gives each size its own pixmap instead of a scaled one.
    for (const int size : {16, 32, 64})
        icon.addPixmap(Draw(*drawn, size));
    return icon;
}

QImage ApplicationPicture(int size)
{
    // Unlike the icon, this gives a single image at the requested size.
    return DrawImage(ClientIcon(), size);
}

QIcon ApplicationIcon()
{
    QIcon icon;
    // The program icon carries seven sizes, from 16 to 256 pixels, each drawn at its own size.
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(Draw(ClientIcon(), size));
    return icon;
}
