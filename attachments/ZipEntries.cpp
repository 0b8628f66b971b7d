#include "ZipEntries.h"

#include "BoundedZip.h"
#include "Workbook.h"

// On the workbook reader's zip reader: a zip library that wraps minizip exports its symbols,
// which clash with the copy the xlsx writer links into the same program.
std::optional<QByteArray> ReadZipEntry(const QByteArray &archive, const QString &entryName, const QString &kind,
                                       QString *failure, qint64 maxBytes)
{
    try {
        BoundedZip zip(archive, ZipLimits{MaxZipEntries, maxBytes, maxBytes}, kind);
        return zip.read(entryName);
    } catch (const WorkbookError &e) {
        *failure = e.reason();
        return std::nullopt;
    }
}
