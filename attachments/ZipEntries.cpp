#include "ZipEntries.h"

#include <QBuffer>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

std::optional<QByteArray> ReadZipEntry(const QByteArray &archive, const QString &entryName, qint64 maxBytes)
{
    QBuffer buffer;
    buffer.setData(archive);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdUnzip) || zip.getEntriesCount() > MaxZipEntries || zip.getEntriesCount() < 0)
        return std::nullopt;
    if (!zip.setCurrentFile(entryName))
        return std::nullopt;
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes;
    char chunk[65536];
    for (;;) {
        const qint64 n = file.read(chunk, sizeof chunk);
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        if (bytes.size() + n > maxBytes)
            return std::nullopt;
        bytes.append(chunk, n);
    }
    file.close();
    if (file.getZipError() != UNZ_OK)   // a damaged entry fails its check at the end
        return std::nullopt;
    return bytes;
}
