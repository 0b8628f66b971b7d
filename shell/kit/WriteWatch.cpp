/*
 * Runs a watch's repeat loop on a worker: pause, try, and on the first try that reports an answer
 * hand answered to the UI thread. One shared stop flag ends the loop from three places: the
 * owner's destroyed signal, EndWatch, and a stop seen during a pause. answered is skipped when the
 * flag was set before the UI thread ran it.
 */
#include "WriteWatch.h"

#include "Worker.h"

#include <QPointer>

#include <chrono>
#include <thread>

namespace {

// Before each try, so that a server that refuses connections is not hammered.
constexpr std::chrono::milliseconds RepeatPause{1000};
constexpr std::chrono::milliseconds PauseSlice{50};

// false when stop was set meanwhile.
bool pause(const std::atomic<bool> &stop)
{
    // The second is cut into 50 ms slices, at most 20 checks, so a stop set meanwhile ends the
    // pause within about one slice.
    for (auto waited = std::chrono::milliseconds(0); waited < RepeatPause; waited += PauseSlice) {
        if (stop)
            return false;
        std::this_thread::sleep_for(PauseSlice);
    }
    return !stop;
}

} // namespace

std::shared_ptr<std::atomic<bool>> WatchUntilAnswered(QObject *owner, RepeatTry tryOnce, std::function<void()> answered)
{
    auto stop = std::make_shared<std::atomic<bool>>(false);
    QObject::connect(owner, &QObject::destroyed, [stop] { *stop = true; });
    QPointer<QObject> self(owner);
    StartWorker([self, tryOnce = std::move(tryOnce), answered = std::move(answered), stop] {
        const std::shared_ptr<const std::atomic<bool>> stopFlag = stop;
        while (pause(*stop)) {
            if (!tryOnce(stopFlag))
                continue;
            Synchronize(self, [&](QObject *) {
                if (!*stop)   // ended on the UI thread meanwhile
                    answered();
            });
            return;
        }
    });
    return stop;
}

void EndWatch(std::shared_ptr<std::atomic<bool>> &flag)
{
    if (flag)
        *flag = true;
    flag.reset();
}
