#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Identity of this computer as the server records it with a login.

// One network interface, as the system lists it.
struct NetworkInterfaceInfo {
    QString name;
    bool up = false;
    bool loopback = false;
    QList<QString> ipv4Addresses;   // dotted form, in the system's order
    QByteArray hardwareAddress;     // empty when the interface has none
};

// The interfaces of this computer. getifaddrs lists addresses and hardware addresses
// in one call, without the Qt network module; empty when the system refuses the list.
QList<NetworkInterfaceInfo> NetworkInterfaces();

// The LAN address: the first IPv4 address of the first interface that is up and
// not the loopback; empty when there is none.
QString LanAddress(const QList<NetworkInterfaceInfo> &interfaces);
// "00-1A-2B-3C-4D-5E": of the first interface that is up, carries an IPv4 address and
// has a hardware address, else of the first other non-loopback interface with one;
// empty when none.
QString MacAddress(const QList<NetworkInterfaceInfo> &interfaces);

QString HostName();
// "Debian GNU/Linux 12 (bookworm) (Version 12, Build 6.1.0-18-amd64, 64-bit Edition)".
QString SystemDescription();
