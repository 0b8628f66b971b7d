#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

// One HTTP request as the server received it.
struct CapturedRequest {
    QByteArray raw;          // every byte the client sent on the connection, in order
    QByteArray method;
    QByteArray target;       // path and query as sent
    QByteArray version;
    std::vector<std::pair<QByteArray, QByteArray>> headers;   // in the order sent
    QByteArray body;         // the Content-Length bytes after the header block
    QByteArray afterBody;    // whatever came after the body (should be nothing)

    // Value of the first header of that name (case-insensitive); empty when absent.
    QByteArray header(const QByteArray &name) const;
    int headerCount(const QByteArray &name) const;
};

// An HTTP/1.1 server on a free loopback port for tests: it records the exact bytes
// of each request and answers with whatever the responder returns (a complete
// HTTP response), or never answers when the responder returns nothing. Every
// connection is served on its own thread; the server answers "Connection: close".
class CaptureServer {
public:
    using Responder = std::function<std::optional<QByteArray>(const CapturedRequest &)>;

    CaptureServer();
    ~CaptureServer();
    CaptureServer(const CaptureServer &) = delete;
    CaptureServer &operator=(const CaptureServer &) = delete;

    bool isListening() const { return listenFd_ >= 0; }
    quint16 port() const { return port_; }
    QString url() const;     // "http://127.0.0.1:<port>"

    void setResponder(Responder responder);
    // Every request answered with this status and body.
    void answerAll(const QByteArray &body, const QByteArray &contentType = "application/json", int status = 200);
    // Requests are read but never answered; the connection stays open until the client leaves.
    void answerNever();

    // The requests received so far, once no connection is being served (waits up to 5 s).
    std::vector<CapturedRequest> requests() const;
    // Forgets the requests so far, also those of connections accepted before and still open.
    void clearRequests();

    static QByteArray httpResponse(int status, const QByteArray &body,
                                   const QByteArray &contentType = "application/json",
                                   const QByteArray &extraHeaderLines = {});
    // A loopback port on which nothing listens.
    static quint16 closedPort();

private:
    void acceptLoop();
    void serve(int fd, int sequence);
    Responder responder() const;

    int listenFd_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptThread_;

    mutable std::mutex mutex_;
    mutable std::condition_variable idle_;
    Responder responder_;
    std::vector<std::pair<int, CapturedRequest>> requests_;   // by order of connection
    int connectionsAccepted_ = 0;
    int clearedBefore_ = 0;
    std::vector<std::thread> connectionThreads_;
    int activeConnections_ = 0;
};
