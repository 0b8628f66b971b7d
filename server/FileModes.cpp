#include "FileModes.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

[[noreturn]] void fail(const QString &what, const QString &path, const QString &reason)
{
    throw std::runtime_error((what + u' ' + QDir::toNativeSeparators(path) + QStringLiteral(": ") + reason).toStdString());
}

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// A descriptor of a file made with mode, which the process's umask may have narrowed: set it
// exactly, never wider than the mode it was made with.
bool setMode(int fd, mode_t mode) { return ::fchmod(fd, mode) == 0; }

}  // namespace

FileModes FileModes::ofDatabase(const QString &path)
{
    FileModes modes;
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return modes;
    // The owner always reads and writes what the server made; nobody runs it, and no other user
    // of the machine may change it, whatever the database allows.
    modes.file_ = (status.st_mode & 0664) | 0600;
    modes.folder_ = modes.file_ | ((modes.file_ & 0444) >> 2) | 0700;
    return modes;
}

// Folders there already keep their mode: one shared with others (a sticky temporary folder, a
// group's share) is theirs to set. Only the folders made here, the path's missing tail, get one.
void FileModes::makeFolder(const QString &path) const
{
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    if (QFileInfo(absolute).isDir())
        return;
    const QString parent = QFileInfo(absolute).path();
    if (parent != absolute)
        makeFolder(parent);
    const QByteArray name = QFile::encodeName(absolute);
    if (::mkdir(name.constData(), folder_) != 0) {
        if (errno == EEXIST && QFileInfo(absolute).isDir())
            return;   // made meanwhile by someone else: theirs
        fail(QStringLiteral("cannot make the folder"), path, systemError());
    }
    if (::chmod(name.constData(), folder_) != 0)   // the umask may have narrowed it
        fail(QStringLiteral("cannot set the mode of the folder"), path, systemError());
}

void FileModes::writeFile(const QString &path, const QByteArray &bytes) const
{
    QSaveFile file(path);
    // The temporary file is private from the start where the folder is: no one else enters it.
    if (!file.open(QIODevice::WriteOnly))
        fail(QStringLiteral("cannot write"), path, file.errorString());
    if (!setMode(file.handle(), file_))
        fail(QStringLiteral("cannot set the mode of"), path, systemError());
    if (file.write(bytes) != bytes.size() || !file.commit())
        fail(QStringLiteral("cannot write"), path, file.errorString());
}

void FileModes::createFile(const QString &path) const
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, file_);
    if (fd < 0)
        fail(QStringLiteral("cannot create"), path, systemError());
    const bool set = setMode(fd, file_);
    const QString reason = systemError();
    ::close(fd);
    if (!set)
        fail(QStringLiteral("cannot set the mode of"), path, reason);
}

void FileModes::openToAppend(QFile &file, const QString &path) const
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, file_);
    if (fd < 0)
        fail(QStringLiteral("cannot open"), path, systemError());
    // A log there already is narrowed too, where the server owns it; a device or a pipe named as
    // the log keeps its mode.
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode))
        setMode(fd, file_);
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        fail(QStringLiteral("cannot open"), path, file.errorString());
    }
}
