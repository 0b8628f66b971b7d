// Writes happen exactly once on a real appserver: a write sent again under its RequestGuid gets
// the first reply and changes nothing more, also after a restart; an id serves one request only;
// the replies kept are bounded per operator and give their space back; uploads leave no file
// without its row, whenever the server is killed, and make their thumbnails outside the writers'
// lock.

#include "AttachmentRequests.h"
#include "Database.h"
#include "DemoBills.h"
#include "DemoServer.h"
#include "JsonReply.h"
#include "LoginState.h"
#include "Requests.h"
#include "RunningServer.h"
#include "ServerLogin.h"
#include "TestImages.h"
#include "TextHelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>
#include <QtTest>

#include <thread>

namespace {

// Demo operator ids that LoginDemoOperator logs in; the administrator is also staffid 1 in the
// password check of anIdServesOneRequest, and the literal 3 used elsewhere is StoreId.
constexpr int AdminId = 1;
constexpr int StoreId = 3;
// The msg a repeat gets when its id is known but no reply body is kept for it: either the reply
// was larger than largestReply, or the id's row was pruned by the per-operator bound.
const QString DoneWithoutReplyText = QStringLiteral("操作已完成，请刷新后查看。");
// The msg a request gets when its RequestGuid was first used by another action or another body. It
// is also what a print under a used id gets when it names other goods.
const QString AnotherRequestsText = QStringLiteral("请求编号已用于其他操作！");

// One case's action path and JSON body, sent once and then repeated under the same RequestGuid.
struct Write {
    QString action;
    JsonObject body;
};

// Each row gets a fresh GUID file name, so every upload writes its own file.
// killedUploadsLeaveNoFileWithoutItsRow matches the files on disk against this filename column.
AttachmentFields pictureRow()
{
    AttachmentFields row;
    row.userName = QStringLiteral("一次.png");
    row.fileName = NewGuidText() + QStringLiteral(".png");
    row.fileType = QStringLiteral(".png");
    row.fileSize = QStringLiteral("1K");
    row.showFlag = 1;
    return row;
}

// side is the PNG's width and height. The parallel and killed uploads pass 1600 and 1200 to send
// much larger image data than the default 40.
JsonObject uploadBody(const AttachmentFields &row, int side = 40)
{
    return AddFileBody(row, {0, 1, 1}, WrapBase64Lines(FilledPngBytes(side, side)), QDateTime::currentDateTime());
}

JsonObject insertBody(const QString &name)
{
    JsonObject body = CommonBody();
    // The name is put between single quotes with no escaping, so a name must not contain a quote.
    body.add("tbname", "aa_goods").add("fldname", "name,tablecode").add("fldcontent", "'" + name + "'")
        .add("condition", "").add("repeat", "样品编号").add("tbid", "goodsid").add("billflag", "1").add("billid", "1")
        .add("referbillid", "0");
    return body;
}

JsonObject colorBody(const QString &name)
{
    JsonObject body = CommonBody();
    // The condition matches an existing color of the same name. "a refused duplicate" relies on
    // this: a second insert of that name is refused.
    body.add("tbname", "aa_color").add("fldname", "name,defaultflag,useflag").add("fldcontent", "'" + name + "',0,0")
        .add("condition", "name='" + name + "'").add("repeat", "颜色").add("tbid", "colorid").add("billflag", "0")
        .add("billid", "0").add("referbillid", "0");
    return body;
}

JsonObject deleteBody(const QString &table, const QString &condition)
{
    JsonObject body = CommonBody();
    body.add("tbname", table).add("condition", condition);
    return body;
}

// The operator's own password changed to the same one: a write that always changes its row.
JsonObject ownPasswordBody(int opId)
{
    JsonObject body;
    // Old and new password are the same, so the write succeeds every time and can be sent any
    // number of times; the pruning test sends it 400 times.
    body.add("loginflag", "0").add("accountid", 1).add("editflag", "2").add("oldpwd", "demo").add("newpwd", "demo")
        .add("oldopid", opId).add("newopid", opId).add("op", "x");
    return body;
}

JsonObject labelPrintBody(qint64 goodsId)
{
    JsonObject body = CommonBody();
    // tbid is the goods id whose labels are printed; the print test watches that row's printqty.
    body.add("flag", "0").add("flag1", "0").add("flag2", "0").add("tbid", goodsId).add("condition", "");
    return body;
}

QString msgOf(const QByteArray &reply)
{
    // A success has an empty msg. A reply without msg gives "?", and an unparsable reply gives "no
    // reply", so neither can pass for a success.
    return readReplyObject(reply) ? readReplyObject(reply)->text(u"msg").value_or("?") : QStringLiteral("no reply");
}

// The key the server keeps a RequestGuid under.
QString keyOf(const QString &guid)
{
    // Upper case and no braces, so "{1a2b}", "{1A2B}" and "1A2B" all give "1A2B"; the tests query
    // sys_requestreply.requestguid with this form.
    return guid.toUpper().remove(u'{').remove(u'}');
}

}  // namespace

// Needed so the data functions can hold JsonObject columns through QTest::addColumn and QFETCH.
Q_DECLARE_METATYPE(JsonObject)

class TestServerOnce : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void aRepeatGetsTheFirstReplyAndChangesNothing_data();
    void aRepeatGetsTheFirstReplyAndChangesNothing();
    void anotherGuidIsAnotherWrite();
    void aRepeatOfAnotherOperatorIsRefused();
    void anIdServesOneRequest_data();
    void anIdServesOneRequest();
    void onlyWritesThatChangeRowsKeepTheirReply_data();
    void onlyWritesThatChangeRowsKeepTheirReply();
    void aPrintRepeatReadsAgainAndCountsOnce();
    void aLargeReplyKeepsOnlyItsOutcome();
    void keptRepliesAreBoundedPerOperator();
    void keptRepliesArePrunedOnScheduleAndGiveSpaceBack();
    void repeatsArrivingTogetherRunOnce();
    void parallelUploadsDoNotHoldUpOtherWriters();
    void theReplyOutlivesARestart();
    void killedUploadsLeaveNoFileWithoutItsRow();

private:
    // Sends the current LoginGuid. The RequestGuid header is added only when requestGuid is
    // non-empty, so an empty one posts a plain write.
    QByteArray post(const QString &action, const JsonObject &body, const QString &requestGuid);
    // Opens a fresh connection on the given server's database file, or on server_ by default, so
    // it sees only what the server has committed.
    QVariant scalar(const QString &sql, RunningServer *on = nullptr);
    // A server of its own whose kept replies have the bounds adjust gives, with the administrator logged in.
    std::unique_ptr<RunningServer> boundedServer(const std::function<void(KeptReplySettings &)> &adjust);
    // sum(length(reply)) and count(*) of the operator's kept replies.
    std::pair<qint64, qint64> keptBytesAndRows(RunningServer &server, int opId);

    // The shared server for the tests that need no settings of their own. boundedServer and the
    // DemoServer tests point BaseUrl elsewhere, and init points it back.
    std::unique_ptr<RunningServer> server_;
    // One client for all requests of the test thread; the threaded tests make their own HttpClient
    // for their uploads.
    HttpClient client_;
};

void TestServerOnce::initTestCase()
{
    // As a server whose clients send a repeat's body byte for byte.
    server_ = std::make_unique<RunningServer>(20);
    // BaseUrl is global; the helpers and post build their URLs from it.
    QVERIFY(server_->isListening());
    BaseUrl = server_->baseUrl();
}

void TestServerOnce::init()
{
    // Reset before every test, because the previous test may have left BaseUrl on a server it has
    // since destroyed, and may have left another operator logged in.
    BaseUrl = server_->baseUrl();
    QVERIFY(LoginDemoOperator(client_, AdminId));
}

QByteArray TestServerOnce::post(const QString &action, const JsonObject &body, const QString &requestGuid)
{
    HttpHeaders headers = {{"LoginGuid", LoginGuid.toUtf8()}};
    if (!requestGuid.isEmpty())
        headers.push_back({"RequestGuid", requestGuid.toUtf8()});
    // The URL is BaseUrl, then the action, then a trailing slash, e.g. BaseUrl + "AA_Insert1/".
    return client_.post(BaseUrl + action + u'/', body.toJson(), headers).body;
}

QVariant TestServerOnce::scalar(const QString &sql, RunningServer *on)
{
    // The read runs on a separate connection, so what it sees is committed state.
    Database db((on ? on : server_.get())->app().settings().databasePath);
    return db.scalar(sql);
}

std::unique_ptr<RunningServer> TestServerOnce::boundedServer(const std::function<void(KeptReplySettings &)> &adjust)
{
    auto server = std::make_unique<RunningServer>(20, [&](ServerSettings &s) { adjust(s.keptReplies); });
    // Returns null instead of failing here, so the caller's QVERIFY(server) reports it.
    if (!server->isListening())
        return nullptr;
    // BaseUrl is left on the new server for the rest of the test; init restores it afterwards.
    BaseUrl = server->baseUrl();
    if (!LoginDemoOperator(client_, AdminId))
        return nullptr;
    return server;
}

std::pair<qint64, qint64> TestServerOnce::keptBytesAndRows(RunningServer &server, int opId)
{
    Database db(server.app().settings().databasePath);
    // sum skips rows whose reply is NULL, and ifnull turns "no rows" into 0. A reply kept without
    // its body therefore counts as a row but adds no bytes; see the (0, 1) in
    // aLargeReplyKeepsOnlyItsOutcome.
    Statement s = db.query(QStringLiteral("SELECT ifnull(sum(length(reply)),0), count(*) FROM sys_requestreply WHERE opid=?"),
                           {opId});
    s.step();
    return {s.integer(0), s.integer(1)};
}

void TestServerOnce::aRepeatGetsTheFirstReplyAndChangesNothing_data()
{
    QTest::addColumn<QString>("write");
    QTest::addColumn<QString>("counts");   // what one run adds to, as one SQL text
    // The counts are joined with '/', so a single string comparison catches a change in any of
    // them.
    QTest::newRow("an insert") << "insert"
                               << "SELECT (SELECT count(*) FROM aa_goods) || '/' || (SELECT count(*) FROM xt_log WHERE logflag>0) || '/' "
                                  "|| (SELECT group_concat(lastno) FROM sys_billno)";
    QTest::newRow("a bill with a line") << "bill"
                                        << "SELECT (SELECT count(*) FROM st_inout) || '/' || (SELECT count(*) FROM "
                                           "st_inoutdetail) || '/' || (SELECT count(*) FROM xt_log WHERE logflag>0)";
    // sum(billstate) moves when the audit changes the bill's state.
    QTest::newRow("an audit") << "audit"
                              << "SELECT (SELECT count(*) FROM xt_log WHERE logflag>0) || '/' || (SELECT sum(billstate) FROM st_inout)";
    QTest::newRow("an upload") << "upload" << "SELECT count(*) FROM aa_picfile";
}

void TestServerOnce::aRepeatGetsTheFirstReplyAndChangesNothing()
{
    QFETCH(QString, write);
    QFETCH(QString, counts);
    Write w;
    if (write == QLatin1String("insert")) {
        w = {"AA_Insert1", insertBody(QStringLiteral("一次样品"))};
    } else if (write == QLatin1String("bill")) {
        w = {"AA_EditBill", OneLineStockInBill(QStringLiteral("一次单据"), AdminId)};
    } else if (write == QLatin1String("audit")) {
        // The bill to audit is saved under its own id. Only the audit is the write that gets
        // repeated.
        const QByteArray saved = post("AA_EditBill", OneLineStockInBill(QStringLiteral("待审核"), AdminId), NewGuidText());
        // tbid is the saved bill's id, read as 0 when absent; the QVERIFY stops the case if the
        // save gave none.
        const qint64 bill = readReplyObject(saved)->text(u"tbid").value_or(QString()).toLongLong();
        QVERIFY(bill > 0);
        JsonObject audit = CommonBody();
        audit.add("modalflag", "1").add("proflag", "0").add("billflag", "0").add("tbid", bill);
        w = {"AA_YesNoDelBill", audit};
    } else {
        w = {"AA_PostFile", uploadBody(pictureRow())};
    }
    const QString guid = NewGuidText();
    const QString before = scalar(counts).toString();
    const QByteArray first = post(w.action, w.body, guid);
    QCOMPARE(readReplyObject(first)->text(u"msg").value_or("?"), QString());
    const QString after = scalar(counts).toString();
    // The first run must change something, or the unchanged counts after the repeats would prove
    // nothing.
    QVERIFY(after != before);
    // The repeats must match the first reply byte for byte, whether the id is sent as is, in lower
    // case, or as the bare key.
    QCOMPARE(post(w.action, w.body, guid), first);
    QCOMPARE(post(w.action, w.body, guid.toLower()), first);
    QCOMPARE(post(w.action, w.body, keyOf(guid)), first);   // braces make no other id
    // Three repeats and still the counts after the first run.
    QCOMPARE(scalar(counts).toString(), after);
    // A relogin is the same operator.
    QVERIFY(LoginDemoOperator(client_, AdminId));
    QCOMPARE(post(w.action, w.body, guid), first);
    QCOMPARE(scalar(counts).toString(), after);
}

void TestServerOnce::anotherGuidIsAnotherWrite()
{
    const QString count = "SELECT count(*) FROM aa_goods WHERE name='两次样品'";
    const JsonObject body = insertBody(QStringLiteral("两次样品"));
    post("AA_Insert1", body, NewGuidText());
    post("AA_Insert1", body, NewGuidText());
    // With no RequestGuid the write runs like any other, so all three posts insert and the count
    // is 3.
    post("AA_Insert1", body, QString());   // without the header, as the peers of old send it
    QCOMPARE(scalar(count).toInt(), 3);
}

void TestServerOnce::aRepeatOfAnotherOperatorIsRefused()
{
    const QString guid = NewGuidText();
    const QByteArray first = post("AA_Insert1", insertBody(QStringLiteral("他人样品")), guid);
    QCOMPARE(readReplyObject(first)->text(u"msg").value_or("?"), QString());
    // Operator 3 sends the same body under the administrator's id. This operator stays logged in
    // until the next test's init.
    QVERIFY(LoginDemoOperator(client_, 3));
    const QByteArray other = post("AA_Insert1", insertBody(QStringLiteral("他人样品")), guid);
    // The reply is not the administrator's. It carries a message, and the second row is not
    // inserted.
    QVERIFY(other != first);
    QVERIFY(!readReplyObject(other)->text(u"msg").value_or(QString()).isEmpty());
    QCOMPARE(scalar("SELECT count(*) FROM aa_goods WHERE name='他人样品'").toInt(), 1);
}

void TestServerOnce::anIdServesOneRequest_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<JsonObject>("body");
    // Each row is a different action or body than the insert that first used the id.
    QTest::addColumn<QString>("unchanged");   // what the other request would have changed
    QTest::newRow("a delete") << "AA_Delete1" << deleteBody("aa_color", "colorid=1")
                              << "SELECT count(*) FROM aa_color WHERE colorid=1";
    QTest::newRow("a password change") << "XT_LoginPWD" << ownPasswordBody(AdminId)
                                       << "SELECT pwdhash FROM sys_password WHERE staffid=1";
    QTest::newRow("the insert with another body") << "AA_Insert1" << insertBody(QStringLiteral("另一样品"))
                                                  << "SELECT count(*) FROM aa_goods";
}

void TestServerOnce::anIdServesOneRequest()
{
    QFETCH(QString, action);
    QFETCH(JsonObject, body);
    QFETCH(QString, unchanged);
    const QString guid = NewGuidText();
    const JsonObject insert = insertBody(QStringLiteral("一个编号"));
    const QByteArray first = post("AA_Insert1", insert, guid);
    QCOMPARE(msgOf(first), QString());
    const QString before = scalar(unchanged).toString();
    // The refusal is the same under the id as sent and under its bare key.
    QCOMPARE(msgOf(post(action, body, guid)), AnotherRequestsText);
    QCOMPARE(msgOf(post(action, body, keyOf(guid))), AnotherRequestsText);
    QCOMPARE(scalar(unchanged).toString(), before);
    // The refusals replace nothing: the insert's own repeat still gets its first reply.
    QCOMPARE(post("AA_Insert1", insert, guid), first);
}

void TestServerOnce::onlyWritesThatChangeRowsKeepTheirReply_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<JsonObject>("body");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<bool>("kept");
    JsonObject refresh = CommonBody();
    refresh.add("refreshflag", "0");
    // Succeeds but changes no rows, so nothing is kept under its id.
    QTest::newRow("a refresh with nothing to do") << "XT_Refresh" << refresh << true << false;
    QTest::newRow("a delete of a row that is gone") << "AA_Delete1" << deleteBody("aa_color", "colorid=-5") << false
                                                    << false;
    // Sample 3 is referred to by bills, so its delete is refused. Every row later checks that
    // sample 3 is still there.
    QTest::newRow("a refused delete of a sample in bills") << "AA_Delete1" << deleteBody("aa_goods", "goodsid=3") << false
                                                           << false;
    QTest::newRow("a refused duplicate") << "AA_Insert1" << colorBody(QStringLiteral("重复颜色")) << false << false;
    QTest::newRow("an insert") << "AA_Insert1" << colorBody(QStringLiteral("新颜色")) << true << true;
}

void TestServerOnce::onlyWritesThatChangeRowsKeepTheirReply()
{
    QFETCH(QString, action);
    QFETCH(JsonObject, body);
    QFETCH(bool, succeeds);
    QFETCH(bool, kept);
    // For the duplicate, the same color is first inserted under a fresh id, so the post under test
    // is the refused second one.
    if (QTest::currentDataTag() == QLatin1String("a refused duplicate"))
        QCOMPARE(msgOf(post(action, body, NewGuidText())), QString());
    const QString guid = NewGuidText();
    const QByteArray reply = post(action, body, guid);
    // An empty msg must go with success and a non-empty one with failure; on a mismatch the msg is
    // printed.
    QVERIFY2(msgOf(reply).isEmpty() == succeeds, qPrintable(msgOf(reply)));
    const QString row = QStringLiteral("SELECT count(*) FROM sys_requestreply WHERE requestguid='%1'").arg(keyOf(guid));
    // Only the last row, whose insert adds a row, may leave a row in sys_requestreply.
    QCOMPARE(scalar(row).toInt(), kept ? 1 : 0);
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM aa_goods WHERE goodsid=3")).toInt(), 1);
}

// A print's data are large and read as they are now: its id keeps only that the job was counted.
void TestServerOnce::aPrintRepeatReadsAgainAndCountsOnce()
{
    const QString count = QStringLiteral("SELECT printqty FROM aa_goods WHERE goodsid=2");
    const qint64 before = scalar(count).toLongLong();
    const QString guid = NewGuidText();
    const QByteArray first = post("PR_Print", labelPrintBody(2), guid);
    QCOMPARE(msgOf(first), QString());
    QVERIFY(!readReplyObject(first)->text(u"datacontent").value_or(QString()).isEmpty());
    // One print adds exactly 1 to printqty.
    QCOMPARE(scalar(count).toLongLong(), before + 1);
    // The repeat gives the same bytes but leaves printqty where it was. Because the kept row's
    // reply is NULL, those bytes come from reading the data again.
    QCOMPARE(post("PR_Print", labelPrintBody(2), guid), first);
    QCOMPARE(scalar(count).toLongLong(), before + 1);
    QVERIFY(scalar(QStringLiteral("SELECT reply IS NULL FROM sys_requestreply WHERE requestguid='%1'").arg(keyOf(guid)))
                .toBool());
    // The same id with other goods is a different request and is refused.
    QCOMPARE(msgOf(post("PR_Print", labelPrintBody(3), guid)), AnotherRequestsText);
}

// Its record is written once, with the request's writes.
void TestServerOnce::aLargeReplyKeepsOnlyItsOutcome()
{
    // largestReply is 16 bytes, which the first reply is checked to exceed, so its reply body is
    // not kept.
    const auto server = boundedServer([](KeptReplySettings &b) { b.largestReply = 16; });
    QVERIFY(server);
    // The trigger records every UPDATE of sys_requestreply. A zero count afterwards shows the row
    // was inserted once and never rewritten.
    Database(server->app().settings().databasePath)
        .exec(QStringLiteral("CREATE TABLE tst_rewritten (requestguid TEXT); CREATE TRIGGER tst_rewrite AFTER UPDATE ON "
                             "sys_requestreply BEGIN INSERT INTO tst_rewritten VALUES (NEW.requestguid); END"));
    const QString guid = NewGuidText();
    const JsonObject body = colorBody(QStringLiteral("大答复"));
    const QByteArray first = post("AA_Insert1", body, guid);
    QCOMPARE(msgOf(first), QString());
    QVERIFY(first.size() > 16);
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM sys_requestreply WHERE requestguid='%1'").arg(keyOf(guid)), server.get()).toInt(), 1);
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM tst_rewritten"), server.get()).toInt(), 0);
    // The body was not kept, so the repeat is only told that the write was done. The color stays
    // at one row.
    QCOMPARE(msgOf(post("AA_Insert1", body, guid)), DoneWithoutReplyText);
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM aa_color WHERE name='大答复'"), server.get()).toInt(), 1);
    // One row and no bytes, because the kept reply is NULL.
    QCOMPARE(keptBytesAndRows(*server, AdminId), std::make_pair(qint64(0), qint64(1)));
}

// A flood of new ids: the operator's kept rows stay within their bound after every write, the
// oldest going whatever their age, and his bytes within theirs; a repeat of a write whose row
// went is told only that it was carried out, and runs no second time. Another operator keeps his.
void TestServerOnce::keptRepliesAreBoundedPerOperator()
{
    constexpr int Rows = 20;
    constexpr qint64 Bytes = 1000;
    const auto server = boundedServer([](KeptReplySettings &b) {
        b.rowsPerOperator = Rows;
        b.bytesPerOperator = Bytes;
    });
    QVERIFY(server);
    // The store operator first keeps 3 replies. The end of the test checks they survived the
    // administrator's flood.
    QVERIFY(LoginDemoOperator(client_, StoreId));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(msgOf(post("XT_LoginPWD", ownPasswordBody(StoreId), NewGuidText())), QString());
    QVERIFY(LoginDemoOperator(client_, AdminId));

    std::vector<std::pair<QString, QByteArray>> sent;
    // Thirty inserts against a bound of 20 rows, so the oldest rows must go while the loop runs.
    for (int i = 0; i < Rows + 10; ++i) {
        const QString guid = NewGuidText();
        sent.emplace_back(guid, post("AA_Insert1", colorBody(QStringLiteral("洪水%1").arg(i)), guid));
        QCOMPARE(msgOf(sent.back().second), QString());
        // Both bounds are checked after every single write, not only at the end.
        const auto [bytes, rows] = keptBytesAndRows(*server, AdminId);
        QVERIFY2(rows <= Rows && bytes <= Bytes, qPrintable(QStringLiteral("%1 rows, %2 bytes").arg(rows).arg(bytes)));
    }
    // The first id's row was pruned: its repeat is told it was done and inserts nothing.
    QCOMPARE(msgOf(post("AA_Insert1", colorBody(QStringLiteral("洪水0")), sent.front().first)), DoneWithoutReplyText);
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM aa_color WHERE name='洪水0'"), server.get()).toInt(), 1);
    const QByteArray lastAgain = post("AA_Insert1", colorBody(QStringLiteral("洪水%1").arg(Rows + 9)), sent.back().first);
    // The newest id may still have its reply or may have lost it, so either answer is accepted.
    // The count below must be 1 either way.
    QVERIFY2(lastAgain == sent.back().second || msgOf(lastAgain) == DoneWithoutReplyText, lastAgain.constData());
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM aa_color WHERE name='洪水%1'").arg(Rows + 9), server.get()).toInt(), 1);
    // Another operator's repeat of an id whose row went is his no more than before.
    QVERIFY(LoginDemoOperator(client_, StoreId));
    // Operator 3 using the administrator's pruned id is not told that it was done.
    QVERIFY(msgOf(post("AA_Insert1", colorBody(QStringLiteral("洪水0")), sent.front().first)) != DoneWithoutReplyText);
    QVERIFY(LoginDemoOperator(client_, AdminId));

    // Two hours on, the next write must still keep both bounds, and its own reply must be kept and
    // given back.
    const QDateTime later = QDateTime::currentDateTime().addSecs(2 * 3600);
    server->app().setClock([later] { return later; });
    const QString guid = NewGuidText();
    const QByteArray last = post("AA_Insert1", colorBody(QStringLiteral("洪水后")), guid);
    const auto [bytes, rows] = keptBytesAndRows(*server, AdminId);
    QVERIFY2(rows <= Rows && bytes <= Bytes, qPrintable(QStringLiteral("%1 rows, %2 bytes").arg(rows).arg(bytes)));
    QCOMPARE(post("AA_Insert1", colorBody(QStringLiteral("洪水后")), guid), last);
    // The administrator's flood left the other operator's 3 rows alone.
    QCOMPARE(keptBytesAndRows(*server, StoreId).second, qint64(3));
}

void TestServerOnce::keptRepliesArePrunedOnScheduleAndGiveSpaceBack()
{
    // Pruning runs every 50 ms on its own schedule. The QTRY waits below send no requests.
    const auto server = boundedServer([](KeptReplySettings &b) { b.pruneEveryMs = 50; });
    QVERIFY(server);
    const QString path = server->app().settings().databasePath;
    {
        // Databases made before the server turned incremental auto-vacuum on keep their freed pages.
        Database db(path);
        // In SQLite, auto_vacuum 2 is INCREMENTAL. Changing the mode on an existing database only
        // takes effect after a VACUUM.
        if (db.scalar(QStringLiteral("PRAGMA auto_vacuum")).toInt() != 2)
            db.exec(QStringLiteral("PRAGMA auto_vacuum=INCREMENTAL; VACUUM"));
    }
    for (int i = 0; i < 400; ++i)
        QCOMPARE(msgOf(post("XT_LoginPWD", ownPasswordBody(AdminId), NewGuidText())), QString());
    const auto pages = [&](const char *pragma) { return scalar(QStringLiteral("PRAGMA %1").arg(pragma), server.get()).toLongLong(); };
    // The page count while 400 replies are kept, to compare against after pruning.
    const qint64 flooded = pages("page_count");
    QCOMPARE(keptBytesAndRows(*server, AdminId).second, qint64(400));

    // A day and a minute later, every kept row is expected to be pruned.
    const QDateTime nextDay = QDateTime::currentDateTime().addDays(1).addSecs(60);
    server->app().setClock([nextDay] { return nextDay; });
    QTRY_COMPARE(keptBytesAndRows(*server, AdminId).second, qint64(0));
    // No free pages left means the freed pages were given back, not kept for reuse.
    QTRY_COMPARE(pages("freelist_count"), qint64(0));
    // At least 10 pages fewer than at the flood.
    QVERIFY2(pages("page_count") < flooded - 10, qPrintable(QStringLiteral("%1 of %2").arg(pages("page_count")).arg(flooded)));
    const qint64 pageSize = pages("page_size");
    {
        Database db(path);
        // The TRUNCATE checkpoint copies the WAL into the database file and empties the WAL, so
        // the file size reflects the pages in use.
        db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    QVERIFY(QFileInfo(path).size() < flooded * pageSize);
}

void TestServerOnce::repeatsArrivingTogetherRunOnce()
{
    const QString guid = NewGuidText();
    const JsonObject body = OneLineStockInBill(QStringLiteral("同时重发"), AdminId);
    // Eight identical requests under one id, all in flight together.
    std::vector<QByteArray> replies(8);
    std::vector<std::thread> senders;
    for (size_t i = 0; i < replies.size(); ++i)
        senders.emplace_back([&, i] { replies[i] = post("AA_EditBill", body, guid); });
    for (std::thread &t : senders)
        t.join();
    // Every sender gets the same bytes, and only one bill with this remark exists.
    for (const QByteArray &reply : replies)
        QCOMPARE(reply, replies.front());
    QCOMPARE(scalar("SELECT count(*) FROM st_inout WHERE remark='同时重发'").toInt(), 1);
}

void TestServerOnce::parallelUploadsDoNotHoldUpOtherWriters()
{
    constexpr int Uploads = 40;
    // One message per upload, plus the last slot for the bill save that runs alongside them.
    std::vector<QString> messages(Uploads + 1);
    std::vector<std::thread> senders;
    for (int i = 0; i < Uploads; ++i)
        senders.emplace_back([&, i] {
            HttpClient own;
            const std::optional<QString> msg = PostAttachmentFile(own, uploadBody(pictureRow(), 1600));
            // A missing result counts as "no reply", so it fails the check below.
            messages[size_t(i)] = msg.value_or(QStringLiteral("no reply"));
        });
    senders.emplace_back([&] {
        HttpClient own;
        const std::optional<JsonFields> reply = PostJson(own, "AA_EditBill/", OneLineStockInBill(QStringLiteral("上传时"), AdminId));
        messages.back() = reply ? reply->text(u"msg").value_or("?") : QStringLiteral("no reply");
    });
    for (std::thread &t : senders)
        t.join();
    // The test checks that every upload and the bill save succeed with an empty msg.
    for (const QString &msg : messages)
        QCOMPARE(msg, QString());
}

void TestServerOnce::theReplyOutlivesARestart()
{
    DemoServer demo;
    QVERIFY2(demo.start(), qPrintable(demo.error()));
    // DemoServer's port may differ after the restart, so BaseUrl is rebuilt from it each time.
    BaseUrl = QStringLiteral("http://127.0.0.1:%1/ROVAro/5.1/TServerMethods1/").arg(demo.port());
    QVERIFY(LoginDemoOperator(client_, AdminId));
    const QString guid = NewGuidText();
    const JsonObject body = OneLineStockInBill(QStringLiteral("重启之前"), AdminId);
    const QByteArray first = post("AA_EditBill", body, guid);
    QCOMPARE(readReplyObject(first)->text(u"msg").value_or("?"), QString());
    QVERIFY2(demo.restart(), qPrintable(demo.error()));
    BaseUrl = QStringLiteral("http://127.0.0.1:%1/ROVAro/5.1/TServerMethods1/").arg(demo.port());
    // The operator logs in again on the restarted server before the repeat.
    QVERIFY(LoginDemoOperator(client_, AdminId));
    // Same bytes after the restart, and still one bill with this remark.
    QCOMPARE(post("AA_EditBill", body, guid), first);
    Database db(demo.databasePath());
    QCOMPARE(db.scalar("SELECT count(*) FROM st_inout WHERE remark='重启之前'").toInt(), 1);
}

// Killed at any moment of its uploads, the server starts again with no file that no row names
// (the grace for such files is none here).
void TestServerOnce::killedUploadsLeaveNoFileWithoutItsRow()
{
    DemoServer demo;
    QVERIFY2(demo.start({"--stray-file-hours", "0"}), qPrintable(demo.error()));
    // Four kill-and-restart rounds on the same database and files folder.
    for (int round = 0; round < 4; ++round) {
        BaseUrl = QStringLiteral("http://127.0.0.1:%1/ROVAro/5.1/TServerMethods1/").arg(demo.port());
        QVERIFY(LoginDemoOperator(client_, AdminId));
        std::vector<std::thread> senders;
        for (int i = 0; i < 5; ++i)
            senders.emplace_back([] {
                HttpClient own;
                PostAttachmentFile(own, uploadBody(pictureRow(), 1200));
            });
        // Waits between 5 and 399 ms, so the kill lands at a different point of the uploads in
        // each round.
        QThread::msleep(QRandomGenerator::global()->bounded(5, 400));
        demo.kill();
        // The senders are joined after the kill so none outlives its round.
        for (std::thread &t : senders)
            t.join();
        // The restart uses the same zero-hour option, so stray files are not kept for a grace
        // period.
        QVERIFY2(demo.restart({"--stray-file-hours", "0"}), qPrintable(demo.error()));
        Database db(demo.databasePath());
        QSet<QString> named;
        for (Statement s = db.query("SELECT filename FROM aa_picfile"); s.step();)
            named.insert(s.text(0));
        for (const QFileInfo &file : QDir(demo.filesFolder()).entryInfoList(QDir::Files)) {
            QString name = file.fileName();
            // A file named with an l_ or s_ prefix is checked by the name after the prefix, so it
            // needs the row of its base file.
            if (name.startsWith(QLatin1String("l_")) || name.startsWith(QLatin1String("s_")))
                name = name.mid(2);
            QVERIFY2(named.contains(name), qPrintable(file.fileName()));
        }
    }
}

QTEST_GUILESS_MAIN(TestServerOnce)
#include "tst_server_once.moc"
