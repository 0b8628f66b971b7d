#pragma once

#include "ReportTemplate.h"

#include <QHash>

// Where the designer shows a page's parts, in 96-dpi pixels from the paper's top-left
// corner: the bands stacked in order from the top margin, each under a caption strip,
// and the objects in their bands. The canvas, its hit tests and the drops use it.
struct DesignBandPlace {
    int index = 0;          // in the page's bands
    QRectF caption;
    QRectF area;            // the band itself
};

class DesignerLayout {
public:
    static constexpr double kCaptionHeight = 18;

    explicit DesignerLayout(const ReportPage &page);

    QSizeF paperSize() const { return paper_; }          // at least as tall as the stacked bands
    QRectF printableArea() const { return printable_; }  // inside the margins
    const QVector<DesignBandPlace> &bands() const { return bands_; }

    // The band under a point (its caption included); -1 when none.
    int bandAt(const QPointF &point) const;
    QPointF bandOrigin(int bandIndex) const;
    // The object's rectangle on the paper; band -1: an object placed on the page.
    QRectF objectRect(int bandIndex, const QRectF &rect) const;

private:
    QSizeF paper_;
    QRectF printable_;
    QVector<DesignBandPlace> bands_;
};

// Paper width and height in millimetres as it lies (landscape turns upright paper).
QSizeF paperSizeMm(const ReportPage &page);

// The snap grid: 0.5 mm or 4 pixels; none rounds nothing.
enum class SnapGrid { None, HalfMillimetre, FourPixels };
double snapStep(SnapGrid grid);   // pixels; 0 for none
double snapped(double value, SnapGrid grid);

// Aligning and spacing a selection (rectangles in one coordinate system).
enum class Alignment { Left, HCenter, Right, Top, VCenter, Bottom };
enum class Spacing { Horizontal, Vertical };
QVector<QRectF> aligned(const QVector<QRectF> &rects, Alignment how);
// Equal gaps between the first and the last in the direction (at least three rectangles).
QVector<QRectF> distributed(const QVector<QRectF> &rects, Spacing how);
