// What operators may read and change against a real appserver --demo: the read
// rules by table, the administrator flag and rights rows, changes of an operator's
// access reaching his open sessions, idle sessions, the notices' read counter.

#include "JsonReply.h"
#include "LoginState.h"
#include "MemTable.h"
#include "Requests.h"
#include "RunningServer.h"
#include "ServerLogin.h"

#include <QUuid>
#include <QtTest>

namespace {

// The demo operator these tests log in as administrator. Conditions below also use the literals 1,
// 2 and 3 as staffid values, so these three constants must stay in step with them.
constexpr int AdminId = 1;
constexpr int SalesId = 2;   // samples, dictionaries, notices; customers: browse only; no staff, no bills
constexpr int StoreId = 3;   // samples, stock bills; notices: browse only; no staff, no customers


}  // namespace

// Requests go out under whatever session the globals LoginGuid and OpId name. login replaces that
// session, and useSession switches back to one kept earlier, so one test can hold several
// operators' sessions at once. Cases that change access put the demo's access back before they
// end, so the next data row starts from it.
class TestServerRights : public QObject {
    Q_OBJECT

private slots:
    // Starts one server that every case shares. Its data carries over from case to case, which is
    // why each case that changes access undoes the change.
    void initTestCase();

    void readRules_data();
    void readRules();
    void administratorFlagAndRightsRows_data();
    void administratorFlagAndRightsRows();
    void accessChangesReachOpenSessions();
    void keptReadsFollowReadRules_data();
    void keptReadsFollowReadRules();
    void idleSessionsEnd();
    void noticeReadCounterOnlyCountsUp_data();
    void noticeReadCounterOnlyCountsUp();
    void requestTestsSeeOnlyReadableRows_data();
    void requestTestsSeeOnlyReadableRows();
    void anAdministratorWhoCanLogInRemains_data();
    void anAdministratorWhoCanLogInRemains();
    void othersGridRowsStayTheirs();

private:
    // QVERIFY inside a helper returns only from the helper. On a failed login the calling test
    // goes on under the previous session.
    void login(int opId);
    // Switches to a session opened earlier without logging in again. This lets a test check
    // whether a change the administrator made reaches a session that is already open.
    void useSession(int opId, const QString &guid);
    // The rows read, or null when refused.
    std::shared_ptr<MemTable> read(const QString &relation, const QString &fields, const QString &condition);
    void setExtraRights(int opId, const QStringList &codes);
    QString accessSnapshot();

    // Held by pointer so it can be built in initTestCase and live across all cases.
    std::unique_ptr<RunningServer> server_;
    // One client serves every operator. Which operator it acts as depends only on the session
    // globals.
    HttpClient client_;
};

void TestServerRights::initTestCase()
{
    server_ = std::make_unique<RunningServer>(20);
    QVERIFY(server_->isListening());
    // Every request helper builds its URL from BaseUrl, so it must be set before the first login.
    BaseUrl = server_->baseUrl();
}

void TestServerRights::login(int opId)
{
    QVERIFY(LoginDemoOperator(client_, opId));
}

void TestServerRights::useSession(int opId, const QString &guid)
{
    LoginGuid = guid;
    OpId = opId;
}

std::shared_ptr<MemTable> TestServerRights::read(const QString &relation, const QString &fields, const QString &condition)
{
    auto t = std::make_shared<MemTable>();
    // The counts PostGetPackData returns are ignored. A refused read is told apart from an empty
    // one only by the table staying closed.
    PostGetPackData(*t, client_, 0, relation, fields, QString(), 1, condition);
    return t->isOpen() ? t : nullptr;
}

// The operator's rights rows beyond the demo's: exactly codes (set as administrator).
void TestServerRights::setExtraRights(int opId, const QStringList &codes)
{
    // The change is made as administrator, and the administrator's session is left current.
    // Callers log in again afterwards.
    login(AdminId);
    // Only these six codes are cleared, so any code passed in codes must be one of them, or a
    // later call won't remove it. Rows with other codes are left alone.
    const QString extra =
        QStringLiteral("staffid=%1 and tablecode in ('0100303','0100304','0100305','0102603','0102402','0102403')").arg(opId);
    const QString cleared = PostDelete1(client_, "xt_authoritydetail", extra);
    // Besides an empty reply, only this one message is accepted, so a delete that matched nothing
    // passes and any other message fails.
    QVERIFY2(cleared.isEmpty() || cleared == QStringLiteral("该记录不存在或已被删除！"), qPrintable(cleared));
    // An empty list only clears. Each code then adds exactly one row, because the delete above has
    // already removed any earlier copy.
    for (const QString &code : codes) {
        MemTable row;
        QCOMPARE(PostInsert1(0, row, client_, "xt_authoritydetail", "staffid,tablecode",
                             QStringLiteral("%1,'%2'").arg(opId).arg(code), "", "权限", "authoritydetailid", 0, 0, 0,
                             QString()),
                 QString());
    }
}

// Every operator's administrator flag and rights rows, read as administrator.
QString TestServerRights::accessSnapshot()
{
    // The caller's session is saved here and restored at the end. Taking a snapshot mid-test
    // therefore doesn't change who the next request acts as.
    const QString guid = LoginGuid;
    const int op = OpId;
    login(AdminId);
    QStringList lines;
    MemTable t;
    // Sorted by staffid so that two snapshots of unchanged access are equal as text. The same
    // table object is refilled by the second read.
    PostGetPackData(t, client_, 0, "aa_staff a", "staffid,gly_flag", "staffid asc", 1, "");
    for (int r = 0; r < t.rowCount(); ++r)
        lines << t.value(r, u"staffid").toString() + u':' + t.value(r, u"gly_flag").toString();
    PostGetPackData(t, client_, 0, "xt_authoritydetail a", "staffid,tablecode", "staffid asc,tablecode asc", 1, "");
    for (int r = 0; r < t.rowCount(); ++r)
        lines << t.value(r, u"staffid").toString() + u'=' + t.value(r, u"tablecode").toString();
    useSession(op, guid);
    // Space-separated: staffid:flag for each operator, then staffid=tablecode for each rights row.
    return lines.join(u' ');
}

void TestServerRights::readRules_data()
{
    QTest::addColumn<int>("opid");
    QTest::addColumn<QString>("relation");
    QTest::addColumn<QString>("fields");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("owner");    // column of the operator's own rows, when only those may be read
    QTest::addColumn<bool>("allowed");

    // An empty owner means the operator must see as many rows and columns as the administrator's
    // identical read. A set owner means the administrator's read is narrowed to the operator's own
    // rows first. allowed false means the read is refused outright, not merely empty.
    QTest::newRow("staff lookups") << SalesId << "aa_staff a" << "staffid,tablecode,name,namecode,departmentid" << "" << "" << true;
    QTest::newRow("staff identity cards: own row") << SalesId << "aa_staff a" << "staffid,name,idcard" << "" << "staffid" << true;
    QTest::newRow("staff filtered by phone: own row") << SalesId << "aa_staff a" << "staffid,name" << "a.phone like '138%'" << "staffid" << true;
    QTest::newRow("staff list, every column: own row") << StoreId << "v_aa_stafflist a" << "*" << "" << "staffid" << true;
    QTest::newRow("staff list lookups") << StoreId << "v_aa_stafflist a" << "staffid,name,by_department" << "a.useflag=0" << "" << true;
    QTest::newRow("staff, administrator") << AdminId << "aa_staff a" << "*" << "" << "" << true;
    QTest::newRow("own rights rows") << SalesId << "xt_authoritydetail a" << "staffid,tablecode" << "" << "staffid" << true;
    // Allowed, but the expected read becomes "a.staffid=3 and (a.staffid=2)", which has no rows,
    // so the store operator must get zero rows.
    QTest::newRow("rights of another: none") << StoreId << "xt_authoritydetail a" << "staffid,tablecode" << "a.staffid=2" << "staffid" << true;
    QTest::newRow("rights, administrator") << AdminId << "xt_authoritydetail a" << "staffid,tablecode" << "" << "" << true;
    QTest::newRow("department lookups") << SalesId << "aa_department a" << "departmentid,name" << "" << "" << true;
    // Asking for every column is refused even though the lookup columns alone are readable.
    QTest::newRow("department, every column") << SalesId << "aa_department a" << "*" << "" << "" << false;
    QTest::newRow("customer lookups") << StoreId << "aa_company a" << "companyid,name,linkman,phone,adr" << "" << "" << true;
    QTest::newRow("customer tax number") << StoreId << "aa_company a" << "companyid,taxno" << "" << "" << false;
    // A condition on a column the operator may not read refuses the whole read, even though the
    // columns returned are readable.
    QTest::newRow("customer sorted by bank") << StoreId << "v_aa_companylist a" << "companyid,name" << "a.bank<>''" << "" << false;
    QTest::newRow("customers with browse right") << SalesId << "v_aa_companylist a" << "*" << "" << "" << true;
    QTest::newRow("samples with browse right") << StoreId << "v_aa_goodslist a" << "goodsid,name" << "" << "" << true;
    QTest::newRow("bills without right") << SalesId << "st_inout a" << "inoutid" << "" << "" << false;
    QTest::newRow("bills with right") << StoreId << "w_r_st_inoutdetail a" << "inoutdetailid" << "" << "" << true;
    QTest::newRow("log entries of the bills browsed") << StoreId << "v_xt_log a" << "logid,logflag" << "a.logflag in (2,3)" << "" << true;
    QTest::newRow("system log, administrator") << AdminId << "v_xt_log a" << "logid" << "a.opcontent like '创建%'" << "" << true;
    QTest::newRow("notices of the home page") << StoreId << "v_oa_callboard" << "title,by_op,opdate,callboardid" << "" << "" << true;
    QTest::newRow("dictionary defaults") << StoreId << "aa_color a" << "top 1 name,colorid" << "defaultflag=1" << "" << true;
    QTest::newRow("account settings") << StoreId << "xt_accountset a" << "cfgkey,cfgvalues" << "typeflag=0" << "" << true;
    // Refused even to the administrator.
    QTest::newRow("passwords, administrator") << AdminId << "sys_password a" << "staffid" << "" << "" << false;
}

void TestServerRights::readRules()
{
    QFETCH(int, opid);
    QFETCH(QString, relation);
    QFETCH(QString, fields);
    QFETCH(QString, condition);
    QFETCH(QString, owner);
    QFETCH(bool, allowed);
    login(opid);
    std::shared_ptr<MemTable> rows = read(relation, fields, condition);
    // Refused must mean null and allowed must mean an open table. Refusals end the case here.
    QCOMPARE(bool(rows), allowed);
    if (!rows)
        return;
    // The administrator's rows of the same read, of the operator only when only his own may be read.
    login(AdminId);
    QString adminCondition = condition;
    // Example: owner "staffid", opid 2, condition "a.phone like '138%'" gives "a.staffid=2 and
    // (a.phone like '138%')". The parentheses keep an "or" in the condition from widening past the
    // owner test.
    if (!owner.isEmpty())
        adminCondition = QStringLiteral("a.%1=%2").arg(owner).arg(opid) + (condition.isEmpty() ? QString() : " and (" + condition + ")");
    std::shared_ptr<MemTable> expected = read(relation, fields, adminCondition);
    QVERIFY(expected);
    // Only the shapes are compared, not the values.
    QCOMPARE(rows->rowCount(), expected->rowCount());
    QCOMPARE(rows->fieldCount(), expected->fieldCount());
    // Every row returned must carry the operator's own id, not just the right number of rows.
    if (!owner.isEmpty())
        for (int r = 0; r < rows->rowCount(); ++r)
            QCOMPARE(rows->value(r, owner).toInt(), opid);
}

void TestServerRights::administratorFlagAndRightsRows_data()
{
    QTest::addColumn<int>("opid");
    QTest::addColumn<QStringList>("extraRights");
    QTest::addColumn<QString>("action");   // insert, update, delete
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("text");     // insert: fields|values; update: assignments|condition; delete: condition
    QTest::addColumn<bool>("allowed");

    // Both lists go to setExtraRights, so each code must be one of the six it clears.
    const QStringList staffEdit = {QStringLiteral("0100303"), QStringLiteral("0100304")};
    const QStringList rightsEdit = staffEdit + QStringList{QStringLiteral("0102603")};
    // Each row gives the operator's extra rights and one change he then attempts. With only the
    // staff-edit codes, he may change his own ordinary columns, but no administrator flag and no
    // rights row.
    QTest::newRow("own flag with staff edit") << SalesId << staffEdit << "update" << "aa_staff" << "gly_flag=1|staffid=2" << false;
    QTest::newRow("another's flag with staff edit") << SalesId << staffEdit << "update" << "aa_staff" << "gly_flag=1|staffid=3" << false;
    QTest::newRow("own record with staff edit") << SalesId << staffEdit << "update" << "aa_staff" << "job='业务员'|staffid=2" << true;
    QTest::newRow("new administrator with staff edit") << SalesId << staffEdit << "insert" << "aa_staff" << "name,gly_flag|'新管理员',1" << false;
    QTest::newRow("new operator with staff edit") << SalesId << staffEdit << "insert" << "aa_staff" << "name,gly_flag|'新员工',0" << true;
    QTest::newRow("own rights row with staff edit") << SalesId << staffEdit << "insert" << "xt_authoritydetail" << "staffid,tablecode|2,'0102603'" << false;
    QTest::newRow("another's rights with staff edit") << SalesId << staffEdit << "delete" << "xt_authoritydetail" << "staffid=3" << false;
    // The third code lets him change another operator's flag and rights. The rows below show he
    // still can't raise his own.
    QTest::newRow("another's flag with rights edit") << SalesId << rightsEdit << "update" << "aa_staff" << "gly_flag=1|staffid=3" << true;
    QTest::newRow("another's rights with rights edit") << SalesId << rightsEdit << "insert" << "xt_authoritydetail" << "staffid,tablecode|3,'0100205'" << true;
    // staffid>0 includes his own row. The whole update is refused rather than applied to the
    // others, since the snapshot must not change.
    QTest::newRow("own flag with rights edit") << SalesId << rightsEdit << "update" << "aa_staff" << "gly_flag=1|staffid>0" << false;
    QTest::newRow("own rights with rights edit") << SalesId << rightsEdit << "insert" << "xt_authoritydetail" << "staffid,tablecode|2,'0100205'" << false;
    // Moving his own rights rows to another operator is refused as well.
    QTest::newRow("own rights moved with rights edit") << SalesId << rightsEdit << "update" << "xt_authoritydetail" << "staffid=3|staffid=2" << false;
    // Not even the administrator may clear his own flag.
    QTest::newRow("administrator's own flag") << AdminId << QStringList() << "update" << "aa_staff" << "gly_flag=0|staffid=1" << false;
    QTest::newRow("administrator, another's flag") << AdminId << QStringList() << "update" << "aa_staff" << "gly_flag=1|staffid=3" << true;
}

void TestServerRights::administratorFlagAndRightsRows()
{
    QFETCH(int, opid);
    QFETCH(QStringList, extraRights);
    QFETCH(QString, action);
    QFETCH(QString, table);
    QFETCH(QString, text);
    QFETCH(bool, allowed);
    // The administrator case gets no extra rights.
    if (opid != AdminId)
        setExtraRights(opid, extraRights);
    // Taken before the attempt, so a refusal can be shown to have left every flag and rights row
    // as it was.
    const QString before = accessSnapshot();
    login(opid);
    const QStringList parts = text.split(u'|');
    MemTable row;
    QString msg;
    if (action == QLatin1String("insert"))
        msg = PostInsert1(0, row, client_, table, parts[0], parts[1], "", "x", table.mid(table.indexOf(u'_') + 1) + "id",
                          0, 0, 0, QString());
    else if (action == QLatin1String("update"))
        msg = PostUpdate1(0, row, client_, table, parts[0], "", "", parts[1], QString(), QString());
    else
        msg = PostDelete1(client_, table, parts[0]);
    // An empty message means the server made the change. Any text is a refusal.
    QVERIFY2(msg.isEmpty() == allowed, qPrintable(msg));
    // A refusal must leave nothing changed, not just report an error.
    if (!allowed)
        QCOMPARE(accessSnapshot(), before);

    // Back to the demo's access for the next case.
    login(AdminId);
    // Clears the flag of every operator except operator 1, undoing any flag an allowed case gave.
    // This must succeed.
    QCOMPARE(PostUpdate1(0, row, client_, "aa_staff", "gly_flag=0", "", "", "staffid>1", QString(), QString()), QString());
    // Removes staff rows added by the insert cases and keeps the three operators the constants
    // name. The result isn't checked because most cases added none.
    PostDelete1(client_, "aa_staff", "staffid>3");
    // Removes rights rows the rights-edit inserts added, if any.
    PostDelete1(client_, "xt_authoritydetail", "tablecode='0100205'");
    // For the administrator case this clears operator 1's rows with the six codes.
    setExtraRights(opid, {});
}

void TestServerRights::accessChangesReachOpenSessions()
{
    login(StoreId);
    // Kept so each later step can test this already open session rather than a fresh login.
    const QString storeSession = LoginGuid;
    // Returns the server's message, which is empty on success.
    auto insertSample = [&](const QString &name) {
        MemTable row;
        return PostInsert1(0, row, client_, "aa_goods", "name", "'" + name + "'", "", "样品", "goodsid", 0, 0, 0, QString());
    };
    QCOMPARE(insertSample("撤销前"), QString());
    // The system log's own entries (logflag 0) are the administrators'.
    QCOMPARE(read("v_xt_log a", "logid", "a.logflag=0")->rowCount(), 0);

    // Revoked rights: refused at once in the open session.
    login(AdminId);
    // Removing this row makes the next sample insert fail in the open session. It is inserted back
    // at the end.
    QCOMPARE(PostDelete1(client_, "xt_authoritydetail", "staffid=3 and tablecode='0100903'"), QString());
    useSession(StoreId, storeSession);
    QVERIFY(!insertSample("撤销后").isEmpty());

    // The administrator flag given: effective at once.
    login(AdminId);
    MemTable row;
    // Given while his session stays open. The reads and insert that follow use that session
    // unchanged.
    QCOMPARE(PostUpdate1(0, row, client_, "aa_staff", "gly_flag=1", "", "", "staffid=3", QString(), QString()), QString());
    useSession(StoreId, storeSession);
    QVERIFY(read("v_xt_log a", "logid", "a.logflag=0")->rowCount() > 0);
    // The flag alone lets the insert through, even though the rights row is still deleted.
    QCOMPARE(insertSample("管理员"), QString());

    // Disabled: the session ends.
    login(AdminId);
    // Clears the flag and sets useflag in a single update. Afterwards the kept session gets
    // neither a read nor a delete.
    QCOMPARE(PostUpdate1(0, row, client_, "aa_staff", "gly_flag=0,useflag=1", "", "", "staffid=3", QString(), QString()),
             QString());
    useSession(StoreId, storeSession);
    QVERIFY(!read("aa_color a", "colorid", ""));
    // colorid<0 matches nothing, yet a fixed message comes back instead of the empty success
    // reply, so it is the session that is refused, not the row.
    QCOMPARE(PostDelete1(client_, "aa_color", "colorid<0"), QStringLiteral("登陆已失效，请重新登陆！"));

    login(AdminId);
    // Access is restored in full: the operator is enabled again and the removed rights row is put
    // back.
    QCOMPARE(PostUpdate1(0, row, client_, "aa_staff", "useflag=0", "", "", "staffid=3", QString(), QString()), QString());
    QCOMPARE(PostInsert1(0, row, client_, "xt_authoritydetail", "staffid,tablecode", "3,'0100903'", "", "权限",
                         "authoritydetailid", 0, 0, 0, QString()),
             QString());
    // A session that ended stays ended.
    useSession(StoreId, storeSession);
    // Re-enabling doesn't revive the ended session. Only a new login would work.
    QVERIFY(!read("aa_color a", "colorid", ""));
}

void TestServerRights::keptReadsFollowReadRules_data()
{
    // flag is passed to PostGetPackData as its mode (1 for pages, 0 for every row, going by the
    // row names). otherLiterals gives each read a condition text of its own.
    QTest::addColumn<int>("flag");
    QTest::addColumn<bool>("otherLiterals");
    QTest::newRow("pages") << 1 << false;
    QTest::newRow("every row") << 0 << false;
    QTest::newRow("pages of one shape") << 1 << true;
    QTest::newRow("every row of one shape") << 0 << true;
}

// Reads of the same texts, or of the same shape with other literals, are kept, but never shared
// by operators whose read rules differ (whoever reads first), nor across a change of the
// operator's rights.
void TestServerRights::keptReadsFollowReadRules()
{
    QFETCH(int, flag);
    QFETCH(bool, otherLiterals);
    // Counts down from 0, giving conditions "a.staffid>0", "a.staffid>-1" and so on. Each selects
    // every row, but every text differs.
    int literal = 0;   // every read of the shape a literal of its own, each selecting every row
    login(AdminId);
    const QString adminSession = LoginGuid;
    login(StoreId);
    const QString storeSession = LoginGuid;
    // Without a login between the reads, which would write the log and so drop what is kept.
    auto staffRows = [&](int opId) {
        // Each operator's reads go through his own session kept above.
        useSession(opId, opId == AdminId ? adminSession : storeSession);
        MemTable t;
        const QString condition = otherLiterals ? QStringLiteral("a.staffid>%1").arg(literal--) : QString();
        PostGetPackData(t, client_, flag, "v_aa_stafflist a", "staffid,name,idcard", "staffid asc", 1, condition);
        // -1 when the read is refused.
        return t.isOpen() ? t.rowCount() : -1;
    };
    // Reads alternate between the administrator and the store operator. If one operator's kept
    // result were served to the other, a count would come out wrong.
    const int all = staffRows(AdminId);
    QVERIFY(all > 2);
    QCOMPARE(staffRows(StoreId), 1);   // his own row
    QCOMPARE(staffRows(AdminId), all);
    QCOMPARE(staffRows(StoreId), 1);

    // Granting this code must widen the store operator's next read to every row. A kept one-row
    // result must therefore not outlive the rights change.
    const QString browseStaff = QStringLiteral("0100302");
    useSession(AdminId, adminSession);
    MemTable row;
    QCOMPARE(PostInsert1(0, row, client_, "xt_authoritydetail", "staffid,tablecode",
                         QStringLiteral("%1,'%2'").arg(StoreId).arg(browseStaff), "", "权限", "authoritydetailid", 0, 0,
                         0, QString()),
             QString());
    QCOMPARE(staffRows(StoreId), all);
    QCOMPARE(staffRows(AdminId), all);
    useSession(AdminId, adminSession);
    QCOMPARE(PostDelete1(client_, "xt_authoritydetail",
                         QStringLiteral("staffid=%1 and tablecode='%2'").arg(StoreId).arg(browseStaff)),
             QString());
    // After the revoke he is back to his own row alone.
    QCOMPARE(staffRows(StoreId), 1);
    QCOMPARE(staffRows(AdminId), all);
}

void TestServerRights::idleSessionsEnd()
{
    const QDateTime start = QDateTime::currentDateTime();
    login(StoreId);
    // Moved 11 hours past the login, the session still answers.
    server_->app().setClock([start] { return start.addSecs(11 * 3600); });
    QVERIFY(read("aa_color a", "colorid", ""));
    // Twelve hours after the last request.
    server_->app().setClock([start] { return start.addSecs(23 * 3600 + 60); });
    QVERIFY(!read("aa_color a", "colorid", ""));
    // Setting the clock back to the present doesn't revive the ended session.
    server_->app().setClock([] { return QDateTime::currentDateTime(); });
    QVERIFY(!read("aa_color a", "colorid", ""));
}

void TestServerRights::noticeReadCounterOnlyCountsUp_data()
{
    QTest::addColumn<int>("opid");
    QTest::addColumn<QString>("assignments");
    QTest::addColumn<bool>("allowed");
    // Only an exact increase of one is allowed. No operator, not even the administrator, may set
    // the counter to a value.
    QTest::newRow("one more") << StoreId << "viewcnt=viewcnt+1" << true;
    QTest::newRow("any value") << StoreId << "viewcnt=12345" << false;
    QTest::newRow("any value, administrator") << AdminId << "viewcnt=12345" << false;
    QTest::newRow("two more") << StoreId << "viewcnt=viewcnt+2" << false;
    // Adding one is refused when it comes with a title change the operator has no right to.
    QTest::newRow("with the title, without edit right") << StoreId << "viewcnt=viewcnt+1,title='x'" << false;
    QTest::newRow("with the title of another's notice, with edit right") << SalesId << "title='新标题',viewcnt=viewcnt+1"
                                                                        << false;
    QTest::newRow("the title set back") << SalesId << "title='新标题',viewcnt=0" << false;
}

void TestServerRights::noticeReadCounterOnlyCountsUp()
{
    QFETCH(int, opid);
    QFETCH(QString, assignments);
    QFETCH(bool, allowed);
    login(AdminId);
    // The counter is read as administrator both before and after, so the check doesn't depend on
    // the operator's read rules.
    const int before = read("v_oa_callboard", "viewcnt", "callboardid=1")->fieldValue(u"viewcnt").toInt();
    login(opid);
    MemTable t;
    const QString msg = PostUpdate1(0, t, client_, "oa_callboard", assignments, "", "", "callboardid=1", QString(), QString());
    QVERIFY2(msg.isEmpty() == allowed, qPrintable(msg));
    login(AdminId);
    // An allowed update raises the counter by exactly one. A refused one leaves it unchanged.
    QCOMPARE(read("v_oa_callboard", "viewcnt", "callboardid=1")->fieldValue(u"viewcnt").toInt(), before + (allowed ? 1 : 0));
}

void TestServerRights::requestTestsSeeOnlyReadableRows_data()
{
    QTest::addColumn<QString>("probe");     // what the operator asks; %1 the guess
    QTest::addColumn<QString>("right");     // the guess that matches the hidden row
    QTest::addColumn<QString>("wrong");
    // 张业务 has no staff rights: his own idle minutes are all he may change of aa_staff.
    QTest::newRow("duplicate test of another's id card") << "idcard" << "1%" << "9%";
    // 张业务 changes notes (his own), but never reads another's private one.
    QTest::newRow("owner test of another's private note") << "note" << "机密%" << "公开%";
}

// The answer to a request never depends on rows the operator may not read.
void TestServerRights::requestTestsSeeOnlyReadableRows()
{
    QFETCH(QString, probe);
    QFETCH(QString, right);
    QFETCH(QString, wrong);
    login(AdminId);
    MemTable row;
    // Gives operator 1 an identity card for the first probe to guess at.
    QCOMPARE(PostUpdate1(0, row, client_, "aa_staff", "idcard='110101199001011234'", "", "", "staffid=1", QString(),
                         QString()),
             QString());
    // A note owned by operator 1 with flag 1, whose content the second probe guesses at.
    QCOMPARE(PostInsert1(0, row, client_, "oa_note", "title,content,flag,opid", "'私事','机密内容',1,1", "", "标题",
                         "noteid", 0, 0, 0, QString()),
             QString());
    // Found by owner and flag. The comparison with 0 confirms the insert produced a row.
    const qint64 note = read("v_oa_note", "noteid", "opid=1 and flag=1")->fieldValue(u"noteid").toLongLong();
    QVERIFY(note > 0);

    login(SalesId);
    // The idcard probe updates his own idlemin under a condition that tests operator 1's card. The
    // note probe updates the hidden note under a condition that tests its content.
    const auto ask = [&](const QString &guess) {
        MemTable unused;
        if (probe == QLatin1String("idcard"))
            return PostUpdate1(0, unused, client_, "aa_staff", "idlemin=7", "staffid=2",
                               QStringLiteral("staffid=1 and idcard like '%1'").arg(guess), "staffid=2", QString(),
                               QString());
        return PostUpdate1(0, unused, client_, "oa_note", "title='改'", "", "",
                           QStringLiteral("noteid=%1 and content like '%2'").arg(note).arg(guess), QString(), QString());
    };
    const QString matching = ask(right);
    // A right guess and a wrong guess must get the same reply.
    QCOMPARE(matching, ask(wrong));
    // The idcard probe succeeds either way. The note probe is refused with the same message either
    // way.
    QCOMPARE(matching, probe == QLatin1String("idcard") ? QString() : QStringLiteral("该记录不存在或已被删除！"));

    login(AdminId);
    // The unchanged title shows the note update was applied under neither guess.
    QCOMPARE(read("v_oa_note", "title", QStringLiteral("noteid=%1").arg(note))->fieldValue(u"title").toString(),
             QStringLiteral("私事"));
    // Cleanup, with the result unchecked.
    PostDelete1(client_, "oa_note", QStringLiteral("noteid=%1").arg(note));
}

void TestServerRights::anAdministratorWhoCanLogInRemains_data()
{
    QTest::addColumn<int>("opid");
    QTest::addColumn<QString>("assignments");
    QTest::addColumn<bool>("secondAdministrator");   // 李仓管 made an administrator first
    QTest::addColumn<bool>("allowed");
    // Each of the first three changes would leave no enabled administrator able to log in, so it
    // is refused. With operator 3 made administrator first, the disable goes through.
    QTest::newRow("disabled by a staff editor") << SalesId << "useflag=1" << false << false;
    QTest::newRow("PC login taken by a staff editor") << SalesId << "loginflag_p=0" << false << false;
    QTest::newRow("own PC login taken") << AdminId << "loginflag_p=0" << false << false;
    QTest::newRow("disabled while another remains") << SalesId << "useflag=1" << true << true;
}

void TestServerRights::anAdministratorWhoCanLogInRemains()
{
    QFETCH(int, opid);
    QFETCH(QString, assignments);
    QFETCH(bool, secondAdministrator);
    QFETCH(bool, allowed);
    // Logs in as administrator, so the flag below is given in the administrator's session.
    setExtraRights(SalesId, {"0100304"});
    MemTable row;
    if (secondAdministrator)
        QCOMPARE(PostUpdate1(0, row, client_, "aa_staff", "gly_flag=1", "", "", "staffid=3", QString(), QString()),
                 QString());
    login(opid);
    const QString msg = PostUpdate1(0, row, client_, "aa_staff", assignments, "", "", "staffid=1", QString(), QString());
    QVERIFY2(msg.isEmpty() == allowed, qPrintable(msg));
    if (!allowed)
        QVERIFY2(msg.contains(QStringLiteral("管理员")), qPrintable(msg));

    // Whoever remains puts the demo's access back.
    QVERIFY(LoginDemoOperator(client_, allowed ? StoreId : AdminId));
    // Restores both columns, whichever one the case changed.
    QCOMPARE(PostUpdate1(0, row, client_, "aa_staff", "useflag=0,loginflag_p=1", "", "", "staffid=1", QString(), QString()),
             QString());
    login(AdminId);
    // Clears operator 3's flag again, now as the re-enabled operator 1.
    QCOMPARE(PostUpdate1(0, row, client_, "aa_staff", "gly_flag=0", "", "", "staffid=3", QString(), QString()), QString());
    setExtraRights(SalesId, {});
}

void TestServerRights::othersGridRowsStayTheirs()
{
    // The codes this test needs for the sales operator, cleared again at the end.
    setExtraRights(SalesId, {"0102402", "0102403"});
    const auto saveGrid = [&](int opId) {
        login(opId);
        JsonObject body = CommonBody();
        // One column row for the test's grid, owned by opId, with width 100.
        body.add("gridname", "权限测试").add("rowcnt", "1").add("fldname", "staffid,gridname,s_truecolname,m_colwidth")
            .addArray("insertdata0", {QStringLiteral("%1,'权限测试','name',100").arg(opId)});
        const std::optional<JsonFields> reply = PostJson(client_, "XT_ColCfg/", body);
        QVERIFY(reply);
        // A missing msg field reads as "?" and fails the comparison.
        QCOMPARE(reply->text(u"msg").value_or("?"), QString());
    };
    // Each staffid:width of the test grid, read as administrator and sorted. After both saves this
    // is "1:100 2:100".
    const auto widths = [&] {
        login(AdminId);
        QStringList w;
        const auto t = read("aa_stafflvcfg a", "staffid,m_colwidth", "gridname='权限测试'");
        for (int r = 0; r < t->rowCount(); ++r)
            w << t->value(r, u"staffid").toString() + u':' + t->value(r, u"m_colwidth").toString();
        w.sort();
        return w.join(u' ');
    };
    saveGrid(AdminId);
    saveGrid(SalesId);
    const QString before = widths();

    login(SalesId);
    MemTable row;
    // The sales operator can't delete, resize or reassign rows when the condition takes in the
    // administrator's row as well. Moving even his own row to staffid 1 is refused.
    QVERIFY(!PostDelete1(client_, "aa_stafflvcfg", "gridname='权限测试'").isEmpty());
    QVERIFY(!PostUpdate1(0, row, client_, "aa_stafflvcfg", "m_colwidth=5", "", "", "gridname='权限测试'", QString(), QString())
                 .isEmpty());
    QVERIFY(!PostUpdate1(0, row, client_, "aa_stafflvcfg", "staffid=1", "", "", "staffid=2 and gridname='权限测试'",
                         QString(), QString())
                 .isEmpty());
    // None of the refused attempts changed anything.
    QCOMPARE(widths(), before);

    login(SalesId);
    // Limited to his own row, he may resize it.
    QCOMPARE(PostUpdate1(0, row, client_, "aa_stafflvcfg", "m_colwidth=60", "", "", "staffid=2 and gridname='权限测试'",
                         QString(), QString()),
             QString());
    login(AdminId);
    // The administrator may change another operator's row, and the last write decides the width:
    // 2:80.
    QCOMPARE(PostUpdate1(0, row, client_, "aa_stafflvcfg", "m_colwidth=80", "", "", "staffid=2 and gridname='权限测试'",
                         QString(), QString()),
             QString());
    QCOMPARE(widths(), QStringLiteral("1:100 2:80"));
    QCOMPARE(PostDelete1(client_, "aa_stafflvcfg", "gridname='权限测试'"), QString());
    setExtraRights(SalesId, {});
}

QTEST_GUILESS_MAIN(TestServerRights)
#include "tst_ServerRights.moc"
