#pragma once

#include "AttachmentRules.h"

#include <QImage>
#include <QListWidget>

// The browser's grid of 256 x 256 tiles: each with its picture stretched to the tile, a check
// box, the default mark, the name and the remark in red; the selected tile is framed in red.
class AttachmentTileView : public QListWidget {
    Q_OBJECT
public:
    static constexpr int TileSide = 256;

    explicit AttachmentTileView(QWidget *parent = nullptr);

    void AddTile(const QImage &picture, const AttachmentTile &tile);
    int TileCount() const { return count(); }
    const AttachmentTile &Tile(int index) const;
    bool IsTicked(int index) const;
    void SetTicked(int index, bool ticked);
    void TickAll(bool ticked);
    QList<int> TickedIndexes() const;   // in tile order
    int SelectedIndex() const;          // -1 without a selected tile
    // Removes the tiles of these attachments.
    void RemoveTiles(const QList<qint64> &picFileIds);
};
