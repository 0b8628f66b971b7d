#pragma once

// A real appserver process on a free loopback port and plain sockets against it, from any of the
// loopback addresses, for the suites that try the server's HTTP front end.

#include "HttpClient.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

inline const QByteArray LinkPath = "/ROVAro/5.1/TServerMethods1/AA_LinkSrv/";
inline const QByteArray LinkAnswer = "\"linkstatus\":\"ok\"";
constexpr qint64 MiB = 1024 * 1024;

// An appserver with an empty database, listening on a free loopback port, for the
// lifetime of the object.
class ServerProcess {
public:
    explicit ServerProcess(const QStringList &options)
    {
        process_.start(QStringLiteral(TEST_BINARY_DIR "/bin/appserver"),
                       QStringList{"--port", "0", "--bind", "127.0.0.1", "--db", dir_.filePath("s.db")} + options);
        const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
        QByteArray output;
        while (port_ == 0 && process_.waitForReadyRead(30000)) {
            output += process_.readAllStandardOutput();
            port_ = listening.match(QString::fromUtf8(output)).captured(1).toInt();
        }
    }
    ~ServerProcess()
    {
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished(2000);
    }

    int port() const { return port_; }
    qint64 pid() const { return process_.processId(); }
    bool isRunning() const { return process_.state() == QProcess::Running; }
    QString url(const QByteArray &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1").arg(port_) + QString::fromLatin1(path);
    }

private:
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
};

// A blocking TCP connection to the server from one of the loopback addresses.
class Socket {
public:
    // receiveBuffer > 0: the socket's receive buffer in bytes (the kernel keeps a minimum).
    Socket(const char *source, int port, int receiveBuffer = 0) : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        if (receiveBuffer > 0)
            setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        inet_pton(AF_INET, source, &from.sin_addr);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(quint16(port));
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        connected_ = ::bind(fd_, reinterpret_cast<sockaddr *>(&from), sizeof from) == 0
                     && ::connect(fd_, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0;
    }
    ~Socket() { ::close(fd_); }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;

    bool isConnected() const { return connected_; }
    int fd() const { return fd_; }

    bool send(QByteArrayView bytes) const
    {
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t n = ::send(fd_, bytes.data() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }

    // What arrives until the connection ends, `until` has been read, or timeoutMs pass.
    QByteArray read(int timeoutMs, QByteArrayView until = {}) const
    {
        QByteArray received;
        const Clock::time_point end = Clock::now() + Millis(timeoutMs);
        qsizetype searched = 0;   // until is looked for in what arrived since
        while (until.isEmpty() || received.indexOf(until, searched) < 0) {
            searched = std::max<qsizetype>(0, received.size() - until.size() + 1);
            const auto left = std::chrono::duration_cast<Millis>(end - Clock::now()).count();
            if (left <= 0 || !waitReadable(int(left)))
                break;
            char chunk[4096];
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            received.append(chunk, n);
        }
        return received;
    }

    // True once the server has ended the connection (end of stream or reset).
    bool isClosedByPeer() const
    {
        char byte;
        const ssize_t n = ::recv(fd_, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }

    bool waitReadable(int timeoutMs) const
    {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, timeoutMs) > 0;
    }

private:
    int fd_;
    bool connected_ = false;
};

inline QByteArray post(const QByteArray &path, const QByteArray &body, const QByteArray &extraFields = {})
{
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraFields
           + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// The connection test as the client sends it.
inline HttpResult linkServer(const ServerProcess &server)
{
    HttpClient client;
    client.setResponseTimeout(5000);
    return client.post(server.url(LinkPath), "{}",
                       {{"DSAuthUser", "Hjnedj_Bihtr"}, {"DSAuthPassword", "Kaz_Plume480"}});
}

// A size of the process's status in KiB: "VmHWM" (peak resident), "VmRSS", "VmSize"; -1 when unknown.
inline qint64 processStatusKib(qint64 pid, const char *field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression line(QString::fromLatin1(field) + QStringLiteral(":\\s*(\\d+) kB"));
    const QRegularExpressionMatch match = line.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

// From now on VmHWM is the peak since this moment.
inline bool resetPeakResident(qint64 pid)
{
    QFile clear(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

