#pragma once

#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

// What a write changes, as the registry of unanswered writes keys it: a server table and the
// records it writes (0 for one not stored yet).
struct WriteTarget {
    QString table;
    QList<qint64> records;
};

// One try of a held write, on the registry's worker: sends the work again inside a repeat
// attempt (stop, once set, aborts its transfers), tells the answer when one came and returns
// true then.
using HeldWriteTry = std::function<bool(const std::shared_ptr<const std::atomic<bool>> &stop)>;

// The writes of the whole client that got no answer. Each is sent again under its first request
// ids, a pause before each try, until the server answers it; the server then answers with the
// reply of its first run and never runs it twice. A hold outlives the window that sent the write,
// so its answer still reaches the opener's list when that window has closed. The client's one
// registry belongs to its services (Services().pendingWrites); the application's end stops it.
class PendingWrites {
public:
    PendingWrites();
    ~PendingWrites();
    PendingWrites(const PendingWrites &) = delete;
    PendingWrites &operator=(const PendingWrites &) = delete;

    // Holds the work whose first request id is firstId. The same work held again (the unchanged
    // form saved again, and again without an answer) takes the place of the earlier hold.
    void hold(const WriteTarget &target, const QString &firstId, HeldWriteTry tryOnce);
    // The work of firstId got its answer another way (the same work sent again): its hold ends.
    void release(const QString &firstId);
    // A write of record of table waits for its answer.
    bool holds(const QString &table, qint64 record) const;
    int count() const;
    // The client ends: every hold ends, a transfer under way is abandoned, no answer is told.
    void endAll();

private:
    struct Held {
        WriteTarget target;
        QString firstId;
        std::shared_ptr<std::atomic<bool>> stop;
    };
    // Shared with the holds' workers, which may end after the registry.
    struct State {
        std::mutex mutex;
        QList<Held> held;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};
