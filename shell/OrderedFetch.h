#pragma once

#include "HttpClient.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// Fetches items 0..count-1 over up to `connections` connections at once, each on a thread and
// HttpClient of its own, and hands them to the calling thread in index order, each as soon as it
// and every one before it are there: deliver(i, item, nextReady) with nextReady true when item
// i + 1 is there too. fetch(client, i) gives nothing for a transport failure: that item and all
// after it are never delivered, as when deliver returns false; no new fetch starts after either.
// An exception of fetch counts as such a failure.
template <class T, class Fetch, class Deliver>
void FetchInOrder(int count, int connections, Fetch fetch, Deliver deliver)
{
    struct Slot {
        bool done = false;
        std::optional<T> item;
    };
    std::vector<Slot> results(size_t(std::max(count, 0)));
    std::mutex mutex;
    std::condition_variable arrived;
    std::atomic<int> next{0};
    std::atomic_bool stop{false};
    const auto work = [&] {
        HttpClient client;
        for (int i = next++; i < count && !stop; i = next++) {
            std::optional<T> item;
            try {
                item = fetch(client, i);
            } catch (...) {
                item.reset();
            }
            if (!item)
                stop = true;
            const std::lock_guard lock(mutex);
            results[size_t(i)] = {true, std::move(item)};
            arrived.notify_all();
        }
    };
    std::vector<std::thread> pool;
    for (int t = 0; t < std::clamp(count, 0, std::max(1, connections)); ++t)
        pool.emplace_back(work);
    for (int i = 0; i < count; ++i) {
        std::unique_lock lock(mutex);
        arrived.wait(lock, [&] { return results[size_t(i)].done; });
        std::optional<T> item = std::move(results[size_t(i)].item);
        const bool nextReady = i + 1 < count && results[size_t(i) + 1].done;
        lock.unlock();
        if (!item || !deliver(i, std::move(*item), nextReady)) {
            stop = true;
            break;
        }
    }
    stop = true;
    for (std::thread &t : pool)
        t.join();
}
