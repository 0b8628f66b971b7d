#include "ReclaimOrder.h"

void ReclaimOrder::place(int fd, const QString &address, std::optional<Rank> rank, Clock::time_point since)
{
    unlist(fd);
    if (!rank)
        return;
    List &all = all_.of(*rank);
    List &own = byAddress_[address].of(*rank);
    entries_.emplace(fd, Entry{address, *rank, since, all.insert(placeFor(all, since), fd),
                               own.insert(placeFor(own, since), fd)});
}

// Workers report the connections they left idle a little late, and not always in the order they
// left them: the place is found from the back by the time the state began.
ReclaimOrder::List::iterator ReclaimOrder::placeFor(List &list, Clock::time_point since)
{
    auto it = list.end();
    while (it != list.begin() && entries_.at(*std::prev(it)).since > since)
        --it;
    return it;
}

std::optional<int> ReclaimOrder::first(const QString &address, Clock::time_point now) const
{
    const auto own = byAddress_.find(address);
    return own == byAddress_.end() ? std::nullopt : firstOf(own->second, now);
}

std::optional<int> ReclaimOrder::firstOf(const Lists &lists, Clock::time_point now) const
{
    const bool waitingLong = !lists.waiting.empty() && now - entries_.at(lists.waiting.front()).since >= JustWaiting;
    if (waitingLong || (!lists.waiting.empty() && lists.unfinished.empty()))
        return lists.waiting.front();
    if (!lists.unfinished.empty())
        return lists.unfinished.front();
    return std::nullopt;
}

void ReclaimOrder::unlist(int fd)
{
    const auto it = entries_.find(fd);
    if (it == entries_.end())
        return;
    Entry &entry = it->second;
    all_.of(entry.rank).erase(entry.inAll);
    const auto own = byAddress_.find(entry.address);
    own->second.of(entry.rank).erase(entry.inAddress);
    if (own->second.waiting.empty() && own->second.unfinished.empty())
        byAddress_.erase(own);
    entries_.erase(it);
}
