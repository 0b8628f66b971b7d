#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>

// One try of a watch: sends the unanswered work again, each piece inside a
// WriteAttempt(ids copy, WriteAttempt::Kind::Repeat, stop) of its own, and returns true when the
// server answered all of it. Runs on the watch's worker.
using RepeatTry = std::function<bool(const std::shared_ptr<const std::atomic<bool>> &stop)>;

// After writes whose outcome is unknown: tries them again on a worker, a pause before each try,
// until a try says the server answered; answered then runs on the UI thread. Repeats carry the
// first ids, so the server answers what it ran with its first reply and never runs it twice.
// The watch ends when owner is destroyed or the returned flag is set; a transfer under way is
// then abandoned.
std::shared_ptr<std::atomic<bool>> WatchUntilAnswered(QObject *owner, RepeatTry tryOnce, std::function<void()> answered);

// Ends the watch of flag, if any, and empties flag.
void EndWatch(std::shared_ptr<std::atomic<bool>> &flag);
