// Workers: a failure that escapes a worker's body is reported, and the client's exit waits
// for the workers still running, serving their UI steps, up to its limit.
#include "ErrorLogText.h"
#include "LoginState.h"
#include "Worker.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QSemaphore>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <memory>
#include <stdexcept>

namespace {

// The warnings of the process, from any thread, while the object lives.
class WarningCatcher {
public:
    WarningCatcher()
    {
        instance = this;
        previous_ = qInstallMessageHandler(&WarningCatcher::handle);
    }
    ~WarningCatcher()
    {
        qInstallMessageHandler(previous_);
        instance = nullptr;
    }
    QStringList warnings() const
    {
        QMutexLocker lock(&mutex_);
        return warnings_;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        if (type != QtWarningMsg || !instance)
            return;
        QMutexLocker lock(&instance->mutex_);
        instance->warnings_ << text;
    }

    static inline WarningCatcher *instance = nullptr;
    QtMessageHandler previous_ = nullptr;
    mutable QMutex mutex_;
    QStringList warnings_;
};

} // namespace

class TestShellWorker : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void escapingFailureIsLogged_data();
    void escapingFailureIsLogged();
    void exitWaitsForAWorkerAndServesItsUiSteps();
    void exitGivesUpAfterTheLimit();

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestShellWorker::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    ExeDir = dir_->path();
}

void TestShellWorker::cleanup()
{
    QVERIFY(WaitForWorkers(WorkerExitLimit));
    QCOMPARE(RunningWorkers(), 0);
}

void TestShellWorker::escapingFailureIsLogged_data()
{
    QTest::addColumn<bool>("standard");
    QTest::addColumn<QString>("reported");
    QTest::newRow("std::exception") << true << "disk full";
    QTest::newRow("anything else") << false << "unknown exception";
}

void TestShellWorker::escapingFailureIsLogged()
{
    QFETCH(bool, standard);
    QFETCH(QString, reported);
    WarningCatcher catcher;
    StartWorker([standard] {
        if (standard)
            throw std::runtime_error("disk full");
        throw 42;
    });
    QVERIFY(WaitForWorkers(WorkerExitLimit));
    QCOMPARE(catcher.warnings(), QStringList{"A worker failed: " + reported});
    const QString log = TodaysErrorLog();
    QVERIFY2(log.contains("code：W_10002\tmsg：" + reported + "\r\n"), qPrintable(log));
}

// The worker can only end once the UI thread has run its step, as the exit's own worker does.
void TestShellWorker::exitWaitsForAWorkerAndServesItsUiSteps()
{
    std::atomic<bool> ended = false;
    bool stepRan = false;
    StartWorker([&] {
        SynchronizeApp([&] { stepRan = true; });
        ended = true;
    });
    WarningCatcher catcher;
    QVERIFY(WaitForWorkers(WorkerExitLimit));
    QVERIFY(stepRan);
    QVERIFY(ended);
    QVERIFY(catcher.warnings().isEmpty());
}

void TestShellWorker::exitGivesUpAfterTheLimit()
{
    // Shared: the worker may still be inside acquire() when the test is over.
    auto release = std::make_shared<QSemaphore>();
    StartWorker([release] { release->acquire(); });
    WarningCatcher catcher;
    QElapsedTimer waited;
    waited.start();
    QVERIFY(!WaitForWorkers(std::chrono::milliseconds(100)));
    QVERIFY(waited.elapsed() >= 100);
    QVERIFY(waited.elapsed() < 3000);
    QCOMPARE(RunningWorkers(), 1);
    QCOMPARE(catcher.warnings(), QStringList{"1 worker(s) still running at exit; not waiting for them any longer"});
    release->release();
}

QTEST_GUILESS_MAIN(TestShellWorker)
#include "tst_Worker.moc"
