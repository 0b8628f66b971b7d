/*
 * Lists this computer's network interfaces and picks its LAN and hardware address from them, plus
 * host name and system text from QSysInfo. getifaddrs yields one entry per address, so
 * NetworkInterfaces merges entries by name into one NetworkInterfaceInfo each, in first-seen
 * order. LanAddress and MacAddress only read the list that NetworkInterfaces returns.
 */
#include "MachineInfo.h"

#include <QSysInfo>
#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netpacket/packet.h>

namespace {

// Returns the existing record for the entry's name or appends one. Flags are taken from the first
// entry of a name only. The returned reference points into the list and must not be kept across
// another append.
NetworkInterfaceInfo &EntryFor(QList<NetworkInterfaceInfo> &list, const ifaddrs *entry)
{
    const QString name = QString::fromLocal8Bit(entry->ifa_name);
    auto found = std::find_if(list.begin(), list.end(), [&](const NetworkInterfaceInfo &i) { return i.name == name; });
    if (found != list.end())
        return *found;
    NetworkInterfaceInfo info;
    info.name = name;
    // Up needs both IFF_UP and IFF_RUNNING.
    info.up = (entry->ifa_flags & IFF_UP) && (entry->ifa_flags & IFF_RUNNING);
    info.loopback = entry->ifa_flags & IFF_LOOPBACK;
    list.append(info);
    return list.last();
}

bool IsUsable(const NetworkInterfaceInfo &info)
{
    return info.up && !info.loopback;
}

bool HasHardwareAddress(const NetworkInterfaceInfo &info)
{
    // An all-zero address such as 00-00-00-00-00-00 counts as none; a loopback never has one.
    return !info.loopback && std::any_of(info.hardwareAddress.begin(), info.hardwareAddress.end(),
                                         [](char byte) { return byte != 0; });
}

QString HardwareAddressText(const QByteArray &address)
{
    QStringList parts;
    for (char byte : address)
        parts << QStringLiteral("%1").arg(quint8(byte), 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(QLatin1Char('-'));
}

} // namespace

QList<NetworkInterfaceInfo> NetworkInterfaces()
{
    QList<NetworkInterfaceInfo> list;
    ifaddrs *first = nullptr;
    if (getifaddrs(&first) != 0) {
        qWarning("NetworkInterfaces: getifaddrs failed: %s", std::strerror(errno));
        return list;
    }
    for (const ifaddrs *entry = first; entry; entry = entry->ifa_next) {
        // Called before the null address check, so an interface without addresses is still listed.
        NetworkInterfaceInfo &info = EntryFor(list, entry);
        if (!entry->ifa_addr)
            continue;
        if (entry->ifa_addr->sa_family == AF_INET) {
            char text[INET_ADDRSTRLEN] = {};
            const auto *address = reinterpret_cast<const sockaddr_in *>(entry->ifa_addr);
            if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text))
                info.ipv4Addresses.append(QString::fromLatin1(text));
        } else if (entry->ifa_addr->sa_family == AF_PACKET) {
            const auto *link = reinterpret_cast<const sockaddr_ll *>(entry->ifa_addr);
            // The length comes from sll_halen; a later packet entry of the same name replaces the
            // address.
            info.hardwareAddress = QByteArray(reinterpret_cast<const char *>(link->sll_addr), link->sll_halen);
        }
    }
    // Freed only after names and addresses were copied into Qt strings.
    freeifaddrs(first);
    return list;
}

QString LanAddress(const QList<NetworkInterfaceInfo> &interfaces)
{
    for (const NetworkInterfaceInfo &info : interfaces) {
        if (IsUsable(info) && !info.ipv4Addresses.isEmpty())
            return info.ipv4Addresses.first();
    }
    return QString();
}

QString MacAddress(const QList<NetworkInterfaceInfo> &interfaces)
{
    // First pass prefers an interface that is up and carries IPv4; the second accepts any
    // non-loopback interface with a hardware address.
    for (const NetworkInterfaceInfo &info : interfaces) {
        if (IsUsable(info) && !info.ipv4Addresses.isEmpty() && HasHardwareAddress(info))
            return HardwareAddressText(info.hardwareAddress);
    }
    for (const NetworkInterfaceInfo &info : interfaces) {
        if (HasHardwareAddress(info))
            return HardwareAddressText(info.hardwareAddress);
    }
    return QString();
}

QString HostName()
{
    return QSysInfo::machineHostName();
}

QString SystemDescription()
{
    // A substring test: "x86_64" or "arm64" gives 64, and "i386" gives 32.
    const bool is64Bit = QSysInfo::currentCpuArchitecture().contains(QLatin1String("64"));
    return QStringLiteral("%1 (Version %2, Build %3, %4-bit Edition)")
        .arg(QSysInfo::prettyProductName(), QSysInfo::productVersion(), QSysInfo::kernelVersion(),
             is64Bit ? QStringLiteral("64") : QStringLiteral("32"));
}
