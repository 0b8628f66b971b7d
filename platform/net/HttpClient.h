#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

struct HttpHeader {
    QByteArray name;
    QByteArray value;
};
using HttpHeaders = std::vector<HttpHeader>;

// A header that stands on one line of its own: a name without ':', and no CR, LF or NUL that would
// let it smuggle further lines into the request.
bool IsSafeHeader(const HttpHeader &header);

// Why a transfer failed, as the user is told it.
enum class TransportFault {
    None,
    Refused,           // nothing listens at the server's port
    Unreachable,       // no route to the server
    TimedOut,
    NameNotResolved,
    Reset,             // the connection broke off, or closed without a reply
    BadAddress,
    WriteFailed,       // what arrived could not be kept
    Aborted,           // stopped by the caller
    Other,
};
inline constexpr TransportFault LastTransportFault = TransportFault::Other;

// The Chinese text of fault, the one table every window shows transport failures from; never
// empty (a failure that names no fault reads as Other).
QString TransportFaultText(TransportFault fault);
// The fault of a libcurl result code; osErrno tells a refused connection from an unreachable host.
TransportFault TransportFaultOf(int curlCode, long osErrno);

// Outcome of one transfer. ok means the exchange completed; the HTTP status is
// reported but not judged (except by getToFile, which refuses error pages). sent: the request
// went out on an established connection, so a failure after it (a time-out, a connection lost)
// leaves open whether the server acted on it; a failure without it never reached the server.
// error is the technical detail (for logs), fault what the user is told.
struct HttpResult {
    bool ok = false;
    bool sent = false;
    int status = 0;
    QByteArray body;
    QString error;
    TransportFault fault = TransportFault::None;

    bool unanswered() const { return !ok && sent; }
};

// Called while data arrives: bytes received so far and the announced total
// (0 when unknown). May repeat the same numbers. Return false to abort.
using HttpProgress = std::function<bool(qint64 received, qint64 total)>;

// Blocking HTTP client on libcurl: each call uses its thread's own easy handle (which keeps
// its connections open for the thread's next call), so one client may serve several threads
// at once once its settings are made. Nothing is thrown; every failure comes back in HttpResult.
class HttpClient {
public:
    static constexpr int DefaultConnectTimeoutMs = 5000;
    static constexpr int DefaultResponseTimeoutMs = 30000;

    HttpClient();

    // The response time-out that clients made from now on start with (DefaultResponseTimeoutMs
    // unless set); tests shorten it so that a silent server fails their requests quickly.
    static void setStandardResponseTimeout(int ms);

    // Time to establish the connection, and for the whole exchange.
    void setConnectTimeout(int ms) { connectTimeoutMs_ = ms; }
    void setResponseTimeout(int ms) { responseTimeoutMs_ = ms; }
    int connectTimeout() const { return connectTimeoutMs_; }
    int responseTimeout() const { return responseTimeoutMs_; }

    // Replaces the standard header of that name (case-insensitive) or adds one.
    void setHeader(const QByteArray &name, const QByteArray &value);
    const HttpHeaders &headers() const { return headers_; }

    // Drops the standard header of that name, if any.
    void removeHeader(const QByteArray &name);

    // POST of body (sent as it is) with the client's headers plus extraHeaders; progress may
    // abort the transfer.
    HttpResult post(const QString &url, const QByteArray &body, const HttpHeaders &extraHeaders = {},
                    const HttpProgress &progress = {}) const;
    // GET of a plain web resource, redirects followed, cookies kept for the call.
    HttpResult get(const QString &url, const HttpProgress &progress = {}) const;
    // GET written to filePath; the file appears only when the whole transfer
    // succeeded with a status below 400 and was not aborted.
    HttpResult getToFile(const QString &url, const QString &filePath, const HttpProgress &progress = {}) const;

private:
    int connectTimeoutMs_ = DefaultConnectTimeoutMs;
    int responseTimeoutMs_;
    HttpHeaders headers_;
};
