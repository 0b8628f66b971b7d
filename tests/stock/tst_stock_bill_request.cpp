// The bodies of a bill save and of a bill number request, byte for byte, and what the save makes
// of the server's replies.

#include "BillLines.h"
#include "BillSaveRequest.h"
#include "CaptureServer.h"
#include "HttpClient.h"
#include "JsonWriter.h"
#include "LoginState.h"
#include "MemTable.h"

#include <QtTest>

#include <functional>

namespace {

// Every header built here carries this date. It is sent as '2022-03-14', or as '2022-03-15' where
// a case adds a day.
const QDate BillDay(2022, 3, 14);

// Lines of bill 5 as the detail view sends them: 11 (goods 101, 1 × 10), 12 (102, 2 × 3.5), 13 (103, 1 × 8).
void loadLines(MemTable &t, const QString &key = QStringLiteral("inoutdetailid"),
               const QString &billKey = QStringLiteral("inoutid"))
{
    // The key and bill-key names are parameters so that saveBody can load the same three lines
    // under the names BillKindNamesOf gives. For a quotation those are quotationdetailid and
    // quotationid.
    t.addField({key, FieldType::Int32});
    t.addField({billKey, FieldType::Int32});
    t.addField({QStringLiteral("goodsid"), FieldType::Int32});
    t.addField({QStringLiteral("by_goodsno"), FieldType::WideString, 50});
    t.addField({QStringLiteral("qty"), FieldType::Double});
    t.addField({QStringLiteral("price"), FieldType::Double});
    t.addField({QStringLiteral("amt"), FieldType::Double});
    t.addField({QStringLiteral("remark"), FieldType::WideString, 100});
    // Rows added with appendLoadedRow after open do not count as changes. A freshly loaded table
    // gives no insert, edit or delete in a body, and an empty changeLog.
    t.open();
    t.appendLoadedRow({11, 5, 101, QStringLiteral("A-101"), 1.0, 10.0, 10.0, QVariant()});
    t.appendLoadedRow({12, 5, 102, QStringLiteral("A-102"), 2.0, 3.5, 7.0, QVariant()});
    t.appendLoadedRow({13, 5, 103, QStringLiteral("A-103"), 1.0, 8.0, 8.0, QVariant()});
}

// The new row has no ids. amt is qty × price, so 2 × 20.5 gives the "101,2,20.5,41" that the
// bodies expect. by_goodsno is set, but the expected insert data only lists goodsid,qty,price,amt.
void appendLine(MemTable &t, int goodsid, double qty, double price)
{
    t.append();
    t.setFieldValue(u"goodsid", goodsid);
    t.setFieldValue(u"by_goodsno", QStringLiteral("NEW"));
    t.setFieldValue(u"qty", qty);
    t.setFieldValue(u"price", price);
    t.setFieldValue(u"amt", qty * price);
    t.post();
}

void editLine(MemTable &t, int row, const char *field, const QVariant &value)
{
    t.setRecNo(row);
    t.edit();
    t.setFieldValue(QString::fromLatin1(field), value);
    t.post();
}

// The header as stored for bill 5. Its totals match the lines: 1+2+1 = 4 pieces and 10+7+8 = 25.
// Existing-bill cases send only the fields where the shown header differs from this one.
BillHeader loadedBill()
{
    BillHeader h;
    h.billdate = BillDay;
    h.billcode = QStringLiteral("RK-0005");
    h.storeid = 3;
    h.inouttypeid = 1;
    h.companyid = 15;
    h.linkman = QStringLiteral("王");
    h.departmentid = 4;
    h.salesmanid = 7;
    h.totalqty = 4;
    h.totalamt = 25;
    return h;
}

// The fields in order are kind 0, bill id 5, shown header, loaded header and pass. An id of 0 with
// no loaded header is how a new bill is described elsewhere.
BillSave existing(const BillHeader &shown, bool pass = false)
{
    return {0, 5, shown, loadedBill(), pass};
}

// The opening every save body shares. accountid and opid come from the AccountId and OpId that
// init sets.
const char *Envelope = R"({"loginflag":"0","accountid":"1","opid":"7","modalflag":"1",)";
// The closing used when no line changed: all three counts are zero and there are no data arrays.
const char *NoLines = R"("insertcnt0":"0","editcnt0":"0","delcnt0":"0"})";

// middle is the header part and must end in a comma. lines is the detail part and closes the
// object.
QByteArray body(const char *middle, const char *lines = NoLines)
{
    return QByteArray(Envelope) + middle + lines;
}

using LinesChange = std::function<void(MemTable &)>;

// A table's change log in short: "state:goodsid qty" per entry, in its order.
QStringList changeLog(const MemTable &t)
{
    const int goods = t.fieldIndex(u"goodsid"), qty = t.fieldIndex(u"qty");
    static const char *states[] = {"unchanged", "inserted", "modified", "deleted"};
    QStringList log;
    for (const RowChange &change : t.changes())
        log << QStringLiteral("%1:%2 %3")
                   .arg(QLatin1String(states[int(change.state)]))
                   .arg(change.values[size_t(goods)].toInt())
                   .arg(change.values[size_t(qty)].toDouble());
    return log;
}

}  // namespace

// QTest::addColumn and QFETCH need these metatypes to carry a BillHeader and a std::function in
// the data tables.
Q_DECLARE_METATYPE(BillHeader)
Q_DECLARE_METATYPE(LinesChange)

class TestStockBillRequest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void saveBody_data();
    void saveBody();
    void nothingToSend_data();
    void nothingToSend();
    void numbersInGeneralForm_data();
    void numbersInGeneralForm();
    void createBillBody();
    void replies_data();
    void replies();
    void refusedSaveSendsTheSameAgain();
    void noChangeSendsNoRequest();
    void billCodeFromReply();
    void replayedLinesChangeWhatDiffers_data();
    void replayedLinesChangeWhatDiffers();
};

// Runs before each test function. It resets the globals that appear as accountid and opid in every
// body, and as opid 7 inside masterfldcontent of a new bill.
void TestStockBillRequest::init()
{
    AccountId = 1;
    OpId = 7;
}

void TestStockBillRequest::saveBody_data()
{
    QTest::addColumn<int>("billKind");
    QTest::addColumn<bool>("newBill");
    QTest::addColumn<BillHeader>("header");
    QTest::addColumn<bool>("pass");
    QTest::addColumn<LinesChange>("change");
    QTest::addColumn<QByteArray>("expected");

    const LinesChange none = [](MemTable &) {};
    // Closing and reopening empties the table. The expected body has no deletions, so the three
    // loaded rows leave no trace in the change log. One line of 2 × 20.5 = 41 follows.
    const LinesChange oneNewLine = [](MemTable &t) {
        t.close();
        t.open();
        appendLine(t, 101, 2, 20.5);
    };

    // Only fields that carry a value are named. companyid, linkman and the rest are left unset, so
    // masterfldname stops at inouttypeid before the totals. billcode is set here but does not
    // appear.
    BillHeader minimal;
    minimal.billdate = BillDay;
    minimal.billcode = QStringLiteral("RK-0009");   // proposed, never sent for a new bill
    minimal.storeid = 3;
    minimal.inouttypeid = 1;
    minimal.totalqty = 2;
    minimal.totalamt = 41;
    // A new bill has updateflag 1 and tbid 0. masterfldcontent gives the values in the order of
    // masterfldname, with dates and texts in quotes. Each insert array holds the column list, the
    // values, "inoutdetailid=0", an empty entry and the key name.
    QTest::newRow("new minimal stock-in") << 0 << true << minimal << false << oneNewLine
        << body(R"("billflag":"0","updateflag":"1","tbid":"0","masterpk":"inoutid",)"
                R"("masterfldname":"billsource,billdate,opid,billtype,storeid,inouttypeid,totalqty,totalamt",)"
                R"("masterfldcontent":"0,'2022-03-14',7,0,3,1,2,41","passflag":"0","tbcnt":"1","picfilecnt":"0",)"
                R"("billid":"","detailtbname0":"st_inoutdetail",)",
                R"("insertcnt0":"1","insertdata0":["goodsid,qty,price,amt","101,2,20.5,41","inoutdetailid=0","",)"
                R"("inoutdetailid"],"editcnt0":"0","delcnt0":"0"})");

    BillHeader example = loadedBill();
    example.inouttypeid = 2;
    example.totalqty = 5;
    example.totalamt = 120.5;
    const LinesChange twoNewLines = [](MemTable &t) {
        t.close();
        t.open();
        appendLine(t, 101, 2, 20.5);
        appendLine(t, 102, 3, 26.5);
    };
    // pass true becomes passflag "1". Each inserted line gets its own insertdataN array, numbered
    // from 0.
    QTest::newRow("stock-out example") << 1 << true << example << true << twoNewLines
        << body(R"("billflag":"1","updateflag":"1","tbid":"0","masterpk":"inoutid",)"
                R"("masterfldname":"billsource,billdate,opid,billtype,storeid,inouttypeid,companyid,linkman,)"
                R"(departmentid,salesmanid,totalqty,totalamt",)"
                R"("masterfldcontent":"0,'2022-03-14',7,1,3,2,15,'\u738B',4,7,5,120.5","passflag":"1","tbcnt":"1",)"
                R"("picfilecnt":"0","billid":"","detailtbname0":"st_inoutdetail",)",
                R"("insertcnt0":"2","insertdata0":["goodsid,qty,price,amt","101,2,20.5,41","inoutdetailid=0","",)"
                R"("inoutdetailid"],"insertdata1":["goodsid,qty,price,amt","102,3,26.5,79.5","inoutdetailid=0","",)"
                R"("inoutdetailid"],"editcnt0":"0","delcnt0":"0"})");

    BillHeader quotation;
    quotation.billdate = BillDay;
    // For kind 2 the names become quotationid and st_quotationdetail. phone and adr appear where
    // storeid and inouttypeid are left out.
    quotation.storeid = 3;       // a quotation has no store nor type: never sent
    quotation.inouttypeid = 1;
    quotation.companyid = 15;
    quotation.phone = QStringLiteral("0571-1");
    quotation.adr = QStringLiteral("杭州");
    quotation.totalqty = 2;
    quotation.totalamt = 41;
    QTest::newRow("new quotation") << 2 << true << quotation << false << oneNewLine
        << body(R"("billflag":"2","updateflag":"1","tbid":"0","masterpk":"quotationid",)"
                R"("masterfldname":"billsource,billdate,opid,billtype,companyid,phone,adr,totalqty,totalamt",)"
                R"("masterfldcontent":"0,'2022-03-14',7,0,15,'0571-1','\u676D\u5DDE',2,41","passflag":"0",)"
                R"("tbcnt":"1","picfilecnt":"0","billid":"","detailtbname0":"st_quotationdetail",)",
                R"("insertcnt0":"1","insertdata0":["goodsid,qty,price,amt","101,2,20.5,41","quotationdetailid=0","",)"
                R"("quotationdetailid"],"editcnt0":"0","delcnt0":"0"})");

    // When nothing in the header differs, an existing bill sends updateflag 0, its id as tbid and
    // two empty master lists.
    const char *untouchedHeader = R"("billflag":"0","updateflag":"0","tbid":"5","masterpk":"inoutid",)"
                                  R"("masterfldname":"","masterfldcontent":"",)";
    // Header and lines are unchanged, but pass is true, so a body is still built. With pass false
    // the same bill yields none, as nothingToSend checks.
    QTest::newRow("audit only") << 0 << false << loadedBill() << true << none
        << body((QByteArray(untouchedHeader) + R"("passflag":"1","tbcnt":"1","picfilecnt":"0","billid":"",)"
                                               R"("detailtbname0":"st_inoutdetail",)").constData());

    BillHeader remark = loadedBill();
    remark.remark = QStringLiteral("急件");
    // A differing header gives updateflag 2, an empty masterfldname and field=value assignments
    // for the changed fields only. The remark is escaped inside its quotes.
    QTest::newRow("remark only") << 0 << false << remark << false << none
        << body(R"("billflag":"0","updateflag":"2","tbid":"5","masterpk":"inoutid","masterfldname":"",)"
                R"("masterfldcontent":"remark='\u6025\u4EF6'","passflag":"0","tbcnt":"1","picfilecnt":"0",)"
                R"("billid":"","detailtbname0":"st_inoutdetail",)");

    // companyid 0 is sent as NULL. The output lists storeid before companyid although companyid is
    // assigned first, so the order follows the fields, not the edits.
    BillHeader cleared = loadedBill();
    cleared.companyid = 0;
    cleared.storeid = 6;
    QTest::newRow("customer cleared") << 0 << false << cleared << false << none
        << body(R"("billflag":"0","updateflag":"2","tbid":"5","masterpk":"inoutid","masterfldname":"",)"
                R"("masterfldcontent":"storeid=6,companyid=NULL","passflag":"0","tbcnt":"1","picfilecnt":"0",)"
                R"("billid":"","detailtbname0":"st_inoutdetail",)");

    // Apostrophes are doubled inside quoted values: RK'9 becomes 'RK''9'. billcode is sent for an
    // existing bill once it differs.
    BillHeader renumbered = loadedBill();
    renumbered.billcode = QStringLiteral("RK'9");
    renumbered.linkman = QStringLiteral("O'Neil");
    renumbered.billdate = BillDay.addDays(1);
    QTest::newRow("apostrophes, number and date changed") << 0 << false << renumbered << false << none
        << body(R"("billflag":"0","updateflag":"2","tbid":"5","masterpk":"inoutid","masterfldname":"",)"
                R"("masterfldcontent":"billdate='2022-03-15',billcode='RK''9',linkman='O''Neil'","passflag":"0",)"
                R"("tbcnt":"1","picfilecnt":"0","billid":"","detailtbname0":"st_inoutdetail",)");

    // Apostrophes are doubled in a new bill as well. linkman and remark take their places between
    // inouttypeid and the totals.
    BillHeader quoted = minimal;
    quoted.linkman = QStringLiteral("O'Neil");
    quoted.remark = QStringLiteral("it's");
    QTest::newRow("apostrophes in a new bill") << 0 << true << quoted << false << oneNewLine
        << body(R"("billflag":"0","updateflag":"1","tbid":"0","masterpk":"inoutid",)"
                R"("masterfldname":"billsource,billdate,opid,billtype,storeid,inouttypeid,linkman,remark,totalqty,totalamt",)"
                R"("masterfldcontent":"0,'2022-03-14',7,0,3,1,'O''Neil','it''s',2,41","passflag":"0","tbcnt":"1",)"
                R"("picfilecnt":"0","billid":"","detailtbname0":"st_inoutdetail",)",
                R"("insertcnt0":"1","insertdata0":["goodsid,qty,price,amt","101,2,20.5,41","inoutdetailid=0","",)"
                R"("inoutdetailid"],"editcnt0":"0","delcnt0":"0"})");

    // Lines 11 and 13 deleted, 12 raised to 4 (amount 14), two lines added: 4+1+2 = 7 pieces, 14+5+6 = 25.
    BillHeader mixed = loadedBill();
    // Only totalqty differs (4 becomes 7). totalamt stays 25, so masterfldcontent holds just
    // totalqty=7.
    mixed.totalqty = 7;
    const LinesChange mixedLines = [](MemTable &t) {
        t.setRecNo(0);
        t.deleteRow();
        editLine(t, 0, "qty", 4.0);
        editLine(t, 0, "amt", 14.0);
        appendLine(t, 104, 1, 5);
        t.setRecNo(1);
        t.deleteRow();
        appendLine(t, 105, 2, 3);
    };
    QTest::newRow("mixed line changes") << 0 << false << mixed << false << mixedLines
        << body(R"("billflag":"0","updateflag":"2","tbid":"5","masterpk":"inoutid","masterfldname":"",)"
                R"("masterfldcontent":"totalqty=7","passflag":"0","tbcnt":"1","picfilecnt":"0","billid":"",)"
                R"("detailtbname0":"st_inoutdetail",)",
                R"("insertcnt0":"2","insertdata0":["goodsid,qty,price,amt","104,1,5,5","inoutdetailid=0","",)"
                R"("inoutdetailid"],"insertdata1":["goodsid,qty,price,amt","105,2,3,6","inoutdetailid=0","",)"
                R"("inoutdetailid"],"editcnt0":"1","editdata0":["inoutid=5,goodsid=102,qty=4,price=3.5,amt=14",)"
                R"("inoutdetailid=12","inoutdetailid=0","inoutdetailid=12"],"delcnt0":"2",)"
                R"("deldata0":["inoutdetailid=11"],"deldata1":["inoutdetailid=13"]})");

    const LinesChange lineRemark = [](MemTable &t) { editLine(t, 2, "remark", QStringLiteral("加急")); };
    QTest::newRow("line remark, sums unchanged") << 0 << false << loadedBill() << false << lineRemark
        << body((QByteArray(untouchedHeader) + R"("passflag":"0","tbcnt":"1","picfilecnt":"0","billid":"",)"
                                               R"("detailtbname0":"st_inoutdetail",)").constData(),
                R"("insertcnt0":"0","editcnt0":"1","editdata0":["inoutid=5,goodsid=103,qty=1,price=8,amt=8,)"
                R"(remark='\u52A0\u6025'","inoutdetailid=13","inoutdetailid=0","inoutdetailid=13"],"delcnt0":"0"})");
}

// The detail table is loaded under the kind's key names so that quotation lines use the quotation
// keys. loaded stays nullopt for a new bill and is the stored header otherwise.
void TestStockBillRequest::saveBody()
{
    QFETCH(int, billKind);
    QFETCH(bool, newBill);
    QFETCH(BillHeader, header);
    QFETCH(bool, pass);
    QFETCH(LinesChange, change);
    QFETCH(QByteArray, expected);

    MemTable lines;
    const BillKindNames names = BillKindNamesOf(billKind);
    loadLines(lines, names.detailKey, names.masterpk);
    change(lines);
    BillSave save{billKind, newBill ? 0 : 5, header, std::nullopt, pass};
    if (!newBill)
        save.loaded = loadedBill();
    const std::optional<JsonObject> request = BillSaveBody(save, lines);
    QVERIFY(request);
    // The comparison is byte for byte, so field order, number form and escaping all matter.
    QCOMPARE(request->toJson(), expected);
}

void TestStockBillRequest::nothingToSend_data()
{
    QTest::addColumn<BillHeader>("shown");
    QTest::addColumn<BillHeader>("loaded");
    QTest::newRow("unchanged bill") << loadedBill() << loadedBill();
    // In double arithmetic 0.1 + 0.2 is 0.30000000000000004, and 25.000000000000004 differs from
    // 25. Both pairs agree to 15 significant digits, which counts as no change.
    BillHeader sums = loadedBill();
    sums.totalqty = 0.1 + 0.2;
    sums.totalamt = 25.000000000000004;
    BillHeader loaded = loadedBill();
    loaded.totalqty = 0.3;
    QTest::newRow("sums equal in 15 digits") << sums << loaded;
}

void TestStockBillRequest::nothingToSend()
{
    QFETCH(BillHeader, shown);
    QFETCH(BillHeader, loaded);
    MemTable lines;
    loadLines(lines);
    // pass is false and nothing differs, so no body is built. ChangedBillFields also yields an
    // empty string.
    QVERIFY(!BillSaveBody({0, 5, shown, loaded, false}, lines));
    QCOMPARE(ChangedBillFields(0, shown, loaded), QString());
}

// Numbers are written with up to 15 significant digits and no trailing zeros. 0.1234567890123456
// has 16, so its last digit rounds to give ...346, while 1234567.12345678 fits exactly.
void TestStockBillRequest::numbersInGeneralForm_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("integer") << 5.0 << "5";
    QTest::newRow("half") << 120.5 << "120.5";
    QTest::newRow("binary sum") << 0.1 + 0.2 << "0.3";
    QTest::newRow("15 digits") << 1234567.12345678 << "1234567.12345678";
    QTest::newRow("16th digit rounded") << 0.1234567890123456 << "0.123456789012346";
    QTest::newRow("negative") << -2.25 << "-2.25";
    QTest::newRow("zero") << 0.0 << "0";
}

void TestStockBillRequest::numbersInGeneralForm()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(BillNumberText(value), text);
}

void TestStockBillRequest::createBillBody()
{
    // The bill number request carries only the login fields, billid and referbillid. Each bill
    // kind maps to its own series number.
    QCOMPARE(CreateBillBody(5, 0).toJson(),
             QByteArray(R"({"loginflag":"0","accountid":"1","opid":"7","billid":"5","referbillid":"0"})"));
    QCOMPARE(BillKindNamesOf(0).series, 4);
    QCOMPARE(BillKindNamesOf(1).series, 5);
    QCOMPARE(BillKindNamesOf(2).series, 6);
}

// billId -1 means the id was left at the value replies starts with. A tbid of "0" still sets it to
// 0. A missing or non-numeric tbid leaves it alone. With no msg, or an unreadable reply, the
// result is a fixed failure text that differs when pass is true.
void TestStockBillRequest::replies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("pass");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("billId");
    QTest::newRow("saved") << QByteArray(R"({"result":[{"msg":"","tbid":"42"}]})") << false << "" << 42;
    QTest::newRow("refused") << QByteArray(R"({"result":[{"msg":"\u4ED3\u5E93","tbid":"0"}]})") << false << "仓库" << 0;
    QTest::newRow("no tbid") << QByteArray(R"({"result":[{"msg":""}]})") << false << "" << -1;
    QTest::newRow("odd tbid") << QByteArray(R"({"result":[{"msg":"","tbid":"x"}]})") << false << "" << -1;
    QTest::newRow("no msg") << QByteArray(R"({"result":[{"tbid":"42"}]})") << false << "保存失败！" << -1;
    QTest::newRow("broken") << QByteArray("{\"result\":[") << true << "审核失败！" << -1;
    QTest::newRow("html") << QByteArray("<html>") << false << "保存失败！" << -1;
}

void TestStockBillRequest::replies()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, pass);
    QFETCH(QString, result);
    QFETCH(int, billId);
    // The capture server answers every request with the same bytes and records each one.
    CaptureServer server;
    server.answerAll(reply);
    BaseUrl = server.url() + QStringLiteral("/");
    MemTable lines;
    loadLines(lines);
    // One appended line gives the new bill something to send.
    appendLine(lines, 104, 1, 5);
    HttpClient client;
    int id = -1;
    // A new bill: id 0 and no loaded header.
    QCOMPARE(PostBillSave(client, {0, 0, loadedBill(), std::nullopt, pass}, lines, id), result);
    QCOMPARE(id, billId);
    QCOMPARE(server.requests().size(), size_t(1));
    QCOMPARE(server.requests().front().target, QByteArray("/AA_EditBill/"));
}

// A refused save must not use up the change log. The second attempt sends exactly the first body,
// with its insert and edit still in it, and the id stays 5 because the reply has no tbid.
void TestStockBillRequest::refusedSaveSendsTheSameAgain()
{
    CaptureServer server;
    server.answerAll(R"({"result":[{"msg":"\u5355\u636E\u5DF2\u5BA1\u6838"}]})");
    BaseUrl = server.url() + QStringLiteral("/");
    MemTable lines;
    loadLines(lines);
    editLine(lines, 1, "qty", 3.0);
    appendLine(lines, 104, 1, 5);
    HttpClient client;
    BillHeader shown = loadedBill();
    shown.remark = QStringLiteral("再来");
    int id = 5;
    QCOMPARE(PostBillSave(client, existing(shown), lines, id), QStringLiteral("单据已审核"));
    QCOMPARE(PostBillSave(client, existing(shown), lines, id), QStringLiteral("单据已审核"));
    const std::vector<CapturedRequest> sent = server.requests();
    QCOMPARE(sent.size(), size_t(2));
    QCOMPARE(sent[1].body, sent[0].body);
    QVERIFY(sent[0].body.contains(R"("insertdata0":)"));
    QVERIFY(sent[0].body.contains(R"("editdata0":)"));
    QCOMPARE(id, 5);
}

void TestStockBillRequest::noChangeSendsNoRequest()
{
    CaptureServer server;
    server.answerAll(R"({"result":[{"msg":""}]})");
    BaseUrl = server.url() + QStringLiteral("/");
    MemTable lines;
    loadLines(lines);
    HttpClient client;
    int id = 5;
    // With no difference and pass false, PostBillSave returns "no" without contacting the server.
    QCOMPARE(PostBillSave(client, existing(loadedBill()), lines, id), QStringLiteral("no"));
    QVERIFY(server.requests().empty());
}

void TestStockBillRequest::billCodeFromReply()
{
    CaptureServer server;
    BaseUrl = server.url() + QStringLiteral("/");
    HttpClient client;
    server.answerAll(R"({"result":[{"msg":"","billcode":"CK-20220314-0003"}]})");
    // The code comes from the reply's billcode. The request goes to /XT_CreateBill/ with
    // CreateBillBody as its body.
    QCOMPARE(RequestBillCode(client, 5, 0), QStringLiteral("CK-20220314-0003"));
    const std::vector<CapturedRequest> sent = server.requests();
    QCOMPARE(sent.size(), size_t(1));
    QCOMPARE(sent[0].target, QByteArray("/XT_CreateBill/"));
    QCOMPARE(sent[0].body, CreateBillBody(5, 0).toJson());
    server.answerAll(R"({"result":[{"msg":""}]})");
    // A reply without billcode gives an empty string. So does a port with nothing listening.
    QCOMPARE(RequestBillCode(client, 5, 0), QString());
    BaseUrl = QStringLiteral("http://127.0.0.1:%1/").arg(CaptureServer::closedPort());
    QCOMPARE(RequestBillCode(client, 4, 0), QString());
}

void TestStockBillRequest::replayedLinesChangeWhatDiffers_data()
{
    // Without ids, the form's lines are matched to the stored ones by goodsid only.
    QTest::addColumn<bool>("withIds");   // the form's lines carry their ids (an existing bill)
    QTest::addColumn<LinesChange>("later");
    QTest::addColumn<QStringList>("log");
    const LinesChange none = [](MemTable &) {};
    QTest::newRow("new bill, nothing changed since") << false << none << QStringList();
    QTest::newRow("new bill, a quantity changed since")
        << false << LinesChange([](MemTable &t) { editLine(t, 1, "qty", 5.0); }) << QStringList{"modified:102 5"};
    QTest::newRow("new bill, a line added since")
        << false << LinesChange([](MemTable &t) { appendLine(t, 104, 3, 1); }) << QStringList{"inserted:104 3"};
    QTest::newRow("new bill, a line deleted since") << false << LinesChange([](MemTable &t) {
        t.setRecNo(1);
        t.deleteRow();
    }) << QStringList{"deleted:102 2"};
    // Changing goodsid on a line is not an edit under goodsid matching. It logs an insert of 109
    // and a deletion of 101, in that order.
    QTest::newRow("new bill, its sample changed since")
        << false << LinesChange([](MemTable &t) { editLine(t, 0, "goodsid", 109); })
        << QStringList{"inserted:109 1", "deleted:101 1"};
    QTest::newRow("existing bill, a quantity changed since")
        << true << LinesChange([](MemTable &t) { editLine(t, 2, "qty", 4.0); }) << QStringList{"modified:103 4"};
}

// The stored lines, read again after a save the form went on from, become what the form shows:
// only what changed since that save is in their change log.
void TestStockBillRequest::replayedLinesChangeWhatDiffers()
{
    QFETCH(bool, withIds);
    QFETCH(LinesChange, later);
    QFETCH(QStringList, log);
    MemTable wanted;
    // wanted plays the form's lines, and lines plays the stored lines read again after the save.
    loadLines(wanted);
    // Clearing both ids must not count as a difference: the "nothing changed" case expects an
    // empty log.
    if (!withIds)
        for (int row = 0; row < wanted.rowCount(); ++row) {   // as lines entered for a new bill
            editLine(wanted, row, "inoutdetailid", QVariant());
            editLine(wanted, row, "inoutid", QVariant());
        }
    later(wanted);
    MemTable lines;
    loadLines(lines);
    // The id fields named here are ignored and rows are matched by goodsid. The stored table is
    // edited until it equals wanted, and each step lands in its change log.
    ReplayLinesOver(lines, wanted, {QStringLiteral("inoutdetailid"), QStringLiteral("inoutid")},
                    QStringLiteral("goodsid"));
    QCOMPARE(changeLog(lines), log);
    QCOMPARE(lines.rowCount(), wanted.rowCount());
    for (int row = 0; row < wanted.rowCount(); ++row) {
        // locate makes the found row current, so fieldValue reads that row's qty.
        QVERIFY(lines.locate(u"goodsid", wanted.value(row, u"goodsid")));
        QCOMPARE(lines.fieldValue(u"qty"), wanted.value(row, u"qty"));
    }
}

QTEST_GUILESS_MAIN(TestStockBillRequest)
#include "tst_stock_bill_request.moc"
