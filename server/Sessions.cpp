#include "Sessions.h"

#include <QDateTime>

void Sessions::bind(const Session &session)
{
    std::lock_guard lock(mutex_);
    sessions_.insert(session.guid, session);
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

void Sessions::refreshOperator(qint64 opId, bool administrator, const QSet<QString> &rights)
{
    std::lock_guard lock(mutex_);
    for (Session &s : sessions_) {
        if (s.opId == opId) {
            s.administrator = administrator;
            s.rights = rights;
        }
    }
}

LoginThrottle::LoginThrottle(Clock clock) : clock_(std::move(clock))
{
    if (!clock_)
        clock_ = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

QString LoginThrottle::keyOf(qint64 accountId, qint64 opId)
{
    return QString::number(accountId) + u'/' + QString::number(opId);
}

int LoginThrottle::waitSeconds(qint64 accountId, qint64 opId) const
{
    std::lock_guard lock(mutex_);
    auto it = entries_.constFind(keyOf(accountId, opId));
    if (it == entries_.constEnd())
        return 0;
    qint64 left = it->blockedUntil - clock_();
    return left > 0 ? int((left + 999) / 1000) : 0;
}

void LoginThrottle::recordFailure(qint64 accountId, qint64 opId)
{
    std::lock_guard lock(mutex_);
    Entry &e = entries_[keyOf(accountId, opId)];
    ++e.failures;
    if (e.failures >= FreeAttempts) {
        int exponent = std::min(e.failures - FreeAttempts, 9);
        int seconds = std::min(MaxWaitSeconds, 1 << exponent);
        e.blockedUntil = clock_() + qint64(seconds) * 1000;
    }
}

void LoginThrottle::recordSuccess(qint64 accountId, qint64 opId)
{
    std::lock_guard lock(mutex_);
    entries_.remove(keyOf(accountId, opId));
}
