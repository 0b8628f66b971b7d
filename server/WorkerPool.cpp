#include "WorkerPool.h"

#include <algorithm>

WorkerPool::WorkerPool(int threads, int reserve)
{
    const int count = std::max(1, threads);
    anyAtMost_ = std::max(1, count - std::max(0, reserve));
    for (int i = 0; i < count; ++i)
        threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        small_.clear();
        any_.clear();
    }
    wake_.notify_all();
    for (std::thread &t : threads_)
        t.join();
}

void WorkerPool::post(std::function<void()> job, Size size)
{
    {
        std::lock_guard lock(mutex_);
        (size == Size::Small ? small_ : any_).push_back(std::move(job));
    }
    // Every thread may be the one free to take it: one kept for small jobs cannot take a large one.
    wake_.notify_all();
}

void WorkerPool::work()
{
    for (;;) {
        std::function<void()> job;
        bool any = false;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !small_.empty() || (!any_.empty() && anyRunning_ < anyAtMost_); });
            if (stopping_)
                return;
            any = small_.empty();
            std::deque<std::function<void()>> &queue = any ? any_ : small_;
            job = std::move(queue.front());
            queue.pop_front();
            anyRunning_ += any ? 1 : 0;
        }
        job();
        if (any) {
            {
                std::lock_guard lock(mutex_);
                --anyRunning_;
            }
            wake_.notify_all();   // a large job waiting for its turn may go now
        }
    }
}
