#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

// How much a zip archive may unpack: a hostile file (a zip bomb, millions of entries) is
// refused before it can exhaust memory. The sizes are counted while inflating, never taken
// from the archive's own directory.
struct ZipLimits {
    int maxEntries = 10000;
    // An XML part is read as text of twice its size: this keeps a sheet's read within 1 GB.
    qint64 maxEntryBytes = qint64(100) << 20;
    qint64 maxTotalBytes = qint64(300) << 20;
};

// A zip archive in memory whose entries are read whole, within its limits. Our own reader on
// zlib: the zip libraries that wrap minizip export its symbols, which clash with the copy the
// xlsx writer links.
class BoundedZip {
public:
    // Throws WorkbookError when bytes hold no readable zip or too many entries; kind names what
    // the file should have been ("文件不是" kind "：不是完整的压缩文件").
    explicit BoundedZip(const QByteArray &bytes, ZipLimits limits = {},
                        const QString &kind = QStringLiteral("Excel工作簿"));

    bool contains(const QString &name) const;
    // The entry's bytes; throws WorkbookError when it is missing, broken or over the limits.
    QByteArray read(const QString &name);

private:
    QString entryName(const QString &name) const;   // empty when the archive has no such entry

    struct Entry {
        quint16 method = 0;
        quint32 crc = 0;
        quint32 packedSize = 0;
        quint32 localOffset = 0;
    };
    QByteArray bytes_;
    QHash<QString, Entry> entries_;            // by name
    QHash<QString, QString> byLowerCase_;      // lower-case name to name
    ZipLimits limits_;
    qint64 unpacked_ = 0;
    QSet<QString> counted_;   // names of the entries whose size unpacked_ holds
};
