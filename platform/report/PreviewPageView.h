#pragma once

#include "PreparedReport.h"

#include <QWidget>

// One page of a prepared report at a zoom factor, on white paper.
class PreviewPageView : public QWidget {
    Q_OBJECT
public:
    explicit PreviewPageView(const PreparedReport &report, QWidget *parent = nullptr);

    void setPage(int index);
    int page() const { return page_; }
    void setZoom(double zoom);
    double zoom() const { return zoom_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const PreparedReport &report_;
    int page_ = 0;
    double zoom_ = 1.0;
};
