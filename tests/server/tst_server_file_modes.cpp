// The files a real "appserver --demo" writes take its database file's mode, and the folders it
// makes that mode with the right to enter them: beside a database of 0600, backups, attachments
// with their thumbnails, print templates and the request log are its owner's alone. Nothing it
// writes is writable by others, and folders there before keep their mode.

#include "AppServer.h"
#include "AttachmentRequests.h"
#include "Database.h"
#include "DemoDatabase.h"
#include "DemoServer.h"
#include "PrintStyles.h"
#include "ServerLogin.h"
#include "TestImages.h"
#include "TextHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

constexpr int AdminId = 1;

mode_t modeOf(const QString &path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

bool setMode(const QString &path, mode_t mode) { return ::chmod(QFile::encodeName(path).constData(), mode) == 0; }

QString octal(mode_t mode) { return QString::number(mode, 8); }

}  // namespace

class TestServerFileModes : public QObject {
    Q_OBJECT

private slots:
    void writtenFilesTakeTheDatabaseMode_data();
    void writtenFilesTakeTheDatabaseMode();
    void upgradeBackupTakesTheDatabaseMode();
    void foldersThereKeepTheirMode();
};

void TestServerFileModes::writtenFilesTakeTheDatabaseMode_data()
{
    QTest::addColumn<uint>("databaseMode");
    QTest::addColumn<uint>("fileMode");
    QTest::addColumn<uint>("folderMode");
    QTest::newRow("the owner's alone") << 0600u << 0600u << 0700u;
    QTest::newRow("the group reads") << 0640u << 0640u << 0750u;
    // Others never get to change what the server writes.
    QTest::newRow("everyone writes") << 0666u << 0664u << 0775u;
}

void TestServerFileModes::writtenFilesTakeTheDatabaseMode()
{
    QFETCH(uint, databaseMode);
    QFETCH(uint, fileMode);
    QFETCH(uint, folderMode);
    DemoServer server;
    QCOMPARE(CopyDemoDatabase(server.databasePath()), QString());
    const QDir folder = QFileInfo(server.databasePath()).absoluteDir();
    QVERIFY(setMode(server.databasePath(), databaseMode));
    // A log from before, readable by everyone, is narrowed too.
    const QString log = folder.filePath(QStringLiteral("requests.log"));
    QFile earlier(log);
    QVERIFY(earlier.open(QIODevice::WriteOnly) && earlier.write("earlier\n") > 0);
    earlier.close();
    QVERIFY(setMode(log, 0644));
    // Folders the server makes itself, with a missing parent: those there already keep their mode.
    const QDir made(folder.filePath(QStringLiteral("made")));
    QVERIFY2(server.restart({"--request-log", log, "--files-dir", made.filePath("files"), "--templates-dir",
                             made.filePath("print"), "--backup-dir", made.filePath("backup")}),
             qPrintable(server.error()));
    BaseUrl = QStringLiteral("http://127.0.0.1:%1/ROVAro/5.1/TServerMethods1/").arg(server.port());
    HttpClient client;
    QVERIFY(LoginDemoOperator(client, AdminId));

    AttachmentFields picture;
    picture.userName = QStringLiteral("合同.png");
    picture.fileName = NewGuidText() + QStringLiteral(".png");
    picture.fileType = QStringLiteral(".png");
    picture.showFlag = 1;
    const QString uploaded = PostAttachmentFile(
        client, AddFileBody(picture, {0, 1, 1}, WrapBase64Lines(FilledPngBytes(300, 200)), QDateTime::currentDateTime()))
                                 .value_or(QStringLiteral("<no reply>"));
    QCOMPARE(uploaded, QString());

    JsonObject backup = CommonBody();
    backup.add("op", QStringLiteral("管理员"));
    const std::optional<JsonFields> backedUp = PostJson(client, "XT_BakMyData/", backup);
    QVERIFY(backedUp);
    const QString backupFile = backedUp->text(u"backfile").value_or(QString());
    QVERIFY(QFileInfo(backupFile).isFile());

    StyleUpload style;
    style.stylename = style.DefaultName = style.MydefineName = QStringLiteral("入库单");
    style.PrintFile = QStringLiteral("st_modes.fr3");
    const std::optional<JsonFields> styled = PostJson(client, "PR_File/", StyleUploadBody(style, "<TfrxReport/>"));
    QVERIFY(styled);
    QCOMPARE(styled->text(u"msg"), QString());

    const QDir files(made.filePath(QStringLiteral("files")));
    const QDir templates(made.filePath(QStringLiteral("print")));
    for (const QString &file : {files.filePath(picture.fileName), files.filePath("l_" + picture.fileName),
                                files.filePath("s_" + picture.fileName), backupFile, templates.filePath(style.PrintFile),
                                log})
        QVERIFY2(modeOf(file) == fileMode, qPrintable(file + u' ' + octal(modeOf(file))));
    QCOMPARE(QFileInfo(backupFile).absolutePath(), made.filePath(QStringLiteral("backup")));
    for (const QString &dir : {made.path(), files.path(), templates.path(), QFileInfo(backupFile).absolutePath()})
        QVERIFY2(modeOf(dir) == folderMode, qPrintable(dir + u' ' + octal(modeOf(dir))));
}

void TestServerFileModes::upgradeBackupTakesTheDatabaseMode()
{
    QFile fixture(QStringLiteral(TEST_SOURCE_DIR "/tests/fixtures/server/schema-v0.sql"));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    QTemporaryDir dir;
    ServerSettings settings;
    settings.databasePath = dir.filePath(QStringLiteral("old.db"));
    Database(settings.databasePath).exec(QString::fromUtf8(fixture.readAll()));
    QVERIFY(setMode(settings.databasePath, 0600));
    AppServer upgraded(settings);
    const QStringList backups = QDir(dir.path()).entryList({QStringLiteral("*-backup*")}, QDir::Files);
    QCOMPARE(backups, QStringList{QStringLiteral("old-version0-backup.db")});
    QCOMPARE(octal(modeOf(dir.filePath(backups.constFirst()))), octal(0600));
}

// A shared folder named as the server's keeps its mode (the sticky bit too); folders the server
// makes, missing parents included, get the database's folder mode.
void TestServerFileModes::foldersThereKeepTheirMode()
{
    QTemporaryDir dir;
    ServerSettings settings;
    settings.databasePath = dir.filePath(QStringLiteral("shared.db"));
    Database(settings.databasePath).exec(QStringLiteral("create table t(x)"));
    QVERIFY(setMode(settings.databasePath, 0600));
    settings.backupDir = dir.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkdir(settings.backupDir));
    QVERIFY(setMode(settings.backupDir, 01777));
    settings.filesDir = dir.filePath(QStringLiteral("group"));
    QVERIFY(QDir().mkdir(settings.filesDir));
    QVERIFY(setMode(settings.filesDir, 02775));
    settings.templatesDir = dir.filePath(QStringLiteral("new/print"));
    settings.resolveFolders();
    QCOMPARE(octal(modeOf(settings.backupDir)), octal(01777));
    QCOMPARE(octal(modeOf(settings.filesDir)), octal(02775));
    QCOMPARE(octal(modeOf(settings.templatesDir)), octal(0700));
    QCOMPARE(octal(modeOf(dir.filePath(QStringLiteral("new")))), octal(0700));

    // A folder the server cannot make is told, not passed over.
    settings.templatesDir = dir.filePath(QStringLiteral("shared.db/print"));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, settings.resolveFolders());
}

QTEST_GUILESS_MAIN(TestServerFileModes)
#include "tst_server_file_modes.moc"
