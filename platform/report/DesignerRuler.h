#pragma once

#include <QWidget>

// A ruler in millimetres along the canvas: ticks every millimetre, numbers every centimetre.
class DesignerRuler : public QWidget {
    Q_OBJECT
public:
    explicit DesignerRuler(Qt::Orientation orientation, QWidget *parent = nullptr);

    // `origin`: where the paper's edge lies in the ruler's own pixels; `zoom`: canvas pixels per 96-dpi pixel.
    void setPlacement(double origin, double zoom);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Qt::Orientation orientation_;
    double origin_ = 0;
    double zoom_ = 1;
};
