#include "DemoDatabase.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <filesystem>
#include <system_error>

namespace {

// The demo's bills are dated from the day it was made: a database prepared before midnight
// holds no bill of today, which the bill queries open on.
bool MadeToday(const QString &file)
{
    return QFileInfo(file).lastModified().date() == QDate::currentDate();
}

QString MakeDemoDatabase(const QString &databasePath)
{
    QProcess maker;
    maker.setProcessChannelMode(QProcess::MergedChannels);
    maker.start(QStringLiteral(TEST_BINARY_DIR "/bin/appserver"),
                {QStringLiteral("--make-demo-db"), databasePath, QStringLiteral("--test-pwhash-min")});
    if (!maker.waitForFinished(120000) || maker.exitStatus() != QProcess::NormalExit || maker.exitCode() != 0)
        return QStringLiteral("cannot make a demo database at %1: %2")
            .arg(databasePath, QString::fromUtf8(maker.readAll()) + maker.errorString());
    return QString();
}

}  // namespace

QString CopyDemoDatabase(const QString &databasePath)
{
    namespace fs = std::filesystem;
    const fs::path prepared(TEST_BINARY_DIR "/tests/demo");
    const fs::path file = prepared / "demo.db";
    if (!fs::exists(file))
        return QStringLiteral("no prepared demo database %1: build the target demo_database")
            .arg(QString::fromStdString(file.string()));
    if (!MadeToday(QString::fromStdString(file.string())))
        return MakeDemoDatabase(databasePath);
    const fs::path target(QFile::encodeName(databasePath).toStdString());
    std::error_code failure;
    for (const fs::directory_entry &entry : fs::directory_iterator(prepared, failure)) {
        if (entry.is_directory())
            fs::copy(entry.path(), target.parent_path() / entry.path().filename(), fs::copy_options::recursive, failure);
        if (failure)
            break;
    }
    if (!failure)
        fs::copy_file(file, target, failure);
    if (failure)
        return QStringLiteral("cannot copy the demo database to %1: %2")
            .arg(databasePath, QString::fromStdString(failure.message()));
    return QString();
}
