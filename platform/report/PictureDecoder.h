#pragma once

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QString>

// A report picture read once, at no more detail than its frame shows at 300 dpi (which
// no printer surpasses for a photo): a 12-megapixel photo in a label becomes a few
// hundred pixels, for the PDF, the printer and the preview alike.
struct DecodedPicture {
    QImage image;        // null when the picture cannot be read
    QSize sourceSize;    // pixels of the stored picture
    QString error;       // why it cannot be read
};

// `framePx`: the picture object in 96-dpi pixels; `keepAspect` and `stretched` as it has them.
DecodedPicture decodePicture(const QByteArray &bytes, const QSizeF &framePx, bool keepAspect, bool stretched);

// Where a picture of `sourceSize` sits in its frame (96-dpi pixels).
QRectF pictureTarget(const QRectF &frame, const QSize &sourceSize, bool keepAspect, bool stretched);
