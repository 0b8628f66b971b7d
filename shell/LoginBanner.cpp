/*
 * Paints the login banner by hand on each paint event. It draws a diagonal blue gradient with two
 * faint white circles, then the product title with a short bar under it, then a drawn sample book
 * below. All sizes are fixed pixels except the circles and the book's vertical place, which follow
 * the widget's height.
 */
#include "LoginBanner.h"

#include "LoginState.h"

#include <QPainter>
#include <QPainterPath>

namespace {

const QColor Deep(0x1d, 0x4b, 0x8a);
const QColor Bright(0x4d, 0x8f, 0xd1);

// White at the given alpha, 0 to 255, for the translucent shapes.
QColor White(int alpha)
{
    return QColor(255, 255, 255, alpha);
}

void Background(QPainter &p, const QRectF &r)
{
    // The gradient runs from the top-left corner to a point 70% across the bottom edge, so it
    // shades diagonally.
    QLinearGradient shade(r.topLeft(), QPointF(r.width() * 0.7, r.bottom()));
    shade.setColorAt(0, Deep);
    shade.setColorAt(1, Bright);
    p.fillRect(r, shade);
    p.setPen(Qt::NoPen);
    p.setBrush(White(16));
    // The radii are a share of the height, so the circles grow with the widget; centred near the
    // edges, they are partly clipped.
    p.drawEllipse(QPointF(r.right() - 10, r.top() + 40), r.height() * 0.32, r.height() * 0.32);
    p.setBrush(White(12));
    p.drawEllipse(QPointF(r.left() + 20, r.bottom() - 10), r.height() * 0.28, r.height() * 0.28);
}

void Title(QPainter &p, const QRectF &r)
{
    QFont font = p.font();
    font.setPixelSize(24);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    const QRectF line(r.left() + 28, r.top() + 64, r.width() - 40, 36);
    p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, ProductTitle);
    p.setPen(Qt::NoPen);
    p.setBrush(White(190));
    // A 44 by 4 rounded bar, 8 pixels below the title's line box.
    p.drawRoundedRect(QRectF(line.left(), line.bottom() + 8, 44, 4), 2, 2);
}

// An open sample book: swatches on a card with a tag hanging from it, a second card behind.
void SampleBook(QPainter &p, QPointF centre)
{
    const QSizeF card(176, 128);
    const QRectF front(centre - QPointF(card.width() / 2, card.height() / 2), card);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 30));
    p.drawEllipse(QPointF(centre.x(), front.bottom() + 16), card.width() * 0.55, 8);

    p.save();
    p.translate(centre);
    // The back card is rotated 9 degrees anticlockwise about the centre; restore() returns to the
    // plain transform so the front card stays square.
    p.rotate(-9);
    p.setBrush(White(70));
    p.drawRoundedRect(QRectF(-card.width() / 2 - 6, -card.height() / 2 - 10, card.width(), card.height()), 10, 10);
    p.restore();

    p.setBrush(White(235));
    p.drawRoundedRect(front, 10, 10);
    const QColor swatches[] = {QColor(0xe5, 0x73, 0x73), QColor(0xff, 0xb7, 0x4d), QColor(0x81, 0xc7, 0x84),
                               QColor(0x64, 0xb5, 0xf6), QColor(0xba, 0x68, 0xc8), QColor(0x4d, 0xb6, 0xac)};
    const QSizeF swatch(44, 40);
    for (int i = 0; i < 6; ++i) {
        // Three columns and two rows: 16 + 3*44 + 2*8 = 164 of the card's 176 pixels across, 18 +
        // 2*40 + 10 = 108 of its 128 down.
        const QPointF corner(front.left() + 16 + (i % 3) * (swatch.width() + 8), front.top() + 18 + (i / 3) * (swatch.height() + 10));
        p.setBrush(swatches[i]);
        p.drawRoundedRect(QRectF(corner, swatch), 5, 5);
    }

    const QPointF hole(front.right() - 8, front.bottom() - 10);
    QPainterPath tag;
    tag.moveTo(hole + QPointF(14, 6));
    tag.lineTo(hole + QPointF(44, 6));
    tag.lineTo(hole + QPointF(44, 36));
    tag.lineTo(hole + QPointF(14, 36));
    // The tag is a pentagon pointing left, 30 by 30 with its tip 10 pixels further on, tied to the
    // hole by the short line drawn next.
    tag.lineTo(hole + QPointF(4, 21));
    tag.closeSubpath();
    p.setPen(QPen(White(235), 2));
    p.drawLine(hole, hole + QPointF(8, 14));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0xd5, 0x4f));
    p.drawPath(tag);
    p.setBrush(Deep);
    p.drawEllipse(hole + QPointF(14, 21), 3, 3);
}

} // namespace

LoginBanner::LoginBanner(QWidget *parent)
    : QFrame(parent)
{
    // paintEvent fills the whole rect with the gradient, so Qt need not clear the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void LoginBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF area = rect();
    Background(p, area);
    Title(p, area);
    // The book sits 10 pixels left of centre, at 60% of the height, below the title.
    SampleBook(p, QPointF(area.center().x() - 10, area.top() + area.height() * 0.6));
}
