/*
 * Animates a spinner. A timer fires every 80 ms, moves the step that marks the brightest of the
 * twelve segments, and repaints. Painting draws each segment fainter the further it trails that
 * step. start and stop only run or halt the timer, while setActive also shows or hides the widget.
 */
#include "ActivityIndicator.h"

#include <QPainter>

ActivityIndicator::ActivityIndicator(QWidget *parent) : QWidget(parent) {
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % segments;
        update();
    });
}

void ActivityIndicator::start() {
    m_timer.start();
}

void ActivityIndicator::stop() {
    m_timer.stop();
}

void ActivityIndicator::setActive(bool on) {
    setVisible(on);
    on ? start() : stop();
}

void ActivityIndicator::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int side = std::min(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    const double outer = side / 2.0 - 1;
    const double inner = outer * 0.55;
    QColor colour = palette().color(QPalette::Highlight);
    QPen pen(colour, std::max(2.0, side / 10.0), Qt::SolidLine, Qt::RoundCap);
    for (int i = 0; i < segments; ++i) {
        int age = (m_step - i + segments) % segments;   // 0 = the brightest
        // Alpha falls in a straight line from 1.0 at age 0 to 0.2 at age 11; with step 3, segment
        // 4 has age (3 - 4 + 12) % 12 = 11 and is the faintest.
        colour.setAlphaF(1.0 - 0.8 * age / (segments - 1));
        pen.setColor(colour);
        painter.setPen(pen);
        painter.save();
        painter.rotate(360.0 * i / segments);
        painter.drawLine(QPointF(0, -inner), QPointF(0, -outer));
        painter.restore();
    }
}
