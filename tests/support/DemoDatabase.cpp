#include "DemoDatabase.h"

#include <QFile>

#include <filesystem>
#include <system_error>

QString CopyDemoDatabase(const QString &databasePath)
{
    namespace fs = std::filesystem;
    const fs::path prepared(TEST_BINARY_DIR "/tests/demo");
    const fs::path file = prepared / "demo.db";
    if (!fs::exists(file))
        return QStringLiteral("no prepared demo database %1: build the target demo_database")
            .arg(QString::fromStdString(file.string()));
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
