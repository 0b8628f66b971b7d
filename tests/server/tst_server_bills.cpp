// Stock bills and quotations against a real appserver: "AA_EditBill/" for new and changed
// bills with their lines, "XT_CreateBill/", audits through "AA_YesNoDelBill/", the refusals
// that leave everything as it was, numbering under concurrent saves, and the one stock
// definition that the movements, the stock per store and the samples' stock share.

#include "Database.h"
#include "JsonReply.h"
#include "LoginState.h"
#include "MemTable.h"
#include "Requests.h"
#include "RunningServer.h"
#include "ServerLogin.h"

#include <QtTest>

#include <atomic>
#include <thread>

namespace {

// Drives a running appserver over HTTP and checks each outcome two ways: through the server's own
// answers (reply messages and views fetched as MemTable rows) and through a direct connection to
// the same database file. BillSave holds one bill save and turns it into a request body; newBill
// and changeBill fill it for the two usual cases. snapshot dumps a bill's stored rows as text, so
// a refused request can be shown to have changed nothing by comparing exact strings. The demo
// database is not reset between test functions, so every case creates the bills it needs and looks
// only at those ids or at counts taken before it acts.
constexpr int AdminId = 1;
constexpr int SalesId = 2;   // quotations only
constexpr int StoreId = 3;   // stock bills and their queries

// Describes one bill kind, so a single test body can run against stock-in, stock-out and quotation
// bills.
struct Kind {
    // Sent as "billflag" and passed to the audit action; tests also read the kind's log entries
    // under logflag flag+2 and treat 2 as the quotation kind.
    int flag;
    const char *table;
    const char *key;
    const char *detailTable;
    const char *detailKey;
    // Expected start of a proposed bill number, followed directly by the current date as yyyyMMdd.
    const char *codePrefix;
    // Sent as "billid" to "XT_CreateBill/" to ask for the next number of this kind.
    int series;
};
// Kinds[i].flag equals i for each entry, so tests index this array with a kind flag taken from
// their data rows.
const Kind Kinds[] = {
    {0, "st_inout", "inoutid", "st_inoutdetail", "inoutdetailid", "RK", 4},
    {1, "st_inout", "inoutid", "st_inoutdetail", "inoutdetailid", "CK", 5},
    {2, "st_quotation", "quotationid", "st_quotationdetail", "quotationdetailid", "BJ", 6},
};

// One new line: comma-separated column names and the matching comma-separated SQL values.
struct Line {
    QString fields;
    QString values;
};
// A changed line: a SQL assignment list applied to the existing line whose detail key is id.
struct LineEdit {
    QString assignments;
    qint64 id;
};

// An "AA_EditBill/" body as the bill frames write it, members in their order.
struct BillSave {
    // Points into Kinds; the default is stock-in, and refused-save cases may swap it to send the
    // same ids under another kind.
    const Kind *kind = &Kinds[0];
    // newBill keeps 1 for a new bill; changeBill sets 2 when header assignments are sent and 0
    // when only lines or an audit are sent.
    int updateflag = 1;
    qint64 tbid = 0;
    // Comma-separated header columns for a new bill; a change leaves it empty and sends its
    // assignments in fldcontent instead.
    QString fldname;
    QString fldcontent;
    // 1 asks the server to audit the bill as part of this save.
    int passflag = 0;
    std::vector<Line> inserts;
    std::vector<LineEdit> edits;
    std::vector<qint64> deletes;

    // Builds the JSON body on top of CommonBody with one detail table (tbcnt 1); each insert, edit
    // and delete becomes a numbered array member with a count before it, so the counts always
    // match the arrays sent.
    JsonObject body() const
    {
        const QString key = QString::fromLatin1(kind->detailKey);
        JsonObject b = CommonBody();
        b.add("modalflag", "1").add("billflag", kind->flag).add("updateflag", updateflag).add("tbid", tbid)
            .add("masterpk", kind->key).add("masterfldname", fldname).add("masterfldcontent", fldcontent)
            .add("passflag", passflag).add("tbcnt", "1").add("picfilecnt", "0").add("billid", "")
            .add("detailtbname0", kind->detailTable);
        b.add("insertcnt0", int(inserts.size()));
        int k = 0;
        for (const Line &l : inserts)
            b.addArray(QStringLiteral("insertdata%1").arg(k++), {l.fields, l.values, key + "=0", "", key});
        b.add("editcnt0", int(edits.size()));
        k = 0;
        for (const LineEdit &e : edits) {
            const QString id = key + QStringLiteral("=%1").arg(e.id);
            b.addArray(QStringLiteral("editdata%1").arg(k++), {e.assignments, id, key + "=0", id});
        }
        b.add("delcnt0", int(deletes.size()));
        k = 0;
        for (qint64 id : deletes)
            b.addArray(QStringLiteral("deldata%1").arg(k++), {key + QStringLiteral("=%1").arg(id)});
        return b;
    }
};

// A new bill of kind with lines of the given samples (qty 2 each, price 10), as operator opId.
BillSave newBill(const Kind &kind, int opId, const QList<int> &goods, int passflag = 0)
{
    BillSave s;
    s.kind = &kind;
    s.passflag = passflag;
    // Quotations have no store and no in/out type, so those two header columns are left out of
    // both lists.
    const bool stock = kind.flag != 2;
    s.fldname = QStringLiteral("billsource,billdate,opid,billtype,") + (stock ? "storeid,inouttypeid," : "")
                + QStringLiteral("companyid,linkman,departmentid,salesmanid,remark,totalqty,totalamt");
    // billtype is the kind flag for stock bills and 0 for quotations; inouttypeid is 1 for
    // stock-in and 4 for stock-out.
    s.fldcontent = QStringLiteral("0,'%1',%2,%3,").arg(QDate::currentDate().toString(Qt::ISODate)).arg(opId)
                       .arg(stock ? kind.flag : 0)
                   + (stock ? QStringLiteral("1,%1,").arg(kind.flag == 0 ? 1 : 4) : QString())
                   + QStringLiteral("3,'王''五',2,2,'新单',%1,%2").arg(goods.size() * 2).arg(goods.size() * 20);
    for (int g : goods)
        s.inserts.push_back({QStringLiteral("goodsid,qty,price,amt,remark"), QStringLiteral("%1,2,10,20,''").arg(g)});
    return s;
}

// With empty assignments the header is not written (updateflag 0), which is how an audit-only or
// lines-only save is sent.
BillSave changeBill(const Kind &kind, qint64 id, const QString &assignments)
{
    BillSave s;
    s.kind = &kind;
    s.tbid = id;
    s.updateflag = assignments.isEmpty() ? 0 : 2;
    s.fldname = QString();
    s.fldcontent = assignments;
    return s;
}

// Everything of one bill as stored: its header row and its lines in key order.
QString snapshot(Database &db, const Kind &kind, qint64 id)
{
    QString text;
    // The bill id is bound as the only parameter of both queries.
    const auto dump = [&](const QString &sql) {
        Statement s = db.query(sql, {id});
        while (s.step()) {
            for (int i = 0; i < s.columnCount(); ++i)
                text += s.value(i).toString() + u'|';
            text += u'\n';
        }
    };
    dump(QStringLiteral("SELECT * FROM %1 WHERE %2=?").arg(kind.table, kind.key));
    dump(QStringLiteral("SELECT * FROM %1 WHERE %2=? ORDER BY 1").arg(kind.detailTable, kind.key));
    return text;
}

}  // namespace

class TestServerBills : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void newBillsAreNumberedWithTheirLines_data();
    void newBillsAreNumberedWithTheirLines();
    void proposedNumbersOfBillSeriesOnly_data();
    void proposedNumbersOfBillSeriesOnly();
    void changesTouchOnlyTheirParts();
    void refusedSavesChangeNothing_data();
    void refusedSavesChangeNothing();
    void auditsFollowRightsAndState();
    void stockViewsAgreeThroughAuditsAndUnaudits();
    void concurrentSavesGetDistinctNumbers();
    void logEntriesOfTheKindsBrowsed_data();
    void logEntriesOfTheKindsBrowsed();
    void theNextBillAfterADeleteHasItsOwnHistory();
    void genericWritesOfBillTablesAreRefused_data();
    void genericWritesOfBillTablesAreRefused();
    void headerTotalsAreTheSumsOfTheStoredLines_data();
    void headerTotalsAreTheSumsOfTheStoredLines();

private:
    // Posts with the logged-in client; an empty optional means no usable reply came back.
    std::optional<JsonFields> post(const QString &action, const JsonObject &body)
    {
        return PostJson(client_, action, body);
    }
    // Returns the reply's message, which is empty on success, or a placeholder text when the reply
    // or its message is missing.
    QString saveMessage(const BillSave &s);
    // Returns 0 and logs a warning when the save is refused, so callers check for an id above 0.
    qint64 saveNew(const BillSave &s);
    QString yesNoDel(int proflag, const Kind &kind, qint64 id) { return PostYesNoDelBill(client_, 1, proflag, kind.flag, int(id)); }
    QString proposedNumber(int series);
    QVariant scalar(const QString &sql) { return db().scalar(sql); }
    Database &db()
    {
        // Opens its own connection to the server's database file on first use and keeps it for
        // later reads and direct writes.
        if (!db_)
            db_ = std::make_unique<Database>(server_->app().settings().databasePath);
        return *db_;
    }
    // Fetches view rows through the server with its access rules applied, unlike scalar, which
    // reads the file directly; a refused query leaves the table not open.
    std::unique_ptr<MemTable> rows(const QString &view, const QString &condition, const QString &sort = QString());

    std::unique_ptr<RunningServer> server_;
    std::unique_ptr<Database> db_;
    HttpClient client_;
};

void TestServerBills::initTestCase()
{
    // Sets the global BaseUrl that the request helpers use, so no request may be sent before this
    // runs.
    server_ = std::make_unique<RunningServer>(20);
    QVERIFY(server_->isListening());
    BaseUrl = server_->baseUrl();
}

// Runs before each test function and each data row, so every case starts logged in as the
// administrator unless it logs in again.
void TestServerBills::init() { QVERIFY(LoginDemoOperator(client_, AdminId)); }

QString TestServerBills::saveMessage(const BillSave &s)
{
    auto reply = post(QStringLiteral("AA_EditBill/"), s.body());
    return reply ? reply->text(u"msg").value_or(QStringLiteral("no msg")) : QStringLiteral("no reply");
}

qint64 TestServerBills::saveNew(const BillSave &s)
{
    auto reply = post(QStringLiteral("AA_EditBill/"), s.body());
    // A reply without a "msg" member counts as refused, because the fallback "?" is not empty.
    if (!reply || !reply->text(u"msg").value_or(QStringLiteral("?")).isEmpty()) {
        qWarning("save refused: %s", reply ? qPrintable(reply->text(u"msg").value_or(QString())) : "no reply");
        return 0;
    }
    return reply->text(u"tbid").value_or(QString()).toLongLong();
}

QString TestServerBills::proposedNumber(int series)
{
    JsonObject body = CommonBody();
    body.add("billid", series).add("referbillid", "0");
    auto reply = post(QStringLiteral("XT_CreateBill/"), body);
    return reply ? reply->text(u"billcode").value_or(QString()) : QString();
}

std::unique_ptr<MemTable> TestServerBills::rows(const QString &view, const QString &condition, const QString &sort)
{
    auto t = std::make_unique<MemTable>();
    PostGetPackData(*t, client_, 0, view, QStringLiteral("*"), sort, 1, condition);
    return t;
}

void TestServerBills::newBillsAreNumberedWithTheirLines_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("opId");
    QTest::newRow("stock-in") << 0 << StoreId;
    QTest::newRow("stock-out") << 1 << StoreId;
    QTest::newRow("quotation") << 2 << SalesId;
}

void TestServerBills::newBillsAreNumberedWithTheirLines()
{
    QFETCH(int, kind);
    QFETCH(int, opId);
    const Kind &k = Kinds[kind];
    QVERIFY(LoginDemoOperator(client_, opId));
    // The proposed number is shown, not taken: asking twice gives it twice, and the save takes it.
    const QString proposed = proposedNumber(k.series);
    // Checked only as a prefix, because the counter part of the number differs from run to run.
    QVERIFY2(proposed.startsWith(QLatin1String(k.codePrefix) + QDate::currentDate().toString("yyyyMMdd")),
             qPrintable(proposed));
    // Asking again must return the same number, which shows that proposing a number does not use
    // it up.
    QCOMPARE(proposedNumber(k.series), proposed);

    const qint64 id = saveNew(newBill(k, opId, {5, 6}));
    QVERIFY(id > 0);
    const QString view = kind == 2 ? QStringLiteral("v_st_quotation") : QStringLiteral("v_st_inout");
    auto header = rows(view, QStringLiteral("%1=%2").arg(k.key).arg(id));
    QCOMPARE(header->rowCount(), 1);
    QCOMPARE(header->fieldText(u"billcode"), proposed);
    QCOMPARE(header->fieldText(u"linkman"), QStringLiteral("王'五"));
    QCOMPARE(header->fieldValue(u"billstate").toInt(), 0);
    QCOMPARE(header->fieldValue(u"opid").toInt(), opId);
    QVERIFY(header->fieldValue(u"billdate").toDate() == QDate::currentDate());
    // After the save uses the proposed number, the next proposal must differ from it.
    QVERIFY(proposedNumber(k.series) != proposed);

    auto lines = rows(view + QStringLiteral("detail"), QStringLiteral("%1=%2").arg(k.key).arg(id));
    QCOMPARE(lines->rowCount(), 2);
    // newBill prices every line at qty 2 × 10, so each stored line's amount is 20.
    QCOMPARE(lines->fieldValue(u"amt").toDouble(), 20.0);
    QVERIFY(!lines->fieldText(u"by_goodsname").isEmpty());

    // The log is read under logflag kind+2, for example 2 for stock-in and 4 for quotations.
    auto log = rows(QStringLiteral("v_xt_log"), QStringLiteral("billid=%1 and logflag=%2").arg(id).arg(kind + 2));
    QCOMPARE(log->rowCount(), 1);
    QCOMPARE(log->fieldText(u"billcode"), proposed);
    QCOMPARE(log->fieldText(u"opcontent"), QStringLiteral("新增单据（明细：新增2，修改0，删除0）"));
}

void TestServerBills::proposedNumbersOfBillSeriesOnly_data()
{
    QTest::addColumn<int>("opId");
    QTest::addColumn<int>("series");
    QTest::addColumn<QString>("message");
    QTest::newRow("samples are numbered by their own save") << AdminId << 1 << "该编号类型不能在此生成！";
    QTest::newRow("no series") << AdminId << 0 << "该编号类型不能在此生成！";
    QTest::newRow("stock-in without its right") << SalesId << 4 << "操作被阻止！\r\n原因：您没有此项权限！";
    QTest::newRow("quotation with its right") << SalesId << 6 << "";
}

void TestServerBills::proposedNumbersOfBillSeriesOnly()
{
    QFETCH(int, opId);
    QFETCH(int, series);
    QFETCH(QString, message);
    QVERIFY(LoginDemoOperator(client_, opId));
    JsonObject body = CommonBody();
    body.add("billid", series).add("referbillid", "0");
    auto reply = post(QStringLiteral("XT_CreateBill/"), body);
    QVERIFY(reply);
    QCOMPARE(reply->text(u"msg").value_or(QStringLiteral("?")), message);
    // A billcode is returned exactly when no message is, so a refusal must not leak a number.
    QCOMPARE(reply->text(u"billcode").value_or(QStringLiteral("?")).isEmpty(), !message.isEmpty());
}

void TestServerBills::changesTouchOnlyTheirParts()
{
    const Kind &k = Kinds[0];
    const qint64 id = saveNew(newBill(k, AdminId, {7, 8, 9}));
    const qint64 other = saveNew(newBill(k, AdminId, {7}));
    QVERIFY(id > 0 && other > 0);
    // The other bill's snapshot is taken before any change so that it can be shown to be left
    // unchanged at the end.
    const QString otherBefore = snapshot(db(), k, other);
    const QString oldStamp = QStringLiteral("2000-01-02 03:04:05");
    // Writes an old stamp directly so that the next save can be seen to replace it.
    db().run(QStringLiteral("UPDATE st_inout SET updatetime=? WHERE inoutid=?"), {oldStamp, id});
    const QString before = snapshot(db(), k, id);

    // Remark only, and the bill's stamp.
    QCOMPARE(saveMessage(changeBill(k, id, QStringLiteral("remark='急件'"))), QString());
    const QString stamp = scalar(QStringLiteral("SELECT updatetime FROM st_inout WHERE inoutid=%1").arg(id)).toString();
    QVERIFY(stamp != oldStamp);
    QString expected = before;
    // The expected state is the old snapshot with only the remark and the stamp swapped, so any
    // other changed column would fail the comparison.
    expected.replace(QStringLiteral("|新单|"), QStringLiteral("|急件|")).replace(u'|' + oldStamp + u'|', u'|' + stamp + u'|');
    QCOMPARE(snapshot(db(), k, id), expected);

    // A cleared customer, a changed number, and lines inserted, edited and deleted in one save.
    auto lines = rows(QStringLiteral("st_inoutdetail"), QStringLiteral("inoutid=%1").arg(id));
    QCOMPARE(lines->rowCount(), 3);
    // The lines come in key order: first is the line of sample 7 and second that of sample 8.
    const qint64 first = lines->value(0, u"inoutdetailid").toLongLong();
    const qint64 second = lines->value(1, u"inoutdetailid").toLongLong();
    BillSave s = changeBill(k, id, QStringLiteral("companyid=NULL,billcode='RK-TYPED',totalqty=7"));
    s.edits = {{QStringLiteral("qty=5,amt=50,remark='改'"), first}};
    s.deletes = {second};
    // The second new line has a field list of its own after one that names the link.
    s.inserts = {{QStringLiteral("inoutid,goodsid,qty,price,amt"), QStringLiteral("0,10,1,10,10")},
                 {QStringLiteral("goodsid,qty"), QStringLiteral("11,3")}};
    QCOMPARE(saveMessage(s), QString());
    QCOMPARE(scalar(QStringLiteral("SELECT companyid IS NULL FROM st_inout WHERE inoutid=%1").arg(id)).toInt(), 1);
    QCOMPARE(scalar(QStringLiteral("SELECT billcode FROM st_inout WHERE inoutid=%1").arg(id)).toString(),
             QStringLiteral("RK-TYPED"));
    QCOMPARE(scalar(QStringLiteral("SELECT group_concat(goodsid||':'||qty, ',') FROM (SELECT goodsid, qty FROM "
                                   "st_inoutdetail WHERE inoutid=%1 ORDER BY inoutdetailid)").arg(id)).toString(),
             QStringLiteral("7:5.0,9:2.0,10:1.0,11:3.0"));
    QCOMPARE(snapshot(db(), k, other), otherBefore);
    auto log = rows(QStringLiteral("v_xt_log"), QStringLiteral("billid=%1 and logflag=2").arg(id), "logid asc");
    // Three entries: the creation, the remark change and the combined change; the refused save
    // below comes after this count.
    QCOMPARE(log->rowCount(), 3);
    QCOMPARE(log->value(2, u"opcontent").toString(), QStringLiteral("修改单据（明细：新增2，修改1，删除1）"));

    // Taking another bill's number is refused.
    const QString otherCode = scalar(QStringLiteral("SELECT billcode FROM st_inout WHERE inoutid=%1").arg(other)).toString();
    QCOMPARE(saveMessage(changeBill(k, id, QStringLiteral("billcode='%1'").arg(otherCode))),
             QStringLiteral("【单据编号】已存在，请重新输入！"));

    // Audit only: header untouched, no lines; the auditor and date are stored.
    BillSave audit = changeBill(k, id, QString());
    audit.passflag = 1;
    QCOMPARE(saveMessage(audit), QString());
    auto header = rows(QStringLiteral("v_st_inout"), QStringLiteral("inoutid=%1").arg(id));
    QCOMPARE(header->fieldValue(u"billstate").toInt(), 1);
    QCOMPARE(header->fieldText(u"by_emp"), QStringLiteral("管理员"));
    QVERIFY(!header->fieldText(u"empdate").isEmpty());
}

void TestServerBills::refusedSavesChangeNothing_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("opId");
    QTest::addColumn<QString>("message");
    QTest::newRow("edit of another bill's line") << 0 << AdminId << QStringLiteral("不属于当前记录");
    QTest::newRow("delete of another bill's line") << 1 << AdminId << QStringLiteral("不属于当前记录");
    QTest::newRow("line moved to another bill") << 2 << AdminId << QStringLiteral("不能移到其它记录");
    QTest::newRow("audited bill changed") << 3 << AdminId << QStringLiteral("该单据已审核，不能修改！");
    QTest::newRow("audited bill audited again") << 4 << AdminId << QStringLiteral("该单据已审核，不能修改！");
    QTest::newRow("header column of the server") << 5 << AdminId << QStringLiteral("单据表头不能保存的字段：billstate");
    QTest::newRow("header value not a constant") << 6 << AdminId << QStringLiteral("单据表头的值只能是常量");
    QTest::newRow("quotation of a stock bill's id") << 7 << AdminId << QStringLiteral("该单据不存在或已被删除！");
    QTest::newRow("changing without the right") << 8 << SalesId << QStringLiteral("您没有此项权限");
    QTest::newRow("audit without the right") << 9 << SalesId << QStringLiteral("您没有此项权限");
    QTest::newRow("line of a sample that does not exist") << 10 << AdminId << QStringLiteral("单据引用的样品或资料不存在，保存失败！");
    QTest::newRow("later line of the same fields with a column as value") << 11 << AdminId << QStringLiteral("此处不允许引用列：qty");
    QTest::newRow("later line naming an unknown column") << 12 << AdminId << QStringLiteral("未知的列：qtyx");
    QTest::newRow("update stamp of the client") << 13 << AdminId << QStringLiteral("单据表头不能保存的字段：updatetime");
}

void TestServerBills::refusedSavesChangeNothing()
{
    QFETCH(int, kind);
    QFETCH(int, opId);
    QFETCH(QString, message);
    const Kind &in = Kinds[0];
    // Three fresh bills for each row: one to change, one whose line is reached for, and one
    // audited when it is saved.
    const qint64 id = saveNew(newBill(in, AdminId, {11, 12}));
    const qint64 other = saveNew(newBill(in, AdminId, {13}));
    const qint64 audited = saveNew(newBill(in, AdminId, {14}, 1));
    QVERIFY(id > 0 && other > 0 && audited > 0);
    const qint64 otherLine = scalar(QStringLiteral("SELECT inoutdetailid FROM st_inoutdetail WHERE inoutid=%1").arg(other)).toLongLong();
    const qint64 ownLine = scalar(QStringLiteral("SELECT min(inoutdetailid) FROM st_inoutdetail WHERE inoutid=%1").arg(id)).toLongLong();
    // Snapshots of all three bills and the count of bill log entries are taken before any change
    // is attempted.
    const QString before = snapshot(db(), in, id) + snapshot(db(), in, other) + snapshot(db(), in, audited);
    const qint64 logRows = scalar(QStringLiteral("SELECT count(*) FROM xt_log WHERE logflag IN (2,3,4)")).toLongLong();

    // Every case starts from an otherwise valid remark change to the first bill and then adds the
    // single cause of refusal.
    BillSave s = changeBill(in, id, QStringLiteral("remark='改过'"));
    switch (kind) {
    // Cases 0–2 reach for a line of the other bill or move one of its own lines there.
    case 0: s.edits = {{QStringLiteral("qty=99"), otherLine}}; break;
    case 1: s.deletes = {otherLine}; break;
    case 2: s.edits = {{QStringLiteral("inoutid=%1").arg(other), ownLine}}; break;
    case 3: s.tbid = audited; break;
    // Case 4 re-audits the bill that was already audited when it was saved.
    case 4: s = changeBill(in, audited, QString()); s.passflag = 1; break;
    case 5: s.fldcontent = QStringLiteral("remark='改过',billstate=1"); break;
    case 6: s.fldcontent = QStringLiteral("remark=linkman"); break;
    // Case 7 sends the stock bill's id as a quotation.
    case 7: s.kind = &Kinds[2]; break;
    // Case 8 keeps the plain change; the refusal comes only from logging in as the salesman below.
    case 8: break;
    case 9: s = changeBill(in, id, QString()); s.passflag = 1; break;
    case 10: s.inserts = {{QStringLiteral("goodsid,qty"), QStringLiteral("999999,1")}}; break;
    case 11: s.inserts = {{QStringLiteral("goodsid,qty"), QStringLiteral("11,1")}, {QStringLiteral("goodsid,qty"), QStringLiteral("12,qty")}}; break;
    case 12: s.inserts = {{QStringLiteral("goodsid,qty"), QStringLiteral("11,1")}, {QStringLiteral("goodsid,qtyx"), QStringLiteral("12,1")}}; break;
    case 13: s.fldcontent = QStringLiteral("remark='改过',updatetime='2000-01-01 00:00:00'"); break;
    }
    // Login comes after building the save, so the bills above are always created by the
    // administrator.
    QVERIFY(LoginDemoOperator(client_, opId));
    const QString reply = saveMessage(s);
    // Checked with contains, because the reply may wrap the reason in longer text.
    QVERIFY2(reply.contains(message), qPrintable(reply));
    // The three snapshots and the log count must match, so a refused save may write neither part
    // of a bill nor a log entry.
    QCOMPARE(snapshot(db(), in, id) + snapshot(db(), in, other) + snapshot(db(), in, audited), before);
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM xt_log WHERE logflag IN (2,3,4)")).toLongLong(), logRows);
    // The same content is accepted once the cause is gone (here: as the administrator, on an own line).
    if (kind == 8) {
        QVERIFY(LoginDemoOperator(client_, AdminId));
        QCOMPARE(saveMessage(s), QString());
    }
}

void TestServerBills::auditsFollowRightsAndState()
{
    // All audit, unaudit and delete calls below act on the one quotation created by the salesman.
    const Kind &quotation = Kinds[2];
    QVERIFY(LoginDemoOperator(client_, SalesId));
    const qint64 id = saveNew(newBill(quotation, SalesId, {3}));
    QVERIFY(id > 0);
    // The store keeper has no right on the quotation query; the salesman has no audit in it.
    QVERIFY(LoginDemoOperator(client_, StoreId));
    QVERIFY(yesNoDel(0, quotation, id).contains(QStringLiteral("您没有此项权限")));
    QVERIFY(LoginDemoOperator(client_, AdminId));
    // The administrator's audit must succeed and store the administrator as auditor.
    QCOMPARE(yesNoDel(0, quotation, id), QString());
    QCOMPARE(rows("v_st_quotation", QStringLiteral("quotationid=%1").arg(id))->fieldText(u"by_emp"), QStringLiteral("管理员"));
    // A second audit is refused, and so is deleting while the bill is audited.
    QCOMPARE(yesNoDel(0, quotation, id), QStringLiteral("只有待审核的单据才能审核！"));
    QCOMPARE(yesNoDel(2, quotation, id), QStringLiteral("只有待审核的单据才能删除！"));
    // proflag 1 unaudits, which clears the auditor and returns the bill to state 0; only then may
    // proflag 2 delete it.
    QCOMPARE(yesNoDel(1, quotation, id), QString());
    auto header = rows("v_st_quotation", QStringLiteral("quotationid=%1").arg(id));
    QCOMPARE(header->fieldValue(u"billstate").toInt(), 0);
    QVERIFY(header->fieldText(u"by_emp").isEmpty());
    QCOMPARE(yesNoDel(2, quotation, id), QString());
    // Deleting the bill also removes its lines.
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM st_quotationdetail WHERE quotationid=%1").arg(id)).toInt(), 0);
    QCOMPARE(yesNoDel(2, quotation, id), QStringLiteral("该单据不存在或已被删除！"));
    // A stock bill's id under another kind is not that kind's bill.
    const qint64 stockOut = saveNew(newBill(Kinds[1], AdminId, {3}));
    // stockOut is a stock-out id, so asking to audit it as stock-in must report that no such bill
    // exists.
    QCOMPARE(yesNoDel(0, Kinds[0], stockOut), QStringLiteral("该单据不存在或已被删除！"));

    auto log = rows("v_xt_log", QStringLiteral("billid=%1 and logflag=4").arg(id), "logid asc");
    QStringList events;
    for (int r = 0; r < log->rowCount(); ++r)
        events << log->value(r, u"opcontent").toString();
    // The log keeps the whole history in order, the deletion included, even though the bill is
    // gone.
    QCOMPARE(events, (QStringList{"新增单据（明细：新增1，修改0，删除0）", "审核单据", "反审核单据", "删除单据"}));
}

void TestServerBills::stockViewsAgreeThroughAuditsAndUnaudits()
{
    // Reads one sample's stock from the goods list, the per-store sum, the movement sum and raw
    // audited lines, and returns NaN when any two differ, so each comparison also checks that all
    // four sources agree.
    const auto stockOf = [&](int goodsId) {
        const double listed = scalar(QStringLiteral("SELECT stock FROM v_aa_goodslist WHERE goodsid=%1").arg(goodsId)).toDouble();
        const double perStore = scalar(QStringLiteral("SELECT ifnull(sum(stock),0) FROM v_st_partstock WHERE goodsid=%1").arg(goodsId)).toDouble();
        const double moved = scalar(QStringLiteral("SELECT ifnull(sum(signedqty),0) FROM w_r_st_inoutdetail WHERE goodsid=%1").arg(goodsId)).toDouble();
        const double fromLines = scalar(QStringLiteral(
            "SELECT ifnull(sum(CASE h.billtype WHEN 0 THEN d.qty ELSE -d.qty END),0) FROM st_inoutdetail d "
            "JOIN st_inout h ON h.inoutid=d.inoutid WHERE h.billstate=1 AND d.goodsid=%1").arg(goodsId)).toDouble();
        if (listed != perStore || listed != moved || listed != fromLines)
            qWarning("stock of %d: list %g, stores %g, movements %g, lines %g", goodsId, listed, perStore, moved, fromLines);
        return listed == perStore && listed == moved && listed == fromLines ? listed : qQNaN();
    };
    const int goods = 250;   // no demo bill names it
    QCOMPARE(stockOf(goods), 0.0);
    // Two audited in lines of qty 2 each give +4.
    const qint64 in = saveNew(newBill(Kinds[0], AdminId, {goods, goods}, 1));   // audited on save: +4
    QCOMPARE(stockOf(goods), 4.0);
    const qint64 out = saveNew(newBill(Kinds[1], AdminId, {goods}));            // not audited: nothing yet
    QCOMPARE(stockOf(goods), 4.0);
    // An audited quotation adds no movement.
    saveNew(newBill(Kinds[2], AdminId, {goods}, 1));                            // quotations move no stock
    QCOMPARE(stockOf(goods), 4.0);
    QCOMPARE(yesNoDel(0, Kinds[1], out), QString());
    // Auditing the out bill takes 2 away: 4 − 2 = 2.
    QCOMPARE(stockOf(goods), 2.0);
    // Three movement rows: the two in lines and the one out line; the quotation line is not among
    // them.
    QCOMPARE(rows("w_r_st_inoutdetail", QStringLiteral("goodsid=%1").arg(goods))->rowCount(), 3);
    QCOMPARE(yesNoDel(1, Kinds[0], in), QString());
    // Unauditing the in bill removes its +4 while the audited out bill remains, leaving 2 − 4 =
    // −2.
    QCOMPARE(stockOf(goods), -2.0);
    QCOMPARE(rows("v_st_partstock", QStringLiteral("goodsid=%1").arg(goods))->fieldValue(u"stock").toDouble(), -2.0);
    QCOMPARE(yesNoDel(1, Kinds[1], out), QString());
    // Unauditing the out bill too leaves no movement, so the stock is back to 0.
    QCOMPARE(stockOf(goods), 0.0);
}

void TestServerBills::concurrentSavesGetDistinctNumbers()
{
    constexpr int Clients = 8;
    constexpr int SavesEach = 6;
    std::atomic<int> failures{0};
    std::vector<std::vector<qint64>> ids(Clients);
    // Every thread sends the same new-bill body, so only the server can give the bills different
    // numbers.
    const JsonObject body = newBill(Kinds[1], AdminId, {20, 21, 22}).body();
    std::vector<std::thread> threads;
    for (int c = 0; c < Clients; ++c)
        threads.emplace_back([&, c] {
            HttpClient client;
            for (int i = 0; i < SavesEach; ++i) {
                auto reply = PostJson(client, QStringLiteral("AA_EditBill/"), body);
                if (!reply || !reply->text(u"msg").value_or(QStringLiteral("?")).isEmpty())
                    ++failures;
                else
                    ids[size_t(c)].push_back(reply->text(u"tbid").value_or(QString()).toLongLong());
            }
        });
    for (std::thread &t : threads)
        t.join();
    QCOMPARE(failures.load(), 0);
    QStringList idList;
    for (const auto &list : ids)
        for (qint64 id : list)
            idList << QString::number(id);
    // 8 clients × 6 saves = 48 bills, each with 3 lines, so 144 lines.
    QCOMPARE(idList.size(), Clients * SavesEach);
    const QString in = idList.join(u',');
    QCOMPARE(scalar(QStringLiteral("SELECT count(DISTINCT billcode) FROM st_inout WHERE inoutid IN (%1)").arg(in)).toInt(),
             Clients * SavesEach);
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM st_inoutdetail WHERE inoutid IN (%1)").arg(in)).toInt(),
             Clients * SavesEach * 3);
    // No two stock bills in the whole table share a number, demo bills included.
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM (SELECT billcode FROM st_inout GROUP BY billcode HAVING count(*)>1)")).toInt(), 0);
}

void TestServerBills::logEntriesOfTheKindsBrowsed_data()
{
    QTest::addColumn<int>("opId");
    QTest::addColumn<QString>("condition");
    // Rows use "refused" when the view must not open at all; otherwise the sorted distinct
    // logflags read, joined by commas, where an empty text means the view opened with no rows.
    QTest::addColumn<QString>("kinds");   // the logflags read; empty: refused
    QTest::newRow("store keeper: stock bills") << StoreId << QString() << "2,3";
    QTest::newRow("salesman: quotations, not stock bills") << SalesId << "logflag in (2,3,4)" << "4";
    QTest::newRow("another kind asked for") << StoreId << "logflag=4" << "";
    QTest::newRow("one bill's entries") << StoreId << "billid=1 and logflag=2" << "2";
    // A condition that closes the server's parenthesis early must be refused as a whole, not
    // widened.
    QTest::newRow("parentheses reaching out") << StoreId << "1=1) or (1=1" << "refused";
    QTest::newRow("administrator: everything") << AdminId << "logflag in (0,2)" << "0,2";
}

void TestServerBills::logEntriesOfTheKindsBrowsed()
{
    QFETCH(int, opId);
    QFETCH(QString, condition);
    QFETCH(QString, kinds);
    QVERIFY(LoginDemoOperator(client_, opId));
    auto log = rows("v_xt_log", condition);
    // A refused query yields a table that is not open, which is checked instead of its rows.
    if (kinds == QLatin1String("refused")) {
        QVERIFY(!log->isOpen());
        return;
    }
    QVERIFY(log->isOpen());
    // Collected as a set so that the comparison depends only on which logflags appear, not on how
    // many rows or in what order.
    QSet<QString> seen;
    for (int r = 0; r < log->rowCount(); ++r)
        seen << log->value(r, u"logflag").toString();
    QStringList read(seen.begin(), seen.end());
    read.sort();
    QCOMPARE(read.join(u','), kinds);
}

void TestServerBills::theNextBillAfterADeleteHasItsOwnHistory()
{
    // Runs for all three kinds: a bill is created and deleted, then another is created.
    for (const Kind &kind : Kinds) {
        const qint64 old = saveNew(newBill(kind, AdminId, {3}));
        QVERIFY(old > 0);
        QCOMPARE(yesNoDel(2, kind, old), QString());
        const qint64 next = saveNew(newBill(kind, AdminId, {4}));
        // The new id must be larger than the deleted one, and its log must hold only its own
        // creation, none of the deleted bill's entries.
        QVERIFY2(next > old, kind.table);
        auto log = rows("v_xt_log", QStringLiteral("billid=%1 and logflag=%2").arg(next).arg(2 + kind.flag), "logid asc");
        QCOMPARE(log->rowCount(), 1);
        QCOMPARE(log->value(0, u"opcontent").toString(), QStringLiteral("新增单据（明细：新增1，修改0，删除0）"));
    }
}

void TestServerBills::genericWritesOfBillTablesAreRefused_data()
{
    QTest::addColumn<QString>("write");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("lines");
    // For inserts the text is "fields|values" and is split at '|'; for updates it is the
    // assignment list; deletes do not use it.
    QTest::addColumn<QString>("text");   // fields|values, or assignments
    QTest::newRow("an audit in another's name") << "update" << 0 << false << "billstate=1,empid=2";
    QTest::newRow("a line of an audited bill") << "update" << 0 << true << "qty=999";
    QTest::newRow("an audited bill's number cleared") << "update" << 1 << false << "billcode=NULL";
    QTest::newRow("a quotation deleted") << "delete" << 2 << false << "";
    QTest::newRow("a quotation line deleted") << "delete" << 2 << true << "";
    QTest::newRow("a bill inserted") << "insert" << 0 << false << "billtype,billcode|0,'RK-FAKE'";
}

// Bills change through their own actions only, which keep their rules and write their log,
// administrators included.
void TestServerBills::genericWritesOfBillTablesAreRefused()
{
    QFETCH(QString, write);
    QFETCH(int, kind);
    QFETCH(bool, lines);
    QFETCH(QString, text);
    const Kind &k = Kinds[kind];
    // The bill is audited on save, so the updates here also try to touch an audited bill.
    const qint64 id = saveNew(newBill(k, AdminId, {3}, 1));
    QVERIFY(id > 0);
    const QString before = snapshot(db(), k, id);
    const qint64 logRows = scalar("SELECT count(*) FROM xt_log").toLongLong();
    // lines chooses the detail table, while the condition always selects by the bill's key, so a
    // line write reaches every line of that bill.
    const QString table = QString::fromLatin1(lines ? k.detailTable : k.table);
    const QString condition = QStringLiteral("%1=%2").arg(k.key).arg(id);
    MemTable unused;
    QString msg;
    if (write == QLatin1String("update"))
        msg = PostUpdate1(0, unused, client_, table, text, "", "", condition, QString(), QString());
    else if (write == QLatin1String("delete"))
        msg = PostDelete1(client_, table, condition);
    else
        msg = PostInsert1(0, unused, client_, table, text.section(u'|', 0, 0), text.section(u'|', 1), "", "单据",
                          QString::fromLatin1(k.key), 0, 0, 0, QString());
    // Each generic write must be refused with a message containing that phrase, the administrator
    // included.
    QVERIFY2(msg.contains(QStringLiteral("单据只能")), qPrintable(msg));
    QCOMPARE(snapshot(db(), k, id), before);
    QCOMPARE(scalar("SELECT count(*) FROM xt_log").toLongLong(), logRows);
    // The insert case must not leave a new bill with the fake number.
    QCOMPARE(scalar("SELECT count(*) FROM st_inout WHERE billcode='RK-FAKE'").toInt(), 0);
}

void TestServerBills::headerTotalsAreTheSumsOfTheStoredLines_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("path");
    for (const Kind &k : Kinds) {
        // st_inout appears twice, so " out" keeps the stock-out row names distinct: 3 kinds × 5
        // paths gives 15 rows.
        const QByteArray name = QByteArray(k.table) + (k.flag == 1 ? " out" : "");
        for (const char *path : {"new bill", "lines changed", "header only", "lines only", "audited with its save"})
            QTest::newRow(name + ": " + path) << k.flag << QString::fromLatin1(path);
    }
}

// Every save that writes a header or lines leaves the header's totals at the sums of the lines as
// stored, whatever totals the client sent, and stamps the bill with the saving operator.
void TestServerBills::headerTotalsAreTheSumsOfTheStoredLines()
{
    QFETCH(int, kind);
    QFETCH(QString, path);
    const Kind &k = Kinds[kind];
    // Three of the paths save the bill first and then change it; "new bill" and "audited with its
    // save" check the first save itself.
    const bool changed = path != QLatin1String("new bill") && path != QLatin1String("audited with its save");
    // A change is made by another operator than the bill's.
    const int saver = path == QLatin1String("audited with its save") ? AdminId : kind == 2 ? SalesId : StoreId;
    // For the change paths the administrator creates the bill, so the stamp check shows that a
    // change stamps the operator who changed it.
    const int creator = changed ? AdminId : saver;
    QVERIFY(LoginDemoOperator(client_, creator));
    BillSave s = newBill(k, creator, {3, 4, 5}, path == QLatin1String("audited with its save") ? 1 : 0);
    // Three lines give totals 6 and 60; the last four characters "6,60" are replaced, so the
    // header claims 999 and 1.
    QVERIFY(s.fldcontent.endsWith(QLatin1String(",6,60")));
    s.fldcontent.replace(s.fldcontent.size() - 4, 4, QStringLiteral("999,1"));   // totals the lines do not have
    const qint64 id = saveNew(s);
    QVERIFY(id > 0);
    if (changed) {
        const QString lineSql =
            QStringLiteral("SELECT %1 FROM %2 WHERE %3=%4 ORDER BY 1").arg(k.detailKey, k.detailTable, k.key).arg(id);
        BillSave change =
            changeBill(k, id, path == QLatin1String("lines only") ? QString() : QStringLiteral("totalqty=7,totalamt=70"));
        if (path != QLatin1String("header only")) {
            // The lowest-keyed line is edited, the highest-keyed line deleted and a small line
            // added: quantities 4.5 + 2 + 0.1 = 6.6 and amounts 45.25 + 20 + 0.3 = 65.55.
            change.edits = {{QStringLiteral("qty=4.5,amt=45.25"), scalar(lineSql).toLongLong()}};
            change.deletes = {scalar(lineSql + QStringLiteral(" DESC")).toLongLong()};
            change.inserts = {{QStringLiteral("goodsid,qty,price,amt"), QStringLiteral("6,0.1,3,0.3")}};
        }
        QVERIFY(LoginDemoOperator(client_, saver));
        QCOMPARE(saveMessage(change), QString());
    }
    // One row with the stored header totals next to the sums of the stored lines, plus the
    // updating operator and stamp.
    Statement bill = db().query(QStringLiteral("SELECT h.totalqty, h.totalamt, (SELECT sum(qty) FROM %1 d WHERE d.%2=h.%2), "
                                               "(SELECT sum(amt) FROM %1 d WHERE d.%2=h.%2), h.updateopid, h.updatetime "
                                               "FROM %3 h WHERE h.%2=?")
                                    .arg(k.detailTable, k.key, k.table),
                                {id});
    QVERIFY(bill.step());
    QCOMPARE(bill.value(0).toDouble(), bill.value(2).toDouble());
    QCOMPARE(bill.value(1).toDouble(), bill.value(3).toDouble());
    // Neither 999 from the new bill nor 7 from a header change may survive; for "header only" the
    // lines are unchanged, so the totals must stay at 6.
    QVERIFY(bill.value(0).toDouble() != 999 && bill.value(0).toDouble() != 7);
    QCOMPARE(bill.value(4).toInt(), saver);
    QVERIFY(!bill.value(5).toString().isEmpty());
}

QTEST_GUILESS_MAIN(TestServerBills)
#include "tst_server_bills.moc"
