// Logins against a real appserver on loopback: the request log and the errors it
// keeps from the client, the slow-down of password guesses by operator and client address.

#include "JsonReply.h"
#include "LoginState.h"
#include "MemTable.h"
#include "Requests.h"
#include "RunningServer.h"

#include <QFile>
#include <QUuid>
#include <QtTest>

#include <curl/curl.h>

namespace {

constexpr int AdminId = 1;
constexpr int SalesId = 2;
const QString Password = QStringLiteral("Pw-s3cret-Zq");

QString newGuid() { return QUuid::createUuid().toString(QUuid::WithBraces).toUpper(); }

}  // namespace

class TestServerLogins : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void requestLogNamesActionOperatorAndTimeButNoSecret();
    void databaseErrorTextIsLoggedNotSent();

private:
    bool login(int opId, const QString &password);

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
    });
    QVERIFY(server_->isListening());
    BaseUrl = server_->baseUrl();
}

bool TestServerLogins::login(int opId, const QString &password)
{
    LoginGuid = newGuid();
    JsonObject body;
    body.add("loginflag", "0").add("accountid", 1).add("loginguid", LoginGuid).add("loginstatus", "1")
        .add("oldopid", opId).add("newopid", opId).add("pwd", password).add("loginclt", "127.0.0.1[x]:6051")
        .add("loginmachine", "PCtest");
    auto reply = PostJson(client_, "XT_LoginUser/", body);
    if (!reply || reply->text(u"myresult") != QStringLiteral("0"))
        return false;
    AccountId = 1;
    OpId = opId;
    return true;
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
    // aa_color.name may not be null: SQLite refuses the row.
    const QString msg = PostInsert1(0, row, client_, "aa_color", "defaultflag,useflag", "0,0", "", "颜色", "colorid", 0,
                                    0, 0, "aa_color");
    QVERIFY(!msg.isEmpty());
    QVERIFY2(!msg.contains(QLatin1String("constraint"), Qt::CaseInsensitive), qPrintable(msg));
    QVERIFY2(!msg.contains(QLatin1String("aa_color")), qPrintable(msg));
    QFile file(logPath_);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("AA_Insert1 error: step: NOT NULL constraint failed: aa_color.name"));
}

QTEST_GUILESS_MAIN(TestServerLogins)
#include "tst_ServerLogins.moc"
