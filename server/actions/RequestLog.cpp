/*
 * Appends timestamped lines to a log file: one per request, plus error and warning notes. With no
 * file open, request lines are dropped and notes go to stderr instead. writeLine holds a mutex
 * around each write and flushes it.
 */
#include "RequestLog.h"

#include <QDateTime>

#include <cstdio>

void RequestLog::open(const QString &path, const FileModes &modes)
{
    // An empty path leaves the file closed, which disables file logging as described above.
    if (!path.isEmpty())
        modes.openToAppend(file_, path);
}

void RequestLog::request(const QString &action, qint64 operatorId, qint64 milliseconds, const QString &outcome)
{
    if (!file_.isOpen())
        return;
    writeLine(QStringLiteral("%1 op=%2 %3ms %4").arg(action).arg(operatorId).arg(milliseconds).arg(outcome));
}

void RequestLog::error(const QString &action, const QString &text)
{
    note(action, "error", text);
}

void RequestLog::warning(const QString &action, const QString &text)
{
    note(action, "warning", text);
}

void RequestLog::note(const QString &action, const char *kind, const QString &text)
{
    const QString line = action + u' ' + QLatin1String(kind) + QStringLiteral(": ") + text;
    if (!file_.isOpen()) {
        std::fprintf(stderr, "appserver: %s\n", line.toLocal8Bit().constData());
        return;
    }
    writeLine(line);
}

void RequestLog::writeLine(const QString &line)
{
    // Built before locking, so the mutex covers only the write and flush; each line starts with an
    // ISO timestamp in milliseconds.
    QByteArray bytes = QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toUtf8() + ' ' + line.toUtf8() + '\n';
    std::lock_guard lock(mutex_);
    file_.write(bytes);
    file_.flush();
}
