/*
 * Appends a timestamped, tab-separated line to a per-day file under ExeDir, encoded as UTF-16
 * little-endian. The line and the path are built outside the lock. Creating the folder, opening
 * the file, choosing the byte-order mark and writing all happen under one mutex.
 */
#include "ErrorLog.h"

#include "LoginState.h"
#include "TextHelpers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QStringEncoder>
#include <QtGlobal>

namespace {

QMutex logMutex;

QByteArray Utf16Le(const QString &text)
{
    QStringEncoder encoder(QStringConverter::Utf16LE);
    return encoder.encode(text);
}

QString ErrorLogLine(int opflag, int actid, int opid, const QString &time, const QString &code, const QString &msg)
{
    // Each label is followed by a full-width colon, fields are separated by tabs, and the line
    // ends in CRLF.
    return QString::fromUtf8("opflag：%1\tactid：%2\topid：%3\toptime：[%4]\tcode：%5\tmsg：%6\r\n")
        .arg(opflag).arg(actid).arg(opid).arg(time, code, msg);
}

} // namespace

void WriteErrorLog(int opflag, int actid, int opid, const QString &code, const QString &msg)
{
    const QDateTime now = QDateTime::currentDateTime();
    // The time and the file name come from the same now, so a line stamped just before midnight
    // lands in that day's file.
    const QString line = ErrorLogLine(opflag, actid, opid, FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), now),
                                      code, msg);
    const QString folder = ExeDir + QStringLiteral("/ErrorLog");
    const QString path = folder + QLatin1Char('/') + FormatDateTime(QStringLiteral("yyyy-mm-dd"), now)
        + QStringLiteral(".txt");

    // One writer at a time, so that the mark is written once and lines stay whole.
    QMutexLocker lock(&logMutex);
    if (!QDir().mkpath(folder)) {
        qWarning("WriteErrorLog: cannot create %s", qPrintable(folder));
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        qWarning("WriteErrorLog: cannot open %s: %s", qPrintable(path), qPrintable(file.errorString()));
        return;
    }
    // The mark goes in only while the file is empty, checked after opening under the lock, so two
    // first writers cannot both add one.
    const QByteArray bytes = (file.size() == 0 ? Utf16Le(QString(QChar(0xFEFF))) : QByteArray()) + Utf16Le(line);
    if (file.write(bytes) != bytes.size())
        qWarning("WriteErrorLog: cannot write %s: %s", qPrintable(path), qPrintable(file.errorString()));
}
