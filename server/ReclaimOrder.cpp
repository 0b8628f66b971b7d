#include "ReclaimOrder.h"

#include <algorithm>

namespace {

// Bytes the pace asks for over a time.
qint64 dueOver(Pace::Clock::duration elapsed)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count() * Pace::BytesPerSecond / 1000000;
}

}  // namespace

void Pace::moved(qint64 bytes, Clock::time_point now)
{
    credit_ = std::min(BytesPerSecond, creditAt(now) + bytes);
    last_ = std::max(last_, now);
}

qint64 Pace::creditAt(Clock::time_point now) const
{
    return std::max(-BytesPerSecond, credit_ - (now > last_ ? dueOver(now - last_) : 0));
}

void ReclaimOrder::place(int fd, const QString &address, std::optional<Rank> rank, Clock::time_point since)
{
    unlist(fd);
    if (!rank)
        return;
    List &all = all_.of(*rank);
    List &own = byAddress_[address].of(*rank);
    entries_.emplace(fd, Entry{address, *rank, since, Pace(since), all.insert(placeFor(all, since), fd),
                               own.insert(placeFor(own, since), fd)});
}

void ReclaimOrder::arrived(int fd, qint64 bytes, Clock::time_point now)
{
    const auto it = entries_.find(fd);
    if (it != entries_.end())
        it->second.pace.moved(bytes, now);
}

bool ReclaimOrder::keepsPace(int fd, Clock::time_point now) const
{
    const auto it = entries_.find(fd);
    return it != entries_.end() && it->second.rank == Rank::Uploading && it->second.pace.keptAt(now);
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
    const auto unfinished = std::find_if(lists.unfinished.begin(), lists.unfinished.end(),
                                         [&](int fd) { return !keepsPace(fd, now); });
    const bool anyUnfinished = unfinished != lists.unfinished.end();
    const bool waitingLong = !lists.waiting.empty() && now - entries_.at(lists.waiting.front()).since >= JustWaiting;
    if (waitingLong || (!lists.waiting.empty() && !anyUnfinished))
        return lists.waiting.front();
    if (anyUnfinished)
        return *unfinished;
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

std::vector<int> repliesToClose(std::vector<HeldReply> replies, qint64 wanted)
{
    std::erase_if(replies, [](const HeldReply &r) { return r.readAtPace || r.bytes <= 0; });
    std::sort(replies.begin(), replies.end(), [](const HeldReply &a, const HeldReply &b) { return a.bytes > b.bytes; });
    std::vector<int> chosen;
    for (const HeldReply &r : replies) {
        if (wanted <= 0)
            break;
        chosen.push_back(r.fd);
        wanted -= r.bytes;
    }
    return chosen;
}
