/*
 * Decodes picture bytes and shows them in a graphics view that fits, zooms, rotates and takes live
 * frames. ReadPicture says why a failed read failed. PictureView keeps the current image in
 * picture_ and one pixmap item in its scene. The fitted_ flag decides whether a resize refits the
 * picture or keeps the operator's zoom.
 */
#include "PictureView.h"

#include <QApplication>
#include <QBuffer>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QImageReader>
#include <QWheelEvent>

PictureRead ReadPicture(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // The size comes from the header before read(), so it is known even when decoding is refused.
    const QSize size = reader.size();
    const QImage picture = reader.read();
    if (!picture.isNull())
        return {picture, QString()};
    if (reader.error() == QImageReader::UnsupportedFormatError)
        return {QImage(), QStringLiteral("文件不是可以显示的图片")};
    // Qt's reader refuses a picture whose pixels take more than its limit; 4 bytes a pixel at most
    const qint64 megabytes = qint64(size.width()) * size.height() * 4 / (1024 * 1024);
    if (size.isValid() && QImageReader::allocationLimit() > 0 && megabytes >= QImageReader::allocationLimit())
        return {QImage(), QStringLiteral("图片过大：%1×%2像素，无法显示").arg(size.width()).arg(size.height())};
    return {QImage(), QStringLiteral("文件内容已损坏：图片无法读取")};
}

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
    // Clear also resets the transform, so a new picture starts unscaled before Fit.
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
    // Rotate(-90) turns by +90 in QTransform, which is clockwise on a y-down screen. The turned
    // image replaces picture_ and is refitted, dropping any zoom.
    ShowPicture(picture_.transformed(QTransform().rotate(-degrees)));
}

void PictureView::Fit()
{
    if (item_ && fitted_)
        fitInView(item_, Qt::KeepAspectRatio);
}

void PictureView::ZoomBy(double factor)
{
    if (!item_)
        return;
    fitted_ = false;
    scale(factor, factor);
}

void PictureView::wheelEvent(QWheelEvent *event)
{
    // An upward step zooms in by 1.25; any other, a zero delta included, zooms out by 0.8, its
    // inverse.
    ZoomBy(event->angleDelta().y() > 0 ? 1.25 : 0.8);
}

void PictureView::mousePressEvent(QMouseEvent *event)
{
    pressedAt_ = event->position().toPoint();
    QGraphicsView::mousePressEvent(event);
}

// A click zooms; a press that moved further was a drag, which scrolled.
void PictureView::mouseReleaseEvent(QMouseEvent *event)
{
    QGraphicsView::mouseReleaseEvent(event);
    // The base class handles the release first, ending any drag. A press that moved less than the
    // drag distance (Manhattan length) is a click.
    const bool click = (event->position().toPoint() - pressedAt_).manhattanLength() < QApplication::startDragDistance();
    if (clickZoom_ && click && (event->button() == Qt::LeftButton || event->button() == Qt::RightButton))
        ZoomBy(event->button() == Qt::LeftButton ? 1.25 : 0.8);
}

void PictureView::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    // Refits only while fitted_; after a zoom the scale stays.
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
    // m11 is the horizontal scale, which equals the vertical one because every scale here is
    // uniform and rotation is applied to the image, not the transform.
    return qRound(transform().m11() * 100);
}

void PictureView::ShowFrame(const QImage &frame)
{
    // Unlike ShowPicture, this neither clears the scene nor resets the transform or fitted_.
    picture_ = frame;
    if (!item_) {
        item_ = scene()->addPixmap(QPixmap::fromImage(frame));
    } else {
        item_->setPixmap(QPixmap::fromImage(frame));
    }
    scene()->setSceneRect(item_->boundingRect());
}
