// "AA_EditMulit/" against a real appserver: a sample with its raw-material lines
// saved in one transaction, numbering, the duplicate test, which lines a save may
// touch, the operation log; and the delete rule of samples used by bills.

#include "JsonReply.h"
#include "LoginState.h"
#include "MemTable.h"
#include "Requests.h"
#include "RunningServer.h"
#include "ServerLogin.h"

#include <QtTest>

namespace {

// Operator id passed to LoginDemoOperator before every test function and every data row, so each
// save and delete runs as this logged-in operator.
constexpr int AdminId = 1;

// One detail row to insert: a comma-separated column list and a matching SQL value list, which
// body() wraps into an insertdataN array.
struct Line {
    QString fields;
    QString values;
};

// One detail row to change: SQL assignment text plus the goodsmaterialsid of the row it targets;
// body() turns the id into the key "goodsmaterialsid=<id>".
struct LineEdit {
    QString assignments;
    qint64 id;
};

// A save body as the sample editor sends it, with detail table 0 aa_goodsmaterials.
struct Save {
    // 1 saves a new sample, which is the default; editSample sets 2 so the master row is updated
    // instead.
    int updateflag = 1;
    QString fldname;
    QString fldcontent;
    QString condition;
    int billflag = 0;
    std::vector<Line> inserts;
    std::vector<LineEdit> edits;
    QStringList deletes;   // "goodsmaterialsid=" + id

    // Builds the request: fixed header fields naming aa_goods keyed by goodsid, with one detail
    // table; condition is sent both as condition and as checkid. Then come a count and numbered
    // arrays for inserts, edits and deletes in turn. For example, two inserts give insertcnt0=2
    // with insertdata0 and insertdata1, and an empty list gives a count of 0 and no arrays.
    JsonObject body() const
    {
        JsonObject b = CommonBody();
        b.add("updateflag", updateflag).add("tbcnt", "1").add("tbname", "aa_goods").add("fldname", fldname)
            .add("fldcontent", fldcontent).add("condition", condition).add("repeat", "样品编号").add("tbid", "goodsid")
            .add("checkid", condition).add("checkfld", "goodsid<0").add("m_tbid", "0").add("billflag", billflag)
            .add("billid", "1").add("referbillid", "0").add("detailtbname0", "aa_goodsmaterials");
        b.add("insertcnt0", int(inserts.size()));
        int k = 0;
        // Each insert array holds fields, values, "goodsmaterialsid=0", an empty string and the
        // key column name, in that order.
        for (const Line &l : inserts)
            b.addArray(QStringLiteral("insertdata%1").arg(k++),
                       {l.fields, l.values, "goodsmaterialsid=0", "", "goodsmaterialsid"});
        b.add("editcnt0", int(edits.size()));
        k = 0;
        for (const LineEdit &e : edits) {
            const QString key = QStringLiteral("goodsmaterialsid=%1").arg(e.id);
            // The target key is sent twice, around "goodsmaterialsid=0", with the assignments
            // first.
            b.addArray(QStringLiteral("editdata%1").arg(k++), {e.assignments, key, "goodsmaterialsid=0", key});
        }
        b.add("delcnt0", int(deletes.size()));
        k = 0;
        for (const QString &key : deletes)
            b.addArray(QStringLiteral("deldata%1").arg(k++), {key});
        return b;
    }
};

// Builds an insert. With code "EM-A", fldcontent is "'name',0,'2024-05-06','EM-A'", condition is
// "tablecode='EM-A'" and billflag is 0. With an empty code the tablecode value is left out of
// fldcontent and billflag becomes 1, which numbersAnEmptyCodeOnly expects to produce a number
// starting "YP".
Save newSample(const QString &name, const QString &code)
{
    Save s;
    s.fldname = QStringLiteral("name,useflag,startdate,tablecode");
    s.fldcontent = QStringLiteral("'") + name + QStringLiteral("',0,'2024-05-06'");
    if (!code.isEmpty())
        s.fldcontent += QStringLiteral(",'") + code + u'\'';
    s.condition = QStringLiteral("tablecode='") + code + u'\'';
    s.billflag = code.isEmpty() ? 1 : 0;
    return s;
}

// Builds an update: fldname stays empty, the assignment text goes whole into fldcontent, and
// "goodsid=<id>" serves as both condition and checkid.
Save editSample(qint64 id, const QString &assignments)
{
    Save s;
    s.updateflag = 2;
    s.fldcontent = assignments;
    s.condition = QStringLiteral("goodsid=%1").arg(id);
    return s;
}

// Key form used for deletes; it matches the key body() builds for edits, so one id addresses the
// same line either way.
QString lineKey(qint64 id) { return QStringLiteral("goodsmaterialsid=%1").arg(id); }

// Names goodsid 1 on purpose, and doubles the quote in the name as SQL escaping, so it is stored
// as 原料'A; amt 7.5 equals qty 3 times price 2.5.
const Line LineA{QStringLiteral("goodsid,qty,price,amt,name"), QStringLiteral("1,3,2.5,7.5,'原料''A'")};
// Has no goodsid column and a null unitid; its qty of 2 is what refusedSavesChangeNothing checks
// is left untouched.
const Line LineB{QStringLiteral("qty,price,amt,name,unitid"), QStringLiteral("2,1,2,'原料B',null")};

}  // namespace

class TestServerEditMulti : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void newSampleWithLines();
    void numbersAnEmptyCodeOnly_data();
    void numbersAnEmptyCodeOnly();
    void refusedSavesChangeNothing_data();
    void refusedSavesChangeNothing();
    void editChangesOnlyItsOwnLines();
    void onlyStampedSavesWriteNoLog();
    void samplesUsedByBillsStay();
    void pageCountsFollowEverySave();

private:
    // An empty optional means PostJson got no usable reply; otherwise the parsed reply fields are
    // returned.
    std::optional<JsonFields> save(const Save &s) { return PostJson(client_, QStringLiteral("AA_EditMulit/"), s.body()); }
    qint64 saveNew(const Save &s);
    std::unique_ptr<MemTable> rows(const QString &table, const QString &condition);
    int count(const QString &table, const QString &condition) { return rows(table, condition)->rowCount(); }

    // Created once in initTestCase and shared by all test functions, so rows saved by one test are
    // still there in later ones.
    std::unique_ptr<RunningServer> server_;
    HttpClient client_;
};

void TestServerEditMulti::initTestCase()
{
    server_ = std::make_unique<RunningServer>(20);
    QVERIFY(server_->isListening());
    // Request helpers read the global BaseUrl, so it must point at this server before any login or
    // post.
    BaseUrl = server_->baseUrl();
}

void TestServerEditMulti::init() { QVERIFY(LoginDemoOperator(client_, AdminId)); }

// Returns 0 on any failure, so callers only need to check id > 0. A missing msg counts as "?" and
// therefore as a refusal. A tbid that is missing or not numeric also yields 0, because toLongLong
// returns 0.
qint64 TestServerEditMulti::saveNew(const Save &s)
{
    auto reply = save(s);
    if (!reply || !reply->text(u"msg").value_or(QStringLiteral("?")).isEmpty())
        return 0;
    return reply->text(u"tbid").value_or(QString()).toLongLong();
}

// Reads every column of the matching rows; the cursor starts on the first row, so callers use
// next() or last() to reach others.
std::unique_ptr<MemTable> TestServerEditMulti::rows(const QString &table, const QString &condition)
{
    auto t = std::make_unique<MemTable>();
    PostGetPackData(*t, client_, 0, table, QStringLiteral("*"), QString(), 1, condition);
    return t;
}

void TestServerEditMulti::newSampleWithLines()
{
    Save s = newSample(QStringLiteral("带原料的样品"), QStringLiteral("EM-LINES"));
    s.inserts = {LineA, LineB};
    const qint64 id = saveNew(s);
    QVERIFY(id > 0);
    // The first line named sample 1: new lines belong to the saved sample whatever the list says.
    auto lines = rows("v_aa_goodsmaterialslist", QStringLiteral("goodsid=%1").arg(id));
    QCOMPARE(lines->rowCount(), 2);
    // fieldText reads the first row returned by the view.
    QCOMPARE(lines->fieldText(u"name"), QStringLiteral("原料'A"));
    QCOMPARE(lines->fieldValue(u"amt").toDouble(), 7.5);
    // No row under sample 1 carries LineA's name, which shows the line went to the new sample.
    QCOMPARE(count("aa_goodsmaterials", "goodsid=1 and name='原料''A'"), 0);

    // logflag=1 filters the operation log to entries for this sample; the insert writes exactly
    // one, with the detail counts 2, 0 and 0.
    auto log = rows("v_xt_log", QStringLiteral("logflag=1 and billid=%1").arg(id));
    QCOMPARE(log->rowCount(), 1);
    QCOMPARE(log->fieldText(u"billcode"), QStringLiteral("EM-LINES"));
    QCOMPARE(log->fieldText(u"opcontent"), QStringLiteral("新增样品（明细：新增2，修改0，删除0）"));
}

void TestServerEditMulti::numbersAnEmptyCodeOnly_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("numbered");
    QTest::newRow("empty") << QString() << true;
    // Two spaces count as a typed code: they are not numbered and are stored exactly as sent.
    QTest::newRow("blanks are a code") << QStringLiteral("  ") << false;
    QTest::newRow("typed") << QStringLiteral("EM-TYPED") << false;
}

void TestServerEditMulti::numbersAnEmptyCodeOnly()
{
    QFETCH(QString, code);
    QFETCH(bool, numbered);
    const qint64 id = saveNew(newSample(QStringLiteral("编号测试"), code));
    QVERIFY(id > 0);
    const QString stored = rows("aa_goods", QStringLiteral("goodsid=%1").arg(id))->fieldText(u"tablecode");
    if (numbered)
        QVERIFY2(stored.startsWith(QStringLiteral("YP")) && stored.size() > 2, qPrintable(stored));
    else
        QCOMPARE(stored, code);
}

void TestServerEditMulti::refusedSavesChangeNothing_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("duplicate code on insert") << 0 << QStringLiteral("【样品编号】已存在，请重新输入！");
    QTest::newRow("duplicate code on update") << 1 << QStringLiteral("【样品编号】已存在，请重新输入！");
    QTest::newRow("update of no row") << 2 << QStringLiteral("该记录不存在或已被删除，保存失败！");
    QTest::newRow("edit of another sample's line") << 3 << QStringLiteral("不属于当前记录");
    QTest::newRow("delete of another sample's line") << 4 << QStringLiteral("不属于当前记录");
    QTest::newRow("line moved to another sample") << 5 << QStringLiteral("不能移到其它记录");
    QTest::newRow("line key beyond key=number") << 6 << QStringLiteral("请求被拒绝");
}

void TestServerEditMulti::refusedSavesChangeNothing()
{
    QFETCH(int, kind);
    QFETCH(QString, message);
    // The owner sample is numbered by the server; its code and its single line then serve as the
    // values another save must not take or touch.
    Save owner = newSample(QStringLiteral("别人的样品"), QString());
    owner.inserts = {LineB};
    const qint64 ownerId = saveNew(owner);
    QVERIFY(ownerId > 0);
    const qint64 foreignLine = rows("aa_goodsmaterials", QStringLiteral("goodsid=%1").arg(ownerId))->fieldValue(u"goodsmaterialsid").toLongLong();
    const QString takenCode = rows("aa_goods", QStringLiteral("goodsid=%1").arg(ownerId))->fieldText(u"tablecode");
    const qint64 mine = saveNew(newSample(QStringLiteral("我的样品"), QString()));
    QVERIFY(mine > 0);

    // This save of "mine" renames it and adds LineA; kinds 2, 3, 4 and 6 add their own change to
    // it, while kinds 0 and 5 replace it.
    Save s = editSample(mine, QStringLiteral("name='改过的名称',updateopid=1"));
    s.inserts = {LineA};   // must not stay when the save is refused
    switch (kind) {
    case 0: s = newSample(QStringLiteral("重复"), takenCode); s.inserts = {LineA}; break;
    // Tries to give "mine" the code the owner already holds.
    case 1: s.fldcontent = QStringLiteral("tablecode='") + takenCode + QStringLiteral("',name='改过的名称'"); break;
    // No sample has this id, so the update matches no row.
    case 2: s.condition = QStringLiteral("goodsid=987654"); break;
    case 3: s.edits = {{QStringLiteral("qty=99"), foreignLine}}; break;
    case 4: s.deletes = {lineKey(foreignLine)}; break;
    case 5:
        s = editSample(ownerId, QStringLiteral("name='别人的样品'"));
        // Edits the owner's own line but sets its goodsid to the other sample.
        s.edits = {{QStringLiteral("goodsid=%1,qty=5").arg(mine), foreignLine}};
        break;
    // Appends text after the key=number form of a delete key.
    case 6: s.deletes = {lineKey(foreignLine) + QStringLiteral(" or 1=1")}; break;
    }
    // Taken after the setup saves, so an equal count afterwards shows the LineA insert was not
    // kept.
    const int linesBefore = count("aa_goodsmaterials", QString());
    auto reply = save(s);
    QVERIFY(reply);
    QVERIFY2(reply->text(u"msg").value_or(QString()).contains(message), qPrintable(reply->text(u"msg").value_or(QString())));
    // A refused save returns no tbid at all.
    QVERIFY(!reply->text(u"tbid"));

    // Neither the rename nor the duplicate insert may remain.
    QCOMPARE(count("aa_goods", "name='改过的名称' or name='重复'"), 0);
    QCOMPARE(count("aa_goodsmaterials", QString()), linesBefore);
    // The foreign line must still belong to its owner and keep LineB's qty of 2.
    auto line = rows("aa_goodsmaterials", QStringLiteral("goodsmaterialsid=%1").arg(foreignLine));
    QCOMPARE(line->rowCount(), 1);
    QCOMPARE(line->fieldValue(u"goodsid").toLongLong(), ownerId);
    QCOMPARE(line->fieldValue(u"qty").toDouble(), 2.0);
}

void TestServerEditMulti::editChangesOnlyItsOwnLines()
{
    Save s = newSample(QStringLiteral("待修改"), QString());
    s.inserts = {LineA, LineB};
    const qint64 id = saveNew(s);
    QVERIFY(id > 0);
    auto lines = rows("aa_goodsmaterials", QStringLiteral("goodsid=%1").arg(id));
    QCOMPARE(lines->rowCount(), 2);
    // first and second are simply the two rows in the order they were read; next() moves to the
    // second.
    const qint64 first = lines->fieldValue(u"goodsmaterialsid").toLongLong();
    lines->next();
    const qint64 second = lines->fieldValue(u"goodsmaterialsid").toLongLong();

    Save edit = editSample(id, QStringLiteral("unitid=NULL,duserdef1=null,updatetime='2024-05-07 10:00:00',updateopid=1"));
    // Setting goodsid to the sample's own id is allowed, because the line stays with its record.
    edit.edits = {{QStringLiteral("goodsid=%1,qty=4,price=2.5,amt=10").arg(id), first}};
    edit.deletes = {lineKey(second)};
    edit.inserts = {LineA};
    auto reply = save(edit);
    QVERIFY(reply);
    QCOMPARE(reply->text(u"msg"), QString());
    // On an update, tbid echoes the saved sample's id.
    QCOMPARE(reply->text(u"tbid"), QString::number(id));

    auto after = rows("aa_goodsmaterials", QStringLiteral("goodsid=%1").arg(id));
    // Two rows: the edited first line plus the new LineA, with the second line deleted.
    QCOMPARE(after->rowCount(), 2);
    QCOMPARE(after->fieldValue(u"goodsmaterialsid").toLongLong(), first);
    QCOMPARE(after->fieldValue(u"amt").toDouble(), 10.0);
    QCOMPARE(count("aa_goodsmaterials", QStringLiteral("goodsid=%1 and name='原料B'").arg(id)), 0);
    QCOMPARE(count("aa_goods", QStringLiteral("goodsid=%1 and unitid is null and duserdef1 is null").arg(id)), 1);
    auto log = rows("v_xt_log", QStringLiteral("logflag=1 and billid=%1").arg(id));
    // One entry from the insert and one from this update; last() reaches the update's entry.
    QCOMPARE(log->rowCount(), 2);
    log->last();
    QCOMPARE(log->fieldText(u"opcontent"), QStringLiteral("修改样品（明细：新增1，修改1，删除1）"));
}

// A sample saved unchanged sends its values and new stamps: the stamps are stored, but the
// log gets no "修改样品"; a changed value does.
void TestServerEditMulti::onlyStampedSavesWriteNoLog()
{
    const qint64 id = saveNew(newSample(QStringLiteral("不变"), QStringLiteral("EM-SAME")));
    QVERIFY(id > 0);
    auto logRows = [&] { return count("v_xt_log", QStringLiteral("logflag=1 and billid=%1").arg(id)); };
    QCOMPARE(logRows(), 1);
    // Sends the stored name and useflag again, so only the stamps differ.
    auto reply = save(editSample(id, QStringLiteral("name='不变',useflag=0,updatetime='2024-05-08 09:00:00',updateopid=1")));
    QVERIFY(reply);
    QCOMPARE(reply->text(u"msg"), QString());
    // The new stamp is stored even though no log entry is added.
    QCOMPARE(count("aa_goods", QStringLiteral("goodsid=%1 and updatetime='2024-05-08 09:00:00'").arg(id)), 1);
    QCOMPARE(logRows(), 1);
    // A changed name does add a log entry.
    reply = save(editSample(id, QStringLiteral("name='变了',updatetime='2024-05-08 09:01:00',updateopid=1")));
    QVERIFY(reply);
    QCOMPARE(reply->text(u"msg"), QString());
    QCOMPARE(logRows(), 2);
}

void TestServerEditMulti::samplesUsedByBillsStay()
{
    // Any stock in/out detail row supplies a goodsid that a bill uses; this relies on the demo
    // data holding at least one such row.
    auto used = rows("st_inoutdetail", QString());
    QVERIFY(used->rowCount() > 0);
    const qint64 usedId = used->fieldValue(u"goodsid").toLongLong();
    // The delete is refused with this message, and the row is still there afterwards.
    QCOMPARE(PostDelete1(client_, "aa_goods", QStringLiteral("goodsid=%1").arg(usedId)),
             QStringLiteral("该数据已被出入库单据使用，不能删除！"));
    QCOMPARE(count("aa_goods", QStringLiteral("goodsid=%1").arg(usedId)), 1);

    Save s = newSample(QStringLiteral("将删除"), QStringLiteral("EM-DEL"));
    s.inserts = {LineB};
    const qint64 id = saveNew(s);
    QVERIFY(id > 0);
    // An empty reply means the delete succeeded; the sample's lines go with it and a log entry
    // keeps its code.
    QCOMPARE(PostDelete1(client_, "aa_goods", QStringLiteral("goodsid=%1").arg(id)), QString());
    QCOMPARE(count("aa_goodsmaterials", QStringLiteral("goodsid=%1").arg(id)), 0);
    auto log = rows("v_xt_log", QStringLiteral("logflag=1 and billid=%1 and opcontent='删除样品'").arg(id));
    QCOMPARE(log->rowCount(), 1);
    QCOMPARE(log->fieldText(u"billcode"), QStringLiteral("EM-DEL"));
}

// Page reads keep their counts between saves; any save counts again.
void TestServerEditMulti::pageCountsFollowEverySave()
{
    auto pageCount = [&] {
        MemTable page;
        return PostGetPackData(page, client_, 1, "v_aa_goodslist a", "goodsid", "goodsid asc", 1, "1=1 and a.useflag=0")
            .PackDataCount;
    };
    const int before = pageCount();
    // Requires the demo data to hold more than 20 samples with useflag=0.
    QVERIFY(before > 20);
    // A second read with no save in between reports the same count.
    QCOMPARE(pageCount(), before);
    const qint64 id = saveNew(newSample(QStringLiteral("计数"), QString()));
    QVERIFY(id > 0);
    // The new sample has useflag 0, so the filtered count grows by one.
    QCOMPARE(pageCount(), before + 1);
    QCOMPARE(PostDelete1(client_, "aa_goods", QStringLiteral("goodsid=%1").arg(id)), QString());
    QCOMPARE(pageCount(), before);
}

// Runs the tests without a GUI; the .moc include is needed because the Q_OBJECT class is declared
// in this .cpp.
QTEST_GUILESS_MAIN(TestServerEditMulti)
#include "tst_server_editmulti.moc"
