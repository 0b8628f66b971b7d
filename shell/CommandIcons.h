#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

// The picture of a ribbon or menu command, by the name the command table gives it: one of the
// home page's pictures, or one drawn here in the same style (a coloured tile with a white
// sign). A null icon for a name that is neither.
QIcon CommandIcon(const QString &name);

// The client's own picture (window icon, desktop entry, about box): a sample card with six
// swatches and a tag on the program's blue tile, drawn in the same strokes.
QImage ApplicationPicture(int size);
QIcon ApplicationIcon();
