#pragma once

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>

// One budget of bytes over everything the server holds for its connections: request bodies,
// what their requests build (files read, data sets, decoded pictures) and unsent replies. Shared
// by the event thread and the workers; each connection holds its part through a BudgetHold.
class MemoryBudget {
public:
    // Holds up to this size may use the whole budget; larger ones leave its last eighth to them,
    // so that logins and other small requests are answered while large ones fill it.
    static constexpr qint64 SmallHold = 64 * 1024;
    // How long a worker waits for room, by default, before its request is told that the server is
    // busy: long enough for a client that stopped reading to fall behind the pace its reply keeps.
    static constexpr std::chrono::milliseconds RoomWait{2000};

    explicit MemoryBudget(qint64 limit) : limit_(std::max<qint64>(1, limit)) {}
    MemoryBudget(const MemoryBudget &) = delete;
    MemoryBudget &operator=(const MemoryBudget &) = delete;

    // Whether a hold of that size fits into the budget at all, with nothing else held.
    bool canEverHold(qint64 bytes) const { return bytes <= ceilingFor(bytes); }
    // Three quarters in use.
    bool isPressed() const { return used_.load(std::memory_order_relaxed) >= limit_ - limit_ / 4; }
    qint64 used() const { return used_.load(std::memory_order_relaxed); }

    // Who frees room while a worker waits for it (the HTTP front end, closing replies that their
    // clients do not read): called from the waiting thread with the bytes missing. At most
    // `waiters` workers wait at once, each for at most `wait`, so that others stay free for small
    // requests; with no reclaimer, none waits.
    void setReclaimer(std::function<void(qint64)> reclaim, int waiters, std::chrono::milliseconds wait = RoomWait);

private:
    friend class BudgetHold;
    enum class Room { Taken, Busy, Never };

    qint64 ceilingFor(qint64 hold) const { return hold > SmallHold ? limit_ - limit_ / 8 : limit_; }
    qint64 missingFor(qint64 from, qint64 to) const { return used_.load() + (to - from) - ceilingFor(to); }
    // A hold of `from` bytes becomes one of `to`, if it fits now.
    bool tryChange(qint64 from, qint64 to);
    Room change(qint64 from, qint64 to, bool mayWait);
    Room waitFor(qint64 from, qint64 to);

    const qint64 limit_;
    std::atomic<qint64> used_{0};
    std::atomic<int> waiting_{0};
    std::mutex mutex_;   // guards the reclaimer and its bounds; waits for room on it
    std::condition_variable freed_;
    std::function<void(qint64)> reclaim_;
    int maxWaiting_ = 0;
    std::chrono::milliseconds wait_ = RoomWait;
};

// Thrown where a request takes room for what it builds and finds none: `never` when the budget
// could not hold it even empty.
class NoRoom : public std::runtime_error {
public:
    explicit NoRoom(bool never) : std::runtime_error("no room in the memory budget"), never(never) {}
    bool never;
};

// The part of the budget one connection holds: the body being read, then what its request builds,
// then its reply. Given back when the hold ends. Used by one thread at a time.
class BudgetHold {
public:
    using Room = MemoryBudget::Room;

    BudgetHold() = default;   // of no budget: it only counts
    explicit BudgetHold(MemoryBudget &budget) : budget_(&budget) {}
    ~BudgetHold() { resize(0, false); }
    BudgetHold(const BudgetHold &) = delete;
    BudgetHold &operator=(const BudgetHold &) = delete;
    BudgetHold &operator=(BudgetHold &&other) noexcept;

    qint64 bytes() const { return bytes_; }
    bool canEverHold(qint64 total) const { return !budget_ || budget_->canEverHold(total); }
    // Holds `total` bytes from now on when they fit (less always fits). With mayWait, waits for
    // room as the budget allows; never on the event thread.
    Room resize(qint64 total, bool mayWait);
    // For a request at work: `more` bytes besides what it holds, waiting for room; throws NoRoom.
    void grow(qint64 more);
    void shrink(qint64 less) { resize(std::max<qint64>(0, bytes_ - less), false); }

private:
    MemoryBudget *budget_ = nullptr;
    qint64 bytes_ = 0;
};

// Room taken for a while (a picture while it is decoded), given back when the object ends.
class BorrowedRoom {
public:
    BorrowedRoom(BudgetHold &hold, qint64 bytes) : hold_(hold), bytes_(bytes) { hold.grow(bytes); }
    ~BorrowedRoom() { hold_.shrink(bytes_); }
    BorrowedRoom(const BorrowedRoom &) = delete;
    BorrowedRoom &operator=(const BorrowedRoom &) = delete;

private:
    BudgetHold &hold_;
    const qint64 bytes_;
};
