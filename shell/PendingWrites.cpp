/*
 * Keeps the writes that got no answer and retries each on its own worker until it is answered or
 * stopped. Each registry holds its entries in a shared State that its workers also own. Each entry
 * has its own stop flag. hold adds an entry and starts a worker that pauses, tries and repeats;
 * the worker then removes its own entry. release and endAll only set stop flags, so holds and
 * count skip stopped entries that a worker has not yet removed. The first hold makes the
 * application's end stop every live registry.
 */
#include "PendingWrites.h"

#include "Worker.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>

namespace {

// Before each try, so that a server that refuses connections is not hammered.
constexpr std::chrono::milliseconds RepeatPause{1000};
// pause checks stop every slice, so a stop ends the wait within about 50 ms instead of a full
// second.
constexpr std::chrono::milliseconds PauseSlice{50};

// false when stop was set meanwhile.
bool pause(const std::atomic<bool> &stop)
{
    // Runs 20 slices for 1000 ms at 50 ms each: waited takes the values 0, 50, …, 950.
    for (auto waited = std::chrono::milliseconds(0); waited < RepeatPause; waited += PauseSlice) {
        if (stop)
            return false;
        std::this_thread::sleep_for(PauseSlice);
    }
    // Checked once more so that a stop set during the last slice is still reported.
    return !stop;
}

// Every registry, so that the application's end can stop their holds before the widgets that
// their answers reach are gone.
std::mutex liveMutex;
// The constructor adds each registry and the destructor removes it, both under liveMutex.
QList<PendingWrites *> live;

void endEveryRegistry()
{
    // Holding liveMutex keeps a registry that is being destroyed from being removed and freed
    // while endAll runs on it.
    std::lock_guard lock(liveMutex);
    for (PendingWrites *registry : std::as_const(live))
        registry->endAll();
}

// A try that fails in itself (not in its transfer) would fail again: the hold ends.
bool tryLogged(const HeldWriteTry &tryOnce, const std::shared_ptr<const std::atomic<bool>> &stop)
{
    try {
        return tryOnce(stop);
    } catch (const std::exception &e) {
        qWarning("A held write failed and is not sent again: %s", e.what());
    } catch (...) {
        qWarning("A held write failed and is not sent again");
    }
    // A thrown try counts as done, so the worker's loop in hold ends just as it does on an answer.
    return true;
}

} // namespace

PendingWrites::PendingWrites()
{
    std::lock_guard lock(liveMutex);
    live.append(this);
}

PendingWrites::~PendingWrites()
{
    // Workers keep State through their own shared_ptr, so stopping them here is enough; they may
    // finish after this object is gone.
    endAll();
    std::lock_guard lock(liveMutex);
    live.removeAll(this);
}

void PendingWrites::hold(const WriteTarget &target, const QString &firstId, HeldWriteTry tryOnce)
{
    // The static initializer runs once per process, on the first hold of any registry, so the post
    // routine is added only once.
    static const bool endsWithTheApplication = [] {
        qAddPostRoutine(endEveryRegistry);
        return true;
    }();
    Q_UNUSED(endsWithTheApplication);
    // Stops an earlier hold of the same firstId before the new entry is added. The new entry has a
    // flag of its own, so it is not stopped by this.
    release(firstId);
    auto stop = std::make_shared<std::atomic<bool>>(false);
    {
        std::lock_guard lock(state_->mutex);
        state_->held.append({target, firstId, stop});
    }
    StartWorker([state = state_, stop, tryOnce = std::move(tryOnce)] {
        const std::shared_ptr<const std::atomic<bool>> stopFlag = stop;
        // The pause comes first, so the first try starts one second after hold. The loop ends when
        // stop is set or a try returns true.
        while (pause(*stop) && !tryLogged(tryOnce, stopFlag)) {
        }
        std::lock_guard lock(state->mutex);
        // Matched by flag identity, so only this worker's entry goes, even when a newer hold has
        // the same firstId.
        state->held.removeIf([&](const Held &held) { return held.stop == stop; });
    });
}

void PendingWrites::release(const QString &firstId)
{
    std::lock_guard lock(state_->mutex);
    for (const Held &held : std::as_const(state_->held))
        if (held.firstId == firstId)
            *held.stop = true;
}

bool PendingWrites::holds(const QString &table, qint64 record) const
{
    std::lock_guard lock(state_->mutex);
    return std::any_of(state_->held.cbegin(), state_->held.cend(), [&](const Held &held) {
        // Table names match regardless of case; a stopped entry never counts, even before its
        // worker removes it.
        return !*held.stop && held.target.table.compare(table, Qt::CaseInsensitive) == 0
               && held.target.records.contains(record);
    });
}

int PendingWrites::count() const
{
    std::lock_guard lock(state_->mutex);
    return int(std::count_if(state_->held.cbegin(), state_->held.cend(), [](const Held &held) { return !*held.stop; }));
}

void PendingWrites::endAll()
{
    std::lock_guard lock(state_->mutex);
    // A try under way sees its flag through the shared pointer it was given.
    for (const Held &held : std::as_const(state_->held))
        *held.stop = true;
}

