#include "MemoryBudget.h"

#include <utility>

namespace {

// While it waits, a worker asks for room again this often: replies whose clients stopped reading
// only just now may be closed by then.
constexpr std::chrono::milliseconds AskAgain{100};

}  // namespace

void MemoryBudget::setReclaimer(std::function<void(qint64)> reclaim, int waiters, std::chrono::milliseconds wait)
{
    std::lock_guard lock(mutex_);
    reclaim_ = std::move(reclaim);
    maxWaiting_ = reclaim_ ? std::max(0, waiters) : 0;
    wait_ = wait;
}

bool MemoryBudget::tryChange(qint64 from, qint64 to)
{
    const qint64 more = to - from;
    if (more <= 0) {
        used_.fetch_sub(-more);
        if (more < 0 && waiting_.load() > 0) {
            std::lock_guard lock(mutex_);   // a waiter is either waiting already or sees the room
            freed_.notify_all();
        }
        return true;
    }
    const qint64 ceiling = ceilingFor(to);
    qint64 used = used_.load();
    do {
        if (used + more > ceiling)
            return false;
    } while (!used_.compare_exchange_weak(used, used + more));
    return true;
}

MemoryBudget::Room MemoryBudget::change(qint64 from, qint64 to, bool mayWait)
{
    if (tryChange(from, to))
        return Room::Taken;
    if (!canEverHold(to))
        return Room::Never;
    return mayWait ? waitFor(from, to) : Room::Busy;
}

// The reclaimer is asked without the lock: what it frees notifies the waiters under it.
MemoryBudget::Room MemoryBudget::waitFor(qint64 from, qint64 to)
{
    std::unique_lock lock(mutex_);
    if (!reclaim_ || waiting_.load() >= maxWaiting_)
        return Room::Busy;
    ++waiting_;
    const std::function<void(qint64)> reclaim = reclaim_;
    const auto deadline = std::chrono::steady_clock::now() + wait_;
    Room room = Room::Busy;
    for (;;) {
        if (const qint64 missing = missingFor(from, to); missing > 0) {
            lock.unlock();
            reclaim(missing);
            lock.lock();
        }
        // Tried under the lock: room freed from here on wakes the wait below.
        if (tryChange(from, to)) {
            room = Room::Taken;
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            break;
        freed_.wait_until(lock, std::min(deadline, now + AskAgain));
    }
    --waiting_;
    return room;
}

BudgetHold &BudgetHold::operator=(BudgetHold &&other) noexcept
{
    if (this != &other) {
        resize(0, false);
        budget_ = std::exchange(other.budget_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

BudgetHold::Room BudgetHold::resize(qint64 total, bool mayWait)
{
    const Room room = budget_ ? budget_->change(bytes_, total, mayWait) : Room::Taken;
    if (room == Room::Taken)
        bytes_ = total;
    return room;
}

void BudgetHold::grow(qint64 more)
{
    const Room room = resize(bytes_ + more, true);
    if (room != Room::Taken)
        throw NoRoom(room == Room::Never);
}
