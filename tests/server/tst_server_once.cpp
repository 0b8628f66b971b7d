// Writes happen exactly once on a real appserver: a write sent again under its RequestGuid gets
// the first reply and changes nothing more, also after a restart; uploads leave no file without
// its row, whenever the server is killed, and make their thumbnails outside the writers' lock.

#include "AttachmentRequests.h"
#include "Database.h"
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

constexpr int AdminId = 1;

struct Write {
    QString action;
    JsonObject body;
};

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

JsonObject uploadBody(const AttachmentFields &row, int side = 40)
{
    return AddFileBody(row, {0, 1, 1}, WrapBase64Lines(FilledPngBytes(side, side)), QDateTime::currentDateTime());
}

JsonObject insertBody(const QString &name)
{
    JsonObject body = CommonBody();
    body.add("tbname", "aa_goods").add("fldname", "name,tablecode").add("fldcontent", "'" + name + "'")
        .add("condition", "").add("repeat", "样品编号").add("tbid", "goodsid").add("billflag", "1").add("billid", "1")
        .add("referbillid", "0");
    return body;
}

// A stock-in bill of one line of sample 3, as the bill frame saves it.
JsonObject billBody(const QString &remark)
{
    JsonObject b = CommonBody();
    b.add("modalflag", "1").add("billflag", 0).add("updateflag", 1).add("tbid", 0).add("masterpk", "inoutid")
        .add("masterfldname", "billsource,billdate,opid,billtype,storeid,inouttypeid,remark,totalqty,totalamt")
        .add("masterfldcontent", QStringLiteral("0,'%1',%2,0,1,1,'%3',2,20")
                                     .arg(QDate::currentDate().toString(Qt::ISODate)).arg(AdminId).arg(remark))
        .add("passflag", 0).add("tbcnt", "1").add("picfilecnt", "0").add("billid", "").add("detailtbname0", "st_inoutdetail")
        .add("insertcnt0", 1)
        .addArray("insertdata0", {"goodsid,qty,price,amt,remark", "3,2,10,20,''", "inoutdetailid=0", "", "inoutdetailid"})
        .add("editcnt0", 0).add("delcnt0", 0);
    return b;
}

}  // namespace

class TestServerOnce : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void aRepeatGetsTheFirstReplyAndChangesNothing_data();
    void aRepeatGetsTheFirstReplyAndChangesNothing();
    void anotherGuidIsAnotherWrite();
    void aRepeatOfAnotherOperatorIsRefused();
    void repeatsArrivingTogetherRunOnce();
    void parallelUploadsDoNotHoldUpOtherWriters();
    void theReplyOutlivesARestart();
    void killedUploadsLeaveNoFileWithoutItsRow();

private:
    QByteArray post(const QString &action, const JsonObject &body, const QString &requestGuid);
    QVariant scalar(const QString &sql);

    std::unique_ptr<RunningServer> server_;
    HttpClient client_;
};

void TestServerOnce::initTestCase()
{
    server_ = std::make_unique<RunningServer>(20);
    QVERIFY(server_->isListening());
    BaseUrl = server_->baseUrl();
}

void TestServerOnce::init()
{
    BaseUrl = server_->baseUrl();
    QVERIFY(LoginDemoOperator(client_, AdminId));
}

QByteArray TestServerOnce::post(const QString &action, const JsonObject &body, const QString &requestGuid)
{
    HttpHeaders headers = {{"LoginGuid", LoginGuid.toUtf8()}};
    if (!requestGuid.isEmpty())
        headers.push_back({"RequestGuid", requestGuid.toUtf8()});
    return client_.post(BaseUrl + action + u'/', body.toJson(), headers).body;
}

QVariant TestServerOnce::scalar(const QString &sql)
{
    Database db(server_->app().settings().databasePath);
    return db.scalar(sql);
}

void TestServerOnce::aRepeatGetsTheFirstReplyAndChangesNothing_data()
{
    QTest::addColumn<QString>("write");
    QTest::addColumn<QString>("counts");   // what one run adds to, as one SQL text
    QTest::newRow("an insert") << "insert"
                               << "SELECT (SELECT count(*) FROM aa_goods) || '/' || (SELECT count(*) FROM xt_log WHERE logflag>0) || '/' "
                                  "|| (SELECT group_concat(lastno) FROM sys_billno)";
    QTest::newRow("a bill with a line") << "bill"
                                        << "SELECT (SELECT count(*) FROM st_inout) || '/' || (SELECT count(*) FROM "
                                           "st_inoutdetail) || '/' || (SELECT count(*) FROM xt_log WHERE logflag>0)";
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
        w = {"AA_EditBill", billBody(QStringLiteral("一次单据"))};
    } else if (write == QLatin1String("audit")) {
        const QByteArray saved = post("AA_EditBill", billBody(QStringLiteral("待审核")), NewGuidText());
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
    QVERIFY(after != before);
    QCOMPARE(post(w.action, w.body, guid), first);
    QCOMPARE(post(w.action, w.body, guid.toLower()), first);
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
    post("AA_Insert1", body, QString());   // without the header, as the peers of old send it
    QCOMPARE(scalar(count).toInt(), 3);
}

void TestServerOnce::aRepeatOfAnotherOperatorIsRefused()
{
    const QString guid = NewGuidText();
    const QByteArray first = post("AA_Insert1", insertBody(QStringLiteral("他人样品")), guid);
    QCOMPARE(readReplyObject(first)->text(u"msg").value_or("?"), QString());
    QVERIFY(LoginDemoOperator(client_, 3));
    const QByteArray other = post("AA_Insert1", insertBody(QStringLiteral("他人样品")), guid);
    QVERIFY(other != first);
    QVERIFY(!readReplyObject(other)->text(u"msg").value_or(QString()).isEmpty());
    QCOMPARE(scalar("SELECT count(*) FROM aa_goods WHERE name='他人样品'").toInt(), 1);
}

void TestServerOnce::repeatsArrivingTogetherRunOnce()
{
    const QString guid = NewGuidText();
    const JsonObject body = billBody(QStringLiteral("同时重发"));
    std::vector<QByteArray> replies(8);
    std::vector<std::thread> senders;
    for (size_t i = 0; i < replies.size(); ++i)
        senders.emplace_back([&, i] { replies[i] = post("AA_EditBill", body, guid); });
    for (std::thread &t : senders)
        t.join();
    for (const QByteArray &reply : replies)
        QCOMPARE(reply, replies.front());
    QCOMPARE(scalar("SELECT count(*) FROM st_inout WHERE remark='同时重发'").toInt(), 1);
}

void TestServerOnce::parallelUploadsDoNotHoldUpOtherWriters()
{
    constexpr int Uploads = 40;
    std::vector<QString> messages(Uploads + 1);
    std::vector<std::thread> senders;
    for (int i = 0; i < Uploads; ++i)
        senders.emplace_back([&, i] {
            HttpClient own;
            const std::optional<QString> msg = PostAttachmentFile(own, uploadBody(pictureRow(), 1600));
            messages[size_t(i)] = msg.value_or(QStringLiteral("no reply"));
        });
    senders.emplace_back([&] {
        HttpClient own;
        const std::optional<JsonFields> reply = PostJson(own, "AA_EditBill/", billBody(QStringLiteral("上传时")));
        messages.back() = reply ? reply->text(u"msg").value_or("?") : QStringLiteral("no reply");
    });
    for (std::thread &t : senders)
        t.join();
    for (const QString &msg : messages)
        QCOMPARE(msg, QString());
}

void TestServerOnce::theReplyOutlivesARestart()
{
    DemoServer demo;
    QVERIFY2(demo.start(), qPrintable(demo.error()));
    BaseUrl = QStringLiteral("http://127.0.0.1:%1/ROVAro/5.1/TServerMethods1/").arg(demo.port());
    QVERIFY(LoginDemoOperator(client_, AdminId));
    const QString guid = NewGuidText();
    const JsonObject body = billBody(QStringLiteral("重启之前"));
    const QByteArray first = post("AA_EditBill", body, guid);
    QCOMPARE(readReplyObject(first)->text(u"msg").value_or("?"), QString());
    QVERIFY2(demo.restart(), qPrintable(demo.error()));
    BaseUrl = QStringLiteral("http://127.0.0.1:%1/ROVAro/5.1/TServerMethods1/").arg(demo.port());
    QVERIFY(LoginDemoOperator(client_, AdminId));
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
    for (int round = 0; round < 4; ++round) {
        BaseUrl = QStringLiteral("http://127.0.0.1:%1/ROVAro/5.1/TServerMethods1/").arg(demo.port());
        QVERIFY(LoginDemoOperator(client_, AdminId));
        std::vector<std::thread> senders;
        for (int i = 0; i < 5; ++i)
            senders.emplace_back([] {
                HttpClient own;
                PostAttachmentFile(own, uploadBody(pictureRow(), 1200));
            });
        QThread::msleep(QRandomGenerator::global()->bounded(5, 400));
        demo.kill();
        for (std::thread &t : senders)
            t.join();
        QVERIFY2(demo.restart({"--stray-file-hours", "0"}), qPrintable(demo.error()));
        Database db(demo.databasePath());
        QSet<QString> named;
        for (Statement s = db.query("SELECT filename FROM aa_picfile"); s.step();)
            named.insert(s.text(0));
        for (const QFileInfo &file : QDir(demo.filesFolder()).entryInfoList(QDir::Files)) {
            QString name = file.fileName();
            if (name.startsWith(QLatin1String("l_")) || name.startsWith(QLatin1String("s_")))
                name = name.mid(2);
            QVERIFY2(named.contains(name), qPrintable(file.fileName()));
        }
    }
}

QTEST_GUILESS_MAIN(TestServerOnce)
#include "tst_server_once.moc"
