#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// A report picture decoded at the size it prints. Pictures of a report are decoded once
// per printed size and kept for repaints and further pages.
struct DecodedPicture {
    QImage image;        // null when the picture cannot be read
    QSize sourceSize;    // pixels of the stored picture
    QString error;       // why it cannot be read
};

// `boxPx`: the frame in 96-dpi pixels; `scale`: device pixels per 96-dpi pixel. Photos get
// no more detail than 300 dpi, which no printer shows. `keepAspect` and `stretched` as the
// picture object has them.
DecodedPicture decodedPicture(const QByteArray &bytes, const QSizeF &boxPx, double scale, bool keepAspect,
                              bool stretched);

// Where a picture of `sourceSize` sits in its frame (96-dpi pixels).
QRectF pictureTarget(const QRectF &frame, const QSize &sourceSize, bool keepAspect, bool stretched);
