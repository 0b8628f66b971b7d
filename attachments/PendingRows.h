#pragma once

#include "AttachmentRequests.h"

#include <QString>

#include <optional>

// The editor's new rows: what a chosen file or a camera picture becomes before it is sent.

// Pictures by their extension, dot included, compared whole and without regard to case.
bool IsImageExtension(const QString &extension);

// The row of a local file of sizeBytes: a new stored name (a braced GUID and the extension),
// the file's own name, its extension (lower case unless keepCase), its size in whole KB + "K",
// its path; pictures are ticked as default. Nothing for a file above the upload limit.
std::optional<AttachmentFields> PendingRowForFile(const QString &path, qint64 sizeBytes, bool keepCase = false);

// A copy of a row for another attachment of the same file: its own stored name, not default,
// not yet sent.
AttachmentFields CopiedRow(const AttachmentFields &row);
