#include "DesignerLayout.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {
constexpr double kPxPerMm = 96.0 / 25.4;
}

QSizeF paperSizeMm(const ReportPage &page)
{
    const double w = page.paperWidth, h = page.paperHeight;
    return page.landscape && w < h ? QSizeF(h, w) : QSizeF(w, h);
}

DesignerLayout::DesignerLayout(const ReportPage &page)
{
    const QSizeF mm = paperSizeMm(page);
    const double left = page.leftMargin * kPxPerMm, top = page.topMargin * kPxPerMm;
    const double width = (mm.width() - page.leftMargin - page.rightMargin) * kPxPerMm;
    QVector<int> order(page.bands.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return page.bands[a].top < page.bands[b].top; });
    double y = top;
    for (int i : order) {
        DesignBandPlace place;
        place.index = i;
        place.caption = QRectF(left, y, width, kCaptionHeight);
        y += kCaptionHeight;
        place.area = QRectF(left, y, width, std::max(0.0, page.bands[i].height));
        y += place.area.height();
        bands_.append(place);
    }
    const double bottom = page.bottomMargin * kPxPerMm;
    paper_ = QSizeF(mm.width() * kPxPerMm, std::max(mm.height() * kPxPerMm, y + bottom));
    printable_ = QRectF(left, top, width, paper_.height() - top - bottom);
}

int DesignerLayout::bandAt(const QPointF &point) const
{
    for (const auto &b : bands_)
        if (point.y() >= b.caption.top() && point.y() < b.area.bottom() && point.x() >= b.area.left() - 1
            && point.x() <= b.area.right() + 1)
            return b.index;
    return -1;
}

QPointF DesignerLayout::bandOrigin(int bandIndex) const
{
    for (const auto &b : bands_)
        if (b.index == bandIndex)
            return b.area.topLeft();
    return printable_.topLeft();
}

QRectF DesignerLayout::objectRect(int bandIndex, const QRectF &rect) const
{
    return rect.translated(bandOrigin(bandIndex));
}

double snapStep(SnapGrid grid)
{
    switch (grid) {
    case SnapGrid::HalfMillimetre: return 0.5 * kPxPerMm;
    case SnapGrid::FourPixels: return 4;
    case SnapGrid::None: break;
    }
    return 0;
}

double snapped(double value, SnapGrid grid)
{
    const double step = snapStep(grid);
    return step > 0 ? std::round(value / step) * step : value;
}

QVector<QRectF> aligned(const QVector<QRectF> &rects, Alignment how)
{
    if (rects.size() < 2)
        return rects;
    const QRectF &first = rects.first();   // the first selected is the reference
    QVector<QRectF> out = rects;
    for (QRectF &r : out) {
        switch (how) {
        case Alignment::Left: r.moveLeft(first.left()); break;
        case Alignment::Right: r.moveRight(first.right()); break;
        case Alignment::HCenter: r.moveCenter(QPointF(first.center().x(), r.center().y())); break;
        case Alignment::Top: r.moveTop(first.top()); break;
        case Alignment::Bottom: r.moveBottom(first.bottom()); break;
        case Alignment::VCenter: r.moveCenter(QPointF(r.center().x(), first.center().y())); break;
        }
    }
    return out;
}

QVector<QRectF> distributed(const QVector<QRectF> &rects, Spacing how)
{
    if (rects.size() < 3)
        return rects;
    const bool across = how == Spacing::Horizontal;
    const auto start = [&](const QRectF &r) { return across ? r.left() : r.top(); };
    const auto length = [&](const QRectF &r) { return across ? r.width() : r.height(); };
    QVector<int> order(rects.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return start(rects[a]) < start(rects[b]); });
    const QRectF &first = rects[order.first()], &last = rects[order.last()];
    double total = 0;
    for (const QRectF &r : rects)
        total += length(r);
    const double gap = (start(last) + length(last) - start(first) - total) / double(rects.size() - 1);
    QVector<QRectF> out = rects;
    double at = start(first);
    for (int i : order) {
        if (across)
            out[i].moveLeft(at);
        else
            out[i].moveTop(at);
        at += length(rects[i]) + gap;
    }
    return out;
}
