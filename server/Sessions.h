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
    QSet<QString> rights;        // seven-digit right codes
    qint64 accessVersion = 0;    // of the operators' rights and flags when administrator and rights were read
    qint64 lastUsedMs = 0;
};

// What an operator may do, as the database holds it now.
struct OperatorAccess {
    bool canLogIn = false;       // in use and allowed to log in from a PC
    bool administrator = false;
    QSet<QString> rights;
};

class Sessions {
public:
    explicit Sessions(qint64 idleLimitMs = qint64(12) * 3600 * 1000) : idleLimitMs_(idleLimitMs) {}

    void bind(Session session, qint64 nowMs);
    // The session of guid, marked as used at nowMs; nullopt when unknown or idle too long (then it ends).
    std::optional<Session> use(const QString &guid, qint64 nowMs);
    std::optional<Session> find(const QString &guid) const;
    void end(const QString &guid);
    // The operator's sessions carry access read at accessVersion, or end when he may no longer log in.
    void refreshOperator(qint64 opId, const OperatorAccess &access, qint64 accessVersion);

private:
    void dropIdle(qint64 nowMs);

    qint64 idleLimitMs_;
    mutable std::mutex mutex_;
    QHash<QString, Session> sessions_;
};

// Who tries a password: account set, operator and the client's address.
struct LoginAttempt {
    qint64 accountId = 0;
    qint64 opId = 0;
    QString address;
};

// A run of failed logins against one operator over all addresses: told once, when it becomes one.
struct LoginBurst {
    int failures = 0;
    int addresses = 0;
};

// Slows down guessing. After a few failures of one operator from one address, further attempts
// from there wait for a time that doubles with every failure. A looser bound over all addresses
// slows a guesser spread over many, but only at the addresses that have themselves failed for
// that operator: a stranger cannot keep him out of his own. Entries are forgotten some time
// after their last failure and their number is bounded.
class LoginThrottle {
public:
    using Clock = std::function<qint64()>;   // milliseconds
    explicit LoginThrottle(Clock clock = {});

    // Seconds the attempt must still wait; 0 when it may be made.
    int waitSeconds(const LoginAttempt &attempt) const;
    // knownOperator: the operator exists (only those get the bound over all addresses). The burst
    // when this failure makes the operator's failures over all addresses one.
    std::optional<LoginBurst> recordFailure(const LoginAttempt &attempt, bool knownOperator);
    // Forgets the failures of the attempt's address; those of the operator elsewhere still count.
    void recordSuccess(const LoginAttempt &attempt);
    int entryCount() const;

    static constexpr int FreeAttempts = 3;              // per operator and address
    static constexpr int MaxWaitSeconds = 300;
    static constexpr int OperatorFreeAttempts = 10;     // per operator over all addresses
    static constexpr int OperatorMaxWaitSeconds = 60;
    static constexpr qint64 ForgetAfterMs = qint64(30) * 60 * 1000;
    static constexpr int MaxEntries = 10000;

private:
    struct Entry {
        int failures = 0;
        qint64 blockedUntil = 0;
        qint64 lastFailure = 0;
        int addresses = 0;   // of an operator's entry: those that failed for him
    };
    using Table = QHash<QString, Entry>;
    static QString operatorKey(const LoginAttempt &attempt);
    static QString addressKey(const LoginAttempt &attempt);
    static int secondsLeft(const Table &table, const QString &key, qint64 now);
    static Entry &addFailure(Table &table, const QString &key, qint64 now, int freeAttempts, int maxWaitSeconds);
    void makeRoom(Table &table, qint64 now);

    Clock clock_;
    mutable std::mutex mutex_;
    Table byAddress_;
    Table byOperator_;
};
