#pragma once

#include <QString>

// Who logs in from where: the texts sent with the login and log-out records.

QString HostNameText();
// The first IPv4 address of an interface that is up and not the loopback; empty when none.
QString LanIpText();
// "00-1A-2B-3C-4D-5E"; empty when no interface has a hardware address.
QString MacAddressText();
// The program's file version from the version block the build writes, as FileVersionText.
QString ExeVersionText();
// "major.minor.release.build", the build with at least four digits ("5.1.0.0002");
// "()" for no version, "1.0.0.0" for one that is not one to four numbers.
QString FileVersionText(const QString &version);
// LanIpText + "[" + QueryWanIp + "]"; the brackets hold "获取外网IP失败" when the look-up fails.
QString ClientIpText();
// "@" + host + "@" + MAC + "@" + system + "@" + version + "(Build" + ClientBuild + ")".
QString MachineText();
