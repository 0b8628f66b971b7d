#pragma once

#include "FileModes.h"

#include <QFile>
#include <QString>

#include <mutex>

// One line per request: when, action, operator, milliseconds, outcome. Never a
// body, so no password or data reaches it. Also takes the server's own error and warning texts.
class RequestLog {
public:
    // Appends to path, which gets the modes' file mode; an empty path writes requests nowhere
    // and errors to stderr. Throws when it cannot open.
    void open(const QString &path, const FileModes &modes);

    void request(const QString &action, qint64 operatorId, qint64 milliseconds, const QString &outcome);
    void error(const QString &action, const QString &text);
    void warning(const QString &action, const QString &text);

private:
    void note(const QString &action, const char *kind, const QString &text);
    void writeLine(const QString &line);

    std::mutex mutex_;
    QFile file_;
};
