/*
 * Reads a stored picture once at the size its frame prints at, capped at 300 dpi and at its own
 * size. decodePicture reads only the stored size first, places it with pictureTarget, then reads
 * the pixels; a failure leaves a null image and a message.
 */
#include "PictureDecoder.h"

#include <QBuffer>
#include <QImageReader>

// 300 / 96 = 3.125, so a target 200 px wide asks for 625 pixels.
static constexpr double kPictureScale = 300.0 / 96.0;

QRectF pictureTarget(const QRectF &frame, const QSize &sourceSize, bool keepAspect, bool stretched)
{
    if (!stretched)
        return QRectF(frame.topLeft(), QSizeF(sourceSize).boundedTo(frame.size()));
    if (!keepAspect || sourceSize.isEmpty())
        return frame;
    // 400×200 in a 300×300 frame becomes 300×150, centred 75 px down.
    QRectF target(QPointF(), QSizeF(sourceSize).scaled(frame.size(), Qt::KeepAspectRatio));
    target.moveCenter(frame.center());
    return target;
}

DecodedPicture decodePicture(const QByteArray &bytes, const QSizeF &framePx, bool keepAspect, bool stretched)
{
    DecodedPicture out;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    out.sourceSize = reader.size();
    if (!out.sourceSize.isValid()) {
        out.error = QStringLiteral("图片无法读取：%1").arg(reader.errorString());
        return out;
    }
    const QSizeF target = pictureTarget(QRectF(QPointF(), framePx), out.sourceSize, keepAspect, stretched).size();
    // At least 1×1, so an empty frame still asks for a valid size.
    const QSize wanted = (target * kPictureScale).toSize().expandedTo(QSize(1, 1));
    // JPEG decodes straight to the smaller size, so a photo past Qt's allocation limit
    // still prints; other formats are read whole first.
    if (wanted.width() < out.sourceSize.width() || wanted.height() < out.sourceSize.height())
        reader.setScaledSize(wanted.boundedTo(out.sourceSize));
    out.image = reader.read();
    if (out.image.isNull())
        out.error = QStringLiteral("图片无法读取（%1 × %2）：%3")
                        .arg(out.sourceSize.width())
                        .arg(out.sourceSize.height())
                        .arg(reader.errorString());
    return out;
}
