#pragma once

#include <QIcon>
#include <QString>

// The picture of a ribbon or menu command, by the name the command table gives it: one of the
// home page's pictures, or one drawn here in the same style (a coloured tile with a white
// sign). A null icon for a name that is neither.
QIcon CommandIcon(const QString &name);
