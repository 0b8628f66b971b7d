#pragma once

#include <QHash>
#include <QString>

#include <chrono>
#include <iterator>
#include <list>
#include <optional>
#include <unordered_map>

// The connections a newcomer may take the place of, in the order they are closed for one: those
// waiting (for a first or next request, or lingering after a refusal) before those still sending
// their request, and within each the one longest in its state first. A connection that began to
// wait only just now is most likely sending its request already (a new one's comes right after
// it is taken in): it goes after those still sending theirs. Connections whose request is at
// work or whose reply is being sent are never listed.
class ReclaimOrder {
public:
    using Clock = std::chrono::steady_clock;
    enum class Rank { Waiting, Unfinished };
    static constexpr std::chrono::milliseconds JustWaiting{100};

    // The connection entered a state of that rank at `since`; nullopt: one it may not be closed in.
    void place(int fd, const QString &address, std::optional<Rank> rank, Clock::time_point since);
    void remove(int fd) { place(fd, QString(), std::nullopt, {}); }
    // The connection to close first at `now`, of all or of one address's; nothing when none may be.
    std::optional<int> first(Clock::time_point now) const { return firstOf(all_, now); }
    std::optional<int> first(const QString &address, Clock::time_point now) const;

private:
    using List = std::list<int>;
    struct Lists {
        List waiting;
        List unfinished;
        List &of(Rank rank) { return rank == Rank::Waiting ? waiting : unfinished; }
    };
    struct Entry {
        QString address;
        Rank rank;
        Clock::time_point since;
        List::iterator inAll;
        List::iterator inAddress;
    };

    std::optional<int> firstOf(const Lists &lists, Clock::time_point now) const;
    void unlist(int fd);
    List::iterator placeFor(List &list, Clock::time_point since);

    Lists all_;
    std::unordered_map<QString, Lists> byAddress_;   // nodes never move: the entries' iterators stay valid
    std::unordered_map<int, Entry> entries_;
};
