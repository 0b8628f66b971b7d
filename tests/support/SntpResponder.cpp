/*
 * Answers SNTP on a loopback UDP socket. The constructor binds port 0, reads back the port the
 * system chose and starts serve() on its own thread. The destructor sets stopping_ and joins that
 * thread before it closes the socket, so the socket stays open for as long as the loop can read
 * from it. setServerTime() and serve() share serverTime_ under mutex_; behaviour_ and the request
 * count are atomics read and written from both threads.
 */
#include "SntpResponder.h"

#include "Sntp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Writes value big-endian into the eight bytes at offset: the low byte goes last and value shifts
// right by 8 each step, so 0x0102 gives six zero bytes, then 01 02.
void putTimestamp(QByteArray &packet, int offset, quint64 value)
{
    for (int i = 7; i >= 0; --i) {
        packet[offset + i] = char(value & 0xff);
        value >>= 8;
    }
}

} // namespace

SntpResponder::SntpResponder()
    : serverTime_(QDateTime::currentDateTimeUtc())
{
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // On any failure fd_ is left at -1, so isListening() is false and no thread starts.
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
        return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

SntpResponder::~SntpResponder()
{
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
    if (fd_ >= 0)
        close(fd_);
}

void SntpResponder::setServerTime(const QDateTime &utc)
{
    std::lock_guard lock(mutex_);
    serverTime_ = utc;
}

void SntpResponder::serve()
{
    while (!stopping_) {
        pollfd p{fd_, POLLIN, 0};
        // The 20 ms timeout lets the loop see stopping_ again; a timeout or an error simply loops.
        if (poll(&p, 1, 20) <= 0)
            continue;
        QByteArray request(512, '\0');
        sockaddr_in peer{};
        socklen_t peerLength = sizeof peer;
        const ssize_t n = recvfrom(fd_, request.data(), size_t(request.size()), 0,
                                   reinterpret_cast<sockaddr *>(&peer), &peerLength);
        // Datagrams shorter than a 48-byte SNTP header are neither counted nor answered.
        if (n < 48)
            continue;
        // Counted before the behaviour check, so a silent responder still counts the requests it
        // ignores.
        ++requests_;
        if (behaviour_ == Behaviour::Silent)
            continue;
        QByteArray reply(48, '\0');
        reply[0] = char((0 << 6) | (4 << 3) | 4);   // version 4, server
        // Stratum 0 marks a kiss-of-death reply; a normal reply claims stratum 2.
        reply[1] = char(behaviour_ == Behaviour::KissOfDeath ? 0 : 2);
        reply.replace(24, 8, request.mid(40, 8));  // originate = the client's transmit time
        quint64 now;
        {
            std::lock_guard lock(mutex_);
            now = ntpTimestampFromUtc(serverTime_);
        }
        // The receive and transmit timestamps both carry the set server time.
        putTimestamp(reply, 32, now);
        putTimestamp(reply, 40, now);
        sendto(fd_, reply.constData(), size_t(reply.size()), 0, reinterpret_cast<sockaddr *>(&peer), peerLength);
    }
}
