#include "Sessions.h"

#include <QDateTime>

#include <algorithm>

void Sessions::bind(Session session, qint64 nowMs)
{
    std::lock_guard lock(mutex_);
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
    it->lastUsedMs = std::max(it->lastUsedMs, nowMs);
    return it.value();
}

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
            it = sessions_.erase(it);
        } else {
            it->administrator = access.administrator;
            it->rights = access.rights;
            it->accessVersion = std::max(it->accessVersion, accessVersion);
            ++it;
        }
    }
}

void Sessions::dropIdle(qint64 nowMs)
{
    sessions_.removeIf([&](const auto &it) { return nowMs - it.value().lastUsedMs > idleLimitMs_; });
}

LoginThrottle::LoginThrottle(Clock clock) : clock_(std::move(clock))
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

int LoginThrottle::secondsLeft(const Table &table, const QString &key, qint64 now)
{
    auto it = table.constFind(key);
    if (it == table.constEnd())
        return 0;
    qint64 left = it->blockedUntil - now;
    return left > 0 ? int((left + 999) / 1000) : 0;
}

int LoginThrottle::waitSeconds(const LoginAttempt &attempt) const
{
    std::lock_guard lock(mutex_);
    const qint64 now = clock_();
    const auto own = byAddress_.constFind(addressKey(attempt));
    if (own == byAddress_.constEnd() || now - own->lastFailure > ForgetAfterMs)
        return 0;
    return std::max(secondsLeft(byAddress_, own.key(), now), secondsLeft(byOperator_, operatorKey(attempt), now));
}

LoginThrottle::Entry &LoginThrottle::addFailure(Table &table, const QString &key, qint64 now, int freeAttempts,
                                                int maxWaitSeconds)
{
    Entry &e = table[key];
    if (now - e.lastFailure > ForgetAfterMs)
        e = Entry();
    ++e.failures;
    e.lastFailure = now;
    if (e.failures >= freeAttempts) {
        int exponent = std::min(e.failures - freeAttempts, 9);
        int seconds = std::min(maxWaitSeconds, 1 << exponent);
        e.blockedUntil = now + qint64(seconds) * 1000;
    }
    return e;
}

// Forgets what is old; when that is not enough, the entry whose last failure is the oldest.
void LoginThrottle::makeRoom(Table &table, qint64 now)
{
    if (table.size() < MaxEntries)
        return;
    table.removeIf([&](const auto &it) { return now - it.value().lastFailure > ForgetAfterMs && it.value().blockedUntil <= now; });
    if (table.size() < MaxEntries)
        return;
    auto oldest = std::min_element(table.begin(), table.end(),
                                   [](const Entry &a, const Entry &b) { return a.lastFailure < b.lastFailure; });
    table.erase(oldest);
}

std::optional<LoginBurst> LoginThrottle::recordFailure(const LoginAttempt &attempt, bool knownOperator)
{
    std::lock_guard lock(mutex_);
    const qint64 now = clock_();
    const QString key = addressKey(attempt);
    if (!byAddress_.contains(key))
        makeRoom(byAddress_, now);
    const bool newAddress = addFailure(byAddress_, key, now, FreeAttempts, MaxWaitSeconds).failures == 1;
    if (!knownOperator)
        return std::nullopt;
    Entry &op = addFailure(byOperator_, operatorKey(attempt), now, OperatorFreeAttempts, OperatorMaxWaitSeconds);
    if (newAddress)
        ++op.addresses;
    if (op.failures != OperatorFreeAttempts)
        return std::nullopt;
    return LoginBurst{op.failures, op.addresses};
}

void LoginThrottle::recordSuccess(const LoginAttempt &attempt)
{
    std::lock_guard lock(mutex_);
    byAddress_.remove(addressKey(attempt));
}

int LoginThrottle::entryCount() const
{
    std::lock_guard lock(mutex_);
    return int(byAddress_.size() + byOperator_.size());
}
