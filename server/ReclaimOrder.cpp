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
    const auto placed = entries_.emplace(fd, Entry{address, *rank, since, Pace(since), all.insert(placeFor(all, since), fd),
                                                   own.insert(placeFor(own, since), fd)});
    countBody(placed.first->second, 1);
}

// The bodies counted for the table and the address: most choices need not look at every one.
void ReclaimOrder::countBody(const Entry &entry, int change)
{
    if (entry.rank != Rank::Uploading)
        return;
    Lists &own = byAddress_.at(entry.address);
    const bool wasBeyond = own.bodies > PacedPerAddress;
    all_.bodies += change;
    own.bodies += change;
    addressesBeyondTheirFew_ += int(own.bodies > PacedPerAddress) - int(wasBeyond);
}

void ReclaimOrder::arrived(int fd, qint64 bytes, Clock::time_point now)
{
    const auto it = entries_.find(fd);
    if (it != entries_.end()) {
        it->second.pace.moved(bytes, now);
        it->second.arrived += bytes;
    }
}

bool ReclaimOrder::keepsPace(int fd, Clock::time_point now) const
{
    const auto it = entries_.find(fd);
    if (it == entries_.end() || it->second.rank != Rank::Uploading)
        return false;
    // Over the last second, or since it began: an honest upload that its sender was slow to feed
    // for a moment (a busy machine) keeps its place.
    const Entry &e = it->second;
    const qint64 spentMs = std::chrono::duration_cast<std::chrono::milliseconds>(now - e.since).count();
    return e.pace.keptAt(now) || (spentMs > 0 && e.arrived * 1000 >= Pace::BytesPerSecond * spentMs);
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
    return own == byAddress_.end() ? std::nullopt : firstOf(own->second, now, PacedPerAddress, false);
}

std::optional<int> ReclaimOrder::slowest(const std::vector<int> &bodies, Clock::time_point now) const
{
    // Bytes per time, compared crosswise: a body that began only now has not yet shown its speed.
    const auto rateBelow = [&](int a, int b) {
        const Entry &x = entries_.at(a);
        const Entry &y = entries_.at(b);
        const auto spent = [&](const Entry &e) { return std::max<qint64>(1, (now - e.since) / std::chrono::milliseconds(1)); };
        return double(x.arrived) * double(spent(y)) < double(y.arrived) * double(spent(x));
    };
    const auto it = std::min_element(bodies.begin(), bodies.end(), rateBelow);
    return it == bodies.end() ? std::nullopt : std::optional<int>(*it);
}

std::optional<int> ReclaimOrder::firstOf(const Lists &lists, Clock::time_point now, size_t pacedShare, bool ofAll) const
{
    const auto paced = [&] {
        std::vector<int> bodies;
        std::copy_if(lists.unfinished.begin(), lists.unfinished.end(), std::back_inserter(bodies),
                     [&](int fd) { return keepsPace(fd, now); });
        return bodies;
    };
    // Beyond the share, any of them; else those of the addresses beyond their few. Only where the
    // counts of bodies allow it are they looked at one by one.
    if (size_t(lists.bodies) > pacedShare || (ofAll && addressesBeyondTheirFew_ > 0)) {
        const std::vector<int> atPace = paced();
        std::unordered_map<QString, int> ofAddress;
        for (int fd : atPace)
            ++ofAddress[entries_.at(fd).address];
        std::vector<int> beyond;
        if (atPace.size() > pacedShare)
            beyond = atPace;
        else
            std::copy_if(atPace.begin(), atPace.end(), std::back_inserter(beyond),
                         [&](int fd) { return ofAddress.at(entries_.at(fd).address) > PacedPerAddress; });
        if (!beyond.empty())
            return slowest(beyond, now);
    }
    const auto unfinished = std::find_if(lists.unfinished.begin(), lists.unfinished.end(),
                                         [&](int fd) { return !keepsPace(fd, now); });
    const bool anyUnfinished = unfinished != lists.unfinished.end();
    const bool waitingLong = !lists.waiting.empty() && now - entries_.at(lists.waiting.front()).since >= JustWaiting;
    if (waitingLong || (!lists.waiting.empty() && !anyUnfinished))
        return lists.waiting.front();
    if (anyUnfinished)
        return *unfinished;
    return slowest(paced(), now);
}

void ReclaimOrder::unlist(int fd)
{
    const auto it = entries_.find(fd);
    if (it == entries_.end())
        return;
    Entry &entry = it->second;
    countBody(entry, -1);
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
