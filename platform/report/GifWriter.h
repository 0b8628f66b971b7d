#pragma once

#include <QByteArray>
#include <QImage>

// Qt reads GIF but does not write it: a still GIF89a with one 256-colour frame.
QByteArray encodeGif(const QImage &image);
