#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

// The PNG file of a picture of one colour, for tests that need real image bytes.
inline QByteArray FilledPngBytes(int width, int height, QColor colour = Qt::darkCyan,
                                 QImage::Format format = QImage::Format_RGB32)
{
    QImage image(width, height, format);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A PNG of 16 bits a channel: small as a file, eight bytes a pixel once decoded.
inline QByteArray DeepPngBytes(int width, int height, QColor colour = QColor(200, 120, 40))
{
    return FilledPngBytes(width, height, colour, QImage::Format_RGBX64);
}
