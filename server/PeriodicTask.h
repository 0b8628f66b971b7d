#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Runs work every interval on a thread of its own, first one interval after it is made, until it
// is destroyed (which waits for a run in progress).
class PeriodicTask {
public:
    PeriodicTask(qint64 intervalMs, std::function<void()> work);
    ~PeriodicTask();
    PeriodicTask(const PeriodicTask &) = delete;
    PeriodicTask &operator=(const PeriodicTask &) = delete;

private:
    void run();

    qint64 intervalMs_;
    std::function<void()> work_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};
