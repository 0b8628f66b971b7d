/*
 * Maps a toolbar image index to an icon. Indices 0 to 8 take a standard pixmap of the
 * application's current style, in table order. Indices 9 to 11 draw a 16-pixel disc in grey, green
 * or red. Any other index gives a null icon.
 */
#include "ToolbarImages.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

namespace {

// The three upload states: a grey, green or red disc.
QIcon stateDisc(const QColor &colour)
{
    // The 12×12 disc sits in the 16×16 picture with a two-pixel margin, and its outline is the
    // fill colour made darker by darker(130).
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(colour.darker(130));
    p.setBrush(colour);
    p.drawEllipse(QRectF(2, 2, 12, 12));
    return QIcon(picture);
}

} // namespace

QIcon ToolbarImage(int index)
{
    static const QStyle::StandardPixmap pictures[] = {
        QStyle::SP_FileDialogNewFolder, QStyle::SP_FileDialogDetailedView, QStyle::SP_TrashIcon,
        QStyle::SP_DialogCloseButton,   QStyle::SP_MediaSkipBackward,      QStyle::SP_MediaSeekBackward,
        QStyle::SP_MediaSeekForward,    QStyle::SP_MediaSkipForward,       QStyle::SP_DialogSaveButton};
    switch (index) {
    case 9:
        return stateDisc(QColor(0xb0, 0xb0, 0xb0));
    case 10:
        return stateDisc(QColor(0x2e, 0xa0, 0x43));
    case 11:
        return stateDisc(QColor(0xd9, 0x30, 0x25));
    default:
        // Only 0 to 8 reach the table here; negative indices and those from 12 up return an empty
        // QIcon instead of indexing the array.
        if (index >= 0 && index < int(std::size(pictures)))
            return QApplication::style()->standardIcon(pictures[index]);
        return QIcon();
    }
}
