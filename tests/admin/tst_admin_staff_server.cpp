// The organisation on the server. The staff save's own checks, directly against a copy of
// the demo database (the access rules of a save, the rights rows a save may delete, deleting
// staff, the new member's empty password); through a running server: deleting the last
// administrator, a rights change without 0102603, two members numbered at the same time, and
// the customer list's category condition.
#include "Database.h"
#include "LoginState.h"
#include "MemTable.h"
#include "Passwords.h"
#include "Requests.h"
#include "RunningServer.h"
#include "../server/ServerLogin.h"
#include "Sessions.h"
#include "actions/StaffRules.h"

#include <QTemporaryDir>
#include <QtTest>

#include <thread>

namespace {

// Staff ids in the demo database. initTestCase checks that exactly one member has a nonzero
// gly_flag and that members 2 and 3 each own a rights row.
constexpr int AdminId = 1;
constexpr int SalesId = 2;
constexpr int StoreId = 3;

// Builds a session by hand, with no login: only the operator id, the administrator flag and the
// set of rights codes are filled in.
Session operatorSession(qint64 opId, bool administrator, const QStringList &rights)
{
    Session s;
    s.opId = opId;
    s.administrator = administrator;
    s.rights = QSet<QString>(rights.begin(), rights.end());
    return s;
}

// The member's lowest rights row id; initTestCase counts a value above 0 as the member having a
// row.
qint64 rightsRowOf(Database &db, qint64 staffId)
{
    return db.scalar(QStringLiteral("SELECT min(authoritydetailid) FROM xt_authoritydetail WHERE staffid=?"), {staffId})
        .toLongLong();
}

}  // namespace

using Shape = StaffSaveShape;
// Lets QTest data columns hold the save shape and the session.
Q_DECLARE_METATYPE(Shape)
Q_DECLARE_METATYPE(Session)

class TestAdminStaffServer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void accessChanges_data();
    void accessChanges();
    void staffDeletes();
    void newMemberPasswordIsTheHashOfTheEmptyText();

    void serverRefusesDeletingTheLastAdministrator();
    void serverRefusesARightsChangeWithout0102603();
    void twoMembersSavedAtOnceGetDifferentNumbers();
    void categoryConditionOnlyAsALiteral_data();
    void categoryConditionOnlyAsALiteral();

private:
    // The temporary folder holds the demo copy that db_ opens in initTestCase. listServer_ is
    // started by the first row of the category test and kept for the remaining rows.
    QTemporaryDir dir_;
    std::unique_ptr<Database> db_;
    std::unique_ptr<RunningServer> listServer_;
};

void TestAdminStaffServer::initTestCase()
{
    const QString path = dir_.filePath(QStringLiteral("demo.db"));
    // An empty text means the copy succeeded.
    QCOMPARE(CopyDemoDatabase(path), QString());
    db_ = std::make_unique<Database>(path);
    QCOMPARE(db_->scalar(QStringLiteral("SELECT count(*) FROM aa_staff WHERE gly_flag<>0")).toInt(), 1);
    QVERIFY(rightsRowOf(*db_, SalesId) > 0 && rightsRowOf(*db_, StoreId) > 0);
}

// clerk holds 0100303 and 0100304 but not 0102603, keeper adds 0102603, and admin holds no codes
// but is an administrator. The clerk may make a plain update and add a member with flag 0, but may
// not add or delete rights rows or set gly_flag. The clerk is also refused a new administrator
// whose quoted value 'a,b' holds a comma, so the flag 1 is still found after a comma inside
// quotes. keeper may change another member's rights but not their own.
void TestAdminStaffServer::accessChanges_data()
{
    QTest::addColumn<Session>("session");
    QTest::addColumn<Shape>("save");
    QTest::addColumn<bool>("refused");
    const Session admin = operatorSession(AdminId, true, {});
    const Session keeper = operatorSession(SalesId, false, {"0100303", "0100304", "0102603"});
    const Session clerk = operatorSession(SalesId, false, {"0100303", "0100304"});
    const Shape update{StoreId, false, QString(), QStringLiteral("name='x',updateopid=2")};
    Shape rightsAdded = update;
    rightsAdded.rightsInserted = 1;
    Shape rightsDeleted = update;
    rightsDeleted.rightsDeleted = 1;
    Shape flagChanged = update;
    flagChanged.fldcontent = QStringLiteral("gly_flag=1,updateopid=2");
    const Shape newMember{0, true, QStringLiteral("name,gly_flag,tablecode"), QStringLiteral("'n',0")};
    Shape newAdministrator = newMember;
    newAdministrator.fldcontent = QStringLiteral("'a,b',1");
    Shape ownRights = rightsAdded;
    ownRights.staffId = SalesId;

    QTest::newRow("plain update by a clerk") << clerk << update << false;
    QTest::newRow("rights added by a clerk") << clerk << rightsAdded << true;
    QTest::newRow("rights deleted by a clerk") << clerk << rightsDeleted << true;
    QTest::newRow("administrator flag by a clerk") << clerk << flagChanged << true;
    QTest::newRow("new member, flag 0, by a clerk") << clerk << newMember << false;
    QTest::newRow("new administrator by a clerk (comma in a value)") << clerk << newAdministrator << true;
    QTest::newRow("rights added with 0102603") << keeper << rightsAdded << false;
    QTest::newRow("administrator flag with 0102603") << keeper << flagChanged << false;
    QTest::newRow("own rights with 0102603") << keeper << ownRights << true;
    QTest::newRow("rights added by an administrator") << admin << rightsAdded << false;
    QTest::newRow("new administrator by an administrator") << admin << newAdministrator << false;
}

void TestAdminStaffServer::accessChanges()
{
    QFETCH(Session, session);
    QFETCH(Shape, save);
    // A non-empty message is a refusal; QTEST compares that outcome with the row's refused column.
    QTEST(!checkStaffAccessChange(session, save).isEmpty(), "refused");
}

void TestAdminStaffServer::staffDeletes()
{
    const Session admin = operatorSession(AdminId, true, {});
    const Session clerk = operatorSession(SalesId, false, {"0100305"});
    // An empty text allows the delete. It is refused when the list includes the operator themself,
    // or when it would remove the only administrator.
    QVERIFY(checkStaffDelete(admin, *db_, {StoreId}).isEmpty());
    QVERIFY(!checkStaffDelete(admin, *db_, {StoreId, AdminId}).isEmpty());   // oneself
    QVERIFY(!checkStaffDelete(clerk, *db_, {AdminId}).isEmpty());            // the last administrator
    // With a second administrator who can log in, the first may go; one who cannot log in does not count.
    db_->run(QStringLiteral("UPDATE aa_staff SET gly_flag=1, loginflag_p=0 WHERE staffid=?"), {StoreId});
    QVERIFY(!checkStaffDelete(clerk, *db_, {AdminId}).isEmpty());
    db_->run(QStringLiteral("UPDATE aa_staff SET loginflag_p=1 WHERE staffid=?"), {StoreId});
    QVERIFY(checkStaffDelete(clerk, *db_, {AdminId}).isEmpty());
    QVERIFY(!checkStaffDelete(clerk, *db_, {AdminId, StoreId}).isEmpty());
    // Sets member 3 back to gly_flag 0 so this copy again has a single administrator.
    db_->run(QStringLiteral("UPDATE aa_staff SET gly_flag=0 WHERE staffid=?"), {StoreId});
}

void TestAdminStaffServer::newMemberPasswordIsTheHashOfTheEmptyText()
{
    // The libsodium minimum limits keep hashing fast. The stored hash must verify against the
    // empty text and must not verify against another password.
    const PasswordHasher hasher(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    storeEmptyPassword(*db_, hasher, StoreId);
    const QString stored =
        db_->scalar(QStringLiteral("SELECT pwdhash FROM sys_password WHERE staffid=?"), {StoreId}).toString();
    QVERIFY(hasher.verify(stored, QString()));
    QVERIFY(!hasher.verify(stored, QStringLiteral("demo")));
}

// Each server test starts its own server and points the global BaseUrl at it. The rights row is
// written straight into the server's database file inside a block, so that Database goes out of
// scope before the client logs in.
void TestAdminStaffServer::serverRefusesDeletingTheLastAdministrator()
{
    RunningServer server;
    QVERIFY(server.isListening());
    BaseUrl = server.baseUrl();
    {
        Database db(server.folder() + QStringLiteral("/server.db"));
        db.run(QStringLiteral("INSERT INTO xt_authoritydetail (staffid, tablecode) VALUES (?, '0100305')"), {SalesId});
    }
    HttpClient client;
    QVERIFY(LoginDemoOperator(client, SalesId));
    // Member 2 now holds 0100305. Deleting 1 is refused as the last administrator and deleting 2
    // as oneself, while deleting 3 succeeds, so reading staffid<=3 afterwards finds two rows.
    const QString refusal = PostDelete1(client, QStringLiteral("aa_staff"), QStringLiteral("staffid=1"));
    QVERIFY2(refusal.contains(QStringLiteral("最后一个管理员")), qPrintable(refusal));
    QVERIFY(PostDelete1(client, QStringLiteral("aa_staff"), QStringLiteral("staffid=2")).contains(QStringLiteral("自己")));
    QCOMPARE(PostDelete1(client, QStringLiteral("aa_staff"), QStringLiteral("staffid=3")), QString());
    MemTable staff;
    PostGetPackData(staff, client, 0, QStringLiteral("aa_staff"), QStringLiteral("staffid"), QStringLiteral("staffid asc"),
                    1, QStringLiteral("staffid<=3"));
    QCOMPARE(staff.rowCount(), 2);
}

void TestAdminStaffServer::serverRefusesARightsChangeWithout0102603()
{
    RunningServer server;
    QVERIFY(server.isListening());
    BaseUrl = server.baseUrl();
    {
        Database db(server.folder() + QStringLiteral("/server.db"));
        // Member 2 gets only 0100303 and 0100304. Adding a rights row with 0102603 and setting
        // gly_flag are both refused, while the phone change goes through, and the list view
        // confirms gly_flag stayed 0.
        for (const char *code : {"0100303", "0100304"})
            db.run(QStringLiteral("INSERT INTO xt_authoritydetail (staffid, tablecode) VALUES (?, ?)"),
                   {SalesId, QString::fromLatin1(code)});
    }
    HttpClient client;
    QVERIFY(LoginDemoOperator(client, SalesId));
    MemTable unused;
    QVERIFY(!PostInsert1(0, unused, client, QStringLiteral("xt_authoritydetail"), QStringLiteral("staffid,tablecode"),
                         QStringLiteral("3,'0102603'"), QString(), QStringLiteral("权限"), QStringLiteral("authoritydetailid"),
                         0, 0, 0, QString())
                 .isEmpty());
    QVERIFY(!PostUpdate1(0, unused, client, QStringLiteral("aa_staff"), QStringLiteral("gly_flag=1"),
                         QStringLiteral("staffid=3"), QStringLiteral("staffid<0"), QStringLiteral("staffid=3"), QString(),
                         QString())
                 .isEmpty());
    // The same operator changes a plain field.
    QCOMPARE(PostUpdate1(0, unused, client, QStringLiteral("aa_staff"), QStringLiteral("phone='1'"),
                         QStringLiteral("staffid=3"), QStringLiteral("staffid<0"), QStringLiteral("staffid=3"), QString(),
                         QString()),
             QString());
    MemTable staff;
    PostGetPackData(staff, client, 0, QStringLiteral("v_aa_stafflist"), QStringLiteral("staffid,gly_flag"),
                    QStringLiteral("staffid asc"), 1, QStringLiteral("staffid=3"));
    QVERIFY(!staff.fieldValue(u"gly_flag").toBool());
}

// Two threads, each with its own client, save a new member at the same time. Both saves must
// succeed, and the numbers written into tablecode must be non-empty and different.
void TestAdminStaffServer::twoMembersSavedAtOnceGetDifferentNumbers()
{
    RunningServer server;
    QVERIFY(server.isListening());
    BaseUrl = server.baseUrl();
    HttpClient login;
    QVERIFY(LoginDemoOperator(login, AdminId));
    QString results[2];
    qint64 ids[2] = {};
    // Each thread writes only its own index of results and ids, and both arrays are read only
    // after the joins. An id stays 0 when the saved table has no current row.
    std::thread savers[2];
    for (int i = 0; i < 2; ++i)
        savers[i] = std::thread([&, i] {
            HttpClient client;
            MemTable saved;
            results[i] = PostInsert1(1, saved, client, QStringLiteral("aa_staff"), QStringLiteral("name,tablecode"),
                                     QStringLiteral("'同时%1'").arg(i), QStringLiteral("tablecode=''"),
                                     QStringLiteral("员工编号"), QStringLiteral("staffid"), 1, 3, 0, QStringLiteral("aa_staff"));
            ids[i] = saved.recNo() >= 0 ? saved.fieldValue(u"staffid").toLongLong() : 0;
        });
    for (std::thread &t : savers)
        t.join();
    QCOMPARE(results[0], QString());
    QCOMPARE(results[1], QString());
    MemTable staff;
    PostGetPackData(staff, login, 0, QStringLiteral("aa_staff"), QStringLiteral("staffid,tablecode"),
                    QStringLiteral("staffid asc"), 1,
                    QStringLiteral("staffid in (%1,%2)").arg(ids[0]).arg(ids[1]));
    QCOMPARE(staff.rowCount(), 2);
    const QString first = staff.value(0, u"tablecode").toString(), second = staff.value(1, u"tablecode").toString();
    QVERIFY(!first.isEmpty() && !second.isEmpty());
    QVERIFY2(first != second, qPrintable(first));
}

// Only the literal pattern '01%' may stand after like. A like or not like against a column, or
// against a computed value, must leave the table unread.
void TestAdminStaffServer::categoryConditionOnlyAsALiteral_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<bool>("read");
    QTest::newRow("quoted prefix") << "1=1 and a.useflag=0 and a.levelcode like '01%'" << true;
    QTest::newRow("another column") << "1=1 and a.levelcode like a.name" << false;
    QTest::newRow("computed") << "1=1 and a.levelcode like a.levelcode+'%'" << false;
    QTest::newRow("negated, computed") << "1=1 and a.levelcode not like a.tablecode" << false;
}

void TestAdminStaffServer::categoryConditionOnlyAsALiteral()
{
    QFETCH(QString, condition);
    // The server is started once and reused by the remaining rows of this test.
    if (!listServer_)
        listServer_ = std::make_unique<RunningServer>();
    QVERIFY(listServer_->isListening());
    BaseUrl = listServer_->baseUrl();
    HttpClient client;
    QVERIFY(LoginDemoOperator(client, AdminId));
    MemTable rows;
    PostGetPackData(rows, client, 0, QStringLiteral("v_aa_companylist a"), QStringLiteral("*"),
                    QStringLiteral("companyid asc"), 1, condition);
    // An unopened table marks a refused read.
    QTEST(rows.isOpen(), "read");
}

QTEST_MAIN(TestAdminStaffServer)
#include "tst_admin_staff_server.moc"
