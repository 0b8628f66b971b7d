#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/types.h>

// The files the server writes (backups, attachments and their thumbnails, print templates, its
// log) hold what its database holds: password hashes, identity-card numbers, private notes. Each
// takes the database file's mode, and each folder of them that mode with the right to enter it
// wherever it gives the right to read (0600 and 0700 beside a database of 0600). None is ever
// writable by other users than the owner and the group.
class FileModes {
public:
    FileModes() = default;   // owner only
    // The modes that the database file at path gives; a missing file gives the default.
    static FileModes ofDatabase(const QString &path);

    mode_t fileMode() const { return file_; }
    mode_t folderMode() const { return folder_; }

    // Makes the folder and its missing parents, each with the folder mode; folders there already
    // keep theirs. Throws when it cannot.
    void makeFolder(const QString &path) const;
    // The whole file written under a temporary name and moved into place; throws when it cannot.
    void writeFile(const QString &path, const QByteArray &bytes) const;
    // A new empty file, for a writer that opens it by its name (a database copy); throws when
    // the name is taken or the file cannot be made.
    void createFile(const QString &path) const;
    // Opens file to append to path, made where missing; a regular file gets the file mode.
    // Throws when it cannot be opened.
    void openToAppend(QFile &file, const QString &path) const;

private:
    mode_t file_ = 0600;
    mode_t folder_ = 0700;
};
