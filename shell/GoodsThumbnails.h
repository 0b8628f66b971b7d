#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

class MemTable;

// The small thumbnails ("s_" + file name, "AA_GetFile/" fileflag 1) of a page of samples,
// fetched over several connections at once rather than one round trip after another.
// One entry per name, in order; empty for an empty name and for a failed fetch.
std::vector<QByteArray> FetchThumbnails(const QStringList &fileNames, int connections = 8);

// The picture names (by_filename) of the rows that can show a thumbnail (picfile), with their keys;
// none when the rows lack either field.
struct RowPictureNames {
    QList<qint64> keys;
    QStringList names;
};
RowPictureNames PictureNamesOf(const MemTable &rows, const QString &keyField);
// The fetched pictures into the rows of their keys; empty pictures and rows gone are skipped, the
// current row stays current.
void WritePictures(MemTable &rows, const QString &keyField, const RowPictureNames &of,
                   const std::vector<QByteArray> &pictures);
