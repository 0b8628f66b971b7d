#include "CaptureServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace {

constexpr int PollMs = 20;
constexpr int AfterReplyWaitMs = 2000;

int openLoopbackListener(quint16 &port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(fd, 64) != 0
        || getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

bool waitReadable(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, PollMs) > 0;
}

enum class ReadStatus { Data, Idle, Closed };

ReadStatus readSome(int fd, QByteArray &into)
{
    if (!waitReadable(fd))
        return ReadStatus::Idle;
    char buffer[65536];
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR)
        return ReadStatus::Idle;
    if (n <= 0)
        return ReadStatus::Closed;
    into.append(buffer, qsizetype(n));
    return ReadStatus::Data;
}

void sendAll(int fd, const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        sent += n;
    }
}

void parseHead(CapturedRequest &request, const QByteArray &head)
{
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    request.version = requestLine.value(2);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.emplace_back(line.left(colon), line.mid(colon + 1).trimmed());
    }
}

} // namespace

QByteArray CapturedRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

int CapturedRequest::headerCount(const QByteArray &name) const
{
    int count = 0;
    for (const auto &entry : headers)
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            ++count;
    return count;
}

CaptureServer::CaptureServer()
{
    answerAll({});
    listenFd_ = openLoopbackListener(port_);
    if (listenFd_ >= 0)
        acceptThread_ = std::thread([this] { acceptLoop(); });
}

CaptureServer::~CaptureServer()
{
    stopping_ = true;
    if (acceptThread_.joinable())
        acceptThread_.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        threads.swap(connectionThreads_);
    }
    for (std::thread &thread : threads)
        thread.join();
    if (listenFd_ >= 0)
        close(listenFd_);
}

QString CaptureServer::url() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

void CaptureServer::setResponder(Responder responder)
{
    std::lock_guard lock(mutex_);
    responder_ = std::move(responder);
}

void CaptureServer::answerAll(const QByteArray &body, const QByteArray &contentType, int status)
{
    const QByteArray response = httpResponse(status, body, contentType);
    setResponder([response](const CapturedRequest &) { return response; });
}

void CaptureServer::answerNever()
{
    setResponder([](const CapturedRequest &) { return std::nullopt; });
}

CaptureServer::Responder CaptureServer::responder() const
{
    std::lock_guard lock(mutex_);
    return responder_;
}

std::vector<CapturedRequest> CaptureServer::requests() const
{
    std::unique_lock lock(mutex_);
    idle_.wait_for(lock, std::chrono::seconds(5), [this] { return activeConnections_ == 0; });
    auto ordered = requests_;
    std::sort(ordered.begin(), ordered.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<CapturedRequest> result;
    for (auto &entry : ordered)
        result.push_back(std::move(entry.second));
    return result;
}

void CaptureServer::clearRequests()
{
    std::lock_guard lock(mutex_);
    requests_.clear();
    // A connection still open from before (its request is recorded when it closes) is not news.
    clearedBefore_ = connectionsAccepted_;
}

QByteArray CaptureServer::httpResponse(int status, const QByteArray &body, const QByteArray &contentType,
                                       const QByteArray &extraHeaderLines)
{
    QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + (status < 400 ? " OK" : " Error") + "\r\n";
    response += "Content-Type: " + contentType + "\r\n";
    response += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    response += extraHeaderLines;
    response += "Connection: close\r\n\r\n";
    return response + body;
}

quint16 CaptureServer::closedPort()
{
    quint16 port = 0;
    const int fd = openLoopbackListener(port);
    if (fd >= 0)
        close(fd);
    return port;
}

void CaptureServer::acceptLoop()
{
    while (!stopping_) {
        if (!waitReadable(listenFd_))
            continue;
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard lock(mutex_);
        ++activeConnections_;
        const int sequence = connectionsAccepted_++;
        connectionThreads_.emplace_back([this, fd, sequence] { serve(fd, sequence); });
    }
}

void CaptureServer::serve(int fd, int sequence)
{
    CapturedRequest request;
    QByteArray received;
    qsizetype headEnd = -1;
    qsizetype bodyLength = 0;
    const auto requestComplete = [&] {
        if (headEnd < 0) {
            headEnd = received.indexOf("\r\n\r\n");
            if (headEnd < 0)
                return false;
            parseHead(request, received.left(headEnd));
            bodyLength = request.header("Content-Length").toLongLong();
        }
        return received.size() >= headEnd + 4 + bodyLength;
    };

    bool closed = false;
    while (!requestComplete() && !closed && !stopping_)
        closed = readSome(fd, received) == ReadStatus::Closed;

    const bool complete = requestComplete();
    if (complete)
        request.body = received.mid(headEnd + 4, bodyLength);
    const std::optional<QByteArray> reply = complete ? responder()(request) : std::nullopt;
    if (reply)
        sendAll(fd, *reply);
    // Collect anything the client still sends; stop when it leaves (or, once answered, after a while).
    for (int idleMs = 0; !closed && !stopping_ && (!reply || idleMs < AfterReplyWaitMs);) {
        const ReadStatus status = readSome(fd, received);
        closed = status == ReadStatus::Closed;
        idleMs = status == ReadStatus::Idle ? idleMs + PollMs : 0;
    }
    close(fd);

    request.raw = received;
    if (complete)
        request.afterBody = received.mid(headEnd + 4 + bodyLength);
    std::lock_guard lock(mutex_);
    if (!received.isEmpty() && sequence >= clearedBefore_)
        requests_.emplace_back(sequence, std::move(request));
    --activeConnections_;
    idle_.notify_all();
}
