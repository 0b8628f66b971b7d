#pragma once

#include <QString>

// A lock that one process at a time can hold, named after the application.
// It is an flock on a file in the user's runtime folder: the system drops it when
// the holding process ends in any way, so a crashed client never blocks the next.
class SingleInstance {
public:
    // folder: where the lock file lives; empty means the user's runtime folder.
    explicit SingleInstance(const QString &name, const QString &folder = QString());
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // True when this object holds the lock; false while another holds it, and
    // when the lock file cannot be opened (the reason goes to the warning log).
    bool tryLock();
    bool isLocked() const { return fd_ >= 0; }
    QString lockFilePath() const { return path_; }

private:
    QString path_;
    int fd_ = -1;
};
