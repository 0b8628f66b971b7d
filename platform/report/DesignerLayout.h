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

// What the designer does not know, drawn in grey where it lies and written back untouched:
// bands of other kinds (a caption and an area, stacked among the others by their tops) and
// objects of other kinds (an area alone).
struct DesignPlaceholder {
    QRectF caption;         // empty for an object
    QRectF area;
    QString label;
};

class DesignerLayout {
public:
    static constexpr double kCaptionHeight = 18;

    explicit DesignerLayout(const ReportPage &page);

    QSizeF paperSize() const { return paper_; }          // at least as tall as the stacked bands
    QRectF printableArea() const { return printable_; }  // inside the margins
    const QVector<DesignBandPlace> &bands() const { return bands_; }
    const QVector<DesignPlaceholder> &placeholders() const { return placeholders_; }

    // The band under a point (its caption included); -1 when none.
    int bandAt(const QPointF &point) const;
    QPointF bandOrigin(int bandIndex) const;
    // The object's rectangle on the paper; band -1: an object placed on the page, drawn over
    // the band it prints over (its place below the margin moves down by the captions above it).
    QRectF objectRect(int bandIndex, const QRectF &rect) const;
    // The other way: a rectangle on the paper as the object's own (relative to its band or margins).
    QRectF objectRectAt(int bandIndex, const QRectF &paperRect) const;

private:
    double captionsAbovePrinted(double y) const;    // y below the top margin as printed
    double captionsAboveDrawn(double y) const;      // y below the top margin as drawn


    QSizeF paper_;
    QRectF printable_;
    void addPlaceholders(const FrxNode &band, const QPointF &origin, bool everything);

    QVector<DesignBandPlace> bands_;
    QVector<DesignPlaceholder> placeholders_;
    QVector<double> printedTops_;   // each band's top below the margin, as printed one under the other
    QVector<double> captionTops_;   // each caption's top below the margin, as drawn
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
