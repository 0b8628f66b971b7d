/*
 * Gathers the texts that identify this machine and program for the login records: host name, LAN
 * address, MAC, the normalised file version, and MachineText, which joins them with '@' and the
 * build number.
 */
#include "MachineIdentity.h"

#include "LoginState.h"
#include "MachineInfo.h"
#include "VersionBlock.h"
#include "WebLookups.h"

#include <QStringList>

QString HostNameText()
{
    return HostName();
}

QString LanIpText()
{
    return LanAddress(NetworkInterfaces());
}

QString MacAddressText()
{
    return MacAddress(NetworkInterfaces());
}

QString FileVersionText(const QString &version)
{
    if (version.isEmpty())
        return QStringLiteral("()");
    const QStringList parts = version.split(QLatin1Char('.'));
    if (parts.size() > 4)
        return QStringLiteral("1.0.0.0");
    // Parts the version lacks stay 0, so "5.1" gives 5.1.0.0000.
    int numbers[4] = {0, 0, 0, 0};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        bool isNumber = false;
        numbers[i] = parts[i].toInt(&isNumber);
        // An empty part, as in "5..1", fails toInt; "-1" parses but is refused.
        if (!isNumber || numbers[i] < 0)
            return QStringLiteral("1.0.0.0");
    }
    // Only the last number is padded, to four digits: 7 becomes 0007.
    return QStringLiteral("%1.%2.%3.%4").arg(numbers[0]).arg(numbers[1]).arg(numbers[2]).arg(numbers[3], 4, 10,
                                                                                              QLatin1Char('0'));
}

QString ExeVersionText()
{
    return FileVersionText(QString::fromLatin1(FileVersion));
}

QString ClientIpText()
{
    return LanIpText() + QLatin1Char('[') + QueryWanIp() + QLatin1Char(']');
}

QString MachineText()
{
    return QLatin1Char('@') + HostNameText() + QLatin1Char('@') + MacAddressText() + QLatin1Char('@')
        + SystemDescription() + QLatin1Char('@') + ExeVersionText() + QStringLiteral("(Build%1)").arg(ClientBuild);
}
