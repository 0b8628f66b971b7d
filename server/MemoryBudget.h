#pragma once

#include <QtGlobal>

#include <atomic>

// One budget of bytes over every request body being read and every reply not yet sent, shared
// by the event thread and the workers.
class MemoryBudget {
public:
    // Bodies up to this size may use the whole budget; larger ones leave its last eighth to them,
    // so that ordinary requests are answered while uploads fill it.
    static constexpr qint64 SmallBody = 64 * 1024;

    explicit MemoryBudget(qint64 limit) : limit_(std::max<qint64>(1, limit)) {}

    // Takes room for a body of that length; false when it does not fit.
    bool reserve(qint64 bytes)
    {
        const qint64 ceiling = bytes > SmallBody ? limit_ - limit_ / 8 : limit_;
        qint64 used = used_.load(std::memory_order_relaxed);
        do {
            if (used + bytes > ceiling)
                return false;
        } while (!used_.compare_exchange_weak(used, used + bytes, std::memory_order_relaxed));
        return true;
    }
    // A reply exists already: it is counted even beyond the limit.
    void charge(qint64 bytes) { used_.fetch_add(bytes, std::memory_order_relaxed); }
    void release(qint64 bytes) { used_.fetch_sub(bytes, std::memory_order_relaxed); }
    // Three quarters in use.
    bool isPressed() const { return used_.load(std::memory_order_relaxed) >= limit_ - limit_ / 4; }

private:
    const qint64 limit_;
    std::atomic<qint64> used_{0};
};
