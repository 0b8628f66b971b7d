#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A fixed set of threads running posted jobs in order of arrival, the small ones first: a few of
// the threads, the reserve, run small jobs only, so that those find a thread while large ones
// take all the others. The destructor drops the jobs not yet started and waits for the running ones.
class WorkerPool {
public:
    enum class Size { Small, Any };

    explicit WorkerPool(int threads, int reserve = 0);
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    void post(std::function<void()> job, Size size = Size::Any);

private:
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> small_;
    std::deque<std::function<void()>> any_;
    int anyRunning_ = 0;
    int anyAtMost_ = 1;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};
