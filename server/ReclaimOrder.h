#pragma once

#include <QHash>
#include <QString>

#include <chrono>
#include <iterator>
#include <limits>
#include <list>
#include <optional>
#include <unordered_map>
#include <vector>

// Whether a transfer (a body arriving, a reply being read) keeps the pace of honest slow work,
// 64 KiB/s, over about the last second: bytes moved beyond the pace are credit for at most a
// second, and a transfer behind it owes at most a second's bytes. One that has moved less than
// the pace asks since it began is behind.
class Pace {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr qint64 BytesPerSecond = 64 * 1024;

    explicit Pace(Clock::time_point start = {}) : last_(start) {}
    void moved(qint64 bytes, Clock::time_point now);
    bool keptAt(Clock::time_point now) const { return creditAt(now) >= 0; }

private:
    qint64 creditAt(Clock::time_point now) const;

    qint64 credit_ = 0;   // bytes ahead of the pace at last_, or behind it when negative
    Clock::time_point last_;
};

// The connections a newcomer may take the place of, in the order they are closed for one: those
// waiting (for a first or next request, or lingering after a refusal) before those still sending
// their request, and within each the one longest in its state first. A connection that began to
// wait only just now is most likely sending its request already (a new one's comes right after
// it is taken in): it goes after those still sending theirs. A body that arrives at the pace of
// honest slow work keeps its place; a trickling one, or a head not yet whole, goes. But bodies at
// pace hold only a share of the table, and a few per address: past either, the slowest of those
// beyond it goes before all others; and when nothing else may go, the slowest body at pace goes,
// so that a newcomer always finds a place. Connections whose request is at work or whose reply is
// being sent are never listed.
class ReclaimOrder {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int PacedPerAddress = 4;

    // pacedShare: the bodies at pace that the whole table keeps.
    explicit ReclaimOrder(size_t pacedShare = std::numeric_limits<size_t>::max()) : pacedShare_(pacedShare) {}

    enum class Rank {
        Waiting,
        Unfinished,   // a head not yet whole
        Uploading,    // a body, kept while it keeps pace
    };
    static constexpr std::chrono::milliseconds JustWaiting{100};

    // The connection entered a state of that rank at `since`; nullopt: one it may not be closed in.
    void place(int fd, const QString &address, std::optional<Rank> rank, Clock::time_point since);
    void remove(int fd) { place(fd, QString(), std::nullopt, {}); }
    // Bytes of an uploading connection's body arrived at `now`.
    void arrived(int fd, qint64 bytes, Clock::time_point now);
    // True for an uploading connection whose body keeps pace at `now`.
    bool keepsPace(int fd, Clock::time_point now) const;
    // The connection to close first at `now`, of all or of one address's; nothing when none may be.
    std::optional<int> first(Clock::time_point now) const { return firstOf(all_, now, pacedShare_, true); }
    std::optional<int> first(const QString &address, Clock::time_point now) const;

private:
    using List = std::list<int>;
    struct Lists {
        List waiting;
        List unfinished;   // heads and bodies, by the time they began
        int bodies = 0;    // of unfinished: those uploading
        List &of(Rank rank) { return rank == Rank::Waiting ? waiting : unfinished; }
    };
    struct Entry {
        QString address;
        Rank rank;
        Clock::time_point since;
        Pace pace;
        List::iterator inAll;
        List::iterator inAddress;
        qint64 arrived = 0;   // of a body: its bytes so far
    };

    // ofAll: the lists are all_, whose addresses may each hold more than their few.
    std::optional<int> firstOf(const Lists &lists, Clock::time_point now, size_t pacedShare, bool ofAll) const;
    void countBody(const Entry &entry, int change);
    // Of the bodies, the one that arrives slowest since it began.
    std::optional<int> slowest(const std::vector<int> &bodies, Clock::time_point now) const;
    void unlist(int fd);
    List::iterator placeFor(List &list, Clock::time_point since);

    const size_t pacedShare_;
    Lists all_;
    int addressesBeyondTheirFew_ = 0;   // of bodies, at pace or not
    std::unordered_map<QString, Lists> byAddress_;   // nodes never move: the entries' iterators stay valid
    std::unordered_map<int, Entry> entries_;
};

// A reply being sent, as the memory budget's reclaim sees it.
struct HeldReply {
    int fd = -1;
    qint64 bytes = 0;        // what it holds of the budget
    bool readAtPace = false;
};

// The replies to close so that `wanted` bytes of the budget come free: only those whose clients
// do not read them at the pace of honest slow work, those holding most first, until enough are
// chosen or none is left.
std::vector<int> repliesToClose(std::vector<HeldReply> replies, qint64 wanted);
