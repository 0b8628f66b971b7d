/*
 * Checks the machine-identity helpers against built and real data: how the LAN address and MAC
 * text are picked from an interface list, how a version string becomes file-version text, how the
 * machine text is laid out, and which message names the first missing client configuration file.
 * The pure helpers take a QList<NetworkInterfaceInfo> built through Interface(), so table rows pin
 * down their rules, while the tests on this machine check only the shape of the results. The
 * config-file test points the global ExeDir at a fresh temporary folder before each check, so the
 * helpers must read ExeDir at the time they are called.
 */
#include "LoginState.h"
#include "MachineIdentity.h"
#include "MachineInfo.h"
#include "StartupChecks.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QDir>
#include <QTest>

#include <algorithm>

namespace {

// Builds one interface record field by field; hardware holds the raw MAC bytes, and an empty array
// stands for an interface with no MAC at all, which is not the same as the six zero bytes of
// kNoMac.
NetworkInterfaceInfo Interface(const QString &name, bool up, bool loopback, QList<QString> addresses,
                               const QByteArray &hardware)
{
    NetworkInterfaceInfo info;
    info.name = name;
    info.up = up;
    info.loopback = loopback;
    info.ipv4Addresses = addresses;
    info.hardwareAddress = hardware;
    return info;
}

// The byte arrays are given an explicit length of 6 because the bytes can include zeros, which
// would otherwise end the string early.
const QByteArray kNoMac(6, '\0');
const QByteArray kMacA("\x00\x1a\x2b\x3c\x4d\x5e", 6);
const QByteArray kMacB("\x02\xfc\x00\x00\x00\x01", 6);

} // namespace

using Interfaces = QList<NetworkInterfaceInfo>;

class TestShellMachineIdentity : public QObject {
    Q_OBJECT
private slots:
    void lanAndMacAddress_data();
    void lanAndMacAddress();
    void thisMachineHasTexts();
    void fileVersion_data();
    void fileVersion();
    void machineText();
    void missingConfigFile_data();
    void missingConfigFile();
};

// Together the rows set the picking rules: the LAN address is the first IPv4 address of the first
// interface that is up, not loopback and has an address, even when it has no MAC; the MAC comes
// from an up, non-loopback interface with a non-zero MAC when there is one, and otherwise from a
// down one; with no candidate at all both texts are empty.
void TestShellMachineIdentity::lanAndMacAddress_data()
{
    QTest::addColumn<Interfaces>("interfaces");
    QTest::addColumn<QString>("lan");
    QTest::addColumn<QString>("mac");
    const auto lo = Interface("lo", true, true, {"127.0.0.1"}, kNoMac);
    QTest::newRow("none") << Interfaces{} << "" << "";
    QTest::newRow("loopback only") << Interfaces{lo} << "" << "";
    // Only the first of the card's two addresses is taken, and the MAC text is written as
    // upper-case hex pairs joined by hyphens.
    QTest::newRow("one card") << Interfaces{lo, Interface("eth0", true, false, {"192.168.1.20", "10.0.0.2"}, kMacA)}
                              << "192.168.1.20" << "00-1A-2B-3C-4D-5E";
    QTest::newRow("down card skipped")
        << Interfaces{Interface("eth0", false, false, {"192.168.1.20"}, kMacA),
                      Interface("wlan0", true, false, {"192.168.1.30"}, kMacB)}
        << "192.168.1.30" << "02-FC-00-00-00-01";
    QTest::newRow("card without address: its mac as fall-back")
        << Interfaces{lo, Interface("eth0", false, false, {}, kMacA)} << "" << "00-1A-2B-3C-4D-5E";
    QTest::newRow("tunnel without mac carries the address")
        << Interfaces{Interface("tun0", true, false, {"10.8.0.2"}, QByteArray()),
                      Interface("eth0", true, false, {}, kMacB)}
        << "10.8.0.2" << "02-FC-00-00-00-01";
    QTest::newRow("zero mac skipped")
        << Interfaces{Interface("dummy0", true, false, {}, kNoMac), Interface("eth1", false, false, {}, kMacA)}
        << "" << "00-1A-2B-3C-4D-5E";
}

void TestShellMachineIdentity::lanAndMacAddress()
{
    QFETCH(Interfaces, interfaces);
    QFETCH(QString, lan);
    QFETCH(QString, mac);
    QCOMPARE(LanAddress(interfaces), lan);
    QCOMPARE(MacAddress(interfaces), mac);
}

// This test runs on the real machine, so it checks only what holds anywhere rather than exact
// values.
void TestShellMachineIdentity::thisMachineHasTexts()
{
    // The real interface list always holds the loopback.
    const Interfaces interfaces = NetworkInterfaces();
    QVERIFY(std::any_of(interfaces.begin(), interfaces.end(),
                        [](const NetworkInterfaceInfo &i) { return i.loopback && i.ipv4Addresses.contains("127.0.0.1"); }));
    QVERIFY(!HostNameText().isEmpty());
    // Even though the real list always has a loopback, LanIpText must not fall back to a 127.x
    // address.
    QVERIFY(!LanIpText().startsWith("127."));
}

// Versions of up to four numeric parts are padded with zero parts, and the fourth part is written
// with at least four digits (2 becomes 0002, 20220 stays as it is); an empty version gives "()",
// and a non-numeric part or more than four parts give the fixed text 1.0.0.0.
void TestShellMachineIdentity::fileVersion_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("text");
    QTest::newRow("four parts") << "5.1.0.2" << "5.1.0.0002";
    QTest::newRow("long build") << "5.1.3.20220" << "5.1.3.20220";
    QTest::newRow("two parts") << "5.1" << "5.1.0.0000";
    QTest::newRow("none") << "" << "()";
    QTest::newRow("not numbers") << "5.x" << "1.0.0.0";
    QTest::newRow("five parts") << "1.2.3.4.5" << "1.0.0.0";
}

void TestShellMachineIdentity::fileVersion()
{
    QFETCH(QString, version);
    QFETCH(QString, text);
    QCOMPARE(FileVersionText(version), text);
}

// Setting the global ClientBuild first makes the build number known. The text must be "@", host,
// "@", MAC, "@", one more field, "@", then the file version and "(Build" with the number and ")";
// exactly four '@' means that no field holds one of its own.
void TestShellMachineIdentity::machineText()
{
    ClientBuild = 2022031401;
    const QString text = MachineText();
    QVERIFY2(text.startsWith("@" + HostNameText() + "@" + MacAddressText() + "@"), qPrintable(text));
    QVERIFY2(text.endsWith("@5.1.0.0002(Build2022031401)"), qPrintable(text));
    QCOMPARE(text.count('@'), 4);
}

// The three files are checked in the order connection, grid, print, and only the message for the
// first missing one is given; a name ending in '/' is created as a folder, and such a folder must
// count as a missing file.
void TestShellMachineIdentity::missingConfigFile_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("message");
    QTest::newRow("all present") << QStringList{"cltconcfg.mdb", "cltgridcfg.mdb", "cltprintcfg.mdb"} << "";
    QTest::newRow("all missing") << QStringList{} << "客户端连接配置文件丢失！";
    QTest::newRow("grid file missing") << QStringList{"cltconcfg.mdb", "cltprintcfg.mdb"} << "客户端表格配置文件丢失！";
    QTest::newRow("print file missing") << QStringList{"cltconcfg.mdb", "cltgridcfg.mdb"} << "客户端打印配置文件丢失！";
    QTest::newRow("folder instead of a file") << QStringList{"cltconcfg.mdb/", "cltgridcfg.mdb", "cltprintcfg.mdb"}
                                              << "客户端连接配置文件丢失！";
}

void TestShellMachineIdentity::missingConfigFile()
{
    QFETCH(QStringList, present);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Each QFile is opened for writing only so that an empty file exists; it is closed when it
    // leaves scope at the end of the iteration.
    for (const QString &name : present) {
        if (name.endsWith('/')) {
            QVERIFY(QDir(dir.path()).mkdir(name));
            continue;
        }
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // ExeDir is a global, so every row points it at its own fresh folder before asking.
    ExeDir = dir.path();
    QCOMPARE(MissingConfigFileText(), message);
    QStringList shown;
    // CheckConfigFiles returns true only when nothing is missing; on failure the callback must get
    // exactly the same message once, and on success it must never be called.
    QCOMPARE(CheckConfigFiles([&](const QString &text) { shown << text; }), message.isEmpty());
    QCOMPARE(shown, message.isEmpty() ? QStringList() : QStringList{message});
}

QTEST_GUILESS_MAIN(TestShellMachineIdentity)
#include "tst_MachineIdentity.moc"
