// Values checked against their column's kind through real writes ("AA_Update1/", "AA_Insert1/"):
// what does not fit is refused with its column named and nothing of the write is stored; what
// fits is stored as the column's kind, and the client's usual saves pass.

#include "Database.h"
#include "LoginState.h"
#include "MemTable.h"
#include "Requests.h"
#include "RunningServer.h"
#include "ServerLogin.h"

#include <QtTest>

namespace {

// Operator id that init logs in as before each run of a test function, so every write goes out
// under a fresh login.
constexpr int AdminId = 1;
// Prefix every refusal row expects; the row's own refusal text is compared after it.
const QString Refused = QStringLiteral("请求被拒绝：");
// Beyond the largest double: the literal reads as infinity.
const QString Huge = QStringLiteral("1") + QString(400, u'0') + QStringLiteral(".0");

}  // namespace

// Drives writes on aa_goods through the running server. Update rows all target one sample row,
// insert rows each create a row that is found again by its name, and the database is read directly
// to see what was stored.
class TestServerValues : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void updates_data();
    void updates();
    void inserts_data();
    void inserts();

private:
    // Opens the database lazily at the path the running server uses, so it needs server_ from
    // initTestCase; later calls reuse the same connection.
    Database &db()
    {
        if (!db_)
            db_ = std::make_unique<Database>(server_->app().settings().databasePath);
        return *db_;
    }
    // The sample's row as stored, every value with its kind.
    QString storedSample(const QString &condition);

    std::unique_ptr<RunningServer> server_;
    std::unique_ptr<Database> db_;
    HttpClient client_;
    // Smallest goodsid in aa_goods, set once. Every update row writes to this same row, so
    // accepted rows leave their values for the rows after them.
    qint64 sampleId_ = 0;
};

void TestServerValues::initTestCase()
{
    server_ = std::make_unique<RunningServer>(20);
    QVERIFY(server_->isListening());
    BaseUrl = server_->baseUrl();
    // Needs at least one goods row already stored; with none, min() gives NULL, which converts to
    // 0 and fails the check below.
    sampleId_ = db().scalar(QStringLiteral("SELECT min(goodsid) FROM aa_goods")).toLongLong();
    QVERIFY(sampleId_ > 0);
}

void TestServerValues::init() { QVERIFY(LoginDemoOperator(client_, AdminId)); }

QString TestServerValues::storedSample(const QString &condition)
{
    // SQLite's quote() shows each value's stored kind: text quoted, reals with a decimal point (a
    // stored 100 reads 100.0), integers bare and NULL as NULL. The comma-joined row therefore
    // tells both the value and its kind.
    return db().scalar(QStringLiteral("SELECT quote(name)||','||quote(maxstock)||','||quote(minstock)||','||quote(printqty)"
                                      "||','||quote(useflag)||','||quote(startdate)||','||quote(updatetime)"
                                      " FROM aa_goods WHERE ") + condition)
        .toString();
}

void TestServerValues::updates_data()
{
    QTest::addColumn<QString>("assignments");
    QTest::addColumn<QString>("refusal");   // empty: accepted
    QTest::addColumn<QString>("stored");    // when accepted: the start of the stored row after its name
    QTest::newRow("text into a float") << "maxstock='abc'" << "【maxstock】的值类型不正确：abc" << "";
    QTest::newRow("fraction into an integer") << "printqty=100.5" << "【printqty】的值类型不正确：100.5" << "";
    // isnull('abc',0) yields 'abc', so the check applies to computed values too. The refusal must
    // also leave the name unstored, which updates checks by comparing the whole row.
    QTest::newRow("computed text into a float, with a text beside it")
        << "name='不该存下',maxstock=isnull('abc',0)" << "【maxstock】的值类型不正确：abc" << "";
    // Text that reads as a number is accepted and stored as a real: '100' becomes 100.0.
    QTest::newRow("text of a number into a float") << "maxstock='100'" << "" << "100.0,";
    QTest::newRow("flag of two") << "useflag=2" << "【useflag】的值类型不正确：2" << "";
    // Expected after the name: 1.0 and 0.0 as reals, printqty 0 as an integer, and useflag -1
    // stored as 1.
    QTest::newRow("ticked flag stored as one") << "maxstock=1,minstock=0,printqty=0,useflag=-1" << "" << "1.0,0.0,0,1,";
    QTest::newRow("null into a column that needs a value") << "minstock=null" << "【minstock】的值类型不正确：null" << "";
    // Huge parses to infinity, and the refusal shows the value as inf rather than the typed
    // digits.
    QTest::newRow("infinity") << "maxstock=" + Huge << "【maxstock】的值类型不正确：inf" << "";
    QTest::newRow("minus infinity") << "outprice=-" + Huge << "【outprice】的值类型不正确：-inf" << "";
    QTest::newRow("text of not a number") << "maxstock='nan'" << "【maxstock】的值类型不正确：nan" << "";
    // A number beyond a double is refused wherever it stands, also where it would compute to none.
    QTest::newRow("computed not a number") << "maxstock=" + Huge + "*0" << "【maxstock】的值类型不正确：inf" << "";
    QTest::newRow("text longer than its column") << "name='" + QString(201, u'长') + "'"
                                                 << "【name】的内容过长，最多200个字符！" << "";
    // goodsmodal passes its limit only through isnull's result: 101 characters against a limit of
    // 100.
    QTest::newRow("computed text longer than its column") << "goodsmodal=isnull(null,'" + QString(101, u'x') + "')"
                                                          << "【goodsmodal】的内容过长，最多100个字符！" << "";
    // 200 characters is exactly the limit and is accepted. The empty stored prefix makes updates
    // check only that no message came back.
    QTest::newRow("text as long as its column") << "name='" + QString(200, u'长') + "'" << "" << "";
    // As the sample editor saves: numbers unquoted, no date, flags as 0/1 and the stamp.
    QTest::newRow("the editor's save")
        << "maxstock=20,minstock=0.5,printqty=2,useflag=0,startdate='0000-00-00',updatetime='2024-05-06 10:00:00'" << ""
        << "20.0,0.5,2,0,NULL,'2024-05-06 10:00:00'";
}

// A refusal must leave the whole stored row as it was before the write. An acceptance must return
// an empty message.
void TestServerValues::updates()
{
    QFETCH(QString, assignments);
    QFETCH(QString, refusal);
    QFETCH(QString, stored);
    const QString condition = QStringLiteral("goodsid=%1").arg(sampleId_);
    const QString before = storedSample(condition);
    MemTable row;
    const QString msg = PostUpdate1(0, row, client_, "aa_goods", assignments, "", "", condition, QString(), QString());
    if (!refusal.isEmpty()) {
        QCOMPARE(msg, Refused + refusal);
        // Nothing of a refused statement may be stored, not even assignments that would fit, such
        // as the name written beside maxstock.
        QCOMPARE(storedSample(condition), before);
        return;
    }
    QCOMPARE(msg, QString());
    // The name is read back rather than expected, because accepted rows such as the 200-character
    // one change it. The row must then continue with the expected stored prefix.
    const QString name = db().scalar(QStringLiteral("SELECT quote(name) FROM aa_goods WHERE ") + condition).toString();
    const QString after = storedSample(condition);
    QVERIFY2(after.startsWith(name + u',' + stored), qPrintable(after));
}

// Each insert row gives a name of its own as the first value. inserts finds the new row by that
// name, and a refused row must leave no row with it.
void TestServerValues::inserts_data()
{
    QTest::addColumn<QString>("fields");
    QTest::addColumn<QString>("values");
    QTest::addColumn<QString>("refusal");   // empty: accepted
    QTest::addColumn<QString>("stored");    // the new row, when accepted
    QTest::newRow("fraction into an integer") << "name,printqty" << "'类型一',100.5" << "【printqty】的值类型不正确：100.5" << "";
    QTest::newRow("computed text into a float") << "name,maxstock" << "'类型二',isnull('abc',0)"
                                                << "【maxstock】的值类型不正确：abc" << "";
    // February 30 does not exist, so a date-shaped text is still refused.
    QTest::newRow("text into a date") << "name,startdate" << "'类型三','2024-02-30'" << "【startdate】的值类型不正确：2024-02-30" << "";
    QTest::newRow("flag of two") << "name,useflag" << "'类型五',2" << "【useflag】的值类型不正确：2" << "";
    QTest::newRow("null into a column that needs a value") << "name,minstock" << "'类型六',null"
                                                           << "【minstock】的值类型不正确：null" << "";
    QTest::newRow("infinity") << "name,maxstock" << "'类型七'," + Huge << "【maxstock】的值类型不正确：inf" << "";
    QTest::newRow("text longer than its column") << "name,barcode" << "'类型八','" + QString(51, u'9') + "'"
                                                 << "【barcode】的内容过长，最多50个字符！" << "";
    // The full expected row: the name, then maxstock and minstock at 0.0 and printqty at 0 since
    // none were given, useflag -1 stored as 1, and both dates as text.
    QTest::newRow("ticked flag stored as one") << "name,useflag,startdate,updatetime"
                                               << "'类型九',-1,'2024-05-06','2024-05-06 10:00:00'" << ""
                                               << "'类型九',0.0,0.0,0,1,'2024-05-06','2024-05-06 10:00:00'";
    // The text '100' is stored as the real 100.0, and the updatetime given with a T is stored with
    // a space, as '2024-05-06 10:00:00'.
    QTest::newRow("the editor's new sample")
        << "name,namecode,useflag,startdate,maxstock,minstock,updatetime"
        << "'类型四','LX',0,'2024-05-06','100',0.5,'2024-05-06T10:00:00'" << ""
        << "'类型四',100.0,0.5,0,0,'2024-05-06','2024-05-06 10:00:00'";
}

void TestServerValues::inserts()
{
    QFETCH(QString, fields);
    QFETCH(QString, values);
    QFETCH(QString, refusal);
    QFETCH(QString, stored);
    // The name sits between the first two quotes of values: "'类型一',100.5" gives 类型一.
    const QString name = values.section(u'\'', 1, 1);
    const QString condition = QStringLiteral("name='%1'").arg(name);
    MemTable row;
    const QString msg = PostInsert1(0, row, client_, "aa_goods", fields, values, "", "样品", "goodsid", 0, 0, 0, QString());
    if (!refusal.isEmpty()) {
        QCOMPARE(msg, Refused + refusal);
        QCOMPARE(db().scalar(QStringLiteral("SELECT count(*) FROM aa_goods WHERE ") + condition).toInt(), 0);
        return;
    }
    QCOMPARE(msg, QString());
    // The stored row must match exactly, each value with its kind, and not just as a prefix.
    QCOMPARE(storedSample(condition), stored);
}

QTEST_GUILESS_MAIN(TestServerValues)
#include "tst_server_values.moc"
