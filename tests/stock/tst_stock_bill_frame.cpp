// The bill frame and its host windows against a stand-in server: numbering, header and line
// reads, the picker and barcode lines, amounts, the checks before a save, the save with its audit
// question, and a failed read that leaves "保存" disabled.

#include "AA_ModalAdd1.h"
#include "AA_ModalEdit1.h"
#include "BillFakeServer.h"
#include "ClientFolder.h"
#include "DateBox.h"
#include "GridView.h"
#include "JsonReply.h"
#include "Main.h"
#include "ModalDriver.h"
#include "PopupEdit.h"
#include "ST_InOutInfo1.h"
#include "ST_QuotationInfo1.h"
#include "Worker.h"
#include "WriteOnce.h"
#include "Services.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QScopeGuard>
#include <QtTest>

namespace {

const QString LinesView = QStringLiteral("v_st_inoutdetail a");
const QString HeaderView = QStringLiteral("v_st_inout a");
const QString GoodsView = QStringLiteral("v_aa_goodslist a");

// Defines the columns in list order and then opens the table; the row lists passed to
// appendLoadedRow below carry no names, so their values must follow this same order.
void fields(MemTable &t, const QList<FieldDef> &defs)
{
    for (const FieldDef &f : defs)
        t.addField(f);
    t.open();
}

// Text columns are wide strings of up to 100 characters; the integer and number helpers below set
// no size.
FieldDef text(const char *name) { return {QLatin1String(name), FieldType::WideString, 100}; }
FieldDef integer(const char *name) { return {QLatin1String(name), FieldType::Int32}; }
FieldDef number(const char *name) { return {QLatin1String(name), FieldType::Double}; }

// The key and bill-key names default to the stock bill's detail columns; init calls this again
// with the quotation names, so both detail tables share one column layout.
void lineFields(MemTable &t, const char *key = "inoutdetailid", const char *billKey = "inoutid")
{
    fields(t, {integer(key), integer(billKey), integer("goodsid"), text("by_goodsno"), text("by_goodsname"),
               text("by_goodsmodal"), text("by_goodsunit"), text("by_goodsbrand"), text("by_goodscolor"),
               number("qty"), number("price"), number("amt"), text("remark")});
}

// Bill 5: store 3 "主仓", customer 15, two lines of 1 × 10 and 2 × 3.5.
void billFive(MemTable &header, MemTable &lines, int billstate)
{
    // Column order here fixes the meaning of each value in the row appended below.
    fields(header, {integer("inoutid"), {QStringLiteral("billdate"), FieldType::Date}, text("billcode"), text("by_op"),
                    integer("storeid"), text("by_store"), integer("inouttypeid"), text("by_inouttype"),
                    integer("companyid"), text("by_company"), text("linkman"), text("phone"), text("adr"),
                    integer("departmentid"), text("by_department"), integer("salesmanid"), text("by_salesman"),
                    text("remark"), integer("billstate"), number("totalqty"), number("totalamt")});
    // The quantity total is given as 0.1 + 0.2 + 2.7, which is not exactly 3 as a double, while
    // the lines add up to 1 + 2 = 3; existingBillUnchangedSendsNothing relies on the frame still
    // treating the bill as unchanged. The amount total 17 matches 10 + 7.
    header.appendLoadedRow({5, QDate(2022, 3, 14), QStringLiteral("RK-5"), QStringLiteral("管理员"), 3,
                            QStringLiteral("主仓"), 1, QStringLiteral("采购入库"), 15, QStringLiteral("华东"),
                            QStringLiteral("王"), QVariant(), QVariant(), 4, QStringLiteral("业务部"), 1,
                            QStringLiteral("管理员"), QVariant(), billstate, 0.1 + 0.2 + 2.7, 17.0});
    lineFields(lines);
    lines.appendLoadedRow({11, 5, 101, QStringLiteral("A-101"), QStringLiteral("杯"), QVariant(), QVariant(), QVariant(),
                           QVariant(), 1.0, 10.0, 10.0, QVariant()});
    lines.appendLoadedRow({12, 5, 102, QStringLiteral("A-102"), QStringLiteral("碗"), QVariant(), QVariant(), QVariant(),
                           QVariant(), 2.0, 3.5, 7.0, QVariant()});
}

// One goods row whose code is "G-<id>"; inprice and outprice are chosen per test so each bill kind
// can be told by the price it takes.
void goods(MemTable &t, int goodsid, double inprice, double outprice)
{
    fields(t, {integer("goodsid"), text("tablecode"), text("name"), text("goodsmodal"), text("by_goodsunit"),
               text("by_goodsbrand"), text("by_goodscolor"), number("inprice"), number("outprice"),
               number("costprice"), text("remark")});
    // The tests scan several different codes against this single row and all get goods 101, so the
    // served rows do not depend on the barcode.
    t.appendLoadedRow({goodsid, QStringLiteral("G-%1").arg(goodsid), QStringLiteral("样品%1").arg(goodsid),
                       QStringLiteral("M1"), QStringLiteral("个"), QVariant(), QVariant(), inprice, outprice, 1.0,
                       QVariant()});
}

// The colour of the darkest pixel widget draws: its text's, on a light background.
QColor InkOf(QWidget *widget)
{
    // Starts from white and keeps the pixel with the lowest lightness, so a grab with nothing
    // darker than white returns white and ties keep the first pixel found.
    const QImage shown = widget->grab().toImage();
    QColor darkest = Qt::white;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (const QColor c = shown.pixelColor(x, y); c.lightness() < darkest.lightness())
                darkest = c;
    return darkest;
}

// True at the first pixel whose red exceeds both green and blue by more than 80: pure red (255, 0,
// 0) counts, a pinkish (200, 150, 150) does not.
bool ShowsRed(QWidget *widget)
{
    const QImage shown = widget->grab().toImage();
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (const QColor c = shown.pixelColor(x, y); c.red() > c.green() + 80 && c.red() > c.blue() + 80)
                return true;
    return false;
}

template <class T>
T *in(QWidget *frame, const char *name)
{
    // Finds a descendant of frame by object name and type, so a wrong name or type shows up as a
    // null pointer in the test.
    return child<T>(frame, name);
}

QString member(const QByteArray &body, const char *key)
{
    // Returns the key's text, "<missing>" when the object lacks it, or "<no json>" when the body
    // does not parse, so a failed comparison shows which went wrong.
    const std::optional<JsonFields> f = readJsonObject(body);
    return f ? f->text(QString::fromLatin1(key)).value_or(QStringLiteral("<missing>")) : QStringLiteral("<no json>");
}

// text as a JSON string's content, every character outside ASCII escaped.
QString jsonEscaped(const QString &text)
{
    QString out;
    for (const QChar c : text)
        out += c.unicode() < 128 ? QString(c) : QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar(u'0'));
    return out;
}

}  // namespace

// Each test builds its own host widget, server replies and dialog answers in init, opens one bill
// frame or host window, and checks what the frame shows and what it sent.
class TestStockBillFrame : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void newBillNumberedWithDefaults();
    void barcodeTwiceGivesOneLine_data();
    void barcodeTwiceGivesOneLine();
    void unknownBarcodeKeepsText();
    void pickedSamplesJoinTheLines();
    void amountFollowsTypedQuantity();
    void headerClickKeepsTheLineOrder();
    void savingStopsOnMissingParts_data();
    void savingStopsOnMissingParts();
    void newBillSavedWithAuditAndPrinted();
    void refusedSaveKeepsTheBill();
    void unansweredSaveIsRepeatedByItself();
    void savingBillLooksReadOnlyAlike();
    void existingBillUnchangedSendsNothing();
    void typedBillDateIsSaved();
    void lineDeletedElsewhereIsNamedAsShown_data();
    void lineDeletedElsewhereIsNamedAsShown();
    void existingBillNotChangeable_data();
    void existingBillNotChangeable();
    void failedHeaderReadLeavesSaveDisabled();
    void headerWithoutItsColumnsNotChangeable();
    void enterMovesThroughTheHeader_data();
    void enterMovesThroughTheHeader();
    void modalHostCaptionsAndResult();
    void tabHostCaptionByKind_data();
    void tabHostCaptionByKind();
    void escOnTabAsksBeforeDroppingLines_data();
    void escOnTabAsksBeforeDroppingLines();

private:
    // kind 2 opens a quotation frame and any other kind a stock frame with that kind; editMode 0
    // starts a new bill, other modes read billId.
    BillFrame *openFrame(int kind, int editMode, int billId = 0, bool viewOnly = false);
    // Stock-in bill 5 (billFive) served and opened for changing.
    BillFrame *openBillFive(int billstate = 0, bool viewOnly = false);
    // Types code into the barcode box and runs its Return handler, returning only once the frame
    // reports the scan as handled.
    void scan(BillFrame *frame, const QString &code);

    // Created fresh in init and destroyed last in cleanup, after the server and the dialog driver.
    std::unique_ptr<ClientFolder> folder_;
    std::unique_ptr<BillFakeServer> server_;
    std::unique_ptr<ModalDriver> driver_;
    std::unique_ptr<QWidget> host_;
    // Texts of the messages the driver answered, in the order they appeared.
    QStringList seen_;
    // Report jobs handed to the print hook that init installs.
    QList<ReportJob> printed_;
};

void TestStockBillFrame::init()
{
    // A new server and driver per test keep served rows, queued answers and recorded requests from
    // leaking between tests.
    folder_ = std::make_unique<ClientFolder>();
    server_ = std::make_unique<BillFakeServer>();
    driver_ = std::make_unique<ModalDriver>();
    seen_.clear();
    printed_.clear();
    // Tests that narrow the rights clear RightName and set RightDetail; resetting these globals
    // here gives every other test the same operator, department and default in/out types.
    AccountId = 1;
    OpId = 1;
    OpName = QStringLiteral("管理员");
    RightName = QStringLiteral("管理员权限");
    RightDetail.clear();
    DepartmentId = 4;
    DepartmentName = QStringLiteral("业务部");
    DefInTypeId = 1;
    DefInTypeName = QStringLiteral("采购入库");
    DefOutTypeId = 2;
    DefOutTypeName = QStringLiteral("销售出库");
    // Makes a new bill's print box start checked, as newBillNumberedWithDefaults checks.
    CfgDefaultPrint = true;
    // Empty detail tables for both detail views, so a new bill's line read succeeds with no rows
    // and LinesLoaded is still emitted.
    MemTable lines;
    lineFields(lines);
    server_->setRows(LinesView, lines);
    MemTable quotationLines;
    lineFields(quotationLines, "quotationdetailid", "quotationid");
    server_->setRows(QStringLiteral("v_st_quotationdetail a"), quotationLines);
    // Records print jobs instead of printing; cleanup clears the hook again because the lambda
    // captures this test object.
    Services().stock.PrintBillReport.set([this](const ReportJob &job) { printed_ << job; });
}

void TestStockBillFrame::cleanup()
{
    // The host goes first so the frame stops; only then is it known that no worker still needs the
    // server, which is destroyed after the wait below.
    host_.reset();
    QTRY_COMPARE(RunningWorkers(), 0);
    // Any dialog the driver had no answer for fails the test here, and so does any queued answer
    // no dialog used.
    QCOMPARE(driver_->unexpected, QStringList());
    QCOMPARE(driver_->pending(), 0);
    driver_.reset();
    server_.reset();
    folder_.reset();
    Services().stock.PrintBillReport.set({});
    // The picker hook in pickedSamplesJoinTheLines captures a local by reference, so it must not
    // outlive that test.
    Services().samples.PickSamples.set({});
}

BillFrame *TestStockBillFrame::openFrame(int kind, int editMode, int billId, bool viewOnly)
{
    // Replacing host_ deletes the previous host and with it any frame parented to it.
    host_ = std::make_unique<QWidget>();
    // Quotation frames take no kind, so kind 2 picks that class and the stock frame receives kind
    // 0 or 1.
    BillFrame *frame = kind == 2 ? static_cast<BillFrame *>(new TFrm_ST_QuotationInfo1(host_.get()))
                                 : new TFrm_ST_InOutInfo1(kind, host_.get());
    frame->EditMode = editMode;
    frame->BillId = billId;
    frame->ViewOnly = viewOnly;
    // A fixed today makes the default bill date and the saved 2022-03-14 predictable.
    frame->Today = [] { return QDate(2022, 3, 14); };
    host_->resize(1100, 650);
    frame->resize(1100, 650);
    host_->show();
    // The spies are attached before SetUpBill so a signal emitted during it is not missed.
    QSignalSpy lines(frame, &BillFrame::LinesLoaded);
    QSignalSpy numbered(frame, &BillFrame::NumberShown);
    QSignalSpy master(frame, &BillFrame::MasterShown);
    frame->SetUpBill();
    // The QTRY macros return from the enclosing function on failure, which a function returning a
    // pointer cannot do, so each wait runs in a void lambda.
    if (editMode == 0)
        [&] { QTRY_COMPARE(numbered.size(), 1); }();
    else
        [&] { QTRY_COMPARE(master.size(), 1); }();
    // A new bill waits for its number and an existing one for its header; both then wait for the
    // detail read.
    [&] { QTRY_COMPARE(lines.size(), 1); }();
    return frame;
}

BillFrame *TestStockBillFrame::openBillFive(int billstate, bool viewOnly)
{
    MemTable header, lines;
    billFive(header, lines, billstate);
    server_->setRows(HeaderView, header);
    server_->setRows(LinesView, lines);
    // Kind 0 is a stock-in bill; editMode 1 reads bill 5 from the rows served just above.
    return openFrame(0, 1, 5, viewOnly);
}

void TestStockBillFrame::scan(BillFrame *frame, const QString &code)
{
    // A fresh spy per call, so exactly one BarcodeHandled means this scan is finished even after
    // earlier scans.
    QSignalSpy handled(frame, &BillFrame::BarcodeHandled);
    in<QLineEdit>(frame, "Edit6")->setText(code);
    frame->Edit6Enter();
    QTRY_COMPARE(handled.size(), 1);
}

void TestStockBillFrame::newBillNumberedWithDefaults()
{
    // Kind 1 is a stock-out bill, so the out-type defaults from init apply below.
    BillFrame *frame = openFrame(1, 0);
    QCOMPARE(in<QLineEdit>(frame, "Edit1")->text(), QStringLiteral("NO-1"));
    // The number comes from the server's first XT_CreateBill reply; the body carries the account
    // and operator ids set in init, and billid is 4 + kind, here 5.
    QCOMPARE(server_->bodiesOf("XT_CreateBill").value(0),
             QByteArray(R"({"loginflag":"0","accountid":"1","opid":"1","billid":"5","referbillid":"0"})"));
    QCOMPARE(in<QLineEdit>(frame, "EditOP")->text(), QStringLiteral("管理员"));
    QCOMPARE(in<DateBox>(frame, "DateTimePicker1")->date(), QDate(2022, 3, 14));
    QCOMPARE(in<PopupEdit>(frame, "Box_InOuttype")->text(), QStringLiteral("销售出库"));
    // The salesman key 1 matches OpId from init.
    QCOMPARE(in<PopupEdit>(frame, "Box_Salesman")->key().toInt(), 1);
    QCOMPARE(in<PopupEdit>(frame, "Box_Department")->text(), QStringLiteral("业务部"));
    QCOMPARE(in<QLabel>(frame, "LB_BillTitle")->text(), QStringLiteral("出库单"));
    QCOMPARE(in<QLabel>(frame, "LB_Store")->text(), QStringLiteral("出库仓库："));
    // The required store is red in its box only, not in its drop-down's panel.
    auto *store = in<PopupEdit>(frame, "Box_Store");
    auto *panel = new QLabel(QStringLiteral("仓库列表"));
    store->setPopupWidget(panel);
    store->showPopup();
    store->ensurePolished();
    panel->ensurePolished();
    QCOMPARE(store->palette().color(QPalette::Text), QColor(255, 0, 0));
    QVERIFY(panel->palette().color(QPalette::WindowText) != QColor(255, 0, 0));
    store->hidePopup();
    QVERIFY(in<QPushButton>(frame, "BitBtn1")->isEnabled());
    // The print button and style list show only for a new bill; existingBillUnchangedSendsNothing
    // checks they are hidden for bill 5.
    QVERIFY(in<QPushButton>(frame, "BitBtn4")->isVisible());
    QVERIFY(in<QCheckBox>(frame, "CheckBox1")->isChecked());
    QVERIFY(in<QComboBox>(frame, "BoxPrintStyle")->count() > 0);
}

void TestStockBillFrame::barcodeTwiceGivesOneLine_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("price");
    // Stock-in takes the goods' inprice 2.5; stock-out and quotation take outprice 4.25.
    QTest::newRow("stock-in: inprice") << 0 << 2.5;
    QTest::newRow("stock-out: outprice") << 1 << 4.25;
    QTest::newRow("quotation: outprice") << 2 << 4.25;
}

void TestStockBillFrame::barcodeTwiceGivesOneLine()
{
    QFETCH(int, kind);
    QFETCH(double, price);
    MemTable sample;
    goods(sample, 101, 2.5, 4.25);
    server_->setRows(GoodsView, sample);
    BillFrame *frame = openFrame(kind, 0);
    // The quote in the code checks escaping of the query condition below.
    scan(frame, QStringLiteral("69'01"));
    scan(frame, QStringLiteral("69'01"));
    const MemTable &lines = frame->FDM_Detail1();
    // The second scan of the same goods raises that line's quantity instead of adding a line.
    QCOMPARE(lines.rowCount(), 1);
    QCOMPARE(lines.value(0, u"qty").toDouble(), 2.0);
    QCOMPARE(lines.value(0, u"price").toDouble(), price);
    // Amount follows quantity times price: 2 × 4.25 = 8.5 for the out kinds, 2 × 2.5 = 5 for
    // stock-in.
    QCOMPARE(lines.value(0, u"amt").toDouble(), 2 * price);
    QCOMPARE(lines.value(0, u"by_goodsno").toString(), QStringLiteral("G-101"));
    // A handled scan empties the barcode box for the next code.
    QCOMPARE(in<QLineEdit>(frame, "Edit6")->text(), QString());
    const QByteArray read = server_->bodiesOf("AA_GetPackData").last();
    // The single quote is doubled inside the quoted SQL literal, and the condition starts with a
    // space.
    QCOMPARE(member(read, "condition"), QStringLiteral(" a.barcode='69''01'"));
    // Grid column 6 totals quantity and prints 2 without decimals.
    QCOMPARE(frame->Grid()->footerText(6), QStringLiteral("2"));
}

void TestStockBillFrame::unknownBarcodeKeepsText()
{
    // No goods rows are served in this test, so the lookup finds nothing.
    BillFrame *frame = openFrame(0, 0);
    // Each answerMessage queues one answer for the next dialog; the text it shows is appended to
    // seen_.
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    scan(frame, QStringLiteral("nothing"));
    QCOMPARE(seen_, QStringList{QStringLiteral("该条码的样品不存在，请在样品目录增加！")});
    // The unknown code stays in the box for the user to correct, and no line is added.
    QCOMPARE(in<QLineEdit>(frame, "Edit6")->text(), QStringLiteral("nothing"));
    QCOMPARE(frame->FDM_Detail1().rowCount(), 0);
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    in<QLineEdit>(frame, "Edit6")->clear();
    // An empty box shows a different message without any lookup.
    frame->Edit6Enter();
    QTRY_COMPARE(seen_.size(), 2);
    QCOMPARE(seen_.last(), QStringLiteral("请扫描或输入条码！"));
}

void TestStockBillFrame::pickedSamplesJoinTheLines()
{
    MemTable sample;
    goods(sample, 101, 2.5, 4.25);
    server_->setRows(GoodsView, sample);
    int pickMode = -1;
    // Replaces the goods picker: it records the mode asked for and returns two picked rows with
    // their own quantity and price columns.
    Services().samples.PickSamples.set([&pickMode](QWidget *, int mode, MemTable &picked) {
        pickMode = mode;
        fields(picked, {integer("goodsid"), text("tablecode"), text("name"), text("goodsmodal"), text("by_goodsunit"),
                        text("by_goodsbrand"), text("by_goodscolor"), number("qty_sel"), number("price_sel")});
        picked.appendLoadedRow({101, "G-101", "样品101", "M1", "个", QVariant(), QVariant(), 5.0, 9.0});
        // Goods 202 is new to the bill and carries brand and colour, checked on the second line
        // below.
        picked.appendLoadedRow({202, "G-202", "样品202", "M2", "箱", "牌", "红", 5.0, 3.0});
        return true;
    });
    BillFrame *frame = openFrame(0, 0);
    // Goods 101 is already a line before picking, with quantity 1 at price 2.5.
    scan(frame, QStringLiteral("6901"));
    frame->SpeedButton1Click();
    // Mode 0 is what a stock-in frame asks for.
    QCOMPARE(pickMode, 0);
    const MemTable &lines = frame->FDM_Detail1();
    QCOMPARE(lines.rowCount(), 2);
    QCOMPARE(lines.value(0, u"qty").toDouble(), 2.0);   // already a line: one more, not the picked 5
    // The existing line keeps its own price: 2 × 2.5 = 5, not the picked 9.
    QCOMPARE(lines.value(0, u"amt").toDouble(), 5.0);
    QCOMPARE(lines.value(1, u"qty").toDouble(), 5.0);
    QCOMPARE(lines.value(1, u"price").toDouble(), 3.0);
    // The new line takes the picked quantity and price: 5 × 3 = 15.
    QCOMPARE(lines.value(1, u"amt").toDouble(), 15.0);
    QCOMPARE(lines.value(1, u"by_goodscolor").toString(), QStringLiteral("红"));
    // Grid column 8 totals amounts: 5 + 15 = 20.
    QCOMPARE(frame->Grid()->footerText(8), QStringLiteral("20"));
}

// The lines stay in the order they were entered: a header click sorts nothing.
void TestStockBillFrame::headerClickKeepsTheLineOrder()
{
    BillFrame *frame = openBillFive();
    QTableView *view = frame->Grid()->view();
    QHeaderView *captions = view->horizontalHeader();
    // Column 0 of the grid shows the sample codes, so reading it gives the shown row order.
    auto shownCodes = [view] {
        QStringList codes;
        for (int row = 0; row < view->model()->rowCount(); ++row)
            codes << view->model()->index(row, 0).data().toString();
        return codes;
    };
    const QStringList entered{QStringLiteral("A-101"), QStringLiteral("A-102")};
    QCOMPARE(shownCodes(), entered);
    // Two clicks would try both sort directions if sorting were on.
    for (int click = 0; click < 2; ++click) {
        // The point lies 5 pixels inside the first caption, halfway down the header.
        QTest::mouseClick(captions->viewport(), Qt::LeftButton, {},
                          QPoint(captions->sectionViewportPosition(0) + 5, captions->height() / 2));
        QCOMPARE(shownCodes(), entered);
    }
    // -1 means no column carries a sort indicator.
    QCOMPARE(captions->sortIndicatorSection(), -1);
}

void TestStockBillFrame::amountFollowsTypedQuantity()
{
    BillFrame *frame = openBillFive();
    GridView *grid = frame->Grid();
    QAbstractItemModel *model = grid->view()->model();
    // Column 6 is the quantity column whose total the footer shows; the value goes in as text, as
    // an editor would give it.
    QVERIFY(model->setData(model->index(1, 6), QStringLiteral("3"), Qt::EditRole));
    // The second line becomes 3 × 3.5 = 10.5.
    QCOMPARE(frame->FDM_Detail1().value(1, u"amt").toDouble(), 10.5);
    // Amounts total 10 + 10.5 = 20.5 and quantities 1 + 3 = 4.
    QCOMPARE(grid->footerText(8), QStringLiteral("20.5"));
    QCOMPARE(grid->footerText(6), QStringLiteral("4"));
}

void TestStockBillFrame::savingStopsOnMissingParts_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("rights");
    QTest::addColumn<bool>("withStore");
    QTest::addColumn<bool>("withLine");
    QTest::addColumn<QString>("billDate");   // typed over today's; null: left as it is
    QTest::addColumn<QString>("message");
    // With RightName cleared, rights come only from this space-separated list of codes.
    const QString all = QStringLiteral("0101603 0101803 0101403");
    // A null string, unlike the empty string of the "no date" row, leaves the date box alone.
    const QString asShown;
    const QString unreadable = QStringLiteral("日期不正确，请按“年-月-日”输入，例如：2021-02-28");
    // Kind 1 with a single code is refused, with the stock-out wording in the message.
    QTest::newRow("no right") << 1 << "0101603" << true << true << asShown
                              << "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->出库开单中添加【新增】权限！";
    QTest::newRow("no store") << 0 << all << false << true << asShown << "仓库不能为空，请重新选择！";
    QTest::newRow("no line") << 0 << all << true << false << asShown << "明细不能为空，请新增！";
    // Quotations check the customer instead of a store; it is never filled in these rows.
    QTest::newRow("quotation without customer") << 2 << all << true << true << asShown << "客户名称不能为空，请重新选择！";
    // Stock bill and quotation are refused with the same wording apart from the bill name.
    QTest::newRow("quotation right") << 2 << "0101603" << true << true << asShown
                                     << "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->报价开单中添加【新增】权限！";
    // The day does not exist, the empty text is no date, and "2022-03" lacks the day; all three
    // give the same message.
    QTest::newRow("no such day") << 0 << all << true << true << "2022-02-30" << unreadable;
    QTest::newRow("no date") << 1 << all << true << true << "" << unreadable;
    // Here the customer is also missing yet the date message comes first, so the date is checked
    // before the customer.
    QTest::newRow("quotation date cut short") << 2 << all << true << true << "2022-03" << unreadable;
}

void TestStockBillFrame::savingStopsOnMissingParts()
{
    QFETCH(int, kind);
    QFETCH(QString, rights);
    QFETCH(bool, withStore);
    QFETCH(bool, withLine);
    QFETCH(QString, billDate);
    QFETCH(QString, message);
    // Clearing RightName leaves RightDetail as the only source of rights for this test.
    RightName.clear();
    RightDetail = rights;
    MemTable sample;
    goods(sample, 101, 2.5, 4.25);
    server_->setRows(GoodsView, sample);
    BillFrame *frame = openFrame(kind, 0);
    // The quotation frame has no store box, as tabHostCaptionByKind checks.
    if (kind != 2 && withStore)
        in<PopupEdit>(frame, "Box_Store")->setValue(3, QStringLiteral("主仓"));
    if (withLine)
        scan(frame, QStringLiteral("6901"));
    auto *date = in<DateBox>(frame, "DateTimePicker1");
    if (!billDate.isNull()) {
        // Select all, Backspace, then type replaces the whole text, so an empty billDate leaves
        // the box empty.
        date->setFocus();
        date->selectAll();
        QTest::keyClick(date, Qt::Key_Backspace);
        QTest::keyClicks(date, billDate);
        QCOMPARE(date->text(), billDate);
        // Moving focus away lets the box take the typed text before the save.
        frame->Grid()->setFocus();
    }
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    frame->BitBtn1Click();
    QTRY_COMPARE(seen_.size(), 1);
    QCOMPARE(seen_.first(), message);
    // Every stop happens before the save request is sent.
    QCOMPARE(server_->countOf("AA_EditBill"), 0);
    if (!billDate.isNull()) {
        // A rejected date takes focus back into the date box.
        QCOMPARE(frame->focusWidget(), date);
        QCOMPARE(date->text(), billDate);   // as typed, for the user to mend
    }
}

void TestStockBillFrame::newBillSavedWithAuditAndPrinted()
{
    MemTable sample;
    goods(sample, 101, 2.5, 4.25);
    server_->setRows(GoodsView, sample);
    // A successful save reply with no message and record id 77, used by the print job below.
    server_->setSaveReply(QString(), 77);
    BillFrame *frame = openFrame(0, 0);
    in<PopupEdit>(frame, "Box_Store")->setValue(3, QStringLiteral("主仓"));
    // The typed number does not appear in the saved field list below.
    in<QLineEdit>(frame, "Edit1")->setText(QStringLiteral("typed over"));
    in<QLineEdit>(frame, "Edit2")->setText(QStringLiteral("it's"));
    scan(frame, QStringLiteral("6901"));
    scan(frame, QStringLiteral("6901"));
    // "是" answers yes to the audit question, which init's rights let the frame ask.
    driver_->answerMessage(QStringLiteral("是"), &seen_);
    QSignalSpy saved(frame, &BillFrame::SaveFinished);
    QSignalSpy next(frame, &BillFrame::NumberShown);
    frame->BitBtn1Click();
    QTRY_COMPARE(saved.size(), 1);
    // An empty text in SaveFinished means the save succeeded.
    QCOMPARE(saved.first().first().toString(), QString());
    QCOMPARE(seen_, QStringList{QStringLiteral("是否审核该单？")});
    const QByteArray body = server_->bodiesOf("AA_EditBill").value(0);
    QCOMPARE(member(body, "masterfldname"),
             QStringLiteral("billsource,billdate,opid,billtype,storeid,inouttypeid,departmentid,salesmanid,remark,"
                            "totalqty,totalamt"));
    // The values follow the field names in order: billsource 0, date, opid 1, billtype 0, store 3,
    // in-type 1 from init, department 4, salesman 1, the remark with its quote doubled, quantity 2
    // and amount 2 × 2.5 = 5.
    QCOMPARE(member(body, "masterfldcontent"), QStringLiteral("0,'2022-03-14',1,0,3,1,4,1,'it''s',2,5"));
    // passflag 1 follows the yes to the audit question; insertcnt0 counts one new line.
    QCOMPARE(member(body, "passflag"), QStringLiteral("1"));
    QCOMPARE(member(body, "insertcnt0"), QStringLiteral("1"));
    QCOMPARE(printed_.size(), 1);
    QCOMPARE(printed_.first().recordId, 77);
    // The job prints with the style in the first entry of the style list.
    QCOMPARE(printed_.first().styleId, in<QComboBox>(frame, "BoxPrintStyle")->itemData(0).toInt());
    // After a successful save the frame starts another new bill, with the second number from the
    // server and no lines.
    QTRY_COMPARE(next.size(), 1);
    QCOMPARE(frame->BillId, 0);
    QCOMPARE(in<QLineEdit>(frame, "Edit1")->text(), QStringLiteral("NO-2"));
    QTRY_COMPARE(frame->FDM_Detail1().rowCount(), 0);
    QVERIFY(!frame->BillSaved);
}

void TestStockBillFrame::refusedSaveKeepsTheBill()
{
    RightName.clear();
    RightDetail = QStringLiteral("0101603 0101609");   // no audit right: no question
    MemTable sample;
    goods(sample, 101, 2.5, 4.25);
    server_->setRows(GoodsView, sample);
    // A refusal with record id 0; the message is given as JSON escapes, as the reply carries it.
    server_->setSaveReply(QStringLiteral("\\u5E93\\u5B58\\u4E0D\\u8DB3"), 0);
    BillFrame *frame = openFrame(0, 0);
    in<PopupEdit>(frame, "Box_Store")->setValue(3, QStringLiteral("主仓"));
    scan(frame, QStringLiteral("6901"));
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    QSignalSpy saved(frame, &BillFrame::SaveFinished);
    frame->BitBtn1Click();
    QTRY_COMPARE(saved.size(), 1);
    QCOMPARE(seen_, QStringList{QStringLiteral("库存不足")});
    // Without the audit right no question is asked and passflag is 0.
    QCOMPARE(member(server_->bodiesOf("AA_EditBill").value(0), "passflag"), QStringLiteral("0"));
    // A refused save keeps the lines and the header as entered, and nothing is printed.
    QCOMPARE(frame->FDM_Detail1().rowCount(), 1);
    QCOMPARE(in<PopupEdit>(frame, "Box_Store")->key().toInt(), 3);
    QVERIFY(printed_.isEmpty());
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    frame->BitBtn1Click();
    QTRY_COMPARE(saved.size(), 2);
    const QList<QByteArray> bodies = server_->bodiesOf("AA_EditBill");
    QCOMPARE(bodies.size(), 2);
    // A second attempt sends exactly the same bytes, so nothing in the body changes between
    // attempts of an unchanged bill.
    QCOMPARE(bodies[1], bodies[0]);
}

// A save that gets no answer says that its outcome is unknown and keeps the bill; the frame
// sends it again by itself, under the same request id with the same bytes, and tells the answer
// as a first answer: here a refusal, with the bill still shown. A changed bill is new work with a
// new id.
void TestStockBillFrame::unansweredSaveIsRepeatedByItself()
{
    RightName.clear();
    RightDetail = QStringLiteral("0101603 0101609");   // no audit right: no question
    MemTable sample;
    goods(sample, 101, 2.5, 4.25);
    server_->setRows(GoodsView, sample);
    server_->setSaveReply(QStringLiteral("\\u5E93\\u5B58\\u4E0D\\u8DB3"), 0);
    // The first save gets no reply, so its client times out.
    server_->leaveSavesUnanswered(1);
    // Shortened to keep the wait short; the guard restores the default even when a check fails and
    // returns early.
    HttpClient::setStandardResponseTimeout(1000);   // the save's client is made with it
    const auto restore = qScopeGuard([] { HttpClient::setStandardResponseTimeout(HttpClient::DefaultResponseTimeoutMs); });
    BillFrame *frame = openFrame(0, 0);
    in<PopupEdit>(frame, "Box_Store")->setValue(3, QStringLiteral("主仓"));
    scan(frame, QStringLiteral("6901"));
    QSignalSpy saved(frame, &BillFrame::SaveFinished);
    // Two answers: one for the unknown-outcome message, one for the refusal that follows the
    // repeated save.
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    frame->BitBtn1Click();
    // Two SaveFinished signals: the timeout, then the answer to the repeat; the limit allows for
    // the timeout.
    QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 2, 10000);
    QCOMPARE(seen_, (QStringList{UnknownOutcomeText, QStringLiteral("库存不足")}));
    QCOMPARE(saved.first().first().toString(), UnknownOutcomeText);
    QCOMPARE(frame->FDM_Detail1().rowCount(), 1);
    QCOMPARE(in<PopupEdit>(frame, "Box_Store")->key().toInt(), 3);

    seen_.clear();
    // A second piece raises the quantity to 2, so the next save carries a different body.
    scan(frame, QStringLiteral("6901"));       // a second piece
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    frame->BitBtn1Click();
    QTRY_COMPARE(saved.size(), 3);
    QCOMPARE(seen_, QStringList{QStringLiteral("库存不足")});
    // One entry per request: the first save, its repeat and the save after the change.
    const QList<QByteArray> ids = server_->headersOf("AA_EditBill", "RequestGuid");
    const QList<QByteArray> bodies = server_->bodiesOf("AA_EditBill");
    QCOMPARE(ids.size(), qsizetype(3));
    QVERIFY(!ids[0].isEmpty());
    QCOMPARE(ids[1], ids[0]);
    QCOMPARE(bodies[1], bodies[0]);
    // The changed bill goes out under a new id.
    QVERIFY(ids[2] != ids[0]);
}

// While a save waits for its answer the frame takes no input, and every caption and input shows it
// alike: none keeps the red or grey of its taking input.
void TestStockBillFrame::savingBillLooksReadOnlyAlike()
{
    RightName.clear();
    RightDetail = QStringLiteral("0101603 0101609");   // no audit right: no question
    MemTable sample;
    goods(sample, 101, 2.5, 4.25);
    server_->setRows(GoodsView, sample);
    server_->setSaveReply(QStringLiteral("\\u5E93\\u5B58\\u4E0D\\u8DB3"), 0);
    // The unanswered save keeps the frame disabled for the timeout, giving time to check its look.
    server_->leaveSavesUnanswered(1);
    HttpClient::setStandardResponseTimeout(3000);   // the save's client is made with it
    const auto restore = qScopeGuard([] { HttpClient::setStandardResponseTimeout(HttpClient::DefaultResponseTimeoutMs); });
    BillFrame *frame = openFrame(0, 0);
    in<PopupEdit>(frame, "Box_Store")->setValue(3, QStringLiteral("主仓"));
    in<PopupEdit>(frame, "Box_Company")->setValue(1, QStringLiteral("客户甲"));
    in<QLineEdit>(frame, "Edit5")->setText(QStringLiteral("联系人"));
    scan(frame, QStringLiteral("6901"));
    // Before saving, the required store caption and box show red.
    QVERIFY(ShowsRed(in<QLabel>(frame, "LB_Store")) && ShowsRed(in<QLineEdit>(frame, "Box_Store")));   // taking input
    QSignalSpy saved(frame, &BillFrame::SaveFinished);
    // Answers for the unknown-outcome message and the refusal after the repeat, both shown after
    // the checks below.
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    frame->BitBtn1Click();
    QTRY_VERIFY(!frame->isEnabled());
    // The operator caption serves as the reference ink for the other captions.
    const QColor caption = InkOf(in<QLabel>(frame, "Label_EditOP"));
    for (const char *name : {"LB_Store", "Label_Box_Company", "Label_Edit1", "Label_Edit6"}) {
        const QColor ink = InkOf(in<QLabel>(frame, name));
        // A caption passes when its lightness is within 24 of the reference and its saturation
        // stays under 40.
        QVERIFY2(qAbs(ink.lightness() - caption.lightness()) <= 24 && ink.hslSaturation() < 40,
                 qPrintable(QStringLiteral("%1: %2, the captions %3").arg(QLatin1String(name), ink.name(), caption.name())));
    }
    for (const char *name : {"Box_Store", "Box_Company"})
        QVERIFY2(!ShowsRed(in<QLineEdit>(frame, name)), name);
    // Waits for both outcomes so the two queued answers are used before cleanup checks them.
    QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 2, 20000);
}

void TestStockBillFrame::existingBillUnchangedSendsNothing()
{
    BillFrame *frame = openBillFive();
    QCOMPARE(in<PopupEdit>(frame, "Box_Store")->text(), QStringLiteral("主仓"));
    QCOMPARE(in<QLineEdit>(frame, "Edit1")->text(), QStringLiteral("RK-5"));
    QVERIFY(in<QPushButton>(frame, "BitBtn1")->isEnabled());
    QVERIFY(!in<QPushButton>(frame, "BitBtn4")->isVisible());
    QVERIFY(!in<QComboBox>(frame, "BoxPrintStyle")->isVisible());
    QSignalSpy closing(frame, &BillHostFrame::CloseHostRequested);
    QSignalSpy saved(frame, &BillFrame::SaveFinished);
    // Declining the audit of an unchanged bill.
    driver_->answerMessage(QStringLiteral("否"), &seen_);
    frame->BitBtn1Click();
    QTRY_COMPARE(saved.size(), 1);
    // The text "no" reports that nothing was sent.
    QCOMPARE(saved.first().first().toString(), QStringLiteral("no"));
    QCOMPARE(server_->countOf("AA_EditBill"), 0);   // loaded totals 3 = 0.1 + 0.2 + 2.7 in 15 digits
    // An unchanged bill still counts as saved and asks its host to close.
    QVERIFY(frame->BillSaved);
    QCOMPARE(closing.size(), 1);
}

// The bill date is typed as the other dates are, its month and day without a leading zero too,
// and Tab leaves it.
void TestStockBillFrame::typedBillDateIsSaved()
{
    BillFrame *frame = openBillFive();
    auto *date = in<DateBox>(frame, "DateTimePicker1");
    date->setFocus();
    date->selectAll();
    // Month and day without leading zeros.
    QTest::keyClicks(date, QStringLiteral("2022-3-20"));
    QTest::keyClick(date, Qt::Key_Tab);
    // Tab leaves the date box.
    QVERIFY(frame->focusWidget() != date);
    QSignalSpy saved(frame, &BillFrame::SaveFinished);
    driver_->answerMessage(QStringLiteral("否"), &seen_);
    frame->BitBtn1Click();
    QTRY_COMPARE(saved.size(), 1);
    QCOMPARE(saved.first().first().toString(), QString());
    // For an existing bill only the changed field is sent, with the date written back with
    // two-digit month and day.
    QCOMPARE(member(server_->bodiesOf("AA_EditBill").value(0), "masterfldcontent"), QStringLiteral("billdate='2022-03-20'"));
}

void TestStockBillFrame::lineDeletedElsewhereIsNamedAsShown_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("shown");
    // Line id 12 is the second row of bill 5 with code A-102, so the message names row 2 and that
    // code.
    QTest::newRow("changed line gone") << QStringLiteral("明细行 12 不属于当前记录或已被删除，保存失败！")
                                       << QStringLiteral("第2行（A-102）已被其他操作员修改或删除，请重新打开单据后再保存！");
    // An id not among the bill's lines and any other refusal are shown as the server sent them.
    QTest::newRow("a line this bill never had") << QStringLiteral("明细行 99 不属于当前记录或已被删除，保存失败！")
                                                << QStringLiteral("明细行 99 不属于当前记录或已被删除，保存失败！");
    QTest::newRow("another refusal") << QStringLiteral("库存不足") << QStringLiteral("库存不足");
}

// The server names a line another operator deleted by its id; the user is told its number and
// sample code as the grid shows them. The bill stays as it is.
void TestStockBillFrame::lineDeletedElsewhereIsNamedAsShown()
{
    QFETCH(QString, answer);
    QFETCH(QString, shown);
    // The reply is embedded in JSON, so the message is escaped first.
    server_->setSaveReply(jsonEscaped(answer), 0);
    BillFrame *frame = openBillFive();
    MemTable &edited = frame->FDM_Detail1();
    // Changing the second line's quantity gives the bill something to save.
    edited.setRecNo(1);
    edited.edit();
    edited.setFieldValue(u"qty", 3.0);
    edited.post();
    // Answers for the audit question and then for the refusal; the refusal is the second text
    // seen.
    driver_->answerMessage(QStringLiteral("否"), &seen_);   // no audit
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    QSignalSpy saved(frame, &BillFrame::SaveFinished);
    frame->BitBtn1Click();
    QTRY_COMPARE(saved.size(), 1);
    QCOMPARE(seen_.value(1), shown);
    QCOMPARE(server_->countOf("AA_EditBill"), 1);
    QVERIFY(!frame->BillSaved);
    // A refused save leaves the bill unsaved with both lines.
    QCOMPARE(frame->FDM_Detail1().rowCount(), 2);
}

void TestStockBillFrame::existingBillNotChangeable_data()
{
    QTest::addColumn<int>("billstate");
    QTest::addColumn<bool>("viewOnly");
    // billstate 1 and 2 with viewOnly false; the third row keeps billstate 0 and only shows the
    // bill.
    QTest::newRow("audited") << 1 << false;
    QTest::newRow("voided") << 2 << false;
    QTest::newRow("view only") << 0 << true;
}

void TestStockBillFrame::existingBillNotChangeable()
{
    QFETCH(int, billstate);
    QFETCH(bool, viewOnly);
    BillFrame *frame = openBillFive(billstate, viewOnly);
    QCOMPARE(frame->FDM_Detail1().rowCount(), 2);
    QVERIFY(!in<QPushButton>(frame, "BitBtn1")->isEnabled());
    // An audited bill can still be looked through and added to; one shown for reading takes no input.
    QCOMPARE(in<QLineEdit>(frame, "Edit6")->isEnabled(), !viewOnly);
    QCOMPARE(in<QAbstractButton>(frame, "SpeedButton1")->isEnabled(), !viewOnly);
    QCOMPARE(in<QLineEdit>(frame, "Edit2")->isReadOnly(), viewOnly);
    QCOMPARE(in<DateBox>(frame, "DateTimePicker1")->isEnabled(), !viewOnly);   // nor its calendar
    QCOMPARE(in<PopupEdit>(frame, "Box_Company")->isEnabled(), !viewOnly);
    QCOMPARE(frame->Grid()->isEditable(), !viewOnly);
    // Calling the handler directly bypasses the disabled button and still sends nothing.
    frame->BitBtn1Click();
    QCOMPARE(server_->countOf("AA_EditBill"), 0);
}

void TestStockBillFrame::failedHeaderReadLeavesSaveDisabled()
{
    MemTable header, lines;
    billFive(header, lines, 0);
    server_->setRows(LinesView, lines);
    // The header read fails while the lines are still served.
    server_->breakReads(HeaderView);
    BillFrame *frame = openFrame(0, 1, 5);
    // The lines load even though the header did not.
    QCOMPARE(frame->FDM_Detail1().rowCount(), 2);
    QCOMPARE(in<PopupEdit>(frame, "Box_Store")->text(), QString());
    QVERIFY(!in<QPushButton>(frame, "BitBtn1")->isEnabled());
    frame->BitBtn1Click();
    QCOMPARE(server_->countOf("AA_EditBill"), 0);
}

void TestStockBillFrame::enterMovesThroughTheHeader_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("order");
    // Return moves through the header fields in this order and ends on the save button.
    QTest::newRow("stock bill") << 0
                                << QStringList{"Edit1", "EditOP", "Box_Store", "Box_InOuttype", "Box_Company", "Edit5",
                                               "Edit3", "Edit4", "Box_Department", "Box_Salesman", "Edit2", "BitBtn1"};
    // A quotation starts at the date; from the customer Return goes straight to the department.
    QTest::newRow("quotation") << 2
                               << QStringList{"DateTimePicker1", "Edit1", "EditOP", "Box_Company", "Box_Department",
                                              "Box_Salesman", "Edit2", "BitBtn1"};
    // Starting at the contact fields, Return walks them and then rejoins at the department.
    QTest::newRow("quotation contact") << 2 << QStringList{"Edit5", "Edit3", "Edit4", "Box_Department"};
}

void TestStockBillFrame::enterMovesThroughTheHeader()
{
    QFETCH(int, kind);
    QFETCH(QStringList, order);
    BillFrame *frame = openFrame(kind, 0);
    // Activating the host lets focus changes take effect.
    QApplication::setActiveWindow(host_.get());
    QWidget *first = frame->findChild<QWidget *>(order.first());
    first->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), first);
    QStringList seen{order.first()};
    for (int i = 1; i < order.size(); ++i) {
        // Return is sent to whatever holds focus, and the name of the new focus is recorded.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        seen << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(seen, order);
}

void TestStockBillFrame::headerWithoutItsColumnsNotChangeable()
{
    MemTable header, lines, full;
    billFive(full, lines, 0);
    // A header row with only the id and number, without the columns the frame otherwise reads.
    fields(header, {integer("inoutid"), text("billcode")});
    header.appendLoadedRow({5, QStringLiteral("RK-5")});
    server_->setRows(HeaderView, header);
    server_->setRows(LinesView, lines);
    BillFrame *frame = openFrame(0, 1, 5);
    QCOMPARE(in<QLineEdit>(frame, "Edit1")->text(), QStringLiteral("RK-5"));
    QCOMPARE(frame->FDM_Detail1().rowCount(), 2);
    // The number and lines show, but the bill cannot be saved.
    QVERIFY(!in<QPushButton>(frame, "BitBtn1")->isEnabled());
}

void TestStockBillFrame::modalHostCaptionsAndResult()
{
    MemTable header, lines;
    billFive(header, lines, 0);
    server_->setRows(HeaderView, header);
    server_->setRows(LinesView, lines);
    // With a 1600 × 900 client area the window is 1200 × 675, three quarters each way.
    MainClientWidth = 1600;
    MainClientHeight = 900;
    for (const bool viewOnly : {true, false}) {
        TFrm_AA_ModalEdit1 window;
        window.BillId = 5;
        window.BillType = 0;
        window.ViewOnly = viewOnly;
        window.show();
        QCOMPARE(window.windowTitle(), viewOnly ? QStringLiteral("单据明细") : QStringLiteral("修改单据"));
        QCOMPARE(window.size(), QSize(1200, 675));
        auto *frame = static_cast<BillFrame *>(window.Frame());
        QVERIFY(frame);
        // The spy is attached after show(), so this relies on the header being shown only after
        // show() returns.
        QSignalSpy master(frame, &BillFrame::MasterShown);
        QTRY_COMPARE(master.size(), 1);
        QTRY_VERIFY(frame->isEnabled());
        QCOMPARE(in<QPushButton>(frame, "BitBtn1")->isEnabled(), !viewOnly);
        if (viewOnly) {
            // Esc closes the view-only window without saving.
            QTest::keyClick(&window, Qt::Key_Escape);
            QVERIFY(!window.isVisible());
            QVERIFY(!window.BillSaved);
            continue;
        }
        // Declining the audit of the unchanged bill saves without a request and closes the window.
        driver_->answerMessage(QStringLiteral("否"), &seen_);
        frame->BitBtn1Click();
        QTRY_VERIFY(!window.isVisible());
        QVERIFY(window.BillSaved);
    }
}

void TestStockBillFrame::tabHostCaptionByKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("store");
    QTest::newRow("in") << 0 << "入库开单" << true;
    QTest::newRow("out") << 1 << "出库开单" << true;
    QTest::newRow("quotation") << 2 << "报价开单" << false;
}

void TestStockBillFrame::tabHostCaptionByKind()
{
    QFETCH(int, kind);
    QFETCH(QString, caption);
    QFETCH(bool, store);
    // The global picks the kind of bill the new tab opens.
    NewBillKind = kind;
    auto *tab = new TFrm_AA_ModalAdd1;
    // host_ owns the tab, so cleanup deletes it.
    host_.reset(tab);
    QCOMPARE(tab->windowTitle(), caption);
    auto *frame = static_cast<BillFrame *>(tab->Frame());
    QSignalSpy numbered(frame, &BillFrame::NumberShown);
    tab->show();
    QTRY_COMPARE(numbered.size(), 1);
    // Only the stock kinds have a store box.
    QCOMPARE(bool(frame->findChild<PopupEdit *>(QStringLiteral("Box_Store"))), store);
    QCOMPARE(server_->bodiesOf("XT_CreateBill").size(), 1);
    // billid is 4 + kind: 4, 5 and 6 for in, out and quotation.
    QCOMPARE(member(server_->bodiesOf("XT_CreateBill").first(), "billid"), QString::number(4 + kind));
}

// Esc closes a bill tab at once while it holds no line; with lines it asks first, and "否"
// keeps the tab with its lines.
void TestStockBillFrame::escOnTabAsksBeforeDroppingLines_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("withLine");
    QTest::addColumn<QString>("answer");   // empty: no question
    QTest::newRow("stock-out, no line") << 1 << false << QString();
    QTest::newRow("stock-in, line kept") << 0 << true << QStringLiteral("否");
    QTest::newRow("quotation, line dropped") << 2 << true << QStringLiteral("是");
}

void TestStockBillFrame::escOnTabAsksBeforeDroppingLines()
{
    QFETCH(int, kind);
    QFETCH(bool, withLine);
    QFETCH(QString, answer);
    MemTable sample;
    goods(sample, 101, 2.5, 4.25);
    server_->setRows(GoodsView, sample);
    NewBillKind = kind;
    auto *tab = new TFrm_AA_ModalAdd1;
    host_.reset(tab);
    auto *frame = static_cast<BillFrame *>(tab->Frame());
    QSignalSpy lines(frame, &BillFrame::LinesLoaded);
    tab->show();
    QTRY_COMPARE(lines.size(), 1);
    // A scan of the served goods gives the bill one line.
    if (withLine)
        scan(frame, QStringLiteral("6901"));
    QCOMPARE(frame->FDM_Detail1().rowCount(), withLine ? 1 : 0);
    // An answer is queued only where a question is expected; a dialog without one would fail in
    // cleanup.
    if (!answer.isEmpty())
        driver_->answerMessage(answer, &seen_);
    QTest::keyClick(tab, Qt::Key_Escape);
    // Without lines Esc closes without asking.
    QCOMPARE(seen_, answer.isEmpty() ? QStringList() : QStringList{QStringLiteral("当前单据尚未保存，是否放弃？")});
    const bool kept = answer == QStringLiteral("否");
    // Only "否" keeps the tab open.
    QCOMPARE(tab->isVisible(), kept);
    // Closing the tab does not empty the lines, since host_ still holds the frame.
    QCOMPARE(frame->FDM_Detail1().rowCount(), withLine ? 1 : 0);
}

// Creates the application and runs every slot above, each between init and cleanup.
QTEST_MAIN(TestStockBillFrame)
#include "tst_stock_bill_frame.moc"
