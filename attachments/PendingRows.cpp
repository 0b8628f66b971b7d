/*
 * Turns local files into pending attachment rows before they are sent. PendingRowForFile checks
 * the size limit, gives the stored copy a new GUID name with the extension, and ticks pictures by
 * IsImageExtension. CopiedRow reuses a row under a fresh stored name. AddPendingFilesOnWorker
 * reads the sizes on a worker and hands each row back to the form's thread through Synchronize,
 * stopping at the first call that does not go through.
 */
#include "PendingRows.h"

#include "TextHelpers.h"
#include "Worker.h"

#include <QFileInfo>
#include <QPointer>

bool IsImageExtension(const QString &extension)
{
    // contains compares whole strings, so ".png_old" counts only as itself.
    static const QStringList pictures = {".png_old", ".gif", ".png", ".jpg", ".jpeg", ".bmp",
                                         ".ico", ".emf", ".wmf", ".tif", ".tiff"};
    return pictures.contains(extension.toLower());
}

namespace {

// The extension with its dot, also of a name that is only one (".jpg"); none for a name without a
// dot, or ending in its dot.
QString extensionOf(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // "a.JPG" gives ".JPG" and ".jpg" gives ".jpg"; "a." and "a" give an empty string.
    return dot < 0 || dot == fileName.size() - 1 ? QString() : fileName.mid(dot);
}

} // namespace

std::optional<AttachmentFields> PendingRowForFile(const QString &path, qint64 sizeBytes, bool keepCase)
{
    // Truncating division: 1500 bytes count as 1K, anything under 1024 bytes as 0K.
    const qint64 sizeKb = sizeBytes / 1024;
    if (!FileSizeAllowed(sizeKb))
        return std::nullopt;
    const QFileInfo info(path);
    AttachmentFields row;
    row.userName = info.fileName();
    const QString extension = extensionOf(row.userName);
    row.fileType = keepCase ? extension : extension.toLower();
    row.fileName = NewGuidText() + row.fileType;
    row.fileSize = QString::number(sizeKb) + u'K';
    row.filePath = info.absoluteFilePath();
    row.showFlag = IsImageExtension(extension) ? 1 : 0;
    row.defaultFlag = row.showFlag == 1;
    return row;
}

AttachmentFields CopiedRow(const AttachmentFields &row)
{
    AttachmentFields copy = row;
    // Id 0 marks the copy as not yet sent; only the original keeps its default tick.
    copy.picFileId = 0;
    copy.defaultFlag = false;
    copy.fileName = NewGuidText() + row.fileType;
    return copy;
}

void AddPendingFilesOnWorker(QObject *form, const QStringList &paths,
                             std::function<void(const std::optional<AttachmentFields> &row)> added,
                             std::function<void()> done)
{
    StartWorker([form = QPointer<QObject>(form), paths, added = std::move(added), done = std::move(done)] {
        for (const QString &path : paths) {
            const QFileInfo info(path);
            const std::optional<AttachmentFields> row = info.isFile() ? PendingRowForFile(path, info.size()) : std::nullopt;
            // When Synchronize reports false the loop ends, so done is not called either.
            if (!Synchronize(form, [&](QObject *) { added(row); }))
                return;
        }
        Synchronize(form, [&](QObject *) { done(); });
    });
}
