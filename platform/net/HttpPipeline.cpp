/*
 * Sends a series of POSTs to one plain-HTTP origin over a single connection using HTTP/1.1
 * pipelining. When the URL is not plain http, or a proxy is set, it falls back to calling
 * HttpClient::post once per request. A Pipeline keeps up to window requests in flight and writes
 * them in order on a non-blocking socket. It matches each reply to the front request and passes
 * the results to the reply callback in index order. Requests lost with their connection are
 * written again on a new one; a time-out fails every request already written.
 */
#include "HttpPipeline.h"

#include "JsonReply.h"

#include <QUrl>

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <deque>
#include <exception>
#include <optional>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

// A reply head still without its blank line past 64 KiB, or a body over 1 GiB, makes the
// connection count as broken.
constexpr qsizetype MaxReplyHead = 64 * 1024;
constexpr qint64 MaxReplyBody = qint64(1) << 30;
constexpr qsizetype ReadChunk = 16 * 1024;
// A request lost with its connection goes out this many times in all before it counts as unanswered.
constexpr int SendsBeforeUnanswered = 2;

struct Origin {
    QByteArray host;
    int port = 80;
    QByteArray target;   // path and query
    QByteArray hostHeader;
};

// libcurl would go through a proxy named in the environment; the pipeline leaves that to it.
bool proxyConfigured()
{
    for (const char *name : {"http_proxy", "all_proxy", "ALL_PROXY"})
        if (!qEnvironmentVariableIsEmpty(name))
            return true;
    return false;
}

std::optional<Origin> plainHttpOrigin(const QString &url)
{
    if (proxyConfigured())
        return std::nullopt;
    const QUrl parsed(url);
    if (!parsed.isValid() || parsed.scheme() != QLatin1String("http") || parsed.host().isEmpty())
        return std::nullopt;
    Origin origin;
    origin.host = parsed.host().toUtf8();
    origin.port = parsed.port(80);
    origin.target = parsed.path(QUrl::FullyEncoded).toUtf8();
    if (origin.target.isEmpty())
        origin.target = "/";
    if (parsed.hasQuery())
        origin.target += '?' + parsed.query(QUrl::FullyEncoded).toUtf8();
    origin.hostHeader = parsed.port() < 0 ? origin.host : origin.host + ':' + QByteArray::number(origin.port);
    return origin;
}

// The request's bytes as libcurl writes a POST; none when a header would smuggle lines in.
std::optional<QByteArray> requestBytes(const Origin &origin, const HttpHeaders &standard, const PipelinedPost &post)
{
    QByteArray bytes = "POST " + origin.target + " HTTP/1.1\r\nHost: " + origin.hostHeader + "\r\n";
    for (const HttpHeaders *headers : {&standard, &post.headers}) {
        for (const HttpHeader &header : *headers) {
            if (!IsSafeHeader(header))
                return std::nullopt;
            // Written as "Name: value", or "Name:" for an empty value; the client's standard
            // headers come first, then the request's own.
            bytes += header.name + ':' + (header.value.isEmpty() ? QByteArray() : ' ' + header.value) + "\r\n";
        }
    }
    // Content-Length is always added here, and the body follows the blank line unchanged.
    bytes += "Content-Length: " + QByteArray::number(post.body.size()) + "\r\n\r\n";
    return bytes + post.body;
}

HttpResult failure(TransportFault fault, bool sent, const QString &error)
{
    HttpResult result;
    result.sent = sent;
    result.fault = fault;
    result.error = error;
    return result;
}

// A connection that stands, or why none does.
struct Connected {
    int fd = -1;
    TransportFault fault = TransportFault::None;
    QString error;
};

// Tries each resolved address in turn until one connects, all within one deadline counted from the
// start, so a later address gets only the time the earlier ones left.
Connected connectTo(const Origin &origin, int timeoutMs)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo *found = nullptr;
    if (getaddrinfo(origin.host.constData(), QByteArray::number(origin.port).constData(), &hints, &found) != 0)
        return {-1, TransportFault::NameNotResolved, QStringLiteral("Could not resolve host")};
    Connected connected{-1, TransportFault::Refused, QString()};
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (addrinfo *ai = found; ai && connected.fd < 0; ai = ai->ai_next) {
        // Non-blocking from the start: connect returns EINPROGRESS and poll waits for the socket
        // to become writable. The later send and recv calls are made on this non-blocking socket
        // too.
        const int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0)
            continue;
        int error = ::connect(fd, ai->ai_addr, ai->ai_addrlen) == 0 ? 0 : errno;
        if (error == EINPROGRESS) {
            pollfd waiting{fd, POLLOUT, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (poll(&waiting, 1, int(std::max<qint64>(0, left))) == 1) {
                socklen_t length = sizeof error;
                // Once the socket is writable, SO_ERROR tells whether the connect succeeded (0) or
                // why it failed.
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
            } else {
                error = ETIMEDOUT;
            }
        }
        if (error == 0) {
            int yes = 1;
            // Disables Nagle's algorithm, so small pipelined requests go out at once instead of
            // waiting for earlier data to be acknowledged.
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            connected.fd = fd;
            break;
        }
        ::close(fd);
        // Only the last address's failure is kept and reported.
        connected.fault = error == ECONNREFUSED ? TransportFault::Refused
                          : error == ETIMEDOUT  ? TransportFault::TimedOut
                                                : TransportFault::Unreachable;
        connected.error = QString::fromLocal8Bit(strerror(error));
    }
    freeaddrinfo(found);
    return connected;
}

// One reply read from the front of the input.
struct ParsedReply {
    enum { Incomplete, Complete, Broken } state = Incomplete;
    HttpResult result;
    bool close = false;
};

// On Complete it removes one reply from the front of input; otherwise it leaves input untouched.
// Only Content-Length bodies are read: a Transfer-Encoding header, a missing or invalid length, or
// an unreadable status gives Broken. An interim 1xx reply is removed and returned as Complete with
// ok false. e.g. "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi" gives status 200 and body "hi",
// and leaves input empty.
ParsedReply parseReply(QByteArray &input)
{
    ParsedReply parsed;
    const qsizetype end = input.indexOf("\r\n\r\n");
    if (end < 0) {
        if (input.size() > MaxReplyHead)
            parsed.state = ParsedReply::Broken;
        return parsed;
    }
    const QList<QByteArray> lines = input.first(end).split('\n');
    // Splitting on LF leaves a CR at each line's end; trimmed removes it.
    const QList<QByteArray> status = lines.first().trimmed().split(' ');
    bool codeRead = false;
    const int code = status.size() >= 2 && status[0].startsWith("HTTP/1.") ? status[1].toInt(&codeRead) : 0;
    qint64 length = -1;
    bool chunked = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = lines[i].first(colon).trimmed().toLower();
        const QByteArray value = lines[i].sliced(colon + 1).trimmed();
        if (name == "content-length") {
            bool lengthRead = false;
            const qint64 announced = value.toLongLong(&lengthRead);
            length = lengthRead && announced >= 0 ? announced : -1;
        } else if (name == "connection") {
            parsed.close = value.toLower() == "close";
        } else if (name == "transfer-encoding") {
            chunked = true;   // not read here
        }
    }
    if (codeRead && code >= 100 && code < 200) {   // an interim reply: the real one follows
        input.remove(0, end + 4);
        parsed.state = ParsedReply::Complete;
        return parsed;
    }
    if (!codeRead || code < 200 || chunked || length < 0 || length > MaxReplyBody) {
        parsed.state = ParsedReply::Broken;
        return parsed;
    }
    if (input.size() - end - 4 < length)
        return parsed;
    parsed.state = ParsedReply::Complete;
    parsed.result.ok = true;
    parsed.result.sent = true;
    parsed.result.status = code;
    // Reserves JsonPadding behind the body, as the libcurl path does.
    parsed.result.body.reserve(qsizetype(length) + JsonPadding);
    parsed.result.body.append(input.constData() + end + 4, qsizetype(length));
    input.remove(0, end + 4 + qsizetype(length));
    return parsed;
}

// The run: the requests in flight in order, the first of them written first.
class Pipeline {
public:
    Pipeline(const HttpClient &client, Origin origin, int window,
             const std::function<void(int, const HttpResult &)> &reply)
        : client_(client), origin_(std::move(origin)), window_(std::max(1, window)), reply_(reply)
    {
    }
    ~Pipeline() { drop(); }

    void run(int count, const std::function<PipelinedPost(int)> &request)
    {
        while (true) {
            // Keeps asking until window requests are in flight. A refused request, a callback
            // failure or the end of count stops the asking.
            while (!failure_ && !refused_ && next_ < count && int(flight_.size()) < window_)
                ask(request);
            // A refused request is reported only after every request before it has had its reply,
            // which keeps replies in index order.
            if (flight_.empty() && refused_) {
                const auto [index, result] = *std::exchange(refused_, std::nullopt);
                tell(index, result);
                continue;
            }
            if (flight_.empty())
                break;
            // A failed open has already failed every request in flight, so the loop goes back to
            // ask for more.
            if (fd_ < 0 && !open())
                continue;
            exchange();
        }
        if (failure_)
            std::rethrow_exception(failure_);
    }

private:
    struct Request {
        int index;
        QByteArray bytes;
        int sends = 0;
        bool written = false;   // begun on the current connection
    };

    void ask(const std::function<PipelinedPost(int)> &request)
    {
        const int index = next_++;
        try {
            if (const std::optional<QByteArray> bytes = requestBytes(origin_, client_.headers(), request(index)))
                flight_.push_back({index, *bytes});
            else   // told once the replies before it are
                refused_.emplace(index, failure(TransportFault::Other, false, QStringLiteral("Invalid request header")));
        } catch (...) {
            // Stored rather than thrown, so requests already in flight still get their replies
            // before run rethrows.
            failure_ = std::current_exception();
        }
    }

    void tell(int index, const HttpResult &result)
    {
        try {
            reply_(index, result);
        } catch (...) {
            if (!failure_)
                failure_ = std::current_exception();
        }
    }

    void tellFront(const HttpResult &result)
    {
        const int index = flight_.front().index;
        flight_.pop_front();
        tell(index, result);
    }

    bool open()
    {
        const Connected connected = connectTo(origin_, client_.connectTimeout());
        if (connected.fd < 0) {
            // Those sent before may have been carried out; the others never reached the server.
            while (!flight_.empty())
                tellFront(failure(connected.fault, flight_.front().sends > 0, connected.error));
            return false;
        }
        fd_ = connected.fd;
        // A new connection starts with no input and nothing written; frontSince_ restarts the
        // response clock.
        input_.clear();
        writing_ = 0;
        written_ = 0;
        for (Request &r : flight_)
            r.written = false;
        frontSince_ = Clock::now();
        return true;
    }

    void drop()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    // Writes and reads until the connection needs a new request or ends.
    void exchange()
    {
        // The time-out runs from the last reply, or from the connection's opening, not from each
        // request; e.g. at 30000 ms with a reply every 20 s, no request ever times out.
        const Clock::time_point deadline = frontSince_ + std::chrono::milliseconds(client_.responseTimeout());
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        const bool unwritten = writing_ < qsizetype(flight_.size());
        pollfd ready{fd_, short(POLLIN | (unwritten ? POLLOUT : 0)), 0};
        // A deadline already past skips poll and counts as a time-out.
        const int n = left > 0 ? poll(&ready, 1, int(left)) : 0;
        // After EINTR nothing has changed; run simply calls exchange again.
        if (n < 0 && errno == EINTR)
            return;
        if (n <= 0)
            return timedOut();
        if ((ready.revents & POLLOUT) && !write())
            return lost();
        if (ready.revents & (POLLIN | POLLHUP | POLLERR))
            read();
    }

    bool write()
    {
        while (writing_ < qsizetype(flight_.size())) {
            // written_ is the byte offset into this request, so a partial send resumes where it
            // stopped.
            Request &r = flight_[size_t(writing_)];
            // sends counts the connections this request was begun on; lost compares it with
            // SendsBeforeUnanswered.
            if (!r.written) {
                r.written = true;
                ++r.sends;
            }
            const ssize_t n = send(fd_, r.bytes.constData() + written_, size_t(r.bytes.size() - written_),
                                   MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0)
                return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
            written_ += n;
            if (written_ < r.bytes.size())
                return true;
            ++writing_;
            written_ = 0;
        }
        return true;
    }

    void read()
    {
        const qsizetype had = input_.size();
        input_.resize(had + ReadChunk);
        const ssize_t n = recv(fd_, input_.data() + had, size_t(ReadChunk), 0);
        // Shrinks back to what arrived; an error or the end of the stream adds nothing.
        input_.resize(had + std::max<ssize_t>(0, n));
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return;
        if (n <= 0)
            return lost();
        // Only written requests can have replies; bytes left over while the front request is
        // unwritten are a reply to nothing.
        while (!flight_.empty() && flight_.front().written) {
            ParsedReply parsed = parseReply(input_);
            if (parsed.state == ParsedReply::Incomplete)
                return;
            if (parsed.state == ParsedReply::Broken)
                return lost();
            if (!parsed.result.ok)
                continue;   // interim
            // A reply before the whole request went out leaves the connection in no known state.
            const bool early = writing_ == 0;
            // The answered request leaves the front of flight_, so the index of the request being
            // written drops by one.
            writing_ = std::max<qsizetype>(0, writing_ - 1);
            written_ = early ? 0 : written_;
            tellFront(parsed.result);
            frontSince_ = Clock::now();
            // Connection: close, or a reply that came before its request was fully written, ends
            // the connection; the requests behind it go out again on a new one.
            if (parsed.close || early)
                return lost();
        }
        if (!input_.isEmpty())
            lost();   // a reply to nothing sent
    }

    // The server has them all: a reply may still come to none of them.
    void timedOut()
    {
        // Only written requests fail; unwritten ones stay in flight and go out on the next
        // connection.
        drop();
        while (!flight_.empty() && flight_.front().written)
            tellFront(failure(TransportFault::TimedOut, true, QStringLiteral("Operation timed out")));
    }

    // The connection closed or broke: its unanswered requests go out again on a new one, once.
    void lost()
    {
        drop();
        // Requests below the limit stay in flight and are written again on the next connection.
        // e.g. a request lost on its first connection goes out once more; if that connection is
        // lost too, the request fails as Reset.
        while (!flight_.empty() && flight_.front().sends >= SendsBeforeUnanswered)
            tellFront(failure(TransportFault::Reset, true, QStringLiteral("Connection lost before the reply")));
    }

    const HttpClient &client_;
    const Origin origin_;
    const int window_;
    // A reference to the caller's callback; it stays valid because the Pipeline lives only for the
    // PostPipelined call.
    const std::function<void(int, const HttpResult &)> &reply_;
    std::deque<Request> flight_;
    std::optional<std::pair<int, HttpResult>> refused_;   // a request never sent, behind flight_
    int next_ = 0;
    int fd_ = -1;
    QByteArray input_;
    qsizetype writing_ = 0;   // the first request of flight_ not wholly written
    qsizetype written_ = 0;   // of its bytes
    Clock::time_point frontSince_;
    std::exception_ptr failure_;
};

} // namespace

void PostPipelined(const HttpClient &client, const QString &url, int count, int window,
                   const std::function<PipelinedPost(int index)> &request,
                   const std::function<void(int index, const HttpResult &result)> &reply)
{
    const std::optional<Origin> origin = plainHttpOrigin(url);
    if (!origin) {
        // Without a plain-HTTP origin the requests go out one by one through client.post, and
        // their replies still arrive in index order.
        for (int i = 0; i < count; ++i) {
            const PipelinedPost post = request(i);
            reply(i, client.post(url, post.body, post.headers));
        }
        return;
    }
    Pipeline(client, *origin, window, reply).run(count, request);
}
