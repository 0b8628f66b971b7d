// Records keep their identity on a real appserver: a deleted staff member's or sample's id is
// never given again, what they own goes with them, the leaver's session ends, a record is
// numbered from its own series only, and a write that finds nothing says so.

#include "AttachmentRequests.h"
#include "Database.h"
#include "JsonReply.h"
#include "LoginState.h"
#include "MemTable.h"
#include "Requests.h"
#include "RunningServer.h"
#include "ServerLogin.h"
#include "ServerRows.h"
#include "TestImages.h"
#include "TextHelpers.h"

#include <QtTest>

namespace {

// Operator that init() logs in as before every test, so each test starts from this session
// whatever operator the previous test switched to.
constexpr int AdminId = 1;

// A captured login, guid plus operator id. use() can later put back an earlier client's session
// after another login has replaced the globals LoginGuid and OpId.
struct ClientSession {
    QString guid;
    int opId = 0;
};

}  // namespace

// Each slot talks to one RunningServer over HTTP through client_. It checks the outcome in the
// replies and also by reading the server's database file and files directory directly.
class TestServerIdentity : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void deletedStaffLeaveNothingToTheNextMember();
    void deletedSampleLeavesNothingToTheNextSample();
    void recordsAreNumberedFromTheirOwnSeries_data();
    void recordsAreNumberedFromTheirOwnSeries();
    void writesThatFindNothingSaySo_data();
    void writesThatFindNothingSaySo();
    void keysAreTheServers_data();
    void keysAreTheServers();

private:
    // Passes straight through to InsertRow and returns the new key, with the server's message in
    // msg. recordsAreNumberedFromTheirOwnSeries sets billflag to 1 and billid to a series to ask
    // for a numbered record.
    qint64 insert(const QString &table, const QString &key, const QString &fields, const QString &values,
                  QString *msg = nullptr, int billflag = 0, int billid = 0);
    qint64 newStaffMember(const QString &name);
    QString uploadPicture(int referBillType, qint64 ownerId, bool confidential);
    ClientSession loginAs(int opId);
    void use(const ClientSession &s);
    std::unique_ptr<MemTable> read(const QString &relation, const QString &condition);
    QVariant scalar(const QString &sql, const QVariantList &params = {});
    // Looks in the files directory named by the server's own settings, not through HTTP, so a
    // stored file or thumbnail left behind is seen even if no row points to it.
    bool storedFileExists(const QString &name) const
    {
        return QFileInfo::exists(QDir(server_->app().settings().filesDir).filePath(name));
    }

    // Created once in initTestCase and shared by every test, so rows made by earlier tests are
    // still there in later ones.
    std::unique_ptr<RunningServer> server_;
    HttpClient client_;
};

void TestServerIdentity::initTestCase()
{
    server_ = std::make_unique<RunningServer>(20);
    QVERIFY(server_->isListening());
    // BaseUrl is the global address the request helpers post to, so it must be set before any
    // login.
    BaseUrl = server_->baseUrl();
}

void TestServerIdentity::init()
{
    loginAs(AdminId);
}

qint64 TestServerIdentity::insert(const QString &table, const QString &key, const QString &fields, const QString &values,
                                  QString *msg, int billflag, int billid)
{
    return InsertRow(client_, table, key, fields, values, msg, billflag, billid);
}

// A member who may log in from a PC, with the empty password of every new member.
qint64 TestServerIdentity::newStaffMember(const QString &name)
{
    // QCOMPARE returns from a void function on failure. The lambda gives it one, so this qint64
    // function records the failure and still returns the id.
    QString msg;
    const qint64 id = insert("aa_staff", "staffid", "tablecode,name,loginflag_p",
                             QStringLiteral("'%1','%1',1").arg(name), &msg);
    [&] { QCOMPARE(msg, QString()); }();
    return id;
}

QString TestServerIdentity::uploadPicture(int referBillType, qint64 ownerId, bool confidential)
{
    AttachmentFields row;
    row.userName = QStringLiteral("照片.png");
    row.fileName = NewGuidText() + QStringLiteral(".png");
    row.fileType = QStringLiteral(".png");
    row.fileSize = QStringLiteral("1K");
    row.showFlag = 1;
    row.confidential = confidential;
    const JsonObject body = AddFileBody(row, {referBillType, ownerId, ownerId}, WrapBase64Lines(FilledPngBytes(30, 20)),
                                        QDateTime::currentDateTime());
    const std::optional<QString> msg = PostAttachmentFile(client_, body);
    // Only an empty message counts as success. Callers see a refused upload as an empty name.
    return msg && msg->isEmpty() ? row.fileName : QString();
}

ClientSession TestServerIdentity::loginAs(int opId)
{
    // Operators 1 to 3 use the "demo" password. Any other id is a member made by newStaffMember,
    // with the empty password.
    const bool done = LoginDemoOperator(client_, opId, opId <= 3 ? QStringLiteral("demo") : QString());
    [&] { QVERIFY(done); }();
    // LoginGuid is the global that the login just set. Copying it lets the session outlive later
    // logins.
    return {LoginGuid, opId};
}

void TestServerIdentity::use(const ClientSession &s)
{
    // Puts the old guid back without logging in again, so the next request goes out with exactly
    // that session.
    LoginGuid = s.guid;
    OpId = s.opId;
}

std::unique_ptr<MemTable> TestServerIdentity::read(const QString &relation, const QString &condition)
{
    return ReadRows(client_, relation, condition);
}

QVariant TestServerIdentity::scalar(const QString &sql, const QVariantList &params)
{
    // Opens the server's database file anew for each query and closes it when db leaves scope.
    Database db(server_->app().settings().databasePath);
    return db.scalar(sql, params);
}

void TestServerIdentity::deletedStaffLeaveNothingToTheNextMember()
{
    const qint64 leaver = newStaffMember(QStringLiteral("离职者"));
    QVERIFY(leaver > 0);
    // Reference type 1 is the staff series, the same value the aa_picfile check below filters on.
    // The picture is confidential.
    const QString picture = uploadPicture(1, leaver, true);
    QVERIFY(!picture.isEmpty());
    MemTable unused;
    for (const char *code : {"0102003", "0102403"})   // notes, grid configuration
        QCOMPARE(PostInsert1(0, unused, client_, "xt_authoritydetail", "staffid,tablecode",
                             QStringLiteral("%1,'%2'").arg(leaver).arg(code), "", "权限", "authoritydetailid", 0, 0, 0,
                             QString()),
                 QString());

    // The notes and grid settings below are written as the leaver, so they carry his id. His
    // session is kept to try again after he is deleted.
    const ClientSession leaverSession = loginAs(int(leaver));
    QString msg;
    // Flag 1 makes a private note and flag 0 a public one. After the delete only the public one
    // may remain.
    insert("oa_note", "noteid", "title,content,flag,opid", QStringLiteral("'私人','只给自己看',1,%1").arg(leaver), &msg);
    QCOMPARE(msg, QString());
    insert("oa_note", "noteid", "title,content,flag,opid", QStringLiteral("'公开','大家看',0,%1").arg(leaver), &msg);
    QCOMPARE(msg, QString());
    JsonObject grid = CommonBody();
    // Saves one grid setting row for the leaver through XT_ColCfg. The delete must later leave
    // none of his rows in aa_stafflvcfg.
    grid.add("gridname", "样品目录主项").add("rowcnt", "1").add("fldname", "staffid,gridname,s_truecolname")
        .addArray("insertdata0", {QStringLiteral("%1,'样品目录主项','name'").arg(leaver)});
    const std::optional<JsonFields> saved = PostJson(client_, "XT_ColCfg/", grid);
    QVERIFY(saved);
    QCOMPARE(saved->text(u"msg").value_or("?"), QString());

    // Back to the admin, who deletes the leaver. The counts below read the database itself, so
    // nothing the API hides is mistaken for gone.
    loginAs(AdminId);
    QCOMPARE(PostDelete1(client_, "aa_staff", QStringLiteral("staffid=%1").arg(leaver)), QString());
    QCOMPARE(scalar("SELECT count(*) FROM oa_note WHERE opid=? AND flag<>0", {leaver}).toInt(), 0);
    QCOMPARE(scalar("SELECT count(*) FROM oa_note WHERE opid=? AND flag=0", {leaver}).toInt(), 1);
    QCOMPARE(scalar("SELECT count(*) FROM aa_stafflvcfg WHERE staffid=?", {leaver}).toInt(), 0);
    QCOMPARE(scalar("SELECT count(*) FROM xt_authoritydetail WHERE staffid=?", {leaver}).toInt(), 0);
    QCOMPARE(scalar("SELECT count(*) FROM aa_picfile WHERE referbilltype=1 AND refermasterid=?", {leaver}).toInt(), 0);
    QVERIFY(!storedFileExists(picture));
    // The stored picture and its l_ thumbnail must both be removed from disk, not only the
    // aa_picfile row.
    QVERIFY(!storedFileExists("l_" + picture));

    const qint64 newcomer = newStaffMember(QStringLiteral("新来者"));
    // A larger id shows the deleted id was not handed out again.
    QVERIFY(newcomer > leaver);
    QCOMPARE(read("v_aa_picfilelist", QStringLiteral("referbilltype=1 and refermasterid=%1").arg(newcomer))->rowCount(), 0);
    // The leaver's open client is refused, whoever came since.
    use(leaverSession);
    // A table that is not open means the request was refused outright, not answered with zero
    // rows.
    QVERIFY(!read("v_oa_note", "1=1")->isOpen());
    // Without the notes' browse right he reads his own notes only: the leaver's are not his.
    loginAs(int(newcomer));
    const auto notes = read("v_oa_note", "1=1");
    QVERIFY(notes->isOpen());
    QCOMPARE(notes->rowCount(), 0);
}

void TestServerIdentity::deletedSampleLeavesNothingToTheNextSample()
{
    QString msg;
    const qint64 old = insert("aa_goods", "goodsid", "tablecode,name", "'ID-1','旧样品'", &msg);
    QCOMPARE(msg, QString());
    // Reference type 0 is the sample series. One picture is shown and one confidential, and the
    // deletion must remove both the same way.
    const QString shown = uploadPicture(0, old, false);
    const QString secret = uploadPicture(0, old, true);
    QVERIFY(!shown.isEmpty() && !secret.isEmpty());
    QCOMPARE(PostDelete1(client_, "aa_goods", QStringLiteral("goodsid=%1").arg(old)), QString());
    QCOMPARE(scalar("SELECT count(*) FROM aa_picfile WHERE referbilltype=0 AND refermasterid=?", {old}).toInt(), 0);
    // Each stored file is checked with no prefix and with the l_ and s_ thumbnail prefixes.
    for (const QString &name : {shown, secret})
        for (const QString &prefix : {"", "l_", "s_"})
            QVERIFY2(!storedFileExists(prefix + name), qPrintable(prefix + name));

    const qint64 next = insert("aa_goods", "goodsid", "tablecode,name", "'ID-2','新样品'", &msg);
    QCOMPARE(msg, QString());
    QVERIFY(next > old);
    QCOMPARE(read("v_aa_picfilelist", QStringLiteral("referbilltype=0 and refermasterid=%1").arg(next))->rowCount(), 0);
    // Exactly one log entry with logflag 1 is recorded for the new sample's id, and it is the
    // sample-added text.
    const auto log = read("v_xt_log", QStringLiteral("logflag=1 and billid=%1").arg(next));
    QCOMPARE(log->rowCount(), 1);
    QCOMPARE(log->value(0, u"opcontent").toString(), QStringLiteral("新增样品"));
}

// billid names the series asked to number the record. Only a record's own series may number it,
// and a department has no series at all.
void TestServerIdentity::recordsAreNumberedFromTheirOwnSeries_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("billid");
    QTest::addColumn<bool>("numbered");
    QTest::newRow("a sample from the samples") << "aa_goods" << "goodsid" << 1 << true;
    QTest::newRow("a sample from the stock-in bills") << "aa_goods" << "goodsid" << 4 << false;
    QTest::newRow("a sample from the customers") << "aa_goods" << "goodsid" << 2 << false;
    QTest::newRow("a customer from the customers") << "aa_company" << "companyid" << 2 << true;
    QTest::newRow("a customer from the quotations") << "aa_company" << "companyid" << 6 << false;
    QTest::newRow("a department, which has no series") << "aa_department" << "departmentid" << 1 << false;
}

void TestServerIdentity::recordsAreNumberedFromTheirOwnSeries()
{
    QFETCH(QString, table);
    QFETCH(QString, key);
    QFETCH(int, billid);
    QFETCH(bool, numbered);
    // All counters are joined into one string, so a change to any series, not only the one asked
    // for, shows as a difference.
    const QString counters = "SELECT group_concat(billid || ':' || prefix || ':' || lastno) FROM sys_billno";
    const QString before = scalar(counters).toString();
    QString msg;
    // The values give only a name, so the tablecode named in the fields can only come from the
    // series.
    const qint64 id = insert(table, key, "name,tablecode", "'编号测试'", &msg, 1, billid);
    if (numbered) {
        QCOMPARE(msg, QString());
        QVERIFY(!scalar(QStringLiteral("SELECT tablecode FROM %1 WHERE %2=?").arg(table, key), {id}).toString().isEmpty());
        return;
    }
    // A refusal must come with a message and id 0. It must leave every counter as it was and store
    // no nameless-code row of that name.
    QVERIFY(!msg.isEmpty());
    QCOMPARE(id, 0);
    QCOMPARE(scalar(counters).toString(), before);
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE name='编号测试' AND tablecode IS NULL").arg(table)).toInt(), 0);
}

void TestServerIdentity::writesThatFindNothingSaySo_data()
{
    QTest::addColumn<QString>("write");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("condition");
    QTest::newRow("update of a deleted sample") << "update" << "aa_goods" << "goodsid=999999";
    QTest::newRow("delete of a deleted sample") << "delete" << "aa_goods" << "goodsid=999999";
    QTest::newRow("update of a customer no longer there") << "update" << "aa_company" << "companyid=-5";
    // The admin (operator 1) asks to delete private notes of other operators. These count as
    // nothing found, not as a permission error.
    QTest::newRow("delete of another's private note") << "delete" << "oa_note" << "flag<>0 and opid<>1";
}

void TestServerIdentity::writesThatFindNothingSaySo()
{
    QFETCH(QString, write);
    QFETCH(QString, table);
    QFETCH(QString, condition);
    MemTable unused;
    // Both kinds of write must answer with the same missing-record text rather than an empty
    // success message.
    const QString msg = write == QLatin1String("update")
                            ? PostUpdate1(0, unused, client_, table, "remark='x'", condition, "", condition, table, "")
                            : PostDelete1(client_, table, condition);
    QCOMPARE(msg, MissingRecordText);
}

void TestServerIdentity::keysAreTheServers_data()
{
    QTest::addColumn<QString>("write");
    QTest::addColumn<QString>("text");
    // For an insert the text is "fields|values", split at the bar below.
    QTest::newRow("an insert that names the key") << "insert" << "staffid,tablecode,name|900,'K1','抢号者'";
    QTest::newRow("an update that moves the key") << "update" << "staffid=900";
}

// An id comes from the server only, so that nobody takes a leaver's id by naming it.
void TestServerIdentity::keysAreTheServers()
{
    QFETCH(QString, write);
    QFETCH(QString, text);
    MemTable unused;
    QString msg;
    if (write == QLatin1String("insert"))
        insert("aa_staff", "staffid", text.section(u'|', 0, 0), text.section(u'|', 1), &msg);
    else
        msg = PostUpdate1(0, unused, client_, "aa_staff", text, "staffid=3", "", "staffid=3", "aa_staff", "staffid");
    // The refusal names the primary key. Either way no staff row with id 900 may exist afterwards.
    QVERIFY(msg.contains(QStringLiteral("主键")));
    QCOMPARE(scalar("SELECT count(*) FROM aa_staff WHERE staffid=900").toInt(), 0);
}

// The tests need no GUI, so a core application runs them.
QTEST_GUILESS_MAIN(TestServerIdentity)
#include "tst_server_identity.moc"
