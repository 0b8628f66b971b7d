#include "PictureView.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QWheelEvent>

PictureView::PictureView(QWidget *parent) : QGraphicsView(parent)
{
    setScene(new QGraphicsScene(this));
    setDragMode(QGraphicsView::ScrollHandDrag);
    viewport()->setCursor(Qt::OpenHandCursor);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setRenderHint(QPainter::SmoothPixmapTransform);
    setBackgroundBrush(QColor(0x3a, 0x3f, 0x47));
    setFocusPolicy(Qt::NoFocus);
}

void PictureView::ShowPicture(const QImage &picture)
{
    Clear();
    picture_ = picture;
    item_ = scene()->addPixmap(QPixmap::fromImage(picture_));
    scene()->setSceneRect(item_->boundingRect());
    fitted_ = true;
    Fit();
}

void PictureView::Clear()
{
    scene()->clear();
    item_ = nullptr;
    picture_ = QImage();
    resetTransform();
}

void PictureView::Rotate(int degrees)
{
    if (picture_.isNull())
        return;
    ShowPicture(picture_.transformed(QTransform().rotate(-degrees)));
}

void PictureView::Fit()
{
    if (item_ && fitted_)
        fitInView(item_, Qt::KeepAspectRatio);
}

void PictureView::wheelEvent(QWheelEvent *event)
{
    if (!item_)
        return;
    fitted_ = false;
    const double factor = event->angleDelta().y() > 0 ? 1.25 : 0.8;
    scale(factor, factor);
}

void PictureView::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    Fit();
}

void PictureView::SetZoomPercent(int percent)
{
    fitted_ = false;
    resetTransform();
    scale(percent / 100.0, percent / 100.0);
}

int PictureView::ZoomPercent() const
{
    return qRound(transform().m11() * 100);
}

void PictureView::ShowFrame(const QImage &frame)
{
    picture_ = frame;
    if (!item_) {
        item_ = scene()->addPixmap(QPixmap::fromImage(frame));
    } else {
        item_->setPixmap(QPixmap::fromImage(frame));
    }
    scene()->setSceneRect(item_->boundingRect());
}
