#pragma once

#include "PictureDecoder.h"
#include "ReportTemplate.h"

#include <QSizeF>

#include <vector>

// The laid-out report: per page, the items with their final place and content,
// in 96-dpi pixels from the page's top-left corner. No device is involved yet.
enum class PlacedKind { Text, Picture, Barcode, Line, Shape, CheckBox, RichText };

struct PlacedItem {
    PlacedKind kind = PlacedKind::Text;
    QString name;               // the template object's name
    QRectF rect;
    QString text;               // Text: the final text; Barcode: the encoded data; RichText: its HTML
    FontStyle font;
    FrameStyle frame;
    QColor fill;
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    bool wordWrap = true;
    TextGap gap;
    int rotation = 0;
    DecodedPicture picture;     // Picture: read once, at the detail it prints with
    bool keepAspect = true;
    bool stretched = true;
    QString barType;            // Barcode
    bool showText = true;
    bool diagonal = false;      // Line
    ShapeKind shape = ShapeKind::Rectangle;
    bool checked = false;       // CheckBox
};

struct PreparedPage {
    QSizeF sizeMm;
    std::vector<PlacedItem> items;
    QSizeF sizePx() const { return sizeMm * (96.0 / 25.4); }
};

struct PreparedReport {
    std::vector<PreparedPage> pages;
    QString printer;
    int copies = 1;
    QString title;              // the "Title" memo's text, for document titles
    QString error;              // non-empty: the layout stopped (limit, cancel) and there are no pages
};
