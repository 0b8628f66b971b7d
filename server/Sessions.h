#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>

// One logged-in client: the GUID it sends in its LoginGuid header, bound at the login.
struct Session {
    QString guid;
    qint64 accountId = 0;
    qint64 opId = 0;
    QString opName;
    bool administrator = false;
    QSet<QString> rights;   // seven-digit right codes
};

class Sessions {
public:
    void bind(const Session &session);
    std::optional<Session> find(const QString &guid) const;
    void end(const QString &guid);
    // After a change of rights or flags: the operator's sessions carry the new ones.
    void refreshOperator(qint64 opId, bool administrator, const QSet<QString> &rights);

private:
    mutable std::mutex mutex_;
    QHash<QString, Session> sessions_;
};

// Slows down guessing: after a few failed logins of one operator, further
// attempts are refused for a time that doubles with every failure.
class LoginThrottle {
public:
    using Clock = std::function<qint64()>;   // milliseconds
    explicit LoginThrottle(Clock clock = {});

    // Seconds the operator must still wait; 0 when an attempt may be made.
    int waitSeconds(qint64 accountId, qint64 opId) const;
    void recordFailure(qint64 accountId, qint64 opId);
    void recordSuccess(qint64 accountId, qint64 opId);

    static constexpr int FreeAttempts = 3;
    static constexpr int MaxWaitSeconds = 300;

private:
    struct Entry {
        int failures = 0;
        qint64 blockedUntil = 0;
    };
    static QString keyOf(qint64 accountId, qint64 opId);

    Clock clock_;
    mutable std::mutex mutex_;
    QHash<QString, Entry> entries_;
};
