/*
 * Keeps a count of running workers, shared by all threads under one mutex, and lets the client's
 * exit wait for it to reach zero. WorkerStarted and WorkerFinished raise and lower the count, and
 * each end wakes the waiters of WaitForWorkers. Called on the UI thread, WaitForWorkers runs
 * pending events between waits of at most 10 ms.
 */
#include "Worker.h"

#include "ErrorLog.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace {

std::mutex countMutex;
std::condition_variable countChanged;
int running = 0;

bool OnUiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

void WorkerStarted()
{
    std::lock_guard lock(countMutex);
    ++running;
}

void WorkerFinished()
{
    {
        std::lock_guard lock(countMutex);
        --running;
    }
    countChanged.notify_all();
}

int RunningWorkers()
{
    std::lock_guard lock(countMutex);
    return running;
}

void ReportWorkerFailure(const QString &what)
{
    qWarning("A worker failed: %s", qPrintable(what));
    WriteErrorLog(0, -1, -1, QStringLiteral("W_10002"), what);
}

bool WaitForWorkers(std::chrono::milliseconds limit)
{
    // A worker may be blocked on a UI step; the UI thread serves those between short waits.
    constexpr std::chrono::milliseconds Tick{10};
    const bool serveUi = OnUiThread();
    const QDeadlineTimer deadline(limit);
    std::unique_lock lock(countMutex);
    while (running > 0 && !deadline.hasExpired()) {
        if (serveUi) {
            // Released while events run: a worker could not otherwise record its end, and a served
            // step that starts a worker would lock this mutex again on this thread.
            lock.unlock();
            QCoreApplication::processEvents();
            lock.lock();
        }
        const auto rest = std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime()));
        countChanged.wait_for(lock, serveUi ? std::min(rest, Tick) : rest, [] { return running == 0; });
    }
    if (running == 0)
        return true;
    qWarning("%d worker(s) still running at exit; not waiting for them any longer", running);
    return false;
}
