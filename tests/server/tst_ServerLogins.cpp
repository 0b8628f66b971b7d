// Logins against a real appserver on loopback: the request log and the errors it
// keeps from the client, the slow-down of password guesses by operator and client address, which
// never keeps an operator out of an address that has not failed.

#include "JsonReply.h"
#include "LoginState.h"
#include "MemTable.h"
#include "Requests.h"
#include "RunningServer.h"
#include "ServerLogin.h"

#include <QFile>
#include <map>
#include <QUuid>
#include <QtTest>

#include <curl/curl.h>

namespace {

constexpr int AdminId = 1;
constexpr int SalesId = 2;
constexpr int StoreId = 3;
const QString Password = QStringLiteral("Pw-s3cret-Zq");


size_t collect(char *data, size_t size, size_t count, void *target)
{
    static_cast<QByteArray *>(target)->append(data, qsizetype(size * count));
    return size * count;
}

// POST from a socket bound to sourceAddress (any of 127/8 reaches the server on 127.0.0.1).
QByteArray postFrom(const QString &sourceAddress, const QString &url, const QByteArray &body)
{
    QByteArray reply;
    CURL *curl = curl_easy_init();
    const QByteArray address = sourceAddress.toLatin1();
    const QByteArray target = url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, target.constData());
    curl_easy_setopt(curl, CURLOPT_INTERFACE, address.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    const CURLcode rc = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    return rc == CURLE_OK ? reply : QByteArray();
}

}  // namespace

class TestServerLogins : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void requestLogNamesActionOperatorAndTimeButNoSecret();
    void databaseErrorTextIsLoggedNotSent();
    void guessesFromOneAddressDoNotLockOutAnother();
    void guessesSpreadOverAddressesAreSlowedDown();
    void oldPasswordGuessesAreSlowedDown();
    void strangersCannotKeepTheAdministratorOut();
    void failedLoginsOfUnknownOperatorsStayBounded();
    void spreadGuessesGetAtMostOneCheckASecond();
    void blockedAddressesAreNeverEvicted();

private:
    bool login(int opId, const QString &password);
    // A login sent from the given loopback address; the reply's "myresult" and "msg".
    QString loginFrom(const QString &address, int opId, const QString &password);

    std::unique_ptr<RunningServer> server_;
    QString logPath_;
    HttpClient client_;
};

void TestServerLogins::initTestCase()
{
    server_ = std::make_unique<RunningServer>(20, [this](ServerSettings &s) {
        s.demoPassword = Password;
        logPath_ = QFileInfo(s.databasePath).dir().filePath(QStringLiteral("requests.log"));
        s.requestLogPath = logPath_;
        s.loginDelayCapMs = 40;   // the turns of checks as they are, but short
    });
    QVERIFY(server_->isListening());
    BaseUrl = server_->baseUrl();
}

bool TestServerLogins::login(int opId, const QString &password)
{
    return LoginDemoOperator(client_, opId, password);
}

QString TestServerLogins::loginFrom(const QString &address, int opId, const QString &password)
{
    JsonObject body;
    body.add("loginflag", "0").add("accountid", 1).add("loginguid", NewLoginGuid()).add("loginstatus", "1")
        .add("oldopid", opId).add("newopid", opId).add("pwd", password).add("loginclt", "c").add("loginmachine", "m");
    auto reply = readReplyObject(postFrom(address, BaseUrl + "XT_LoginUser/", body.toJson()));
    if (!reply)
        return QStringLiteral("no reply");
    return reply->text(u"myresult").value_or(QString()) + u' ' + reply->text(u"msg").value_or(QString());
}

void TestServerLogins::requestLogNamesActionOperatorAndTimeButNoSecret()
{
    const QString wrong = QStringLiteral("Wr0ng-Guess-Xy");
    QVERIFY(!login(SalesId, wrong));
    QVERIFY(login(SalesId, Password));
    MemTable rows;
    PostGetPackData(rows, client_, 0, "aa_color a", "colorid,name", "colorid asc", 1, "name<>'" + wrong + "'");
    QVERIFY(rows.rowCount() > 0);

    QFile file(logPath_);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(file.readAll());
    const QStringList lines = log.split(u'\n', Qt::SkipEmptyParts);
    static const QRegularExpression shape(QStringLiteral(
        R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3} (\S+) op=(\d+) (\d+)ms (.+)$)"));
    QStringList seen;
    for (const QString &line : lines) {
        const QRegularExpressionMatch m = shape.match(line);
        QVERIFY2(m.hasMatch(), qPrintable(line));
        seen << m.captured(1) + u' ' + m.captured(2) + u' ' + m.captured(4);
    }
    QCOMPARE(seen, (QStringList{QStringLiteral("XT_LoginUser 2 refused"), QStringLiteral("XT_LoginUser 2 ok"),
                                QStringLiteral("AA_GetPackData 2 ok")}));
    QVERIFY(!log.contains(Password));
    QVERIFY(!log.contains(wrong));
    QVERIFY(!log.contains(LoginGuid));
}

void TestServerLogins::databaseErrorTextIsLoggedNotSent()
{
    QVERIFY(login(AdminId, Password));
    MemTable row;
    // No colour 999999: SQLite refuses the sample's reference to it.
    const QString msg = PostInsert1(0, row, client_, "aa_goods", "name,colorid", "'无此颜色',999999", "", "样品", "goodsid",
                                    0, 0, 0, "aa_goods");
    QVERIFY(!msg.isEmpty());
    QVERIFY2(!msg.contains(QLatin1String("constraint"), Qt::CaseInsensitive), qPrintable(msg));
    QVERIFY2(!msg.contains(QLatin1String("aa_goods")), qPrintable(msg));
    QFile file(logPath_);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("AA_Insert1 error: step: FOREIGN KEY constraint failed"));
}

void TestServerLogins::guessesFromOneAddressDoNotLockOutAnother()
{
    const QString ok = QStringLiteral("0 ");
    for (int i = 0; i < LoginThrottle::FreeAttempts; ++i)
        QVERIFY(loginFrom("127.0.0.2", StoreId, "guess") != ok);
    // The guesser's address waits even with the right password; the operator's own does not.
    QVERIFY(loginFrom("127.0.0.2", StoreId, Password).contains(QStringLiteral("秒后再试")));
    QCOMPARE(loginFrom("127.0.0.1", StoreId, Password), ok);
}

void TestServerLogins::guessesSpreadOverAddressesAreSlowedDown()
{
    // Fewer failures from each address than that address's bound, more than the operator's over all.
    const int perAddress = LoginThrottle::FreeAttempts - 1;
    int address = 10;
    for (int failures = 0; failures < LoginThrottle::OperatorFreeAttempts; ++address) {
        for (int i = 0; i < perAddress && failures < LoginThrottle::OperatorFreeAttempts; ++i, ++failures)
            QVERIFY(!loginFrom(QStringLiteral("127.0.0.%1").arg(address), SalesId, "guess").startsWith(u'0'));
    }
    for (int failed = 10; failed < address; ++failed)
        QVERIFY(loginFrom(QStringLiteral("127.0.0.%1").arg(failed), SalesId, Password).contains(QStringLiteral("秒后再试")));
    QCOMPARE(loginFrom(QStringLiteral("127.0.0.%1").arg(address), SalesId, Password), QStringLiteral("0 "));
}

void TestServerLogins::oldPasswordGuessesAreSlowedDown()
{
    QVERIFY(login(AdminId, Password));
    OpName = QStringLiteral("管理员");
    for (int i = 0; i < LoginThrottle::FreeAttempts; ++i)
        QCOMPARE(PostLoginPwd(client_, 2, "guess", "new", AdminId), QStringLiteral("旧密码不正确，请重新输入！"));
    const QString msg = PostLoginPwd(client_, 2, Password, "new", AdminId);
    QVERIFY2(msg.contains(QStringLiteral("秒后再试")), qPrintable(msg));
    server_->app().throttle().recordSuccess({1, AdminId, QStringLiteral("127.0.0.1")});
    QVERIFY(login(AdminId, Password));
}

// A stranger fails for the administrator from ever new addresses, as fast as the server answers:
// the administrator's own address logs in every time, the stranger's stay slowed down, and the
// log tells of the burst once.
void TestServerLogins::strangersCannotKeepTheAdministratorOut()
{
    int stranger = 0;
    QStringList failed;
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 12; ++i) {
            failed << QStringLiteral("127.0.1.%1").arg(++stranger);
            QCOMPARE(loginFrom(failed.last(), AdminId, "guess"), QStringLiteral("2 操作员或密码错误，请重新输入！"));
        }
        QCOMPARE(loginFrom(QStringLiteral("127.0.0.1"), AdminId, Password), QStringLiteral("0 "));
        QVERIFY(loginFrom(failed.first(), AdminId, Password).contains(QStringLiteral("秒后再试")));
        QVERIFY(loginFrom(failed.last(), AdminId, Password).contains(QStringLiteral("秒后再试")));
    }
    QFile file(logPath_);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList bursts = QString::fromUtf8(file.readAll()).split(u'\n').filter(QStringLiteral("failed passwords for operator 1 "));
    QCOMPARE(bursts.size(), 1);
    QVERIFY2(bursts.first().contains(QStringLiteral("XT_LoginUser warning: ")), qPrintable(bursts.first()));
}

void TestServerLogins::failedLoginsOfUnknownOperatorsStayBounded()
{
    qint64 now = 0;
    LoginThrottle throttle([&now] { return now; });
    for (int op = 1000; op < 1000 + LoginThrottle::MaxEntries + 500; ++op) {
        throttle.recordFailure({1, op, QStringLiteral("10.0.0.1")}, false);
        now += 10;
    }
    QVERIFY(throttle.entryCount() <= LoginThrottle::MaxEntries);
    // A known operator's bound over all addresses is kept whatever unknown ones do.
    for (int i = 0; i < LoginThrottle::OperatorFreeAttempts; ++i)
        throttle.recordFailure({1, 5, QStringLiteral("10.1.0.%1").arg(i)}, true);
    for (int op = 0; op < 500; ++op)
        throttle.recordFailure({1, 100000 + op, QStringLiteral("10.0.0.2")}, false);
    QVERIFY(throttle.waitSeconds({1, 5, QStringLiteral("10.1.0.1")}) > 0);
    // Entries are forgotten a while after their last failure.
    now += LoginThrottle::ForgetAfterMs + LoginThrottle::MaxWaitSeconds * 1000;
    QCOMPARE(throttle.waitSeconds({1, 5, QStringLiteral("10.1.0.1")}), 0);
}

// Eight guessers, each guess from an address of its own, on a clock of their own: once the
// operator has failed a few times, his checks come one delay apart, at most one a second, however
// many guess at once, and few of them wait at a time; his own try, once they stop, gets its turn.
void TestServerLogins::spreadGuessesGetAtMostOneCheckASecond()
{
    qint64 now = 0;
    LoginThrottle throttle([&now] { return now; });
    struct Event {
        int guesser;
        QString address;   // empty: the guesser tries next; else its check of a guess from there
        bool waited = false;
    };
    std::multimap<qint64, Event> events;
    for (int guesser = 0; guesser < 8; ++guesser)
        events.emplace(0, Event{guesser, QString()});
    int addresses = 0;
    int checksAfterFirstMinute = 0;
    int refused = 0;
    while (events.begin()->first < 180000) {
        now = events.begin()->first;
        const Event event = events.begin()->second;
        events.erase(events.begin());
        if (!event.address.isEmpty()) {
            if (event.waited)
                throttle.endWait();
            throttle.recordFailure({1, AdminId, event.address}, true);
            checksAfterFirstMinute += now >= 60000 ? 1 : 0;
            events.emplace(now + 5, Event{event.guesser, QString()});   // the hash and the next request
            continue;
        }
        const QString address = QStringLiteral("10.0.%1.%2").arg(addresses / 256).arg(addresses % 256);
        ++addresses;
        if (const std::optional<qint64> wait = throttle.takeCheckTurn({1, AdminId, address})) {
            events.emplace(now + *wait, Event{event.guesser, address, *wait > 0});
        } else {
            ++refused;
            events.emplace(now + 5, Event{event.guesser, QString()});
        }
    }
    // Two minutes of guessing past the first: at most one check a second.
    QVERIFY2(checksAfterFirstMinute <= 120, qPrintable(QString::number(checksAfterFirstMinute)));
    QVERIFY2(addresses > 2000 && refused > 0, qPrintable(QStringLiteral("%1 addresses").arg(addresses)));
    // Once the guessers stop and their last checks are made, his own try from an address of his
    // gets its turn within the cap.
    for (const auto &[at, event] : events) {
        now = std::max(now, at);
        if (event.waited)
            throttle.endWait();
    }
    const std::optional<qint64> own = throttle.takeCheckTurn({1, AdminId, QStringLiteral("192.168.1.5")});
    QVERIFY(own && *own <= 4000);
}

// A full table of failing strangers never makes room by dropping a blocked address: it stays
// blocked, and the oldest address that blocks nothing goes instead.
void TestServerLogins::blockedAddressesAreNeverEvicted()
{
    qint64 now = 0;
    LoginThrottle throttle([&now] { return now; });
    const LoginAttempt blocked{1, AdminId, QStringLiteral("10.9.9.9")};
    for (int i = 0; i < LoginThrottle::FreeAttempts + 4; ++i)
        throttle.recordFailure(blocked, true);
    const int wait = throttle.waitSeconds(blocked);
    QVERIFY(wait > 0);
    const LoginAttempt quiet{1, AdminId, QStringLiteral("10.9.9.8")};
    throttle.recordFailure(quiet, true);
    for (int op = 0; op < LoginThrottle::MaxEntries + 10; ++op)
        throttle.recordFailure({1, 50000 + op, QStringLiteral("10.0.%1.%2").arg(op / 256).arg(op % 256)}, false);
    QVERIFY(throttle.entryCount() <= LoginThrottle::MaxEntries + 1);   // and the operator's own entry
    QCOMPARE(throttle.waitSeconds(blocked), wait);
    // Once its block is over, it may go to make room like any other.
    now += qint64(wait) * 1000;
    QCOMPARE(throttle.waitSeconds(blocked), 0);
}

QTEST_GUILESS_MAIN(TestServerLogins)
#include "tst_ServerLogins.moc"
