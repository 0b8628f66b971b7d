#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// Simple network time protocol client (RFC 4330) over UDP, and the system clock.

// NTP timestamps: seconds since 1900-01-01 UTC in the high 32 bits, fractions below.
quint64 ntpTimestampFromUtc(const QDateTime &utc);
QDateTime utcFromNtpTimestamp(quint64 timestamp);

// A 48-byte client request (version 4, mode 3) carrying transmitTimestamp.
QByteArray sntpRequestPacket(quint64 transmitTimestamp);

struct SntpReplyTimes {
    quint64 receive = 0;    // when the server received the request (its clock)
    quint64 transmit = 0;   // when the server sent the reply (its clock)
};
// The server's two timestamps of a reply to the request sent at originate; nothing when the
// packet is short, not a server reply, unsynchronised, a kiss-o'-death, or answers another
// request.
std::optional<SntpReplyTimes> parseSntpReply(const QByteArray &packet, quint64 originate);

// Offset of the server's clock from ours, from the four times of one exchange
// (ours at sending and at receiving, the server's two).
qint64 sntpClockOffsetMs(quint64 sent, const SntpReplyTimes &server, quint64 received);

struct SntpAnswer {
    bool ok = false;
    QDateTime serverTime;   // UTC, the server's time at the moment the answer arrived
    QString error;
};
// Asks host:port once and waits at most timeoutMs for a valid answer. Never throws.
SntpAnswer querySntp(const QString &host, quint16 port, int timeoutMs);

// Sets the computer's clock; false with the system's reason (typically missing rights).
bool setSystemClock(const QDateTime &utc, QString *error);
