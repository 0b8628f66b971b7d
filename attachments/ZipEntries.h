#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// One entry of a zip archive held in memory (an Office file). The archive is bounded: more
// than MaxZipEntries entries, or an entry that inflates beyond MaxZipEntryBytes, is refused,
// whatever the archive's own directory claims.
constexpr int MaxZipEntries = 10000;
constexpr qint64 MaxZipEntryBytes = 64ll * 1024 * 1024;

// The entry's bytes; nothing when the archive is broken, too large or lacks the entry, with the
// reason in failure. kind names what the archive should be ("Word文档").
std::optional<QByteArray> ReadZipEntry(const QByteArray &archive, const QString &entryName, const QString &kind,
                                       QString *failure, qint64 maxBytes = MaxZipEntryBytes);
