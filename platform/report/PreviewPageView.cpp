/*
 * Paints one page of a prepared report, which it keeps by reference and which must outlive it;
 * page and zoom changes resize the widget to the page size times the zoom and repaint.
 */
#include "PreviewPageView.h"

#include "PagePainter.h"

#include <QPainter>

PreviewPageView::PreviewPageView(const PreparedReport &report, QWidget *parent) : QWidget(parent), report_(report)
{
    resize(sizeHint());
}

void PreviewPageView::setPage(int index)
{
    if (index < 0 || index >= int(report_.pages.size()))
        return;
    page_ = index;
    resize(sizeHint());
    update();
}

void PreviewPageView::setZoom(double zoom)
{
    // A4 at 0.1 is about 79 px wide, at 8 about 6350.
    zoom_ = qBound(0.1, zoom, 8.0);
    resize(sizeHint());
    update();
}

QSize PreviewPageView::sizeHint() const
{
    if (report_.pages.empty())
        return QSize(1, 1);
    return (report_.pages[page_].sizePx() * zoom_).toSize();
}

void PreviewPageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!report_.pages.empty())
        paintPage(painter, report_.pages[page_], zoom_);
}
