#include "SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QtGlobal>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QString LockFolder(const QString &folder)
{
    return folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) : folder;
}

// The name may hold any character; only a slash would leave the folder.
QString LockFileName(const QString &name)
{
    QString safe = name;
    safe.replace(QLatin1Char('/'), QLatin1Char('_'));
    return safe + QStringLiteral(".lock");
}

} // namespace

SingleInstance::SingleInstance(const QString &name, const QString &folder)
    : path_(LockFolder(folder) + QLatin1Char('/') + LockFileName(name))
{
}

SingleInstance::~SingleInstance()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool SingleInstance::tryLock()
{
    if (fd_ >= 0)
        return true;
    // Close-on-exec: a program started by the client (the updater) must not keep the lock.
    const int fd = ::open(QFile::encodeName(path_).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        qWarning("SingleInstance: cannot open %s: %s", qPrintable(path_), std::strerror(errno));
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK)
            qWarning("SingleInstance: cannot lock %s: %s", qPrintable(path_), std::strerror(errno));
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}
