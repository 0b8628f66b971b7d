/*
 * Runs work on a thread started in the constructor: run() waits on wake_ for intervalMs_ (at least
 * 1), calls work_ with mutex_ released, and stops once the destructor sets stopping_ and notifies.
 */
#include "PeriodicTask.h"

#include <algorithm>
#include <chrono>

PeriodicTask::PeriodicTask(qint64 intervalMs, std::function<void()> work)
    : intervalMs_(std::max<qint64>(1, intervalMs)), work_(std::move(work)), thread_([this] { run(); })
{
}

PeriodicTask::~PeriodicTask()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void PeriodicTask::run()
{
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, std::chrono::milliseconds(intervalMs_), [this] { return stopping_; })) {
        lock.unlock();
        work_();
        lock.lock();
    }
}
