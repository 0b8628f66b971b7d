/*
 * Shows the attachment tiles in a QListWidget in icon mode with a custom delegate. Each item is a
 * TileItem holding the picture as a pixmap and a copy of the tile's AttachmentTile. The delegate
 * paints each cell and flips the check state on a click in the drawn box, and the view's methods
 * read, tick and remove items by index. All cells share one size from the delegate: the picture
 * side plus margins and two text lines.
 */
#include "AttachmentTiles.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// Pixel layout: cell padding, the height of each text line, the check box side and the selection
// frame's pen width.
constexpr int Margin = 6;
constexpr int TextLine = 20;
constexpr int CheckSide = 18;
constexpr int FrameWidth = 3;

class TileItem : public QListWidgetItem {
public:
    // The image is converted once here, so every paint reuses the pixmap; the tooltip is the user
    // name.
    TileItem(const QImage &picture, const AttachmentTile &tile) : picture(QPixmap::fromImage(picture)), tile(tile)
    {
        setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        setCheckState(Qt::Unchecked);
        setToolTip(tile.userName);
    }
    QPixmap picture;
    AttachmentTile tile;
};

QRect pictureRect(const QRect &cell)
{
    const int side = AttachmentTileView::TileSide;
    // Centred across the cell, Margin below its top: in a 268-wide cell the picture starts 6 px
    // in.
    return {cell.left() + (cell.width() - side) / 2, cell.top() + Margin, side, side};
}

QRect checkRect(const QRect &cell)
{
    const QRect p = pictureRect(cell);
    return {p.left() + 4, p.top() + 4, CheckSide, CheckSide};
}

class TileDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        // Fixed size: 256 + 12 = 268 wide and 256 + 40 + 18 = 314 tall, for the picture and two
        // text lines with three margins.
        return {AttachmentTileView::TileSide + 2 * Margin, AttachmentTileView::TileSide + 2 * TextLine + 3 * Margin};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Assumes the view is a QListWidget whose items are all TileItem, as AddTile creates them.
        const auto *view = static_cast<const QListWidget *>(option.widget);
        const auto *item = static_cast<const TileItem *>(view->item(index.row()));
        const QRect cell = option.rect;
        p->save();
        p->setRenderHint(QPainter::SmoothPixmapTransform);
        p->fillRect(cell.adjusted(1, 1, -1, -1), QColor(0xf7, 0xf9, 0xfc));
        const QRect picture = pictureRect(cell);
        p->fillRect(picture, Qt::white);
        if (!item->picture.isNull()) {
            // The pixmap keeps its aspect ratio inside the square: a 512 x 256 image is drawn 256
            // x 128, centred vertically.
            const QSize fitted = item->picture.size().scaled(picture.size(), Qt::KeepAspectRatio);
            const QRect target(picture.center() - QPoint(fitted.width() / 2, fitted.height() / 2), fitted);
            p->drawPixmap(target, item->picture);
        }
        QStyleOptionButton box;
        box.rect = checkRect(cell);
        // The check box is only drawn by the style; clicks on it are handled in editorEvent.
        box.state = QStyle::State_Enabled | (item->checkState() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, p, option.widget);
        const QString top = TileTopText(item->tile);
        if (!top.isEmpty()) {
            p->setPen(QColor(0x1b, 0x7f, 0x2a));
            // The default mark sits right of the check box, in a box 60 px wider than the box.
            p->drawText(box.rect.translated(CheckSide + 4, 0).adjusted(0, 0, 60, 0), Qt::AlignLeft | Qt::AlignVCenter, top);
        }
        const QRect info(picture.left(), picture.bottom() + Margin, picture.width(), TextLine);
        p->setPen(option.palette.color(QPalette::Text));
        // The name is elided in the middle and the remark at its end, each fitted to the picture's
        // width.
        p->drawText(info, Qt::AlignCenter, option.fontMetrics.elidedText(TileInfoText(item->tile), Qt::ElideMiddle, info.width()));
        const QRect bottom = info.translated(0, TextLine);
        p->setPen(Qt::red);
        p->drawText(bottom, Qt::AlignCenter, option.fontMetrics.elidedText(TileBottomText(item->tile), Qt::ElideRight, bottom.width()));
        if (option.state & QStyle::State_Selected) {
            p->setPen(QPen(Qt::red, FrameWidth));
            p->setBrush(Qt::NoBrush);
            p->drawRect(cell.adjusted(2, 2, -2, -2));
        }
        p->restore();
    }

    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        // Only a release inside the drawn box toggles the tick; any other event is returned
        // unhandled.
        if (event->type() == QEvent::MouseButtonRelease
            && checkRect(option.rect).contains(static_cast<QMouseEvent *>(event)->position().toPoint())) {
            const bool ticked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            return model->setData(index, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        }
        return false;
    }
};

} // namespace

AttachmentTileView::AttachmentTileView(QWidget *parent) : QListWidget(parent)
{
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setSpacing(4);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setItemDelegate(new TileDelegate(this));
    setStyleSheet(QStringLiteral("QListWidget { background: #eef2f7; border: none; }"));
}

void AttachmentTileView::AddTile(const QImage &picture, const AttachmentTile &tile)
{
    addItem(new TileItem(picture, tile));
}

const AttachmentTile &AttachmentTileView::Tile(int index) const
{
    // The item must exist and be a TileItem; item() gives null for an index out of range.
    return static_cast<const TileItem *>(item(index))->tile;
}

bool AttachmentTileView::IsTicked(int index) const
{
    return item(index)->checkState() == Qt::Checked;
}

void AttachmentTileView::SetTicked(int index, bool ticked)
{
    item(index)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

void AttachmentTileView::TickAll(bool ticked)
{
    for (int i = 0; i < count(); ++i)
        SetTicked(i, ticked);
}

QList<int> AttachmentTileView::TickedIndexes() const
{
    QList<int> ticked;
    for (int i = 0; i < count(); ++i)
        if (IsTicked(i))
            ticked << i;
    return ticked;
}

int AttachmentTileView::SelectedIndex() const
{
    const QList<QListWidgetItem *> selected = selectedItems();
    return selected.isEmpty() ? -1 : row(selected.first());
}

void AttachmentTileView::RemoveTiles(const QList<qint64> &picFileIds)
{
    // Walks backwards so that taking an item does not shift indexes not yet visited; takeItem
    // gives up ownership, so the item is deleted here.
    for (int i = count() - 1; i >= 0; --i)
        if (picFileIds.contains(Tile(i).picFileId))
            delete takeItem(i);
}
