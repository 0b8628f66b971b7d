/*
 * Exercises the single-instance lock within one process and across processes. When started with
 * --hold-lock and a folder, the test program becomes a lock holder: it prints its result and
 * sleeps until killed. The cases show that the lock belongs to one object rather than to the
 * process, ends with a killed holder, does not pass to started programs, and is filed under the
 * application title.
 */
#include "LoginState.h"
#include "SingleInstance.h"
#include "StartupChecks.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <cstring>

namespace {

const char kHoldLock[] = "--hold-lock";
const QString kName = QString::fromUtf8("星禾样品管理软件客户端5.1");

// Child mode: try the lock, say "locked" or "refused", then wait to be killed.
int HoldLock(const char *folder)
{
    // The child never releases the lock itself. The parent ends it with kill, and the minute-long
    // sleep bounds how long a forgotten child stays.
    SingleInstance lock(kName, QString::fromLocal8Bit(folder));
    std::puts(lock.tryLock() ? "locked" : "refused");
    std::fflush(stdout);
    QThread::sleep(60);
    return 0;
}

} // namespace

class TestShellSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void init();
    void secondLockInSameProcessIsRefused();
    void secondProcessIsRefused();
    void killedHolderDoesNotBlock();
    void startedProgramDoesNotKeepTheLock();
    void nameWithSlashStaysInFolder();
    void applicationLockIsNamedAfterTheTitle();

private:
    QString startChild(QProcess &child);

    // Built once with the test object, not once per test, so every case uses the same folder and
    // lock file and must release its locks by the end of its scope.
    QTemporaryDir dir_;
};

void TestShellSingleInstance::init()
{
    QVERIFY(dir_.isValid());
}

// Starts this test program as a lock holder and returns its first answer.
QString TestShellSingleInstance::startChild(QProcess &child)
{
    // Passes the shared folder so that parent and child compete for the same lock file.
    child.start(QCoreApplication::applicationFilePath(), {kHoldLock, dir_.path()});
    // A start or read timeout yields an empty answer, so the comparison fails instead of hanging.
    if (!child.waitForStarted(10000) || !child.waitForReadyRead(10000))
        return QString();
    return QString::fromLatin1(child.readLine()).trimmed();
}

void TestShellSingleInstance::secondLockInSameProcessIsRefused()
{
    auto first = std::make_unique<SingleInstance>(kName, dir_.path());
    SingleInstance second(kName, dir_.path());
    QVERIFY(first->tryLock());
    QVERIFY(first->tryLock());   // asking again keeps it
    QVERIFY(!second.tryLock());
    QVERIFY(!second.isLocked());
    // Destroying the holder frees the lock for another object in the same process.
    first.reset();
    QVERIFY(second.tryLock());
}

void TestShellSingleInstance::secondProcessIsRefused()
{
    SingleInstance mine(kName, dir_.path());
    QVERIFY(mine.tryLock());
    QProcess child;
    QCOMPARE(startChild(child), QStringLiteral("refused"));
    child.kill();
    child.waitForFinished();
}

void TestShellSingleInstance::killedHolderDoesNotBlock()
{
    QProcess child;
    QCOMPARE(startChild(child), QStringLiteral("locked"));
    SingleInstance mine(kName, dir_.path());
    // While the child lives, its lock refuses this process. After the kill the lock is free with
    // no cleanup here, so a dead holder leaves nothing that blocks.
    QVERIFY(!mine.tryLock());
    child.kill();
    QVERIFY(child.waitForFinished(10000));
    QVERIFY(mine.tryLock());
}

void TestShellSingleInstance::startedProgramDoesNotKeepTheLock()
{
    auto mine = std::make_unique<SingleInstance>(kName, dir_.path());
    QVERIFY(mine->tryLock());
    QProcess program;   // stands for the updater the client starts at its end
    program.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    QVERIFY(program.waitForStarted(10000));
    mine.reset();
    SingleInstance next(kName, dir_.path());
    // The result is taken before the program is killed, which shows the lock was free while the
    // started program still ran.
    const bool locked = next.tryLock();
    program.kill();
    program.waitForFinished();
    QVERIFY(locked);
}

void TestShellSingleInstance::nameWithSlashStaysInFolder()
{
    SingleInstance lock(QStringLiteral("../a/b"), dir_.path());
    QVERIFY(lock.tryLock());
    // The lock file lands directly in the folder, even though the name holds slashes and a parent
    // step.
    QCOMPARE(QFileInfo(lock.lockFilePath()).absolutePath(), QFileInfo(dir_.path()).absoluteFilePath());
}

void TestShellSingleInstance::applicationLockIsNamedAfterTheTitle()
{
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    // ClaimSingleInstance places its lock under this environment folder.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QVERIFY(ClaimSingleInstance());
    // A second claim by the same process still succeeds, while a separate object that names the
    // title is refused.
    QVERIFY(ClaimSingleInstance());
    SingleInstance other(ApplicationTitle(), runtime.path());
    QVERIFY(!other.tryLock());
    QVERIFY(QFileInfo::exists(runtime.path() + QString::fromUtf8("/星禾样品管理软件客户端5.1.lock")));
}

int main(int argc, char **argv)
{
    // Checked before any Qt application exists, so the child never runs the test slots.
    if (argc == 3 && std::strcmp(argv[1], kHoldLock) == 0)
        return HoldLock(argv[2]);
    QCoreApplication app(argc, argv);
    TestShellSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_SingleInstance.moc"
