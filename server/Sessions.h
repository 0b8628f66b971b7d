#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>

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
// that operator: a stranger cannot keep him out of his own. Past a few failures of an operator
// over all addresses, every check of his password, from any address, waits its turn: a delay
// that grows up to a cap of a few seconds, the turns one delay apart, so that guesses spread over
// addresses get at most one check a delay; the right password is still taken when its turn comes.
// Entries are forgotten some time after their last failure and their number is bounded: a full
// table drops the oldest entries of addresses that are not blocked, never a blocked one.
class LoginThrottle {
public:
    using Clock = std::function<qint64()>;   // milliseconds
    explicit LoginThrottle(Clock clock = {}, qint64 delayCapMs = 4000);

    // Seconds the attempt must still wait; 0 when it may be made.
    int waitSeconds(const LoginAttempt &attempt) const;
    // Milliseconds to wait before the attempt's password is checked, its turn taken; nullopt when
    // the operator's turns are taken so far ahead, or so many checks wait already, that the
    // attempt is to be tried again later. A wait that was given must be ended with endWait().
    std::optional<qint64> takeCheckTurn(const LoginAttempt &attempt);
    void endWait();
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
    static constexpr int UndelayedChecks = 5;           // failures of an operator before his checks wait
    static constexpr int TurnsAhead = 4;                // an operator's checks waiting at most
    static constexpr int WaitingChecks = 2;             // checks waiting at most, of all operators: each holds a worker
    static constexpr qint64 ForgetAfterMs = qint64(30) * 60 * 1000;
    static constexpr int MaxEntries = 10000;

private:
    struct Entry {
        int failures = 0;
        qint64 blockedUntil = 0;
        qint64 lastFailure = 0;
        int addresses = 0;   // of an operator's entry: those that failed for him
        qint64 lastTurn = 0; // of an operator's entry: when the last check's turn came
    };
    using Order = std::list<QString>;   // keys, the oldest last failure first
    struct AddressEntry {
        Entry entry;
        Order::iterator place;
        bool blocking = false;   // as many failures as block the address: placed in blocking_
    };
    static QString operatorKey(const LoginAttempt &attempt);
    static QString addressKey(const LoginAttempt &attempt);
    static qint64 secondsLeft(const Entry &entry, qint64 now);
    static void addFailure(Entry &entry, qint64 now, int freeAttempts, int maxWaitSeconds);
    static bool forgotten(const Entry &entry, qint64 now);
    // Makes room for a new address entry; false when every entry is of a blocked address.
    bool makeRoom(qint64 now);
    void forget(const QString &key);
    qint64 checkDelay(const Entry &op) const;

    Clock clock_;
    const qint64 delayCapMs_;
    mutable std::mutex mutex_;
    std::unordered_map<QString, AddressEntry> byAddress_;
    Order quiet_;      // addresses with fewer failures than block them
    Order blocking_;   // addresses blocked now or until lately
    QHash<QString, Entry> byOperator_;   // known operators only, so as many as the staff
    int waiting_ = 0;                    // checks given a wait and not yet ended
};
