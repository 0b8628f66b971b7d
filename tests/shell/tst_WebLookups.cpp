/*
 * Drives the web look-ups against a local capture server that records every request and answers
 * each one with a fixed body. Before each test and each row, init sets a new folder as ExeDir,
 * points MakerWebUrl at a fresh server and clears the account name, so request counts start at
 * zero. Failures are checked both by return values and by the text that TodaysErrorLog reads back.
 */
#include "CaptureServer.h"
#include "ErrorLog.h"
#include "ErrorLogText.h"
#include "LoginState.h"
#include "MachineIdentity.h"
#include "WebLookups.h"

#include <QDate>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestShellWebLookups : public QObject {
    Q_OBJECT
private slots:
    void init();
    void answers_data();
    void answers();
    void lookUpWithoutAccountAsksForOwnAddress();
    void accountNameIsEncodedIntoItsOwnKey();
    void serverDownIsLoggedAndFails();
    void clientIpHoldsTheFailureInBrackets();
    void manifest_data();
    void manifest();
    void manifestFromServerDown();

private:

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<CaptureServer> server_;
};

void TestShellWebLookups::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    ExeDir = dir_->path();
    server_ = std::make_unique<CaptureServer>();
    QVERIFY(server_->isListening());
    MakerWebUrl = server_->url();
    SrvAccountName.clear();
}

void TestShellWebLookups::answers_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("address");   // empty: the look-up fails
    // Both look-ups take what follows ip: in the body. They skip any text before it, drop a
    // trailing line end, and accept host names and IPv6.
    QTest::newRow("address") << QByteArray("ip:203.0.113.7") << "203.0.113.7";
    QTest::newRow("line end") << QByteArray("ip:203.0.113.7\r\n") << "203.0.113.7";
    QTest::newRow("text before") << QByteArray("your ip:1.2.3.4") << "1.2.3.4";
    QTest::newRow("host name") << QByteArray("ip:srv-01.example.com") << "srv-01.example.com";
    QTest::newRow("ipv6") << QByteArray("ip:2001:db8::1") << "2001:db8::1";
    // Anything else after the key is refused: markup, a semicolon, a slash, a port after an IPv4
    // address, an octet above 255, or a blank inside.
    QTest::newRow("script") << QByteArray("ip:<script>alert(1)</script>") << "";
    QTest::newRow("command") << QByteArray("ip:1.2.3.4;reboot") << "";
    QTest::newRow("path") << QByteArray("ip:1.2.3.4/../x") << "";
    QTest::newRow("port") << QByteArray("ip:1.2.3.4:8080") << "";
    QTest::newRow("address out of range") << QByteArray("ip:999.1.1.1") << "";
    QTest::newRow("blank inside") << QByteArray("ip:1.2.3.4 5.6.7.8") << "";
    QTest::newRow("nothing after the key") << QByteArray("ip:") << "";
    QTest::newRow("no key") << QByteArray("203.0.113.7") << "";
    QTest::newRow("empty") << QByteArray() << "";
}

void TestShellWebLookups::answers()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, address);
    server_->answerAll(answer, "text/html");
    // On failure QueryWanIp returns its failure text, while QueryTestIp returns an empty string.
    QCOMPARE(QueryWanIp(), address.isEmpty() ? QString::fromUtf8("获取外网IP失败") : address);
    QCOMPARE(QueryTestIp(), address);
    const std::vector<CapturedRequest> requests = server_->requests();
    // There are two requests, QueryWanIp's and then QueryTestIp's, and the second is a GET of
    // /testip.html.
    QCOMPARE(requests.size(), size_t(2));
    QCOMPARE(requests[1].method, QByteArray("GET"));
    QCOMPARE(requests[1].target, QByteArray("/testip.html"));
}

void TestShellWebLookups::lookUpWithoutAccountAsksForOwnAddress()
{
    // With SrvAccountName empty, QueryWanIp asks for the caller's own address rather than an
    // account's.
    server_->answerAll("ip:198.51.100.4", "text/html");
    QCOMPARE(QueryWanIp(), QStringLiteral("198.51.100.4"));
    const std::vector<CapturedRequest> requests = server_->requests();
    QCOMPARE(requests.size(), size_t(1));
    QCOMPARE(requests[0].target, QByteArray("/api/getmywanip.php"));
}

void TestShellWebLookups::accountNameIsEncodedIntoItsOwnKey()
{
    SrvAccountName = QString::fromUtf8("星禾 A&type=1");
    server_->answerAll("ip:srv.example.com", "text/html");
    QCOMPARE(QueryWanIp(), QStringLiteral("srv.example.com"));
    const std::vector<CapturedRequest> requests = server_->requests();
    QCOMPARE(requests.size(), size_t(1));
    // The account name is percent-encoded as UTF-8, so its & and = stay inside the accountname
    // value and add no type key.
    QCOMPARE(requests[0].target,
             QByteArray("/api/getwanip.php?type=2&softid=5&version=5.1&accountname=%E6%98%9F%E7%A6%BE%20A%26type%3D1"));
}

void TestShellWebLookups::serverDownIsLoggedAndFails()
{
    // Nothing listens on this port, so each fetch fails to connect.
    MakerWebUrl = QStringLiteral("http://127.0.0.1:%1").arg(CaptureServer::closedPort());
    QCOMPARE(FetchUrlText(MakerWebUrl + "/api/getmywanip.php"), QString());
    QCOMPARE(QueryWanIp(), QString::fromUtf8("获取外网IP失败"));
    QCOMPARE(QueryTestIp(), QString());
    const QString log = TodaysErrorLog();
    // There are three W_10001 entries, one each from FetchUrlText, QueryWanIp and QueryTestIp.
    QCOMPARE(log.count(QString::fromUtf8("\tcode：W_10001\tmsg：")), 3);
    // Entries made with no operation in progress start with opflag 0 and with actid and opid -1.
    QVERIFY(log.startsWith(QString::fromUtf8("opflag：0\tactid：-1\topid：-1\t")));
}

void TestShellWebLookups::clientIpHoldsTheFailureInBrackets()
{
    MakerWebUrl = QStringLiteral("http://127.0.0.1:%1").arg(CaptureServer::closedPort());
    // ClientIpText puts the WAN answer in brackets after the LAN text, and it brackets the failure
    // text the same way.
    QCOMPARE(ClientIpText(), LanIpText() + QString::fromUtf8("[获取外网IP失败]"));
    server_->answerAll("ip:203.0.113.7", "text/html");
    MakerWebUrl = server_->url();
    QCOMPARE(ClientIpText(), LanIpText() + "[203.0.113.7]");
}

void TestShellWebLookups::manifest_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("logged");
    // CheckUpdateManifest compares the manifest version with the local number 2. It returns 2 when
    // the manifest is newer, 1 when it is equal or older, and 0 when the version cannot be read.
    // The version and title are copied out either way.
    QTest::newRow("newer") << QByteArray(R"({"version":"3","title":"2022050101","content":"修正"})") << 2 << "3"
                           << "2022050101" << false;
    QTest::newRow("same") << QByteArray(R"({"version":"2","title":"t","content":"c"})") << 1 << "2" << "t" << false;
    QTest::newRow("older") << QByteArray(R"({"version":"1"})") << 1 << "1" << "" << false;
    // A numeric version is accepted just like a string one.
    QTest::newRow("number") << QByteArray(R"({"version":3})") << 2 << "3" << "" << false;
    // A non-numeric version is still copied out, but the result is 0 and a U_10000 entry with opid
    // 0 is logged. Text that is not JSON is logged the same way.
    QTest::newRow("not a number") << QByteArray(R"({"version":"abc"})") << 0 << "abc" << "" << true;
    QTest::newRow("not json") << QByteArray("version=3") << 0 << "" << "" << true;
    // An HTML error page or an empty body also gives 0, but adds no U_10000 entry.
    QTest::newRow("error page") << QByteArray("<html>404 Not Found</html>") << 0 << "" << "" << false;
    QTest::newRow("empty") << QByteArray() << 0 << "" << "" << false;
}

void TestShellWebLookups::manifest()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, result);
    QFETCH(QString, version);
    QFETCH(QString, title);
    QFETCH(bool, logged);
    server_->answerAll(reply, "text/plain");
    UpdateManifest manifest;
    QCOMPARE(CheckUpdateManifest(server_->url() + "/down/upload/soft/x86/5.1/c/clt.ini", 2, manifest), result);
    QCOMPARE(manifest.version, version);
    QCOMPARE(manifest.title, title);
    // A row counts as logged only when both the opid 0 prefix and the code appear.
    QCOMPARE(TodaysErrorLog().contains(QString::fromUtf8("opid：0\toptime")) && TodaysErrorLog().contains("U_10000"), logged);
}

void TestShellWebLookups::manifestFromServerDown()
{
    UpdateManifest manifest;
    const QString url = QStringLiteral("http://127.0.0.1:%1/clt.ini").arg(CaptureServer::closedPort());
    // A connection failure is logged as W_10001 rather than the U_10000 used for unreadable
    // manifests.
    QCOMPARE(CheckUpdateManifest(url, 2, manifest), 0);
    QVERIFY(TodaysErrorLog().contains("W_10001"));
    QVERIFY(!TodaysErrorLog().contains("U_10000"));
}

QTEST_GUILESS_MAIN(TestShellWebLookups)
#include "tst_WebLookups.moc"
