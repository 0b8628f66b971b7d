/*
 * Keeps the logged-in sessions by GUID, each ending once idle past the limit, and a throttle of
 * failed logins counted per operator and address and per operator over all addresses. Each public
 * method takes the object's own mutex; the private helpers dropIdle, makeRoom and forget run under
 * it. For a login the server asks waitSeconds first, then takeCheckTurn before checking the
 * password (a wait it gives is paired with endWait), then recordFailure or recordSuccess. Address
 * entries sit in one of two lists in last-failure order, and each keeps its list iterator so that
 * forget and splice work in constant time.
 */
#include "Sessions.h"

#include <QDateTime>

#include <algorithm>

void Sessions::bind(Session session, qint64 nowMs)
{
    std::lock_guard lock(mutex_);
    // Idle sessions are dropped on every bind, so abandoned GUIDs do not pile up; insert replaces
    // a session already bound to the same GUID.
    dropIdle(nowMs);
    session.lastUsedMs = nowMs;
    sessions_.insert(session.guid, std::move(session));
}

std::optional<Session> Sessions::use(const QString &guid, qint64 nowMs)
{
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(guid);
    if (guid.isEmpty() || it == sessions_.end())
        return std::nullopt;
    if (nowMs - it->lastUsedMs > idleLimitMs_) {
        sessions_.erase(it);
        return std::nullopt;
    }
    // max keeps lastUsedMs from going back when a call comes with an earlier clock reading.
    it->lastUsedMs = std::max(it->lastUsedMs, nowMs);
    return it.value();
}

// Unlike use, neither marks the session as used nor ends it when idle.
std::optional<Session> Sessions::find(const QString &guid) const
{
    std::lock_guard lock(mutex_);
    auto it = sessions_.constFind(guid);
    if (guid.isEmpty() || it == sessions_.constEnd())
        return std::nullopt;
    return it.value();
}

void Sessions::end(const QString &guid)
{
    std::lock_guard lock(mutex_);
    sessions_.remove(guid);
}

void Sessions::refreshOperator(qint64 opId, const OperatorAccess &access, qint64 accessVersion)
{
    std::lock_guard lock(mutex_);
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        if (it->opId != opId) {
            ++it;
        } else if (!access.canLogIn) {
            // erase returns the next iterator, so the loop goes on without skipping.
            it = sessions_.erase(it);
        } else {
            it->administrator = access.administrator;
            it->rights = access.rights;
            // max keeps access read at a newer version if refreshes arrive out of order.
            it->accessVersion = std::max(it->accessVersion, accessVersion);
            ++it;
        }
    }
}

void Sessions::dropIdle(qint64 nowMs)
{
    sessions_.removeIf([&](const auto &it) { return nowMs - it.value().lastUsedMs > idleLimitMs_; });
}

LoginThrottle::LoginThrottle(Clock clock, qint64 delayCapMs) : clock_(std::move(clock)), delayCapMs_(std::max<qint64>(0, delayCapMs))
{
    if (!clock_)
        clock_ = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

QString LoginThrottle::operatorKey(const LoginAttempt &attempt)
{
    return QString::number(attempt.accountId) + u'/' + QString::number(attempt.opId);
}

QString LoginThrottle::addressKey(const LoginAttempt &attempt)
{
    return operatorKey(attempt) + u'/' + attempt.address;
}

qint64 LoginThrottle::secondsLeft(const Entry &entry, qint64 now)
{
    const qint64 left = entry.blockedUntil - now;
    // Rounds up: 1001 ms left gives 2 s, so a client told to wait never retries early.
    return left > 0 ? (left + 999) / 1000 : 0;
}

bool LoginThrottle::forgotten(const Entry &entry, qint64 now)
{
    // An entry still blocking is kept even past ForgetAfterMs.
    return now - entry.lastFailure > ForgetAfterMs && entry.blockedUntil <= now;
}

int LoginThrottle::waitSeconds(const LoginAttempt &attempt) const
{
    std::lock_guard lock(mutex_);
    const qint64 now = clock_();
    const auto own = byAddress_.find(addressKey(attempt));
    // The operator's block counts only where this address has itself failed lately, so a
    // stranger's failures elsewhere never block this address.
    if (own == byAddress_.end() || now - own->second.entry.lastFailure > ForgetAfterMs)
        return 0;
    const auto op = byOperator_.constFind(operatorKey(attempt));
    return int(std::max(secondsLeft(own->second.entry, now), op == byOperator_.constEnd() ? 0 : secondsLeft(*op, now)));
}

// 0 up to the free failures, then a quarter of the cap doubling with every failure, at most the cap.
qint64 LoginThrottle::checkDelay(const Entry &op) const
{
    if (op.failures < UndelayedChecks)
        return 0;
    // With the cap of 4000: failures 5 wait 1000 ms, 6 wait 2000, 7 and more 4000, since the shift
    // stops at 2.
    return std::min(delayCapMs_, (delayCapMs_ / 4) << std::min(op.failures - UndelayedChecks, 2));
}

std::optional<qint64> LoginThrottle::takeCheckTurn(const LoginAttempt &attempt)
{
    std::lock_guard lock(mutex_);
    const qint64 now = clock_();
    const auto op = byOperator_.find(operatorKey(attempt));
    if (op == byOperator_.end() || now - op->lastFailure > ForgetAfterMs)
        return 0;
    const qint64 delay = checkDelay(*op);
    if (delay == 0)
        return 0;
    // Turns are one delay apart after the last one taken. With delay 4000 and lastTurn at
    // now+8000, the turn is now+12000, within 4×4000 and so given.
    const qint64 turn = std::max(now, op->lastTurn) + delay;
    if (turn - now > TurnsAhead * delay || waiting_ >= WaitingChecks)
        return std::nullopt;
    op->lastTurn = turn;
    ++waiting_;
    return turn - now;
}

void LoginThrottle::endWait()
{
    std::lock_guard lock(mutex_);
    // The floor of 0 keeps an unmatched endWait from making the count negative.
    waiting_ = std::max(0, waiting_ - 1);
}

void LoginThrottle::addFailure(Entry &e, qint64 now, int freeAttempts, int maxWaitSeconds)
{
    // A failure after the forget interval starts a new run instead of adding to the old one.
    if (now - e.lastFailure > ForgetAfterMs)
        e = Entry();
    ++e.failures;
    e.lastFailure = now;
    if (e.failures >= freeAttempts) {
        // With 3 free attempts the third failure blocks 1 s, the fourth 2 s, the fifth 4 s; the
        // exponent stops at 9 (512 s), then MaxWaitSeconds caps it at 300.
        int exponent = std::min(e.failures - freeAttempts, 9);
        int seconds = std::min(maxWaitSeconds, 1 << exponent);
        e.blockedUntil = now + qint64(seconds) * 1000;
    }
}

void LoginThrottle::forget(const QString &key)
{
    const auto it = byAddress_.find(key);
    if (it == byAddress_.end())
        return;
    (it->second.blocking ? blocking_ : quiet_).erase(it->second.place);
    byAddress_.erase(it);
}

// Each list is in the order of the last failures: what is old is at its front, and the oldest
// entry that blocks nothing is quiet_'s first, or else blocking_'s first once its block is over.
bool LoginThrottle::makeRoom(qint64 now)
{
    // Each list is ordered by last failure, so the sweep stops at the first entry not yet
    // forgotten.
    for (Order *order : {&quiet_, &blocking_}) {
        while (!order->empty() && forgotten(byAddress_.at(order->front()).entry, now))
            forget(order->front());
    }
    if (byAddress_.size() < size_t(MaxEntries))
        return true;
    if (!quiet_.empty()) {
        forget(quiet_.front());
        return true;
    }
    // With the table full and quiet_ empty, blocking_ holds every entry, so its front exists.
    if (byAddress_.at(blocking_.front()).entry.blockedUntil <= now) {
        forget(blocking_.front());
        return true;
    }
    return false;
}

std::optional<LoginBurst> LoginThrottle::recordFailure(const LoginAttempt &attempt, bool knownOperator)
{
    std::lock_guard lock(mutex_);
    const qint64 now = clock_();
    const QString key = addressKey(attempt);
    auto it = byAddress_.find(key);
    if (it == byAddress_.end() && makeRoom(now))
        it = byAddress_.emplace(key, AddressEntry{{}, quiet_.insert(quiet_.end(), key), false}).first;
    // With every entry blocked, a new address goes unrecorded: the operator's bound still holds it.
    bool newAddress = it == byAddress_.end();
    if (it != byAddress_.end()) {
        AddressEntry &address = it->second;
        addFailure(address.entry, now, FreeAttempts, MaxWaitSeconds);
        // A fresh entry, or one that addFailure reset, has one failure: the address counts as new
        // for the operator again.
        newAddress = address.entry.failures == 1;
        Order &from = address.blocking ? blocking_ : quiet_;
        address.blocking = address.entry.failures >= FreeAttempts;
        Order &to = address.blocking ? blocking_ : quiet_;
        // splice moves the key to the newest end, across lists when it crosses FreeAttempts, and
        // place stays valid.
        to.splice(to.end(), from, address.place);
    }
    if (!knownOperator)
        return std::nullopt;
    Entry &op = byOperator_[operatorKey(attempt)];
    const qint64 lastTurn = op.lastTurn;
    addFailure(op, now, OperatorFreeAttempts, OperatorMaxWaitSeconds);
    // addFailure resets the whole Entry after the forget interval, which would otherwise free
    // turns still waited on.
    op.lastTurn = lastTurn;   // turns taken stay taken
    if (newAddress)
        ++op.addresses;
    // Only the failure that reaches exactly OperatorFreeAttempts reports, so each run is told
    // once.
    if (op.failures != OperatorFreeAttempts)
        return std::nullopt;
    return LoginBurst{op.failures, op.addresses};
}

void LoginThrottle::recordSuccess(const LoginAttempt &attempt)
{
    std::lock_guard lock(mutex_);
    // The operator's entry is left, so his failures at other addresses still count.
    forget(addressKey(attempt));
}

int LoginThrottle::entryCount() const
{
    std::lock_guard lock(mutex_);
    return int(byAddress_.size() + size_t(byOperator_.size()));
}
