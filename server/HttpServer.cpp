#include "HttpServer.h"

#include "AppServer.h"
#include "HttpRequest.h"
#include "WorkerPool.h"

#include <QHash>
#include <QtGlobal>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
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

enum class Phase { Idle, Head, Body, Working, Sending, Lingering };

struct Connection {
    int fd = -1;
    QString address;
    Phase phase = Phase::Idle;
    Clock::time_point deadline;
    QByteArray input;            // the head being read, then what followed the body
    HttpHead head;
    QString action;
    QByteArray body;             // sized from Content-Length and read into in place
    qsizetype bodyFilled = 0;
    QByteArray replyHead;
    QByteArray replyBody;
    qsizetype sent = 0;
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
    if (status == 200)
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

}  // namespace

struct HttpServer::Impl {
    AppServer &app;
    const ServerSettings &limits;
    const int threads;
    const Millis sweepInterval;
    int listenFd = -1;
    int epollFd = -1;
    int wakeFd = -1;
    int port = 0;
    std::atomic<bool> stopping{false};
    bool acceptPaused = false;
    std::unordered_map<int, Connection> connections;   // by socket; elements never move
    QHash<QString, int> perAddress;
    std::mutex finishedMutex;
    std::vector<int> finished;   // sockets whose worker left the rest of the reply to the event thread
    std::unique_ptr<WorkerPool> workers;
    char scratch[ReadChunk];

    Impl(AppServer &a, int threadCount);
    ~Impl();

    bool bind(const QString &address, int port);
    void run();

    void watch(int fd, uint32_t events, int op = EPOLL_CTL_MOD);
    void rearm(int fd);
    void onEvent(const epoll_event &event);
    void acceptConnections();
    void pauseAccepting();
    void resumeAccepting();
    void closeConnection(Connection &c);
    void startIdle(Connection &c);
    void onReadable(Connection &c);
    void readHead(Connection &c);
    void takeInput(Connection &c);
    void startBody(Connection &c);
    void readBody(Connection &c);
    void discardInput(Connection &c);
    void dispatch(Connection &c);
    void answer(Connection &c, const QString &action, const QByteArray &body, const RequestHeaders &headers);
    void postFinished(int fd);
    void deliverFinished();
    void setReply(Connection &c, int status, QByteArray body);
    void refuse(Connection &c, int status);
    Sent sendPending(Connection &c);
    void sendReply(Connection &c);
    void finishReply(Connection &c);
    void sweep();
};

HttpServer::Impl::Impl(AppServer &a, int threadCount)
    : app(a), limits(a.settings()), threads(std::max(1, threadCount)),
      sweepInterval(std::clamp(Millis(std::min({limits.idleTimeoutMs, limits.headerTimeoutMs, limits.bodyTimeoutMs,
                                                limits.sendTimeoutMs}) / 10),
                               Millis(10), Millis(250)))
{
    epollFd = epoll_create1(EPOLL_CLOEXEC);
    wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (epollFd < 0 || wakeFd < 0)
        throw std::runtime_error(std::string("cannot create the HTTP event loop: ") + std::strerror(errno));
    watch(wakeFd, EPOLLIN, EPOLL_CTL_ADD);
}

HttpServer::Impl::~Impl()
{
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
    watch(listenFd, EPOLLIN, EPOLL_CTL_ADD);
    return true;
}

void HttpServer::Impl::run()
{
    if (listenFd < 0)
        return;
    workers = std::make_unique<WorkerPool>(threads);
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

void HttpServer::Impl::watch(int fd, uint32_t events, int op)
{
    epoll_event event{};
    event.events = events;
    event.data.fd = fd;
    if (epoll_ctl(epollFd, op, fd, &event) != 0)
        qWarning("appserver: epoll_ctl failed: %s", std::strerror(errno));
}

void HttpServer::Impl::onEvent(const epoll_event &event)
{
    const int fd = event.data.fd;
    if (fd == listenFd)
        return acceptConnections();
    if (fd == wakeFd) {
        uint64_t count;
        while (::read(wakeFd, &count, sizeof count) > 0) {
        }
        return deliverFinished();
    }
    auto it = connections.find(fd);
    if (it == connections.end())
        return;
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
        watch(fd, armedEvents(it->second));
}

void HttpServer::Impl::acceptConnections()
{
    while (connections.size() < size_t(std::max(1, limits.maxConnections))) {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        const int fd = accept4(listenFd, reinterpret_cast<sockaddr *>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return;
            // Out of descriptors or memory: wait for a connection to end.
            qWarning("appserver: accept failed: %s", std::strerror(errno));
            return pauseAccepting();
        }
        const QString address = addressText(peer);
        int &count = perAddress[address];
        if (count >= std::max(1, limits.maxConnectionsPerAddress)) {
            const QByteArray refusal = replyHeadText(503, 0, true, false);
            send(fd, refusal.constData(), size_t(refusal.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
            ::close(fd);
            continue;
        }
        ++count;
        int yes = 1;
        // Without it every reply waits for the peer's delayed acknowledgement.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        Connection &c = connections[fd];
        c.fd = fd;
        c.address = address;
        startIdle(c);
        watch(fd, EPOLLIN | EPOLLONESHOT, EPOLL_CTL_ADD);
    }
    pauseAccepting();
}

void HttpServer::Impl::pauseAccepting()
{
    if (!acceptPaused)
        watch(listenFd, 0);
    acceptPaused = true;
}

void HttpServer::Impl::resumeAccepting()
{
    if (acceptPaused && connections.size() < size_t(std::max(1, limits.maxConnections))) {
        watch(listenFd, EPOLLIN);
        acceptPaused = false;
    }
}

void HttpServer::Impl::closeConnection(Connection &c)
{
    const int fd = c.fd;
    ::close(fd);
    auto count = perAddress.find(c.address);
    if (count != perAddress.end() && --count.value() <= 0)
        perAddress.erase(count);
    connections.erase(fd);
    resumeAccepting();
}

void HttpServer::Impl::startIdle(Connection &c)
{
    c.phase = Phase::Idle;
    c.deadline = Clock::now() + Millis(limits.idleTimeoutMs);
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

void HttpServer::Impl::readHead(Connection &c)
{
    const qsizetype had = c.input.size();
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
        qsizetype blank = 0;   // line ends between requests are ignored
        while (blank < c.input.size() && (c.input[blank] == '\r' || c.input[blank] == '\n'))
            ++blank;
        c.input.remove(0, blank);
        if (c.input.isEmpty())
            return;
        c.phase = Phase::Head;
        c.deadline = Clock::now() + Millis(limits.headerTimeoutMs);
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
    std::optional<QString> action = routeAction(c.head.path);
    if (!action)
        return refuse(c, 404);
    if (c.head.method != "POST")
        return refuse(c, 405);
    if (c.head.contentLength > limits.maxBodyBytes)
        return refuse(c, 413);
    c.action = *action;
    startBody(c);
}

void HttpServer::Impl::startBody(Connection &c)
{
    const auto length = qsizetype(c.head.contentLength);
    try {
        c.body = QByteArray(length, Qt::Uninitialized);
    } catch (const std::bad_alloc &) {
        qWarning("appserver: no memory for a body of %lld bytes", qlonglong(length));
        return refuse(c, 503);
    }
    c.bodyFilled = std::min(length, c.input.size());
    std::memcpy(c.body.data(), c.input.constData(), size_t(c.bodyFilled));
    c.input.remove(0, c.bodyFilled);
    if (c.bodyFilled == length)
        return dispatch(c);
    if (c.head.expectContinue) {
        const QByteArray interim = statusLine(100) + "\r\n\r\n";
        if (send(c.fd, interim.constData(), size_t(interim.size()), MSG_NOSIGNAL) != interim.size())
            return closeConnection(c);
    }
    c.phase = Phase::Body;
    c.deadline = Clock::now() + Millis(limits.bodyTimeoutMs);
}

void HttpServer::Impl::readBody(Connection &c)
{
    const ssize_t n = recv(c.fd, c.body.data() + c.bodyFilled, size_t(c.body.size() - c.bodyFilled), 0);
    if (n < 0 && wouldBlock())
        return;
    if (n <= 0)
        return closeConnection(c);
    c.bodyFilled += n;
    if (c.bodyFilled == c.body.size())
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

void HttpServer::Impl::dispatch(Connection &c)
{
    c.phase = Phase::Working;
    c.closeAfterReply = !c.head.keepAlive;
    RequestHeaders headers;
    headers.loginGuid = QString::fromUtf8(c.head.field("LoginGuid"));
    headers.requestGuid = QString::fromUtf8(c.head.field("RequestGuid"));
    headers.dsAuthUser = QString::fromUtf8(c.head.field("DSAuthUser"));
    headers.dsAuthPassword = QString::fromUtf8(c.head.field("DSAuthPassword"));
    headers.clientAddress = c.address;
    c.withWorker.store(true, std::memory_order_release);
    workers->post([this, &c, action = c.action, body = std::move(c.body), headers = std::move(headers)] {
        answer(c, action, body, headers);
    });
}

// On a worker: the reply is sent from here, and only what cannot be finished at once
// (a full socket, a failure, a request the client sent meanwhile) goes back to the
// event thread, which saves a wake-up of that thread for most requests.
void HttpServer::Impl::answer(Connection &c, const QString &action, const QByteArray &body,
                              const RequestHeaders &headers)
{
    int status = 200;
    QByteArray reply;
    try {
        reply = app.handle(action, body, headers);
    } catch (const std::exception &e) {
        qWarning("appserver: %s failed: %s", qPrintable(action), e.what());
        status = 500;
    } catch (...) {
        qWarning("appserver: %s failed", qPrintable(action));
        status = 500;
    }
    setReply(c, status, std::move(reply));
    const int fd = c.fd;
    if (sendPending(c) != Sent::All || !c.input.isEmpty())
        return postFinished(fd);
    finishReply(c);
    const uint32_t next = armedEvents(c);
    c.withWorker.store(false, std::memory_order_release);   // the event thread's from here on
    watch(fd, next);
}

void HttpServer::Impl::postFinished(int fd)
{
    {
        std::lock_guard lock(finishedMutex);
        finished.push_back(fd);
    }
    const uint64_t one = 1;
    if (::write(wakeFd, &one, sizeof one) < 0 && errno != EAGAIN)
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
        it->second.withWorker.store(false, std::memory_order_relaxed);   // the worker is done with it
        sendReply(it->second);
        rearm(fd);
    }
}

void HttpServer::Impl::setReply(Connection &c, int status, QByteArray body)
{
    c.replyHead = replyHeadText(status, body.size(), c.closeAfterReply, c.head.http10);
    c.replyBody = std::move(body);
    c.sent = 0;
    c.phase = Phase::Sending;
    c.deadline = Clock::now() + Millis(limits.sendTimeoutMs);
}

void HttpServer::Impl::refuse(Connection &c, int status)
{
    c.closeAfterReply = true;
    setReply(c, status, {});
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
    c.replyHead = QByteArray();
    c.replyBody = QByteArray();
    if (c.closeAfterReply) {
        shutdown(c.fd, SHUT_WR);
        c.input = QByteArray();
        c.phase = Phase::Lingering;
        c.deadline = Clock::now() + std::min(LingerTime, Millis(limits.headerTimeoutMs));
        return;
    }
    startIdle(c);
    takeInput(c);   // a request the client sent before this reply
}

void HttpServer::Impl::sweep()
{
    const Clock::time_point now = Clock::now();
    std::vector<int> late;
    for (const auto &[fd, c] : connections) {
        if (!c.withWorker.load(std::memory_order_acquire) && c.deadline <= now)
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
