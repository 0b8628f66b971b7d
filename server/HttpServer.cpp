#include "HttpServer.h"

#include "AppServer.h"
#include "HttpRequest.h"
#include "JsonReply.h"
#include "MemoryBudget.h"
#include "ReclaimOrder.h"
#include "Reply.h"
#include "WorkerPool.h"

#include <QHash>
#include <QtGlobal>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

constexpr qsizetype MaxHeadBytes = 64 * 1024;
constexpr qsizetype ReadChunk = 16 * 1024;
// After a refusal the rest of the request is read and dropped for a while: closing
// with unread bytes would reset the connection and lose the reply.
constexpr Millis LingerTime{2000};
// A body starts with room for this much and doubles as it arrives.
constexpr qsizetype FirstBodyRoom = 64 * 1024;
// Connections accepted at one wake-up: a flood of them leaves time for the others' events.
constexpr int AcceptBatch = 16;
// Descriptors kept for the database and the stored files, beside the connections.
constexpr rlim_t ReservedDescriptors = 256;
// Pipelined requests of one connection that a worker answers in a row; then the requests of the
// other connections queued meanwhile come first.
constexpr int RequestsPerTurn = 32;
// While the server is pressed, connections that hold little wait this many times less.
constexpr int PressureDivisor = 10;

// The workers kept for the small requests: a quarter, at least one where there are two.
int reservedWorkers(int threads) { return threads > 1 ? std::max(1, threads / 4) : 0; }

WorkerPool::Size sizeOf(const QString &action)
{
    return AppServer::isSmallRequest(action) ? WorkerPool::Size::Small : WorkerPool::Size::Any;
}

enum class Phase { Idle, Head, Body, Working, Sending, Lingering };

std::optional<ReclaimOrder::Rank> rankOf(Phase phase)
{
    switch (phase) {
    case Phase::Idle:
    case Phase::Lingering:
        return ReclaimOrder::Rank::Waiting;
    case Phase::Head:
        return ReclaimOrder::Rank::Unfinished;
    case Phase::Body:
        return ReclaimOrder::Rank::Uploading;
    case Phase::Working:
    case Phase::Sending:
        break;
    }
    return std::nullopt;
}

struct Connection {
    int fd = -1;
    // Which connection of this socket number an event is for: one closed for a newcomer may
    // still have events in the batch being handled when its number is taken again.
    uint32_t serial = 0;
    QString address;
    Phase phase = Phase::Idle;
    Clock::time_point since;     // when the phase began
    QByteArray input;            // the head being read, then what followed the body
    HttpHead head;
    QString action;
    QByteArray body;             // as much as has arrived, with the JSON reader's padding behind it
    BudgetHold room;             // what the connection holds of the memory budget
    QByteArray replyHead;
    QByteArray replyBody;
    qsizetype sent = 0;
    Pace replyPace;              // how its client reads the reply
    bool closeAfterReply = false;
    // Set while a worker holds the connection: then the event thread neither reads
    // nor closes it, and its socket, armed one event at a time, reports nothing.
    std::atomic<bool> withWorker{false};
};

enum class Sent { All, Blocked, Failed };

// What the connection waits for next; one event at a time.
uint32_t armedEvents(const Connection &c) { return (c.phase == Phase::Sending ? EPOLLOUT : EPOLLIN) | EPOLLONESHOT; }

QString addressText(const sockaddr_storage &address)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in &>(address).sin_addr, text, sizeof text);
    } else if (address.ss_family == AF_INET6) {
        const in6_addr &v6 = reinterpret_cast<const sockaddr_in6 &>(address).sin6_addr;
        if (IN6_IS_ADDR_V4MAPPED(&v6))
            inet_ntop(AF_INET, &v6.s6_addr[12], text, sizeof text);
        else
            inet_ntop(AF_INET6, &v6, text, sizeof text);
    }
    return QString::fromLatin1(text);
}

QByteArray replyHeadText(int status, qsizetype bodySize, bool close, bool http10)
{
    QByteArray head = statusLine(status) + "\r\n";
    if (bodySize > 0)
        head += "Content-Type: application/json; charset=utf-8\r\n";
    if (status == 405)
        head += "Allow: POST\r\n";
    head += "Content-Length: " + QByteArray::number(bodySize) + "\r\n";
    if (close)
        head += "Connection: close\r\n";
    else if (http10)
        head += "Connection: keep-alive\r\n";
    return head + "\r\n";
}

bool wouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }

// The connections the open-file limit leaves room for, at most the configured number.
size_t connectionTableSize(int configured)
{
    rlimit files{};
    rlim_t room = rlim_t(configured);
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
        room = files.rlim_cur > 2 * ReservedDescriptors ? files.rlim_cur - ReservedDescriptors : files.rlim_cur / 2;
    return size_t(std::max<rlim_t>(1, std::min(room, rlim_t(std::max(1, configured)))));
}

const QByteArray &busyText()
{
    static const QByteArray text = Reply::message(BusyText).toJson();
    return text;
}

const QByteArray &outOfMemoryText()
{
    static const QByteArray text = Reply::message(OutOfMemoryText).toJson();
    return text;
}

const QByteArray &replyTooLargeText()
{
    static const QByteArray text = Reply::message(ReplyTooLargeText).toJson();
    return text;
}

// How a reply takes its room: a worker waits for it; the event thread never waits, and closes
// replies that their clients do not read for it instead.
enum class Fit { Now, Wait, Reclaim };

// Line ends between requests are ignored.
void dropLineEnds(QByteArray &input)
{
    qsizetype blank = 0;
    while (blank < input.size() && (input[blank] == '\r' || input[blank] == '\n'))
        ++blank;
    input.remove(0, blank);
}

// The action a head asks for, or the status that refuses it.
struct Route {
    int refusal = 0;
    QString action;
};
Route routeOf(const HttpHead &head, qint64 maxBodyBytes)
{
    const std::optional<QString> action = routeAction(head.path);
    if (!action)
        return {404, QString()};
    if (head.method != "POST")
        return {405, QString()};
    if (head.contentLength > maxBodyBytes)
        return {413, QString()};
    return {0, *action};
}

}  // namespace

// The event thread alone keeps the reclaim order. A worker holding a connection may leave it
// idle (its reply sent); it then names it in `settled`, and the event thread lists it before it
// next chooses a connection to close.
struct HttpServer::Impl {
    AppServer &app;
    const ServerSettings &limits;
    const int threads;
    const Millis sweepInterval;
    const size_t tableSize;
    int listenFd = -1;
    int epollFd = -1;
    int wakeFd = -1;
    int port = 0;
    std::atomic<bool> stopping{false};
    bool acceptPaused = false;
    uint32_t lastSerial = 0;
    std::unordered_map<int, Connection> connections;   // by socket; elements never move
    QHash<QString, int> perAddress;
    ReclaimOrder order;
    MemoryBudget &budget;
    std::atomic<qint64> wantedRoom{0};   // what waiting workers miss of the budget
    std::mutex finishedMutex;    // guards finished and settled
    std::vector<int> finished;   // sockets whose worker left the rest of the reply to the event thread
    std::vector<int> settled;    // sockets a worker left idle
    std::unique_ptr<WorkerPool> workers;
    char scratch[ReadChunk];

    Impl(AppServer &a, int threadCount);
    ~Impl();

    bool bind(const QString &address, int port);
    void run();

    void watch(int fd, uint32_t serial, uint32_t events, int op = EPOLL_CTL_MOD);
    void rearm(int fd);
    void onEvent(const epoll_event &event);
    void acceptConnections();
    void admit(int fd, QString address);
    bool reclaim(const QString *address = nullptr);
    void placeSettled();
    void pauseAccepting();
    void resumeAccepting();
    void closeConnection(Connection &c);
    void enter(Connection &c, Phase phase);
    void startIdle(Connection &c) { enter(c, Phase::Idle); }
    void onReadable(Connection &c);
    void readHead(Connection &c);
    void takeInput(Connection &c);
    void startBody(Connection &c);
    bool growBody(Connection &c, qsizetype more);
    void readBody(Connection &c);
    void discardInput(Connection &c);
    void dispatch(Connection &c);
    void answer(Connection &c, RequestHeaders headers, WorkerPool::Size size);
    bool takeNextOnWorker(Connection &c, WorkerPool::Size size);
    void notify(std::vector<int> &list, int fd, bool wake);
    void deliverFinished();
    void askForRoom(qint64 bytes);
    void closeStalledReplies(qint64 wanted);
    BudgetHold::Room roomFor(Connection &c, qint64 total, Fit fit);
    void setReply(Connection &c, int status, QByteArray body, bool onWorker);
    BudgetHold::Room placeReply(Connection &c, int status, QByteArray body, Fit fit);
    void clearReply(Connection &c);
    void refuse(Connection &c, int status, QByteArray body = {});
    Sent sendPending(Connection &c);
    void sendReply(Connection &c);
    void finishReply(Connection &c);
    bool isPressed() const;
    Millis allowance(const Connection &c, bool pressed, Clock::time_point now) const;
    void sweep();
};

HttpServer::Impl::Impl(AppServer &a, int threadCount)
    : app(a), limits(a.settings()), threads(std::max(1, threadCount)),
      sweepInterval(std::clamp(Millis(std::min({limits.idleTimeoutMs, limits.headerTimeoutMs, limits.bodyTimeoutMs,
                                                limits.sendTimeoutMs}) / 10),
                               Millis(10), Millis(250))),
      tableSize(connectionTableSize(limits.maxConnections)), order(std::max<size_t>(1, tableSize / 2)), budget(a.budget())
{
    epollFd = epoll_create1(EPOLL_CLOEXEC);
    wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (epollFd < 0 || wakeFd < 0)
        throw std::runtime_error(std::string("cannot create the HTTP event loop: ") + std::strerror(errno));
    watch(wakeFd, 0, EPOLLIN, EPOLL_CTL_ADD);
    // One worker stays free of waits for the small requests, which always find room.
    budget.setReclaimer([this](qint64 bytes) { askForRoom(bytes); }, std::max(1, threads - 1));
}

HttpServer::Impl::~Impl()
{
    budget.setReclaimer({}, 0);
    for (auto &[fd, c] : connections)
        ::close(fd);
    for (int fd : {listenFd, wakeFd, epollFd}) {
        if (fd >= 0)
            ::close(fd);
    }
}

bool HttpServer::Impl::bind(const QString &address, int portNumber)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo *found = nullptr;
    const QByteArray host = address.toUtf8();
    if (getaddrinfo(host.isEmpty() ? nullptr : host.constData(), QByteArray::number(portNumber).constData(), &hints,
                    &found) != 0)
        return false;
    for (addrinfo *ai = found; ai && listenFd < 0; ai = ai->ai_next) {
        int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0)
            continue;
        int yes = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(fd, ai->ai_addr, ai->ai_addrlen) == 0 && listen(fd, SOMAXCONN) == 0)
            listenFd = fd;
        else
            ::close(fd);
    }
    freeaddrinfo(found);
    if (listenFd < 0)
        return false;
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    getsockname(listenFd, reinterpret_cast<sockaddr *>(&bound), &length);
    port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6 &>(bound).sin6_port
                                             : reinterpret_cast<sockaddr_in &>(bound).sin_port);
    watch(listenFd, 0, EPOLLIN, EPOLL_CTL_ADD);
    return true;
}

void HttpServer::Impl::run()
{
    if (listenFd < 0)
        return;
    workers = std::make_unique<WorkerPool>(threads, reservedWorkers(threads));
    epoll_event events[128];
    Clock::time_point nextSweep = Clock::now() + sweepInterval;
    while (!stopping) {
        const auto wait = std::chrono::duration_cast<Millis>(nextSweep - Clock::now()).count();
        const int count = epoll_wait(epollFd, events, 128, int(std::max<qint64>(0, wait)));
        if (count < 0 && errno != EINTR) {
            qWarning("appserver: epoll_wait failed: %s", std::strerror(errno));
            break;
        }
        for (int i = 0; i < count; ++i)
            onEvent(events[i]);
        if (Clock::now() >= nextSweep) {
            sweep();
            nextSweep = Clock::now() + sweepInterval;
        }
    }
    workers.reset();   // waits for the requests under way
}

void HttpServer::Impl::watch(int fd, uint32_t serial, uint32_t events, int op)
{
    epoll_event event{};
    event.events = events;
    event.data.u64 = uint64_t(serial) << 32 | uint32_t(fd);
    if (epoll_ctl(epollFd, op, fd, &event) != 0)
        qWarning("appserver: epoll_ctl failed: %s", std::strerror(errno));
}

void HttpServer::Impl::onEvent(const epoll_event &event)
{
    const int fd = int(uint32_t(event.data.u64));
    if (fd == listenFd)
        return acceptConnections();
    if (fd == wakeFd) {
        uint64_t count;
        while (::read(wakeFd, &count, sizeof count) > 0) {
        }
        deliverFinished();
        if (const qint64 wanted = wantedRoom.exchange(0); wanted > 0)
            closeStalledReplies(wanted);
        return;
    }
    auto it = connections.find(fd);
    if (it == connections.end() || it->second.serial != uint32_t(event.data.u64 >> 32))
        return;   // of a connection closed meanwhile
    Connection &c = it->second;
    if (c.withWorker.load(std::memory_order_acquire))
        return;   // a stray event of a socket number that a worker's connection took over
    if (event.events & EPOLLIN)
        onReadable(c);
    else if (event.events & EPOLLOUT)
        sendReply(c);
    else
        closeConnection(c);   // error or hang-up with nothing to read
    rearm(fd);
}

// For the connection's next event, unless it was closed or a worker holds it.
void HttpServer::Impl::rearm(int fd)
{
    auto it = connections.find(fd);
    if (it != connections.end() && !it->second.withWorker.load(std::memory_order_acquire))
        watch(fd, it->second.serial, armedEvents(it->second));
}

void HttpServer::Impl::acceptConnections()
{
    for (int i = 0; i < AcceptBatch; ++i) {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        const int fd = accept4(listenFd, reinterpret_cast<sockaddr *>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            admit(fd, addressText(peer));
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return;
        // Out of descriptors: one that holds little makes room; else wait for a connection to end.
        if ((errno == EMFILE || errno == ENFILE) && reclaim())
            continue;
        qWarning("appserver: accept failed: %s", std::strerror(errno));
        return pauseAccepting();
    }
}

// A full table, or a full share of the address's, makes room by closing the connection that holds
// least; only when all of them are at work is the newcomer told that the server is busy.
void HttpServer::Impl::admit(int fd, QString address)
{
    const bool room = perAddress.value(address) >= std::max(1, limits.maxConnectionsPerAddress) ? reclaim(&address)
                      : connections.size() >= tableSize                                         ? reclaim()
                                                                                                 : true;
    if (!room) {
        const QByteArray refusal = replyHeadText(503, busyText().size(), true, false) + busyText();
        send(fd, refusal.constData(), size_t(refusal.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        ::close(fd);
        return;
    }
    ++perAddress[address];
    int yes = 1;
    // Without it every reply waits for the peer's delayed acknowledgement.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    Connection &c = connections[fd];
    c.fd = fd;
    c.serial = ++lastSerial;
    c.address = std::move(address);
    c.room = BudgetHold(budget);
    startIdle(c);
    watch(fd, c.serial, EPOLLIN | EPOLLONESHOT, EPOLL_CTL_ADD);
}

// Closes the connection to go first, of all or of one address's; false when none may go. An idle
// one whose request has arrived unread is read instead (it holds a request now), and the choice
// made again.
bool HttpServer::Impl::reclaim(const QString *address)
{
    placeSettled();
    for (;;) {
        const Clock::time_point now = Clock::now();
        const std::optional<int> fd = address ? order.first(*address, now) : order.first(now);
        if (!fd)
            return false;
        Connection &c = connections.at(*fd);
        char byte;
        if (c.phase != Phase::Idle || recv(c.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) < 0) {
            closeConnection(c);
            return true;
        }
        onReadable(c);
        rearm(*fd);
        if (!connections.contains(*fd))
            return true;   // it had ended
    }
}

void HttpServer::Impl::placeSettled()
{
    std::vector<int> done;
    {
        std::lock_guard lock(finishedMutex);
        done.swap(settled);
    }
    for (int fd : done) {
        auto it = connections.find(fd);
        if (it != connections.end() && !it->second.withWorker.load(std::memory_order_acquire))
            order.place(fd, it->second.address, rankOf(it->second.phase), it->second.since);
    }
}

void HttpServer::Impl::pauseAccepting()
{
    if (!acceptPaused)
        watch(listenFd, 0, 0);
    acceptPaused = true;
}

void HttpServer::Impl::resumeAccepting()
{
    if (acceptPaused) {
        watch(listenFd, 0, EPOLLIN);
        acceptPaused = false;
    }
}

void HttpServer::Impl::closeConnection(Connection &c)
{
    const int fd = c.fd;
    ::close(fd);
    order.remove(fd);
    auto count = perAddress.find(c.address);
    if (count != perAddress.end() && --count.value() <= 0)
        perAddress.erase(count);
    connections.erase(fd);
    resumeAccepting();
}

// On the event thread only: the phase's clock starts, and the reclaim order learns of it.
void HttpServer::Impl::enter(Connection &c, Phase phase)
{
    c.phase = phase;
    c.since = Clock::now();
    order.place(c.fd, c.address, rankOf(phase), c.since);
}

void HttpServer::Impl::onReadable(Connection &c)
{
    switch (c.phase) {
    case Phase::Idle:
    case Phase::Head:
        return readHead(c);
    case Phase::Body:
        return readBody(c);
    case Phase::Lingering:
        return discardInput(c);
    case Phase::Working:
    case Phase::Sending:
        return;
    }
}

// The head's buffer is held in the budget as it grows; a head that finds no room is refused.
void HttpServer::Impl::readHead(Connection &c)
{
    const qsizetype had = c.input.size();
    if (roomFor(c, std::max<qint64>(c.room.bytes(), had + ReadChunk), Fit::Reclaim) != BudgetHold::Room::Taken)
        return refuse(c, 503, busyText());
    c.input.resize(had + ReadChunk);
    const ssize_t n = recv(c.fd, c.input.data() + had, size_t(ReadChunk), 0);
    c.input.resize(had + std::max<qsizetype>(0, n));
    if (n < 0 && wouldBlock())
        return;
    if (n <= 0)
        return closeConnection(c);
    takeInput(c);
}

void HttpServer::Impl::takeInput(Connection &c)
{
    if (c.phase == Phase::Idle) {
        dropLineEnds(c.input);
        if (c.input.isEmpty())
            return;
        enter(c, Phase::Head);
    }
    const qsizetype end = c.input.indexOf("\r\n\r\n");
    if (end < 0 || end > MaxHeadBytes) {
        if (c.input.size() > MaxHeadBytes)
            refuse(c, 431);
        return;
    }
    HeadParse parsed = parseHttpHead(QByteArrayView(c.input).first(end));
    c.input.remove(0, end + 4);
    if (parsed.errorStatus)
        return refuse(c, parsed.errorStatus);
    c.head = std::move(parsed.head);
    Route route = routeOf(c.head, limits.maxBodyBytes);
    if (route.refusal)
        return refuse(c, route.refusal);
    c.action = std::move(route.action);
    startBody(c);
}

// The body's length is taken from the budget before any of it is read: a request that does not
// fit is refused at once, and one that fits can always be read to its end.
void HttpServer::Impl::startBody(Connection &c)
{
    const auto length = qsizetype(c.head.contentLength);
    if (roomFor(c, length, Fit::Reclaim) != BudgetHold::Room::Taken)
        return refuse(c, 503, busyText());
    const qsizetype arrived = std::min(length, c.input.size());
    if (!growBody(c, arrived))
        return;
    c.body.append(c.input.constData(), arrived);
    c.input.remove(0, arrived);
    c.input.squeeze();   // the head's buffer goes: the body's room alone is held from here
    if (c.body.size() == length)
        return dispatch(c);
    if (c.head.expectContinue) {
        const QByteArray interim = statusLine(100) + "\r\n\r\n";
        if (send(c.fd, interim.constData(), size_t(interim.size()), MSG_NOSIGNAL) != interim.size())
            return closeConnection(c);
    }
    enter(c, Phase::Body);
    order.arrived(c.fd, c.body.size(), c.since);
}

// Room for `more` bytes after what arrived: the body grows with what arrives, doubling, never
// beyond its length, always with the JSON reader's padding behind it. False after refusing the
// request for lack of memory.
bool HttpServer::Impl::growBody(Connection &c, qsizetype more)
{
    const auto length = qsizetype(c.head.contentLength);
    const qsizetype wanted = std::min(length, c.body.size() + more);
    if (c.body.capacity() - JsonPadding >= wanted)
        return true;
    try {
        c.body.reserve(std::min(length, std::max({wanted, 2 * c.body.size(), FirstBodyRoom})) + JsonPadding);
    } catch (const std::bad_alloc &) {
        qWarning("appserver: no memory for a body of %lld bytes", qlonglong(length));
        refuse(c, 503, outOfMemoryText());
        return false;
    }
    return true;
}

void HttpServer::Impl::readBody(Connection &c)
{
    if (!growBody(c, ReadChunk))
        return;
    const qsizetype filled = c.body.size();
    const qsizetype room = std::min(c.body.capacity() - JsonPadding, qsizetype(c.head.contentLength)) - filled;
    c.body.resize(filled + room);   // within the capacity: no allocation, the bytes left as they are
    const ssize_t n = recv(c.fd, c.body.data() + filled, size_t(room), 0);
    c.body.resize(filled + std::max<qsizetype>(0, n));
    if (n < 0 && wouldBlock())
        return;
    if (n <= 0)
        return closeConnection(c);
    order.arrived(c.fd, n, Clock::now());
    if (c.body.size() == c.head.contentLength)
        dispatch(c);
}

void HttpServer::Impl::discardInput(Connection &c)
{
    const ssize_t n = recv(c.fd, scratch, sizeof scratch, 0);
    if (n < 0 && wouldBlock())
        return;
    if (n <= 0)
        closeConnection(c);
}

RequestHeaders headersOf(const Connection &c)
{
    RequestHeaders headers;
    headers.loginGuid = QString::fromUtf8(c.head.field("LoginGuid"));
    headers.requestGuid = QString::fromUtf8(c.head.field("RequestGuid"));
    headers.dsAuthUser = QString::fromUtf8(c.head.field("DSAuthUser"));
    headers.dsAuthPassword = QString::fromUtf8(c.head.field("DSAuthPassword"));
    headers.clientAddress = c.address;
    return headers;
}

void HttpServer::Impl::dispatch(Connection &c)
{
    enter(c, Phase::Working);
    c.closeAfterReply = !c.head.keepAlive;
    c.withWorker.store(true, std::memory_order_release);
    const WorkerPool::Size size = sizeOf(c.action);
    workers->post([this, &c, size, headers = headersOf(c)] { answer(c, headers, size); }, size);
}

// On a worker: the reply is sent from here, and a request the client sent behind it (pipelined)
// is answered next on the same worker when all of it is there; only what cannot be finished at
// once (a full socket, a failure, a request that is not whole or is to be refused, a connection
// to close) goes back to the event thread, which saves a wake-up of that thread for most requests.
void HttpServer::Impl::answer(Connection &c, RequestHeaders headers, WorkerPool::Size size)
{
    const int fd = c.fd;
    const uint32_t serial = c.serial;
    Clock::time_point sent;
    for (int answered = 1;; ++answered) {
        int status = 200;
        QByteArray reply;
        try {
            reply = app.handle(c.action, c.body, headers, c.room);
        } catch (const std::bad_alloc &) {
            qWarning("appserver: %s ran out of memory", qPrintable(c.action));
            status = 503;
            reply = outOfMemoryText();
        } catch (const std::exception &e) {
            qWarning("appserver: %s failed: %s", qPrintable(c.action), e.what());
            status = 500;
        } catch (...) {
            qWarning("appserver: %s failed", qPrintable(c.action));
            status = 500;
        }
        c.body = QByteArray();   // given back before the reply is counted
        setReply(c, status, std::move(reply), true);
        // Its wait starts as the reply leaves: read after the send, a preempted worker would date it
        // after connections that began to wait later.
        sent = Clock::now();
        if (sendPending(c) != Sent::All || c.closeAfterReply)
            return notify(finished, fd, true);
        clearReply(c);
        if (answered == RequestsPerTurn || !takeNextOnWorker(c, size))
            break;
        headers = headersOf(c);
    }
    if (!c.input.isEmpty())
        return notify(finished, fd, true);
    c.phase = Phase::Idle;
    c.since = sent;
    c.withWorker.store(false, std::memory_order_release);   // the event thread's from here on
    watch(fd, serial, EPOLLIN | EPOLLONESHOT);
    notify(settled, fd, false);   // listed at the event thread's next choice
}

// On a worker that holds the connection: takes the next request from what has arrived (read
// without waiting when nothing whole is there yet) when all of it is there, it is a POST of an
// action within the limits that this worker may run (after a small request, only another small
// one: the workers kept for them stay theirs), and its body's room is free at once. Anything else is left to the event thread, which
// reads, refuses and waits for room as for any request.
bool HttpServer::Impl::takeNextOnWorker(Connection &c, WorkerPool::Size size)
{
    dropLineEnds(c.input);
    if (c.input.size() < ReadChunk && c.input.indexOf("\r\n\r\n") < 0) {
        const qsizetype had = c.input.size();
        c.input.resize(had + ReadChunk);
        const ssize_t n = recv(c.fd, c.input.data() + had, size_t(ReadChunk), MSG_DONTWAIT);
        c.input.resize(had + std::max<qsizetype>(0, n));   // an end or a failure the event thread meets again
    }
    const qsizetype end = c.input.indexOf("\r\n\r\n");
    if (end < 0 || end > MaxHeadBytes)
        return false;
    HeadParse parsed = parseHttpHead(QByteArrayView(c.input).first(end));
    if (parsed.errorStatus || parsed.head.expectContinue)
        return false;
    Route route = routeOf(parsed.head, limits.maxBodyBytes);
    const auto length = qsizetype(parsed.head.contentLength);
    if (route.refusal || (size == WorkerPool::Size::Small && sizeOf(route.action) != size)
        || c.input.size() - end - 4 < length || c.room.resize(length, false) != BudgetHold::Room::Taken)
        return false;
    try {
        c.body.reserve(length + JsonPadding);
    } catch (const std::bad_alloc &) {
        c.room.resize(0, false);
        return false;
    }
    c.body.append(c.input.constData() + end + 4, length);
    c.input.remove(0, end + 4 + length);
    c.head = std::move(parsed.head);
    c.action = std::move(route.action);
    c.closeAfterReply = !c.head.keepAlive;
    c.since = Clock::now();   // still at work: the reclaim order does not list it
    return true;
}

void HttpServer::Impl::notify(std::vector<int> &list, int fd, bool wake)
{
    {
        std::lock_guard lock(finishedMutex);
        list.push_back(fd);
    }
    const uint64_t one = 1;
    if (wake && ::write(wakeFd, &one, sizeof one) < 0 && errno != EAGAIN)
        qWarning("appserver: cannot wake the HTTP event loop: %s", std::strerror(errno));
}

void HttpServer::Impl::deliverFinished()
{
    std::vector<int> done;
    {
        std::lock_guard lock(finishedMutex);
        done.swap(finished);
    }
    for (int fd : done) {
        auto it = connections.find(fd);
        if (it == connections.end())
            continue;
        Connection &c = it->second;
        c.withWorker.store(false, std::memory_order_relaxed);   // the worker is done with it
        enter(c, Phase::Sending);
        sendReply(c);
        rearm(fd);
    }
}

// From a worker that waits for room: the event thread closes stalled replies for it.
void HttpServer::Impl::askForRoom(qint64 bytes)
{
    wantedRoom.fetch_add(bytes);
    const uint64_t one = 1;
    if (::write(wakeFd, &one, sizeof one) < 0 && errno != EAGAIN)
        qWarning("appserver: cannot wake the HTTP event loop: %s", std::strerror(errno));
}

// Closes the replies whose clients do not read them, those holding most first, until `wanted`
// bytes of the budget are free or none is left. Replies being read go on.
void HttpServer::Impl::closeStalledReplies(qint64 wanted)
{
    const Clock::time_point now = Clock::now();
    std::vector<HeldReply> replies;
    for (const auto &[fd, c] : connections) {
        if (!c.withWorker.load(std::memory_order_acquire) && c.phase == Phase::Sending)
            replies.push_back({fd, c.room.bytes(), c.replyPace.keptAt(now)});
    }
    for (int fd : repliesToClose(std::move(replies), wanted))
        closeConnection(connections.at(fd));
}

BudgetHold::Room HttpServer::Impl::roomFor(Connection &c, qint64 total, Fit fit)
{
    BudgetHold::Room room = c.room.resize(total, fit == Fit::Wait);
    if (room == BudgetHold::Room::Busy && fit == Fit::Reclaim) {
        closeStalledReplies(total - c.room.bytes());
        room = c.room.resize(total, false);
    }
    return room;
}

// The reply, with its room in the budget. One without room becomes the refusal that says why
// (the server busy, or a reply that the budget can never hold), and one without room even for
// that ends its connection unanswered.
void HttpServer::Impl::setReply(Connection &c, int status, QByteArray body, bool onWorker)
{
    const BudgetHold::Room room = placeReply(c, status, std::move(body), onWorker ? Fit::Wait : Fit::Reclaim);
    const bool never = room == BudgetHold::Room::Never;
    if (room != BudgetHold::Room::Taken
        && placeReply(c, never ? 200 : 503, never ? replyTooLargeText() : busyText(), onWorker ? Fit::Now : Fit::Reclaim)
               != BudgetHold::Room::Taken) {
        clearReply(c);
        c.closeAfterReply = true;
    }
    c.sent = 0;
    c.replyPace = Pace(Clock::now());   // its client's pace counts from here, after any wait for room
}

BudgetHold::Room HttpServer::Impl::placeReply(Connection &c, int status, QByteArray body, Fit fit)
{
    QByteArray head = replyHeadText(status, body.size(), c.closeAfterReply, c.head.http10);
    const BudgetHold::Room room = roomFor(c, head.size() + body.size(), fit);
    if (room == BudgetHold::Room::Taken) {
        c.replyHead = std::move(head);
        c.replyBody = std::move(body);   // sent from here as it is: a large reply is never copied
    }
    return room;
}

void HttpServer::Impl::clearReply(Connection &c)
{
    c.replyHead = QByteArray();
    c.replyBody = QByteArray();
    c.room.resize(0, false);
}

void HttpServer::Impl::refuse(Connection &c, int status, QByteArray body)
{
    c.closeAfterReply = true;
    c.body = QByteArray();
    setReply(c, status, std::move(body), false);
    enter(c, Phase::Sending);
    sendReply(c);
}

// Sends what is left of the reply without waiting.
Sent HttpServer::Impl::sendPending(Connection &c)
{
    for (;;) {
        const qsizetype headSize = c.replyHead.size();
        iovec parts[2];
        int count = 0;
        if (c.sent < headSize)
            parts[count++] = {c.replyHead.data() + c.sent, size_t(headSize - c.sent)};
        const qsizetype bodySent = std::max<qsizetype>(0, c.sent - headSize);
        if (bodySent < c.replyBody.size())
            parts[count++] = {c.replyBody.data() + bodySent, size_t(c.replyBody.size() - bodySent)};
        if (count == 0)
            return Sent::All;
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = size_t(count);
        const ssize_t n = sendmsg(c.fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0)
            return wouldBlock() ? Sent::Blocked : Sent::Failed;
        c.sent += n;
        c.replyPace.moved(n, Clock::now());
    }
}

void HttpServer::Impl::sendReply(Connection &c)
{
    switch (sendPending(c)) {
    case Sent::All:
        return finishReply(c);
    case Sent::Blocked:
        return;   // rearmed for EPOLLOUT
    case Sent::Failed:
        return closeConnection(c);
    }
}

void HttpServer::Impl::finishReply(Connection &c)
{
    clearReply(c);
    if (c.closeAfterReply) {
        shutdown(c.fd, SHUT_WR);
        c.input = QByteArray();
        enter(c, Phase::Lingering);
        return;
    }
    startIdle(c);
    takeInput(c);   // a request the client sent before this reply
}

// Three quarters of the connections or of the memory budget in use.
bool HttpServer::Impl::isPressed() const
{
    return connections.size() >= tableSize - tableSize / 4 || budget.isPressed();
}

// How long the connection may stay in its phase. While the server is pressed, those that hold
// little get a tenth of it, as servers that reset timed-out connections early do; a body that
// keeps the pace of honest slow work keeps its whole time.
Millis HttpServer::Impl::allowance(const Connection &c, bool pressed, Clock::time_point now) const
{
    const int shrink = pressed && !order.keepsPace(c.fd, now) ? PressureDivisor : 1;
    switch (c.phase) {
    case Phase::Idle:
        return Millis(limits.idleTimeoutMs / shrink);
    case Phase::Head:
        return Millis(limits.headerTimeoutMs / shrink);
    case Phase::Body:
        return Millis(limits.bodyTimeoutMs / shrink);
    case Phase::Sending:
        return Millis(limits.sendTimeoutMs);
    case Phase::Lingering:
        return std::min(LingerTime, Millis(limits.headerTimeoutMs));
    case Phase::Working:
        break;
    }
    return Millis::max();
}

void HttpServer::Impl::sweep()
{
    placeSettled();
    const Clock::time_point now = Clock::now();
    const bool pressed = isPressed();
    std::vector<int> late;
    for (const auto &[fd, c] : connections) {
        if (!c.withWorker.load(std::memory_order_acquire)
            && std::chrono::duration_cast<Millis>(now - c.since) >= allowance(c, pressed, now))
            late.push_back(fd);
    }
    for (int fd : late)
        closeConnection(connections.at(fd));
    resumeAccepting();
}

HttpServer::HttpServer(AppServer &app, int threads) : d(std::make_unique<Impl>(app, threads)) {}

HttpServer::~HttpServer() = default;

bool HttpServer::bind(const QString &address, int port) { return d->bind(address, port); }
int HttpServer::port() const { return d->port; }
void HttpServer::run() { d->run(); }

void HttpServer::stop()
{
    d->stopping = true;
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t ignored = ::write(d->wakeFd, &one, sizeof one);   // only wakes the loop
}
