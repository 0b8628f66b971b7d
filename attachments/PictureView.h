#pragma once

#include <QGraphicsView>
#include <QImage>

class QGraphicsPixmapItem;

// A picture from its bytes, its format known from the content; when it cannot be read, the
// picture is null and failure says why (a picture larger than Qt's reader takes, a damaged one,
// no picture at all).
struct PictureRead {
    QImage picture;
    QString failure;
};
PictureRead ReadPicture(const QByteArray &bytes);

// A picture fitted into the view (small ones enlarged), zoomed by the wheel (and, when asked,
// by clicks: left in, right out), scrolled by dragging with the hand cursor. The picture it
// holds, turns included, is what an export saves.
class PictureView : public QGraphicsView {
    Q_OBJECT
public:
    explicit PictureView(QWidget *parent = nullptr);

    void ShowPicture(const QImage &picture);
    void Clear();
    const QImage &Picture() const { return picture_; }
    // Quarter turns: -90 clockwise, +90 counter-clockwise.
    void Rotate(int degrees);
    // The zoom in percent of the picture's own size; the wheel zooms from there.
    void SetZoomPercent(int percent);
    int ZoomPercent() const;
    // Shows a live frame without resetting the zoom.
    void ShowFrame(const QImage &frame);
    void SetClickZoom(bool on) { clickZoom_ = on; }

protected:
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void Fit();
    void ZoomBy(double factor);   // about the point under the mouse

    QImage picture_;
    QGraphicsPixmapItem *item_ = nullptr;
    bool fitted_ = true;   // until the operator zooms
    bool clickZoom_ = false;
    QPoint pressedAt_;
};
