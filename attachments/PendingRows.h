#pragma once

#include "AttachmentRequests.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QObject;

// The editor's new rows: what a chosen file or a camera picture becomes before it is sent.

// Pictures by their extension, dot included, compared whole and without regard to case. Not a
// search inside the list of picture types: that would take ".jp", ".p" or ".png_" for pictures,
// whose rows would then be sent for thumbnails and open in the picture viewer, which cannot
// show them.
bool IsImageExtension(const QString &extension);

// The row of a local file of sizeBytes: a new stored name (a braced GUID and the extension),
// the file's own name, its extension (lower case unless keepCase), its size in whole KB + "K",
// its path; pictures are ticked as default. Nothing for a file above the upload limit.
std::optional<AttachmentFields> PendingRowForFile(const QString &path, qint64 sizeBytes, bool keepCase = false);

// A copy of a row for another attachment of the same file: its own stored name, not default,
// not yet sent.
AttachmentFields CopiedRow(const AttachmentFields &row);

// The chosen files' sizes read on a worker, so that a slow folder never holds the window: on
// form's thread, added(row) after each file with its pending row (nothing for what is no file or
// too large), then done() after the last. Nothing is called once form is gone.
void AddPendingFilesOnWorker(QObject *form, const QStringList &paths,
                             std::function<void(const std::optional<AttachmentFields> &row)> added,
                             std::function<void()> done);
