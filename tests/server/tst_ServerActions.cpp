// Each action of the shell against a real appserver on a loopback port, read
// through the client's own requests; sessions and write rights on the way; the
// demo's print styles and templates.

#include "DataSetStream.h"
#include "Database.h"
#include "JsonReply.h"
#include "LoginState.h"
#include "MemTable.h"
#include "Requests.h"
#include "RunningServer.h"
#include "ServerLogin.h"
#include "TemplateFile.h"

#include <QUuid>
#include <thread>
#include <QtTest>

namespace {

// Demo operator ids; init logs in as AdminId before every test, so each test starts from an
// administrator session.
constexpr int AdminId = 1;
constexpr int SalesId = 2;     // samples, dictionaries: browse, add, edit
constexpr int StoreId = 3;     // stock bills; notices: browse only
// Throttle entries are keyed by account set, operator and client address; the suite's requests all
// come from this address, so tests clear a pause with this key.
const QString Loopback = QStringLiteral("127.0.0.1");


}  // namespace

// One server serves the whole suite, so rows a test changes stay for later tests; tests that
// change demo data put it back before they end.
class TestServerActions : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void connectionTest_data();
    void connectionTest();
    void loginPickerRows();
    void loginPickerRefusesOtherColumns();
    void loginReplies();
    void repeatedFailedLoginsAreSlowedDown();
    void requestsNeedTheirSession_data();
    void requestsNeedTheirSession();
    void logoutEndsTheSession();
    void pagedReads();
    void pagesOutsideTheListShowItsEnds_data();
    void pagesOutsideTheListShowItsEnds();
    void emptyResultKeepsColumns();
    void keptPagesFollowWrites();
    void readsOfTheMomentFollowTheClock();
    void hostileConditionRunsNothing();
    void userInfo();
    void insertNumbersAnEmptyCodeAndRereads();
    void insertRefusesDuplicates();
    void writesNeedTheRightCode_data();
    void writesNeedTheRightCode();
    void noticeReadCountNeedsNoRight();
    void ownSettingsOnlyOwnRow();
    void failedDeleteLeavesRows();
    void passwordChange();
    void passwordResetOfAnotherNeedsAdministrator();
    void auditAndDeleteBill();
    void refreshAndWarnings();
    void files();
    void demoPrintStylesMatchTheClientsFactoryRows();
    void demoTemplates_data();
    void demoTemplates();
    void demoKeepsTheTemplatesItFinds();
    void backupAndDownload();
    void backupsAtTheSameMoment();

private:
    // Starts a new session through LoginDemoOperator, which replaces the LoginGuid, AccountId and
    // OpId globals that later requests of client_ go out with.
    bool login(int opId, const QString &password = QStringLiteral("demo"));
    std::optional<JsonFields> post(const QString &action, const JsonObject &body);
    QByteArray fetchTemplate(const QString &printFile);
    int rowCount(const QString &table, const QString &condition);

    // Created once in initTestCase; its app() gives tests direct access to the server's login
    // throttle and clock.
    std::unique_ptr<RunningServer> server_;
    // Shared by every request of the suite except those that need their own headers or run in
    // parallel threads.
    HttpClient client_;
};

void TestServerActions::initTestCase()
{
    server_ = std::make_unique<RunningServer>(20);
    QVERIFY(server_->isListening());
    // The client-side request helpers build their URLs from BaseUrl, so it must point at this
    // server before any request.
    BaseUrl = server_->baseUrl();
}

void TestServerActions::init()
{
    // A fresh administrator login before each test, so a test that switches to another operator
    // does not carry that session into the next.
    QVERIFY(login(AdminId));
}

bool TestServerActions::login(int opId, const QString &password)
{
    return LoginDemoOperator(client_, opId, password);
}

std::optional<JsonFields> TestServerActions::post(const QString &action, const JsonObject &body)
{
    return PostJson(client_, action, body);
}

QByteArray TestServerActions::fetchTemplate(const QString &printFile)
{
    JsonObject body = CommonBody();
    // The suite asks with fileflag "2" for print templates, "1" for sample pictures and "0" for
    // backups; the reply's base64 filecontent is decoded, and a missing reply or field gives an
    // empty array.
    body.add("fileflag", "2").add("fileuid", printFile);
    auto reply = post("AA_GetFile/", body);
    return reply ? QByteArray::fromBase64(reply->text(u"filecontent").value_or(QString()).toLatin1()) : QByteArray();
}

int TestServerActions::rowCount(const QString &table, const QString &condition)
{
    MemTable t;
    // Reads unpaged with all columns; the count is PackDataCount, which is 0 when the server
    // refuses the session, as logoutEndsTheSession relies on.
    return PostGetPackData(t, client_, 0, table, QStringLiteral("*"), QString(), 1, condition).PackDataCount;
}

void TestServerActions::connectionTest_data()
{
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("linkstatus");
    QTest::addColumn<QString>("codeAccepted");
    // A wrong access code still links but reports srv_pwd "0"; a wrong method password refuses the
    // link, so no server fields are checked for it.
    QTest::newRow("right") << QByteArray("Hjnedj_Bihtr") << QByteArray("Kaz_Plume480") << "" << "ok" << "1";
    QTest::newRow("wrong access code") << QByteArray("Hjnedj_Bihtr") << QByteArray("Kaz_Plume480") << "x" << "ok" << "0";
    QTest::newRow("wrong method password") << QByteArray("Hjnedj_Bihtr") << QByteArray("guess") << "" << "refused" << "";
}

void TestServerActions::connectionTest()
{
    QFETCH(QByteArray, user);
    QFETCH(QByteArray, password);
    QFETCH(QString, code);
    QFETCH(QString, linkstatus);
    QFETCH(QString, codeAccepted);
    // A separate HttpClient so the headers set here do not reach client_.
    HttpClient conn;
    conn.setHeader("DSAuthUser", user);
    conn.setHeader("DSAuthPassword", password);
    JsonObject body;
    body.add("loginflag", "0").add("cltpwd", code);
    // Posted straight to BaseUrl and parsed with readReplyObject so a refusal can be read as a
    // reply.
    HttpResult r = conn.post(BaseUrl + "AA_LinkSrv/", body.toJson());
    auto reply = readReplyObject(r.body);
    QVERIFY(reply);
    QCOMPARE(reply->text(u"linkstatus").value_or(QString()), linkstatus);
    if (linkstatus == QLatin1String("ok")) {
        QCOMPARE(reply->text(u"srv_version"), QStringLiteral("2022031401"));
        QCOMPARE(reply->text(u"srv_status"), QStringLiteral("1"));
        QCOMPARE(reply->text(u"srv_pwd"), codeAccepted);
        // The server must report a positive database version; the exact number is not fixed by
        // this test.
        QVERIFY(reply->text(u"srv_act_dbver")->toInt() > 0);
    }
}

void TestServerActions::loginPickerRows()
{
    LoginGuid.clear();   // the login dialog reads before any login
    // Login-data reads carry no session; loadflag 0 loads account sets and 1 the operators of
    // accountId, and datacontent must load into target.
    auto load = [&](int accountId, int loadflag, const QString &condition, MemTable &target) {
        JsonObject body;
        body.add("loginflag", "0").add("accountid", accountId).add("opid", 0).add("loadflag", loadflag)
            .add("condition", condition);
        auto reply = post("AA_GetLoginData/", body);
        QVERIFY(reply);
        QCOMPARE(reply->text(u"msg"), QStringLiteral("ok"));
        QVERIFY(LoadDataContent(*reply->jsonText(u"datacontent"), target));
    };
    MemTable accounts;
    // The account picker's own condition finds exactly the one demo account set, id 1.
    load(0, 0, QStringLiteral("a.useflag=0 and  1=1"), accounts);
    QCOMPARE(accounts.rowCount(), 1);
    QCOMPARE(accounts.fieldValue(u"sysinfoid").toInt(), 1);
    QCOMPARE(accounts.fieldText(u"accountname"), QStringLiteral("演示账套"));

    MemTable operators;
    const QString x = QStringLiteral("业务");
    // The operator search built as the client builds it matches only the sales operator, whose
    // department comes back joined as by_department.
    load(1, 1,
         QStringLiteral("a.loginflag_p=1 and  (a.tablecode like '%") + x + QStringLiteral("%' or  (a.name like '%") + x
             + QStringLiteral("%' or a.namecode like '%") + x + QStringLiteral("%') or b.name like '%") + x + QStringLiteral("%')"),
         operators);
    QCOMPARE(operators.rowCount(), 1);
    QCOMPARE(operators.fieldValue(u"staffid").toInt(), SalesId);
    for (const char *f : {"staffid", "tablecode", "name", "namecode", "by_department"})
        QVERIFY2(operators.hasField(QString::fromLatin1(f)), f);
    QCOMPARE(operators.fieldText(u"by_department"), QStringLiteral("业务部"));
}

void TestServerActions::loginPickerRefusesOtherColumns()
{
    LoginGuid.clear();
    JsonObject body;
    body.add("loginflag", "0").add("accountid", 1).add("opid", 0).add("loadflag", 1)
        .add("condition", "a.loginflag_p=1 and a.phone like '138%'");
    auto reply = post("AA_GetLoginData/", body);
    QVERIFY(reply);
    // A condition on a column the picker does not search is refused as a whole: msg is not "ok"
    // and no data content comes back.
    QVERIFY(reply->text(u"msg") != QStringLiteral("ok"));
    QVERIFY(reply->jsonText(u"datacontent").value_or(QByteArrayView()).isEmpty());
}

void TestServerActions::loginReplies()
{
    // A wrong password fails first; the right login is then posted by hand so the reply's own
    // fields can be checked.
    QVERIFY(!login(SalesId, QStringLiteral("wrong")));
    LoginGuid = NewLoginGuid();
    JsonObject body;
    body.add("loginflag", "0").add("accountid", 1).add("loginguid", LoginGuid).add("loginstatus", "1")
        .add("oldopid", SalesId).add("newopid", SalesId).add("pwd", "demo").add("loginclt", "c").add("loginmachine", "m");
    auto reply = post("XT_LoginUser/", body);
    QVERIFY(reply);
    QCOMPARE(reply->text(u"myresult"), QStringLiteral("0"));
    QCOMPARE(reply->text(u"msg"), QString());
    QCOMPARE(reply->text(u"rightname"), QStringLiteral("普通权限"));
    // rightdetail is a comma list of right codes, and the sales operator's list holds 0100903.
    QVERIFY(reply->text(u"rightdetail")->split(u',').contains(QStringLiteral("0100903")));
    QCOMPARE(reply->text(u"departmentname"), QStringLiteral("业务部"));
    QCOMPARE(reply->text(u"leavemin"), QStringLiteral("0"));
    for (const char *key : {"departmentid", "printwayid", "printwayname"})
        QVERIFY2(reply->text(QString::fromLatin1(key)), key);

    // Back to the administrator to read the log: the newest logflag 0 entry of operator 2 must
    // record the login.
    QVERIFY(login(AdminId));
    MemTable log;
    PostGetPackData(log, client_, 0, "v_xt_log a", "opcontent", "logid desc", 1, "opid=2 and logflag=0");
    QVERIFY(log.isOpen());
    QVERIFY(log.fieldText(u"opcontent").startsWith(QStringLiteral("登陆系统")));
}

void TestServerActions::repeatedFailedLoginsAreSlowedDown()
{
    // FreeAttempts wrong passwords use up the free tries; the next try is refused even with the
    // right password while waitSeconds stays above zero.
    for (int i = 0; i < LoginThrottle::FreeAttempts; ++i)
        QVERIFY(!login(StoreId, QStringLiteral("guess")));
    // Even the right password waits until the pause is over.
    QVERIFY(!login(StoreId));
    QVERIFY(server_->app().throttle().waitSeconds({1, StoreId, Loopback}) > 0);
    // recordSuccess on the same key ends the pause, so the login succeeds and later tests can
    // still log in as StoreId.
    server_->app().throttle().recordSuccess({1, StoreId, Loopback});
    QVERIFY(login(StoreId));
}

void TestServerActions::requestsNeedTheirSession_data()
{
    // "same" keeps the current session's guid while the body's operator or account set differs
    // from the one that session belongs to.
    QTest::addColumn<QString>("guid");
    QTest::addColumn<int>("opid");
    QTest::addColumn<int>("accountid");
    QTest::newRow("no guid") << "" << AdminId << 1;
    QTest::newRow("unknown guid") << "{00000000-0000-0000-0000-000000000000}" << AdminId << 1;
    QTest::newRow("other operator in body") << "same" << SalesId << 1;
    QTest::newRow("other account set in body") << "same" << AdminId << 2;
}

void TestServerActions::requestsNeedTheirSession()
{
    QFETCH(QString, guid);
    QFETCH(int, opid);
    QFETCH(int, accountid);
    // The globals are set by hand so the following requests carry the mismatched values.
    if (guid != QLatin1String("same"))
        LoginGuid = guid;
    OpId = opid;
    AccountId = accountid;
    MemTable t;
    PackDataCounts counts = PostGetPackData(t, client_, 1, "v_aa_goodslist a", "goodsid", "goodsid asc", 1, "1=1");
    // A refused read leaves the table closed with count 0, and the delete answers with the session
    // message instead of deleting.
    QVERIFY(!t.isOpen());
    QCOMPARE(counts.PackDataCount, 0);
    QCOMPARE(PostDelete1(client_, "aa_color", "colorid=1"), QStringLiteral("登陆已失效，请重新登陆！"));
    OpId = AdminId;
    AccountId = 1;
    // Logging in again before counting proves colorid 1 survived the refused delete.
    QVERIFY(login(AdminId));
    QCOMPARE(rowCount("aa_color", "colorid=1"), 1);
}

void TestServerActions::logoutEndsTheSession()
{
    QVERIFY(rowCount("aa_color", "") > 0);
    // After this call the old session reads nothing; the new login then finds a logout entry in
    // the log.
    PostLoginRecord(client_);
    QCOMPARE(rowCount("aa_color", ""), 0);
    QVERIFY(login(AdminId));
    MemTable log;
    PostGetPackData(log, client_, 0, "v_xt_log a", "opcontent", "logid desc", 1, "opid=1 and logflag=0 and opcontent like '退出%'");
    QVERIFY(log.rowCount() >= 1);
}

void TestServerActions::pagedReads()
{
    MemTable page;
    PackDataCounts all = PostGetPackData(page, client_, 1, "v_aa_goodslist a", "goodsid,tablecode,name,picfile",
                                         "goodsid asc", 1, "1=1 and a.useflag=0");
    // Pages hold 20 rows, so the page count is the row count divided by 20, rounded up: 205 rows
    // give (205+19)/20 = 11 pages, the last holding 205 - 10*20 = 5 rows.
    QVERIFY(all.PackDataCount > 200);
    QCOMPARE(all.PackDataPage, (all.PackDataCount + 19) / 20);
    QCOMPARE(page.rowCount(), 20);
    // Column types survive the transfer: picture as Blob, key as Int32, name as WideString.
    QCOMPARE(page.field(page.fieldIndex(u"picfile")).type, FieldType::Blob);
    QCOMPARE(page.field(page.fieldIndex(u"goodsid")).type, FieldType::Int32);
    QCOMPARE(page.field(page.fieldIndex(u"name")).type, FieldType::WideString);
    const qint64 firstOfPage1 = page.fieldValue(u"goodsid").toLongLong();

    PostGetPackData(page, client_, 1, "v_aa_goodslist a", "goodsid", "goodsid asc", 2, "1=1 and a.useflag=0");
    QCOMPARE(page.rowCount(), 20);
    QVERIFY(page.fieldValue(u"goodsid").toLongLong() > firstOfPage1);

    PackDataCounts last = PostGetPackData(page, client_, 1, "v_aa_goodslist a", "goodsid", "goodsid asc",
                                          all.PackDataPage, "1=1 and a.useflag=0");
    QCOMPARE(page.rowCount(), all.PackDataCount - (all.PackDataPage - 1) * 20);
    QCOMPARE(last.PackDataCount, all.PackDataCount);

    // First argument 0 reads unpaged: every row at once, reported as a single page.
    PackDataCounts unpaged = PostGetPackData(page, client_, 0, "v_aa_goodslist a", "goodsid", "goodsid asc", 1,
                                             "1=1 and a.useflag=0");
    QCOMPARE(page.rowCount(), all.PackDataCount);
    QCOMPARE(unpaged.PackDataPage, 1);
}

void TestServerActions::pagesOutsideTheListShowItsEnds_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("condition");
    // Added to the page count to get the page asked for; -1000000 drives it below 1, so page 0 is
    // asked and the first page is expected.
    QTest::addColumn<qint64>("pageAfterLast");   // asked page minus the page count
    QTest::addColumn<bool>("showsLast");
    const QString samples = QStringLiteral("v_aa_goodslist a"), bills = QStringLiteral("v_st_inout a");
    QTest::newRow("page 0") << samples << "goodsid" << "1=1 and a.useflag=0" << qint64(-1000000) << false;
    QTest::newRow("beyond the last") << samples << "goodsid" << "1=1 and a.useflag=0" << qint64(3) << true;
    QTest::newRow("last page full") << samples << "goodsid" << "a.goodsid<=40" << qint64(5) << true;
    // With no rows the page count is 0, so page 1 is asked and the reply must be empty like the
    // first page.
    QTest::newRow("no rows") << samples << "goodsid" << "goodsid=0" << qint64(1) << false;
    // Bills by their samples: every page's read finds the bills of all the samples' lines, and
    // counts them along.
    const auto lines = [](const char *code) {
        // The condition's exists subquery joins details and samples, so the paged count must still
        // equal the plain row count compared below.
        return QStringLiteral("exists (select 1 from st_inoutdetail x left join aa_goods y on x.goodsid=y.goodsid where "
                              "a.inoutid=x.inoutid and y.tablecode like '%") + QLatin1String(code) + QStringLiteral("%')");
    };
    QTest::newRow("bills, page 0") << bills << "inoutid" << lines("000") << qint64(-1000000) << false;
    QTest::newRow("bills, the last page") << bills << "inoutid" << lines("000") << qint64(0) << true;
    QTest::newRow("bills, beyond the last") << bills << "inoutid" << lines("000") << qint64(3) << true;
    QTest::newRow("bills, no rows") << bills << "inoutid" << lines("999") << qint64(1) << false;
}

void TestServerActions::pagesOutsideTheListShowItsEnds()
{
    QFETCH(QString, table);
    QFETCH(QString, key);
    QFETCH(QString, condition);
    QFETCH(qint64, pageAfterLast);
    QFETCH(bool, showsLast);
    const QString sort = key + QStringLiteral(" desc");
    MemTable firstPage;
    const PackDataCounts first = PostGetPackData(firstPage, client_, 1, table, key, sort, 1, condition);
    // The paged read's total must match an unpaged count of the same condition.
    QCOMPARE(first.PackDataCount, rowCount(table, condition));
    MemTable lastPage;
    // At least page 1, so the no-rows case does not ask for page 0 here.
    PostGetPackData(lastPage, client_, 1, table, key, sort, std::max(first.PackDataPage, 1), condition);
    MemTable page;
    // The page asked is never below 0; with 11 pages and pageAfterLast 3 it asks page 14 and must
    // show page 11's rows, while the count and page count stay those of the first read.
    const PackDataCounts asked = PostGetPackData(page, client_, 1, table, key, sort,
                                                 int(std::max<qint64>(0, first.PackDataPage + pageAfterLast)), condition);
    QCOMPARE(asked.PackDataCount, first.PackDataCount);
    QCOMPARE(asked.PackDataPage, first.PackDataPage);
    const MemTable &expected = showsLast ? lastPage : firstPage;
    QCOMPARE(page.rowCount(), expected.rowCount());
    if (page.rowCount() > 0)
        QCOMPARE(page.value(0, 0), expected.value(0, 0));
}

// Pages are kept for the clients that read them again, and made anew after any write.
void TestServerActions::keptPagesFollowWrites()
{
    // The same request each time, so a kept page would be served again unless a write drops it.
    auto readPage = [&](MemTable &page) {
        return PostGetPackData(page, client_, 1, "v_aa_goodslist a", "goodsid,name", "goodsid asc", 1,
                               "1=1 and a.useflag=0");
    };
    MemTable page;
    const PackDataCounts before = readPage(page);
    const qint64 firstId = page.fieldValue(u"goodsid").toLongLong();
    const QString firstName = page.fieldValue(u"name").toString();
    // A second identical read gives the same total.
    QCOMPARE(readPage(page).PackDataCount, before.PackDataCount);

    MemTable row;
    const QString first = QStringLiteral("goodsid=%1").arg(firstId);
    // PostUpdate1 returns an empty text on success; the next read must show the new name, not the
    // kept page.
    QCOMPARE(PostUpdate1(0, row, client_, "aa_goods", "name='改过的名称'", "", "", first, QString(), QString()), QString());
    QCOMPARE(readPage(page).PackDataCount, before.PackDataCount);
    QCOMPARE(page.fieldValue(u"name").toString(), QStringLiteral("改过的名称"));

    // An insert raises the total by one and the delete brings it back, each seen on the very next
    // read.
    QCOMPARE(PostInsert1(0, row, client_, "aa_goods", "name", "'新增的样品'", "", "样品", "goodsid", 0, 0, 0, QString()),
             QString());
    QCOMPARE(readPage(page).PackDataCount, before.PackDataCount + 1);
    QCOMPARE(PostDelete1(client_, "aa_goods", "name='新增的样品'"), QString());
    QCOMPARE(readPage(page).PackDataCount, before.PackDataCount);

    // The first sample gets its own name back so later tests see the demo data.
    QCOMPARE(PostUpdate1(0, row, client_, "aa_goods", "name='" + firstName + "'", "", "", first, QString(), QString()),
             QString());
    readPage(page);
    QCOMPARE(page.fieldValue(u"name").toString(), firstName);
}

// getdate() stands for the moment of each request, also where the same texts were read before.
void TestServerActions::readsOfTheMomentFollowTheClock()
{
    // Fixes the server clock at moment and sends the same condition text every time, so a result
    // kept from an earlier call would give the wrong count.
    auto updatedBefore = [&](const QDateTime &moment) {
        server_->app().setClock([moment] { return moment; });
        MemTable page;
        return PostGetPackData(page, client_, 1, "aa_goods a", "goodsid", "goodsid asc", 1, "a.updatetime<getdate()")
            .PackDataCount;
    };
    const QDateTime now = QDateTime::currentDateTime();
    // A clock 30 days back must find some samples older than that, and one a minute ahead must
    // find more.
    const int monthAgo = updatedBefore(now.addDays(-30));
    const int today = updatedBefore(now.addSecs(60));
    // The real clock is restored before the checks, so a failing check does not leave the server
    // on a fixed moment.
    server_->app().setClock([] { return QDateTime::currentDateTime(); });
    QVERIFY(monthAgo > 0);
    QVERIFY2(monthAgo < today, qPrintable(QStringLiteral("%1 before, %2 today").arg(monthAgo).arg(today)));
}

void TestServerActions::emptyResultKeepsColumns()
{
    MemTable t;
    // goodsid=0 matches nothing, yet the table opens with the view's columns and their types.
    PackDataCounts c = PostGetPackData(t, client_, 0, "v_aa_goodslist a", "*", "goodsid asc", 1, "goodsid=0");
    QVERIFY(t.isOpen());
    QCOMPARE(t.rowCount(), 0);
    QCOMPARE(c.PackDataCount, 0);
    for (const char *f : {"goodsid", "qty_sel", "price_sel", "picfile", "by_goodsunit", "levelcode", "updatetime"})
        QVERIFY2(t.hasField(QString::fromLatin1(f)), f);
    QCOMPARE(t.field(t.fieldIndex(u"updatetime")).type, FieldType::DateTime);
    QCOMPARE(t.field(t.fieldIndex(u"useflag")).type, FieldType::Boolean);
}

void TestServerActions::hostileConditionRunsNothing()
{
    const int before = rowCount("aa_goods", "");
    MemTable t;
    // A condition carrying a second statement is refused and leaves the table closed; a delete
    // condition that closes a bracket and comments out the rest is refused with a refusal text,
    // and the sample count is unchanged.
    PostGetPackData(t, client_, 1, "v_aa_goodslist a", "goodsid", "goodsid asc", 1, "1=1; DELETE FROM aa_goods");
    QVERIFY(!t.isOpen());
    QCOMPARE(PostDelete1(client_, "aa_goods", "goodsid>0 or 1=1) --").left(5), QStringLiteral("请求被拒绝"));
    QCOMPARE(rowCount("aa_goods", ""), before);
}

void TestServerActions::userInfo()
{
    JsonObject body;
    body.add("loginflag", "0");
    auto reply = post("XT_GetUserInfo/", body);
    QVERIFY(reply);
    // The registration name must match the demo company; the four contact keys only need to be
    // present.
    QCOMPARE(reply->text(u"reg_name"), QStringLiteral("星禾演示服饰有限公司"));
    for (const char *key : {"reg_tel", "reg_fax", "reg_adr", "reg_zip"})
        QVERIFY2(reply->text(QString::fromLatin1(key)), key);
}

void TestServerActions::insertNumbersAnEmptyCodeAndRereads()
{
    QVERIFY(login(SalesId));
    MemTable row;
    // An empty tablecode is numbered by the server; the doubled quote in the SQL value is stored
    // as one quote.
    QString msg = PostInsert1(1, row, client_, "aa_goods", "name,namecode,tablecode,useflag,startdate",
                              "'新样品''A','XYPA','',0,'2022-03-14'", "tablecode=''", "样品编号", "goodsid", 1, 1, 0,
                              "v_aa_goodslist a");
    QCOMPARE(msg, QString());
    QCOMPARE(row.rowCount(), 1);
    QCOMPARE(row.fieldText(u"name"), QStringLiteral("新样品'A"));
    const QString code = row.fieldText(u"tablecode");
    QVERIFY2(code.startsWith(QStringLiteral("YP") + QDate::currentDate().toString(QStringLiteral("yyyyMM"))), qPrintable(code));
    // The number is "YP", the year and month, then four digits: in March 2022 a code such as
    // YP202203 followed by four digits, 12 characters in all.
    QCOMPARE(code.size(), 2 + 6 + 4);

    MemTable second;
    PostInsert1(1, second, client_, "aa_goods", "name,tablecode", "'另一个',''", "", "样品编号", "goodsid", 1, 1, 0,
                "v_aa_goodslist a");
    // The next number sorts after the first.
    QVERIFY(second.fieldText(u"tablecode") > code);
}

void TestServerActions::insertRefusesDuplicates()
{
    MemTable row;
    // The duplicate condition finds the existing red row; the refusal names the kind given, the
    // table stays closed and still only one such row exists.
    QString msg = PostInsert1(1, row, client_, "aa_color", "name,namecode,defaultflag,useflag", "'红色','HS',0,0",
                              "name='红色'", "颜色", "colorid", 0, 0, 0, "aa_color");
    QVERIFY(msg.contains(QStringLiteral("颜色")));
    QVERIFY(!row.isOpen());
    QCOMPARE(rowCount("aa_color", "name='红色'"), 1);

    // The update's duplicate test passes over the row itself.
    QCOMPARE(PostUpdate1(0, row, client_, "aa_color", "namecode='HS2'", "colorid=1", "name='红色'", "colorid=1",
                         "aa_color", "colorid"),
             QString());
    // Giving colorid 2 the name that colorid 1 holds is refused.
    QVERIFY(!PostUpdate1(0, row, client_, "aa_color", "name='红色'", "colorid=2", "name='红色'", "colorid=2",
                         "aa_color", "colorid").isEmpty());
}

void TestServerActions::writesNeedTheRightCode_data()
{
    QTest::addColumn<int>("opid");
    QTest::addColumn<bool>("allowed");
    // The sales operator holds 0100103 and may insert; the store operator lacks it.
    QTest::newRow("operator with 0100103") << SalesId << true;
    QTest::newRow("operator without it") << StoreId << false;
    QTest::newRow("administrator") << AdminId << true;
}

void TestServerActions::writesNeedTheRightCode()
{
    QFETCH(int, opid);
    QFETCH(bool, allowed);
    QVERIFY(login(opid));
    // The name includes the operator id so rows of different data rows do not trip the duplicate
    // check.
    const QString name = QStringLiteral("颜色") + QString::number(opid);
    MemTable row;
    QString msg = PostInsert1(0, row, client_, "aa_color", "name,defaultflag,useflag", "'" + name + "',0,0", "",
                              "颜色", "colorid", 0, 0, 0, "aa_color");
    QCOMPARE(msg.isEmpty(), allowed);
    QCOMPARE(rowCount("aa_color", "name='" + name + "'"), allowed ? 1 : 0);
    // Only the administrator's delete succeeds, so the sales operator's row stays in the table.
    QCOMPARE(PostDelete1(client_, "aa_color", "name='" + name + "'").isEmpty(), opid == AdminId);
}

void TestServerActions::noticeReadCountNeedsNoRight()
{
    QVERIFY(login(StoreId));
    MemTable t;
    // The store operator may only browse notices, yet may raise the read count; changing the title
    // is refused.
    QCOMPARE(PostUpdate1(0, t, client_, "oa_callboard", "viewcnt=viewcnt+1", "callboardid=1", "callboardid<0",
                         "callboardid=1", "v_oa_callboard", "callboardid"),
             QString());
    QVERIFY(!PostUpdate1(0, t, client_, "oa_callboard", "title='x'", "callboardid=1", "callboardid<0",
                         "callboardid=1", "v_oa_callboard", "callboardid").isEmpty());
    PostGetPackData(t, client_, 0, "v_oa_callboard", "viewcnt,title", "", 1, "callboardid=1");
    // viewcnt must be 1, so no earlier test may have raised it.
    QCOMPARE(t.fieldValue(u"viewcnt").toInt(), 1);
    QVERIFY(t.fieldText(u"title") != QStringLiteral("x"));
}

void TestServerActions::ownSettingsOnlyOwnRow()
{
    QVERIFY(login(StoreId));
    MemTable t;
    // A condition that reaches beyond the own row is refused as a whole.
    QVERIFY(!PostUpdate1(0, t, client_, "aa_staff", "idlemin=5", "staffid=0", "staffid=0", "staffid>0", "v_aa_stafflist",
                         "staffid")
                 .isEmpty());
    // staffid=3 is the store operator's own row; a condition reaching past it was refused as a
    // whole just before.
    QCOMPARE(PostUpdate1(0, t, client_, "aa_staff", "idlemin=5", "staffid=0", "staffid=0", "staffid=3", "v_aa_stafflist",
                         "staffid"),
             QString());
    // Every staff row is read back: only the own row has idlemin 5, all others 0.
    PostGetPackData(t, client_, 0, "v_aa_stafflist a", "staffid,idlemin", "staffid asc", 1, "");
    for (t.first(); !t.eof(); t.next())
        QCOMPARE(t.fieldValue(u"idlemin").toInt(), t.fieldValue(u"staffid").toInt() == StoreId ? 5 : 0);
}

void TestServerActions::failedDeleteLeavesRows()
{
    // Samples refer to texture 1.
    QString msg = PostDelete1(client_, "aa_texture", "textureid=1 or textureid=5");
    // The delete is all or nothing: it is refused and both rows stay.
    QVERIFY(!msg.isEmpty());
    QCOMPARE(rowCount("aa_texture", "textureid=1 or textureid=5"), 2);
    // A delete with an empty condition is refused.
    QVERIFY(!PostDelete1(client_, "aa_texture", "").isEmpty());
}

void TestServerActions::passwordChange()
{
    // Flag 2 changes the own password given the old one; flag 0 clears it, after which an empty
    // password logs in; the last call sets "demo" again.
    QVERIFY(login(SalesId));
    OpName = QStringLiteral("张业务");
    QVERIFY(!PostLoginPwd(client_, 2, "wrong", "new1", SalesId).isEmpty());
    QCOMPARE(PostLoginPwd(client_, 2, "demo", "new1", SalesId), QString());
    QVERIFY(!login(SalesId));
    QVERIFY(login(SalesId, "new1"));
    QCOMPARE(PostLoginPwd(client_, 0, "new1", "ignored", SalesId), QString());
    QVERIFY(login(SalesId, ""));
    QCOMPARE(PostLoginPwd(client_, 2, "", "demo", SalesId), QString());
    // Clears the failed login of this test so later logins as SalesId are not paused.
    server_->app().throttle().recordSuccess({1, SalesId, Loopback});
}

void TestServerActions::passwordResetOfAnotherNeedsAdministrator()
{
    QVERIFY(login(SalesId));
    // Resetting another operator's password is refused to the sales operator, with flag 1 as with
    // flag 2.
    QVERIFY(!PostLoginPwd(client_, 1, "", "x", StoreId).isEmpty());
    QVERIFY(!PostLoginPwd(client_, 2, "demo", "x", StoreId).isEmpty());
    QVERIFY(login(AdminId));
    // The administrator's reset works; the store operator then logs in with it and gets "demo"
    // back.
    QCOMPARE(PostLoginPwd(client_, 1, "", "reset", StoreId), QString());
    QVERIFY(login(StoreId, "reset"));
    QVERIFY(login(AdminId));
    QCOMPARE(PostLoginPwd(client_, 1, "", "demo", StoreId), QString());
}

void TestServerActions::auditAndDeleteBill()
{
    QVERIFY(login(StoreId));
    MemTable bills;
    // The first bill with billstate 0 and billtype 0 is used.
    PostGetPackData(bills, client_, 0, "st_inout a", "inoutid", "inoutid asc", 1, "billstate=0 and billtype=0");
    QVERIFY(bills.rowCount() > 0);
    const int id = bills.fieldValue(u"inoutid").toInt();
    // Flag 0 passes once and is refused the second time; flag 2 is refused until flag 1 has run,
    // then removes the bill and its detail rows.
    QCOMPARE(PostYesNoDelBill(client_, 1, 0, 0, id), QString());
    QVERIFY(!PostYesNoDelBill(client_, 1, 0, 0, id).isEmpty());
    QVERIFY(!PostYesNoDelBill(client_, 1, 2, 0, id).isEmpty());
    QCOMPARE(PostYesNoDelBill(client_, 1, 1, 0, id), QString());
    QCOMPARE(PostYesNoDelBill(client_, 1, 2, 0, id), QString());
    QCOMPARE(rowCount("st_inout", QStringLiteral("inoutid=%1").arg(id)), 0);
    QCOMPARE(rowCount("st_inoutdetail", QStringLiteral("inoutid=%1").arg(id)), 0);
    QVERIFY(login(SalesId));
    // The sales operator is refused for this bill, already gone.
    QVERIFY(!PostYesNoDelBill(client_, 1, 0, 0, id).isEmpty());
}

void TestServerActions::refreshAndWarnings()
{
    JsonObject refresh = CommonBody();
    refresh.add("refreshflag", "2");
    // refreshflag "2" must answer with an empty msg.
    auto r = post("XT_Refresh/", refresh);
    QVERIFY(r);
    QCOMPARE(r->text(u"msg"), QString());

    auto warn = post("XT_Warn/", CommonBody());
    QVERIFY(warn);
    MemTable counts;
    QVERIFY(LoadDataContent(*warn->jsonText(u"datacontent"), counts));
    QCOMPARE(counts.rowCount(), 1);
    QCOMPARE(counts.field(counts.fieldIndex(u"kc_dy")).type, FieldType::Int32);
    QVERIFY(counts.fieldValue(u"kc_dy").toInt() > 0);
    // kc_dy is an integer column that must equal the number of samples in use whose stock is below
    // a nonzero minimum stock.
    QCOMPARE(counts.fieldValue(u"kc_dy").toInt(),
             rowCount("v_aa_goodslist a", "a.useflag=0 and a.minstock<>0 and a.stock<a.minstock"));

    // The print style list must carry every column the client reads from it.
    auto styles = post("PR_Warn/", CommonBody());
    QVERIFY(styles);
    MemTable list;
    QVERIFY(LoadDataContent(*styles->jsonText(u"datacontent"), list));
    for (const char *f : {"PrintFile", "stylename", "DefaultName", "MydefineName", "curno", "flag1", "flag2", "qty",
                          "defaultstyle", "remark", "postop", "postaccountid", "postdatetime"})
        QVERIFY2(list.hasField(QString::fromLatin1(f)), f);
}

void TestServerActions::files()
{
    MemTable sample;
    // The file name of sample 1's picture, used below for the whole image and its "s_" and "l_"
    // variants.
    PostGetPackData(sample, client_, 0, "v_aa_goodslist a", "goodsid,by_filename", "goodsid asc", 1, "goodsid=1");
    const QString file = sample.fieldText(u"by_filename");
    QVERIFY(!file.isEmpty());
    auto fetch = [&](const QString &flag, const QString &uid) {
        JsonObject body = CommonBody();
        body.add("fileflag", flag).add("fileuid", uid);
        auto reply = post("AA_GetFile/", body);
        return reply ? QByteArray::fromBase64(reply->text(u"filecontent").value_or(QString()).toLatin1()) : QByteArray();
    };
    QByteArray whole = fetch("1", file);
    QByteArray small = fetch("1", "s_" + file);
    QVERIFY(whole.startsWith("\x89PNG"));
    QVERIFY(!small.isEmpty());
    QVERIFY(small.size() < whole.size());
    QVERIFY(!fetch("1", "l_" + file).isEmpty());
    // Relative paths out of the folder, absolute paths, backslashes and a database name under
    // fileflag 0 all give nothing.
    QVERIFY(fetch("1", "../server.db").isEmpty());
    QVERIFY(fetch("1", "/etc/passwd").isEmpty());
    QVERIFY(fetch("2", "..\\server.db").isEmpty());
    QVERIFY(fetch("0", "server.db").isEmpty());
}

void TestServerActions::demoPrintStylesMatchTheClientsFactoryRows()
{
    auto reply = post("PR_Warn/", CommonBody());
    QVERIFY(reply);
    MemTable list;
    QVERIFY(LoadDataContent(reply->jsonText(u"datacontent").value_or(QByteArrayView()), list));
    // Five styles: the four rows of the client's factory table plus one copy.
    QCOMPARE(list.rowCount(), 5);
    QCOMPARE(list.field(list.fieldIndex(u"postdatetime")).type, FieldType::DateTime);
    QCOMPARE(list.field(list.fieldIndex(u"defaultstyle")).type, FieldType::Boolean);
    QHash<QString, int> serverRow;
    for (int row = 0; row < list.rowCount(); ++row) {
        serverRow.insert(list.value(row, u"PrintFile").toString(), row);
        QVERIFY(list.value(row, u"postdatetime").toDateTime().isValid());
        QCOMPARE(list.value(row, u"postop").toString(), QStringLiteral("管理员"));
        QCOMPARE(list.value(row, u"postaccountid").toInt(), 1);
    }

    // The client's own factory table, as its program folder gets it.
    QTemporaryDir dir;
    // The factory table is built in a temporary SQLite file from the client's schema script.
    Database local(dir.filePath(QStringLiteral("cltprintcfg.db")));
    QFile script(QStringLiteral(TEST_SOURCE_DIR "/resources/schemas/cltprintcfg.sql"));
    QVERIFY(script.open(QIODevice::ReadOnly));
    local.exec(QString::fromUtf8(script.readAll()));
    const QStringList columns = {"stylename", "DefaultName", "MydefineName", "curno", "flag1", "flag2", "qty"};
    Statement factory = local.query(QStringLiteral("SELECT PrintFile, defaultstyle, ") + columns.join(u',')
                                    + QStringLiteral(" FROM printcfg"));
    int factoryRows = 0;
    while (factory.step()) {
        ++factoryRows;
        const QString printFile = factory.text(0);
        QVERIFY2(serverRow.contains(printFile), qPrintable(printFile));
        // take removes each matched style, so what stays in serverRow is the one style the factory
        // table lacks.
        const int row = serverRow.take(printFile);
        QCOMPARE(list.value(row, u"defaultstyle").toBool(), factory.integer(1) != 0);
        for (int c = 0; c < columns.size(); ++c)
            QCOMPARE(list.value(row, columns[c]).toString(), factory.text(c + 2));
    }
    QCOMPARE(factoryRows, 4);

    // The one style more: a second stock-in bill style, not its kind's default.
    QCOMPARE(serverRow.keys(), QStringList{QStringLiteral("Sample_otherin_yp.fr3")});
    // The remaining style is checked field by field as the second stock-in style.
    const int extra = serverRow.value(QStringLiteral("Sample_otherin_yp.fr3"));
    QCOMPARE(list.value(extra, u"stylename").toString(), QStringLiteral("样品入库单"));
    QCOMPARE(list.value(extra, u"flag1").toInt(), 1);
    QCOMPARE(list.value(extra, u"flag2").toInt(), 0);
    QCOMPARE(list.value(extra, u"qty").toInt(), 2);
    QCOMPARE(list.value(extra, u"curno").toInt(), 2);
    QCOMPARE(list.value(extra, u"defaultstyle").toBool(), false);
}

void TestServerActions::demoTemplates_data()
{
    QTest::addColumn<QString>("printFile");
    QTest::addColumn<QString>("factoryFile");
    QTest::addColumn<QString>("title");
    // printFile is fetched, factoryFile is the file its bytes are compared with, and title is the
    // text expected in the Title object; the label has none.
    QTest::newRow("label") << "Sample_barcode.fr3" << "Sample_barcode.fr3" << QString();
    QTest::newRow("stock-in") << "Sample_otherin.fr3" << "Sample_otherin.fr3" << "入库单";
    QTest::newRow("stock-out") << "Sample_otherout.fr3" << "Sample_otherout.fr3" << "出库单";
    QTest::newRow("quotation") << "Sample_quotation.fr3" << "Sample_quotation.fr3" << "报价单";
    QTest::newRow("second stock-in") << "Sample_otherin_yp.fr3" << "Sample_otherin.fr3" << "样品入库单";
}

void TestServerActions::demoTemplates()
{
    QFETCH(QString, printFile);
    QFETCH(QString, factoryFile);
    QFETCH(QString, title);
    QFile factory(QStringLiteral(TEST_SOURCE_DIR "/resources/Print_bak/") + factoryFile);
    QVERIFY(factory.open(QIODevice::ReadOnly));
    const QByteArray factoryBytes = factory.readAll();
    QByteArray served = fetchTemplate(printFile);
    QVERIFY(!served.isEmpty());

    // The served bytes must parse as a template, and the parse error is shown on failure.
    const TemplateLoadResult loaded = loadTemplate(served);
    QVERIFY2(loaded.report, qPrintable(loaded.error));
    if (!title.isEmpty()) {
        const ReportObject *memo = loaded.report->findObject(QStringLiteral("Title"));
        QVERIFY(memo);
        QCOMPARE(memo->text, title);
    }
    // A copy differs from its factory template in the title only.
    if (printFile != factoryFile)
        served.replace("Text=\"" + title.toUtf8() + "\"", "Text=\"入库单\"");
    QCOMPARE(served, factoryBytes);
}

void TestServerActions::demoKeepsTheTemplatesItFinds()
{
    QTemporaryDir dir;
    ServerSettings s;
    s.databasePath = dir.filePath(QStringLiteral("server.db"));
    s.templatesDir = dir.filePath(QStringLiteral("templates"));
    s.demo = true;
    // The lowest libsodium cost limits keep password hashing cheap while the demo server is set
    // up.
    s.pwhashOps = crypto_pwhash_OPSLIMIT_MIN;
    s.pwhashMem = crypto_pwhash_MEMLIMIT_MIN;
    QVERIFY(QDir().mkpath(s.templatesDir));
    const QString own = QDir(s.templatesDir).filePath(QStringLiteral("Sample_otherin.fr3"));
    {
        QFile file(own);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<own/>");
    }
    // Building the server in demo mode fills the templates folder; the file placed there
    // beforehand must keep its six bytes.
    AppServer server(s);
    QFile kept(own);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("<own/>"));
    // The copy is made from the factory template, not from the file found.
    QVERIFY(QFileInfo(QDir(s.templatesDir).filePath(QStringLiteral("Sample_otherin_yp.fr3"))).size() > 1000);
    // Five files in all: the own one plus the four that were missing.
    QCOMPARE(QDir(s.templatesDir).entryList(QDir::Files).size(), 5);
}

void TestServerActions::backupAndDownload()
{
    QVERIFY(login(SalesId));
    JsonObject body = CommonBody();
    body.add("op", "张业务");
    auto refused = post("XT_BakMyData/", body);
    // The sales operator's backup is refused with a message.
    QVERIFY(refused && !refused->text(u"msg")->isEmpty());

    QVERIFY(login(AdminId));
    JsonObject adminBody = CommonBody();
    adminBody.add("op", "管理员");
    auto reply = post("XT_BakMyData/", adminBody);
    QVERIFY(reply);
    QCOMPARE(reply->text(u"msg"), QString());
    const QString backfile = *reply->text(u"backfile");
    JsonObject get = CommonBody();
    get.add("fileflag", "0").add("fileuid", backfile);
    auto file = post("AA_GetFile/", get);
    QVERIFY(file);
    // fileflag "0" fetches the backup, whose bytes must start with the SQLite file header.
    QByteArray bytes = QByteArray::fromBase64(file->text(u"filecontent")->toLatin1());
    QVERIFY(bytes.startsWith("SQLite format 3"));
}

void TestServerActions::backupsAtTheSameMoment()
{
    const QDateTime moment = QDateTime::currentDateTime();
    // Both backups are asked for at one fixed server moment, so their file names cannot come from
    // the time alone.
    server_->app().setClock([moment] { return moment; });
    JsonObject body = CommonBody();
    body.add("op", "管理员");
    QString replies[2];
    std::thread workers[2];
    for (int i = 0; i < 2; ++i)
        workers[i] = std::thread([&, i] {
            // Each thread uses its own HttpClient, since one client is not shared across threads
            // here.
            HttpClient client;
            auto reply = PostJson(client, "XT_BakMyData/", body);
            // A reply becomes "msg|backfile", so a success with an empty msg starts with '|'.
            replies[i] = reply ? reply->text(u"msg").value_or("no msg") + u'|' + reply->text(u"backfile").value_or(QString())
                               : QStringLiteral("no reply");
        });
    for (std::thread &w : workers)
        w.join();
    // The real clock is restored before the checks.
    server_->app().setClock([] { return QDateTime::currentDateTime(); });
    for (const QString &r : replies)
        QVERIFY2(r.startsWith(u'|') && r.size() > 1, qPrintable(r));
    // The two backups must get different files, each non-empty on disk; mid(1) drops the leading
    // '|'.
    QVERIFY(replies[0] != replies[1]);
    for (const QString &r : replies)
        QVERIFY(QFile(QDir::fromNativeSeparators(r.mid(1))).size() > 0);
}

// Runs the suite without a GUI application object.
QTEST_GUILESS_MAIN(TestServerActions)
#include "tst_ServerActions.moc"
