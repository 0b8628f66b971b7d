/*
 * Implements a one-shot SNTP client and a setter for the system clock. querySntp connects a UDP
 * socket and sends a 48-byte request stamped with the current time as an NTP timestamp. It then
 * polls for replies, passing each datagram to parseSntpReply, which accepts only a reply that
 * echoes that same stamp as its originate field. The four times of the exchange give the clock
 * offset, which is added to the arrival time. ntpTimestampFromUtc and unixMsOf convert in both
 * directions and carry the 32-bit seconds field across the 2036 wrap. setSystemClock stands apart
 * and writes CLOCK_REALTIME.
 */
#include "Sntp.h"

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace {

// Seconds from the NTP epoch (1900) to the Unix epoch (1970); EraSeconds is one full wrap of the
// 32-bit seconds field.
constexpr qint64 SecondsFrom1900To1970 = 2208988800LL;
constexpr qint64 EraSeconds = 1LL << 32;
constexpr int PacketSize = 48;
// Byte offsets of the 64-bit originate, receive and transmit timestamps inside the 48-byte packet.
constexpr int OriginateOffset = 24;
constexpr int ReceiveOffset = 32;
constexpr int TransmitOffset = 40;

// Reads big-endian, so the byte at offset ends up in the top 8 bits. parseSntpReply checks that
// the packet is at least 48 bytes before it reads.
quint64 readTimestamp(const QByteArray &packet, int offset)
{
    quint64 value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | quint8(packet[offset + i]);
    return value;
}

// Fills from the last byte backwards, so the lowest byte lands at offset+7. The packet must
// already be long enough; sntpRequestPacket allocates 48 bytes.
void writeTimestamp(QByteArray &packet, int offset, quint64 value)
{
    for (int i = 7; i >= 0; --i) {
        packet[offset + i] = char(value & 0xff);
        value >>= 8;
    }
}

// Milliseconds since 1970 of a timestamp. Seconds with the top bit clear belong to the era
// that starts in 2036 (RFC 4330, section 3).
qint64 unixMsOf(quint64 timestamp)
{
    // With the top bit set, seconds count from 1900. With it clear they are shifted one era on:
    // seconds 0 becomes 4294967296, which is 2085978496 s after 1970.
    qint64 seconds = qint64(timestamp >> 32);
    if (!(seconds & 0x80000000LL))
        seconds += EraSeconds;
    // The fraction is in units of 2^-32 s; times 1000 then shifted 32 truncates it to whole ms,
    // e.g. 0x80000000 gives 500. The product stays below 2^42, so it cannot overflow.
    const qint64 fractionMs = qint64(((timestamp & 0xffffffffULL) * 1000) >> 32);
    return (seconds - SecondsFrom1900To1970) * 1000 + fractionMs;
}

// A UDP socket connected to host:port; -1 with error set.
int connectedSocket(const QString &host, quint16 port, QString &error)
{
    // AF_UNSPEC lets both IPv4 and IPv6 addresses come back. Connecting a UDP socket fixes its
    // peer, so recv only gets datagrams from that address.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *found = nullptr;
    const QByteArray service = QByteArray::number(port);
    const int status = getaddrinfo(host.toUtf8().constData(), service.constData(), &hints, &found);
    if (status != 0) {
        error = QString::fromLocal8Bit(gai_strerror(status));
        return -1;
    }
    int fd = -1;
    // Stops at the first address where socket and connect both succeed; after a failed connect,
    // error keeps the reason of the last one.
    for (addrinfo *a = found; a && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            error = QString::fromLocal8Bit(strerror(errno));
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    return fd;
}

} // namespace

// Example: ms 1500 gives seconds 1 + 2208988800 and fraction (500 << 32) / 1000 = 0x80000000. The
// modulo folds times from 2036 on into 32 bits, which unixMsOf undoes.
quint64 ntpTimestampFromUtc(const QDateTime &utc)
{
    const qint64 ms = utc.toMSecsSinceEpoch();
    const qint64 seconds = (ms / 1000 + SecondsFrom1900To1970) % EraSeconds;
    const quint64 fraction = (quint64(ms % 1000) << 32) / 1000;
    return (quint64(seconds) << 32) | fraction;
}

QDateTime utcFromNtpTimestamp(quint64 timestamp)
{
    return QDateTime::fromMSecsSinceEpoch(unixMsOf(timestamp), Qt::UTC);
}

QByteArray sntpRequestPacket(quint64 transmitTimestamp)
{
    // Every byte but the first and the transmit field stays zero. The first byte is 0x23: leap 0
    // in bits 7-6, version 4 in bits 5-3, mode 3 in bits 2-0.
    QByteArray packet(PacketSize, '\0');
    packet[0] = char((0 << 6) | (4 << 3) | 3);   // no leap warning, version 4, client
    writeTimestamp(packet, TransmitOffset, transmitTimestamp);
    return packet;
}

std::optional<SntpReplyTimes> parseSntpReply(const QByteArray &packet, quint64 originate)
{
    if (packet.size() < PacketSize)
        return std::nullopt;
    // Leap 3 marks an unsynchronised server and mode 4 a server reply. Stratum 0 is a
    // kiss-o'-death and stratum above 15 is invalid.
    const int leap = quint8(packet[0]) >> 6;
    const int version = (quint8(packet[0]) >> 3) & 7;
    const int mode = quint8(packet[0]) & 7;
    const int stratum = quint8(packet[1]);
    if (leap == 3 || version < 3 || mode != 4 || stratum == 0 || stratum > 15)
        return std::nullopt;
    // A server copies the request's transmit stamp into originate, so only a reply to this exact
    // request passes.
    if (readTimestamp(packet, OriginateOffset) != originate)
        return std::nullopt;
    SntpReplyTimes times{readTimestamp(packet, ReceiveOffset), readTimestamp(packet, TransmitOffset)};
    if (times.transmit == 0)
        return std::nullopt;
    return times;
}

// ((T2-T1) + (T3-T4)) / 2. Example: sent 1000, server receive 1600, server transmit 1610, received
// 1020 gives (600 + 590) / 2 = 595 ms ahead. Integer division truncates.
qint64 sntpClockOffsetMs(quint64 sent, const SntpReplyTimes &server, quint64 received)
{
    return ((unixMsOf(server.receive) - unixMsOf(sent)) + (unixMsOf(server.transmit) - unixMsOf(received))) / 2;
}

SntpAnswer querySntp(const QString &host, quint16 port, int timeoutMs)
{
    SntpAnswer answer;
    const int fd = connectedSocket(host, port, answer.error);
    if (fd < 0)
        return answer;
    // sent is both T1 and the originate value that replies must echo.
    const quint64 sent = ntpTimestampFromUtc(QDateTime::currentDateTimeUtc());
    const QByteArray request = sntpRequestPacket(sent);
    if (send(fd, request.constData(), size_t(request.size()), 0) != request.size()) {
        answer.error = QString::fromLocal8Bit(strerror(errno));
        close(fd);
        return answer;
    }
    QElapsedTimer waited;
    waited.start();
    // Preset so that a time-out leaves this message; it is cleared only on success.
    answer.error = QStringLiteral("no answer from the time server");
    // Stray or foreign datagrams are skipped until a valid answer or the time-out.
    while (waited.elapsed() < timeoutMs) {
        pollfd p{fd, POLLIN, 0};
        // A poll result of 0 (time-out) or -1 returns to the loop test, which ends the wait once
        // timeoutMs has passed.
        if (poll(&p, 1, int(timeoutMs - waited.elapsed())) <= 0)
            continue;
        // 512 bytes holds a 48-byte reply plus extension fields; truncate then cuts the buffer to
        // what recv delivered.
        QByteArray packet(512, '\0');
        const ssize_t n = recv(fd, packet.data(), size_t(packet.size()), 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            answer.error = QString::fromLocal8Bit(strerror(errno));
            break;
        }
        packet.truncate(qsizetype(n));
        // Read right after recv so T4 stays close to the real arrival.
        const QDateTime arrived = QDateTime::currentDateTimeUtc();
        if (const auto times = parseSntpReply(packet, sent)) {
            const qint64 offset = sntpClockOffsetMs(sent, *times, ntpTimestampFromUtc(arrived));
            answer.ok = true;
            answer.serverTime = arrived.addMSecs(offset);
            answer.error.clear();
            break;
        }
    }
    // Reached from both the success and the failure exits after connecting, so the socket is
    // closed either way.
    close(fd);
    return answer;
}

bool setSystemClock(const QDateTime &utc, QString *error)
{
    // Example: 1500 ms becomes tv_sec 1 and tv_nsec 500000000.
    const qint64 ms = utc.toMSecsSinceEpoch();
    timespec value{};
    value.tv_sec = time_t(ms / 1000);
    value.tv_nsec = long(ms % 1000) * 1000000L;
    if (clock_settime(CLOCK_REALTIME, &value) == 0)
        return true;
    // A null error means the caller does not want the reason.
    if (error)
        *error = QString::fromLocal8Bit(strerror(errno));
    return false;
}
