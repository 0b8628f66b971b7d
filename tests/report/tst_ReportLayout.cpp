/*
 * Layout tests that load report templates and bind the sample master and detail tables of a bill
 * kind. Each report is prepared at a fixed time, and the placed items of each page are inspected.
 * BoundReport does the loading and binding for the shipped templates, while templateXml builds
 * small one-page templates for layouts those do not cover. Checks find items by name through
 * textsNamed and itemNamed and compare their texts and their rectangles in pixels, using kPxPerMm
 * to turn paper millimetres into pixels. Further cases cover oversized templates stopping with a
 * message, cancelling, font substitution and the language of messages.
 */
#include "FontMapper.h"
#include "LayoutEngine.h"
#include "LocalStore.h"
#include "PrintFixture.h"
#include "ReportSetup.h"
#include "Report.h"
#include "ReportInspect.h"
#include "ReportMessages.h"

#include <QFile>
#include <QFontInfo>
#include <QSqlQuery>
#include <QTest>

#include <algorithm>
#include <cmath>

namespace {

// Every prepare uses this fixed time, so printed dates come out the same on every run.
const QDateTime kNow(QDate(2024, 3, 5), QTime(10, 0));
// 96 pixels per inch over 25.4 mm per inch is about 3.78 px per mm, so a 10 mm margin is about
// 37.8 px.
constexpr double kPxPerMm = 96.0 / 25.4;

// A factory template bound to the fixture of its kind, with the title the print engine would set.
struct BoundReport {
    // report is bound to pointers into fixture. Members are destroyed in reverse order, so report
    // goes before the tables it points at.
    PrintFixture fixture;
    Report report;

    // The fixture is loaded before the template, and functions are registered before any prepare.
    // Then set 0 gets the master table and set 1 the detail table. An empty title skips
    // setLiteralText and succeeds; otherwise the result is whether an object named Title was found
    // and set.
    bool load(const QString &file, const QString &kind, const QString &title = QString())
    {
        if (!loadPrintFixture(kind, fixture) || !report.loadFromFile(factoryTemplatePath(file)))
            return false;
        RegisterReportFunctions(report.functions());
        report.data().bind(0, &fixture.master);
        report.data().bind(1, &fixture.detail);
        return title.isEmpty() || report.setLiteralText(QStringLiteral("Title"), title);
    }
};

// A one-page template made of the given bands, for layout cases the factory templates do not have.
QByteArray templateXml(const QString &pageAttributes, const QString &bands)
{
    // The two-argument arg fills %1 and %2 in one pass, so a % sign in the page attributes is
    // never taken as a placeholder for the bands.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><TfrxReport><TfrxReportPage Name=\"Page1\" %1>"
                          "%2</TfrxReportPage></TfrxReport>")
        .arg(pageAttributes, bands)
        .toUtf8();
}

void setDetailName(MemTable &detail, int row, const QString &name)
{
    // setRecNo moves to a 0-based row, so row 1 is the second sample line; the edit and post pair
    // stores the new goods name there.
    detail.setRecNo(row);
    detail.edit();
    detail.setFieldValue(u"by_goodsname", name);
    detail.post();
}

// The page and index of the page an item of that name and text is on; -1 when none.
int pageOf(const PreparedReport &r, const QString &name, const QString &text = QString())
{
    // A null text matches any text, while an empty QString matches only items whose text is empty;
    // the first page found wins.
    for (size_t i = 0; i < r.pages.size(); ++i)
        for (const auto &item : r.pages[i].items)
            if (item.name == name && (text.isNull() || item.text == text))
                return int(i);
    return -1;
}

// No flowing band runs into the page footer or off the paper.
void verifyAbovePageFooter(const PreparedReport &r)
{
    // Each page must have a PageNumber item, and every other item must end no lower than its top,
    // allowing 0.01 px of floating-point noise.
    for (const auto &page : r.pages) {
        const PlacedItem *footer = itemNamed(page, QStringLiteral("PageNumber"));
        QVERIFY(footer);
        for (const auto &item : page.items)
            if (item.name != QLatin1String("PageNumber"))
                QVERIFY2(item.rect.bottom() <= footer->rect.top() + 0.01,
                         qPrintable(QStringLiteral("%1 ends at %2, the footer starts at %3")
                                        .arg(item.name).arg(item.rect.bottom()).arg(footer->rect.top())));
    }
}

QStringList numbers(int from, int to)
{
    QStringList out;
    // Both ends are inclusive; the list is empty when from exceeds to.
    for (int i = from; i <= to; ++i)
        out << QString::number(i);
    return out;
}

} // namespace

class TestReportLayout : public QObject {
    Q_OBJECT
private slots:
    void bills_data();
    void bills();
    void manyLinesBreakIntoPages();
    void longNameStretchesItsRow();
    void labelSheetHasSeveralAcross();
    void closedOrUnboundTablesHaveNoRows();
    void titleIsPrintedAsGiven();
    void factoryStylesPrintFromTheProgramFolder();
    void hiddenTitleIsShownWithItsText();
    void grownTextPushesWhatIsBelow_data();
    void grownTextPushesWhatIsBelow();
    void footerAndSummaryKeepALine_data();
    void footerAndSummaryKeepALine();
    void lineTallerThanAPageIsSplit();
    void groupHeadersKeepTheirFirstLineAndReprint_data();
    void groupHeadersKeepTheirFirstLineAndReprint();
    void hostileTemplatesStopWithAReason_data();
    void hostileTemplatesStopWithAReason();
    void everyReasonReadsInChinese();
    void cancelStopsTheLayout();
    void latinFacesAreMetricCompatible_data();
    void latinFacesAreMetricCompatible();
};

void TestReportLayout::bills_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("header");   // name=text of header memos

    QTest::newRow("stock-in") << "Sample_otherin.fr3" << "otherin"
                              << QStringList{"BillCode=单据编号：RK20240305001", "BillDate=单据日期：2024-03-05",
                                             "InOutType=入库类型：采购入库", "Store=仓库：一号仓库",
                                             "Company=客户名称：上海星禾服饰有限公司"};
    QTest::newRow("stock-out") << "Sample_otherout.fr3" << "otherout"
                               << QStringList{"BillCode=单据编号：CK20240305001", "InOutType=出库类型：销售出库",
                                              "Salesman=经手人：李四"};
    QTest::newRow("quotation") << "Sample_quotation.fr3" << "quotation"
                               << QStringList{"BillCode=报价单号：BJ20240305001", "BillDate=报价日期：2024-03-05",
                                              "Department=部门：业务部", "Salesman=业务员：李四"};
}

void TestReportLayout::bills()
{
    QFETCH(QString, file);
    QFETCH(QString, kind);
    QFETCH(QStringList, header);
    // Every kind gets the same title, so the Title check below does not depend on the text the
    // template holds.
    BoundReport b;
    QVERIFY(b.load(file, kind, QStringLiteral("星禾样品有限公司入库单")));
    const PreparedReport &r = b.report.prepare(kNow);
    // The three sample lines fit one A4 page of 210 by 297 mm.
    QCOMPARE(r.pages.size(), size_t(1));
    const PreparedPage &page = r.pages[0];
    QCOMPARE(page.sizeMm, QSizeF(210, 297));
    QCOMPARE(r.title, QStringLiteral("星禾样品有限公司入库单"));
    QCOMPARE(textsNamed(page, QStringLiteral("Title")), QStringList{"星禾样品有限公司入库单"});
    for (const QString &h : header)
        QCOMPARE(textsNamed(page, h.section('=', 0, 0)), QStringList{h.section('=', 1)});

    QCOMPARE(textsNamed(page, QStringLiteral("Cell1")), numbers(1, 3));
    QCOMPARE(textsNamed(page, QStringLiteral("Cell2")), (QStringList{"YP2024001", "YP2024002", "YP2024003"}));
    QCOMPARE(textsNamed(page, QStringLiteral("Cell3")), (QStringList{"红色T恤", "棉麻衬衫", "纽扣"}));
    QCOMPARE(textsNamed(page, QStringLiteral("Cell6")), (QStringList{"2", "1", "3"}));
    // Unit prices keep up to ten decimals, as bills are entered.
    QCOMPARE(textsNamed(page, QStringLiteral("Cell7")), (QStringList{"12.5", "100", ".5"}));
    // Amounts are quantity times unit price: 2 × 12.5 = 25.00, 1 × 100 = 100.00, 3 × .5 = 1.50.
    // TotalQty is 2 + 1 + 3 = 6 and TotalAmt is 126.50, which AmountInWords spells out.
    QCOMPARE(textsNamed(page, QStringLiteral("Cell8")), (QStringList{"25.00", "100.00", "1.50"}));
    QCOMPARE(textsNamed(page, QStringLiteral("Cell9")), (QStringList{"", "加急", ""}));
    QCOMPARE(textsNamed(page, QStringLiteral("TotalQty")), QStringList{"6"});
    QCOMPARE(textsNamed(page, QStringLiteral("TotalAmt")), QStringList{"126.50"});
    QCOMPARE(textsNamed(page, QStringLiteral("AmountInWords")), QStringList{"金额大写：壹佰贰拾陆元伍角"});
    QCOMPARE(textsNamed(page, QStringLiteral("Operator")), QStringList{"制单人：王五"});
    QCOMPARE(textsNamed(page, QStringLiteral("Auditor")), QStringList{"审核人：赵六"});
    QCOMPARE(textsNamed(page, QStringLiteral("PrintDate")), QStringList{"打印日期：2024-03-05"});
    QCOMPARE(textsNamed(page, QStringLiteral("PageNumber")), QStringList{"第 1 页 共 1 页"});

    // Top to bottom: title, column heads, the lines in order, totals, summary; the page footer at the bottom margin.
    const double titleY = itemNamed(page, QStringLiteral("Title"))->rect.top();
    const double headY = itemNamed(page, QStringLiteral("Head1"))->rect.top();
    // The title sits on the 10 mm top margin: 10 × 3.78 ≈ 37.8 px.
    QCOMPARE(titleY, 10 * kPxPerMm);
    QVERIFY(headY > itemNamed(page, QStringLiteral("Address"))->rect.top());
    double lastY = headY;
    for (int i = 0; i < 3; ++i) {
        const QRectF cell = itemNamed(page, QStringLiteral("Cell1"), i)->rect;
        // Each line starts at least one 22 px row below the column heads or the previous line, and
        // its amount cell shares the row's top.
        QVERIFY(cell.top() >= lastY + 22 - 0.01);
        QCOMPARE(itemNamed(page, QStringLiteral("Cell8"), i)->rect.top(), cell.top());
        lastY = cell.top();
    }
    QVERIFY(itemNamed(page, QStringLiteral("TotalAmt"))->rect.top() > lastY);
    QVERIFY(itemNamed(page, QStringLiteral("AmountInWords"))->rect.top() > itemNamed(page, QStringLiteral("TotalAmt"))->rect.top());
    // The footer's bottom is 2 px above the 10 mm bottom margin: (297 - 10) × 3.78 - 2 ≈ 1082.7
    // px.
    QCOMPARE(itemNamed(page, QStringLiteral("PageNumber"))->rect.bottom(), (297 - 10) * kPxPerMm - 2);
}

void TestReportLayout::manyLinesBreakIntoPages()
{
    BoundReport b;
    QVERIFY(b.load(QStringLiteral("Sample_otherin.fr3"), QStringLiteral("otherin")));
    // 120 lines, the three sample lines repeated 40 times; the case expects them to need at least
    // three pages.
    repeatDetailLines(b.fixture.detail, 120);
    const PreparedReport &r = b.report.prepare(kNow);
    const int pages = int(r.pages.size());
    QVERIFY2(pages >= 3, qPrintable(QString::number(pages)));

    QStringList allLines;
    for (int i = 0; i < pages; ++i) {
        const PreparedPage &page = r.pages[size_t(i)];
        // Column heads and the page footer repeat on every page, and each footer knows the total
        // page count. The title prints on the first page only, and the totals and amount in words
        // on the last page only.
        QCOMPARE(textsNamed(page, QStringLiteral("Head1")), QStringList{"序号"});
        QCOMPARE(textsNamed(page, QStringLiteral("PageNumber")),
                 QStringList{QStringLiteral("第 %1 页 共 %2 页").arg(i + 1).arg(pages)});
        QCOMPARE(textsNamed(page, QStringLiteral("Title")).size(), i == 0 ? 1 : 0);
        QCOMPARE(textsNamed(page, QStringLiteral("TotalAmt")).size(), i == pages - 1 ? 1 : 0);
        QCOMPARE(textsNamed(page, QStringLiteral("AmountInWords")).size(), i == pages - 1 ? 1 : 0);
        const double footerTop = itemNamed(page, QStringLiteral("PageNumber"))->rect.top();
        for (const auto &item : page.items)
            if (item.name.startsWith(QLatin1String("Cell")))
                QVERIFY(item.rect.bottom() <= footerTop);
        allLines << textsNamed(page, QStringLiteral("Cell1"));
    }
    // Joined over all pages, the numbers run from 1 to 120 once each, so no line is lost or
    // repeated at a break.
    QCOMPARE(allLines, numbers(1, 120));
    // 40 rounds of 25 + 100 + 1.5.
    QCOMPARE(textsNamed(r, QStringLiteral("TotalAmt")), QStringList{"5060.00"});
    // Quantities add 6 per round: 6 × 40 = 240.
    QCOMPARE(textsNamed(r, QStringLiteral("TotalQty")), QStringList{"240"});
    // The amount in words is the printed total, not a figure of its own.
    QCOMPARE(textsNamed(r, QStringLiteral("AmountInWords")), QStringList{"金额大写：伍仟零陆拾元整"});
}

void TestReportLayout::longNameStretchesItsRow()
{
    BoundReport b;
    QVERIFY(b.load(QStringLiteral("Sample_otherin.fr3"), QStringLiteral("otherin")));
    // Only the second line, row 1, gets a name long enough to wrap.
    b.fixture.detail.setRecNo(1);
    b.fixture.detail.edit();
    b.fixture.detail.setFieldValue(u"by_goodsname", QStringLiteral("一件名字非常非常长的样品，要在单元格里折成好几行才能放得下"));
    b.fixture.detail.post();
    const PreparedPage &page = b.report.prepare(kNow).pages[0];
    const QRectF first = itemNamed(page, QStringLiteral("Cell3"), 0)->rect;
    const QRectF second = itemNamed(page, QStringLiteral("Cell3"), 1)->rect;
    const QRectF third = itemNamed(page, QStringLiteral("Cell3"), 2)->rect;
    // An unwrapped row stays 22 px high.
    QCOMPARE(first.height(), 22.0);
    QVERIFY(second.height() >= 3 * 12);   // three lines of 12 px 宋体
    // Every cell of the row takes the row's height, and the next row starts below it.
    QCOMPARE(itemNamed(page, QStringLiteral("Cell8"), 1)->rect.height(), second.height());
    QCOMPARE(third.top(), second.bottom());
}

void TestReportLayout::labelSheetHasSeveralAcross()
{
    BoundReport b;
    QVERIFY(b.load(QStringLiteral("Sample_barcode.fr3"), QStringLiteral("label"), QStringLiteral("星禾样品标签")));
    const PreparedReport &r = b.report.prepare(kNow);
    QCOMPARE(r.pages.size(), size_t(1));
    const PreparedPage &page = r.pages[0];
    QCOMPARE(textsNamed(page, QStringLiteral("GoodsCode")),
             (QStringList{"编号：YP2024001", "编号：YP2024002", "编号：YP2024003", "编号：YP2024004"}));
    QCOMPARE(textsNamed(page, QStringLiteral("GoodsName"))[0], QStringLiteral("名称：红色T恤"));
    QCOMPARE(textsNamed(page, QStringLiteral("GoodsModel"))[0], QStringLiteral("型号：XL"));
    QCOMPARE(textsNamed(page, QStringLiteral("GoodsUnit"))[0], QStringLiteral("单位：件"));
    QCOMPARE(textsNamed(page, QStringLiteral("GoodsBrand"))[0], QStringLiteral("品牌：星禾"));
    QCOMPARE(textsNamed(page, QStringLiteral("GoodsColor"))[0], QStringLiteral("颜色：红"));
    QCOMPARE(textsNamed(page, QStringLiteral("Title")), QStringList(4, QStringLiteral("星禾样品标签")));
    // The sample's barcode, its number where it has none.
    QCOMPARE(textsNamed(page, QStringLiteral("GoodsBarcode")),
             (QStringList{"6901234567892", "YP2024002", "YP2024003", "YP2024004"}));
    const PlacedItem *barcode = itemNamed(page, QStringLiteral("GoodsBarcode"));
    QCOMPARE(barcode->kind, PlacedKind::Barcode);
    QCOMPARE(barcode->barType, QStringLiteral("bcCode128"));

    // Three labels share a row, each at least 226 px right of the one before, and the third ends
    // inside the 10 mm right margin. The fourth wraps back to the first column, at least 188 px
    // lower.
    QRectF codes[4];
    for (int i = 0; i < 4; ++i)
        codes[i] = itemNamed(page, QStringLiteral("GoodsCode"), i)->rect;
    QCOMPARE(codes[1].top(), codes[0].top());
    QCOMPARE(codes[2].top(), codes[0].top());
    QVERIFY(codes[1].left() >= codes[0].left() + 226);
    QVERIFY(codes[2].left() >= codes[1].left() + 226);
    QVERIFY(codes[2].right() <= (210 - 10) * kPxPerMm);
    QCOMPARE(codes[3].left(), codes[0].left());
    QVERIFY(codes[3].top() >= codes[0].top() + 188);

    // Pictures come from the blob column; rows without one draw none.
    QVERIFY(!itemNamed(page, QStringLiteral("GoodsPicture"), 0)->picture.image.isNull());
    QVERIFY(itemNamed(page, QStringLiteral("GoodsPicture"), 2)->picture.image.isNull());
    QVERIFY(itemNamed(page, QStringLiteral("GoodsPicture"), 2)->picture.error.isEmpty());
}

void TestReportLayout::closedOrUnboundTablesHaveNoRows()
{
    BoundReport b;
    QVERIFY(b.load(QStringLiteral("Sample_otherin.fr3"), QStringLiteral("otherin")));
    // With the detail table closed, the bill prints no lines and no totals, but master fields
    // still print.
    b.fixture.detail.close();
    // Held by value so that the second prepare below can be assigned to it.
    PreparedReport r = b.report.prepare(kNow);
    QCOMPARE(r.pages.size(), size_t(1));
    QVERIFY(textsNamed(r, QStringLiteral("Cell1")).isEmpty());
    QVERIFY(textsNamed(r, QStringLiteral("TotalAmt")).isEmpty());
    QCOMPARE(textsNamed(r, QStringLiteral("BillCode")), QStringList{"单据编号：RK20240305001"});

    // Unbinding set 0 leaves master fields empty, so only the label text remains, and the amount
    // in words of a missing total reads as zero yuan, whole.
    b.report.data().bind(0, nullptr);
    r = b.report.prepare(kNow);
    QCOMPARE(textsNamed(r, QStringLiteral("BillCode")), QStringList{"单据编号："});
    QCOMPARE(textsNamed(r, QStringLiteral("AmountInWords")), QStringList{"金额大写：零元整"});
}

void TestReportLayout::titleIsPrintedAsGiven()
{
    // Company names are typed by users: brackets in them are text, not expressions.
    BoundReport b;
    // The title holds brackets, a system-variable name and a field reference, and each must print
    // as typed rather than be evaluated.
    const QString title = QStringLiteral("星禾[上海][Page#]<frxDBDataset1.\"billcode\">入库单");
    QVERIFY(b.load(QStringLiteral("Sample_otherin.fr3"), QStringLiteral("otherin"), title));
    const PreparedReport &r = b.report.prepare(kNow);
    QCOMPARE(textsNamed(r, QStringLiteral("Title")), QStringList{title});
    QCOMPARE(r.title, title);
    // setLiteralText returns false when no object has the given name.
    QVERIFY(!b.report.setLiteralText(QStringLiteral("NoSuchObject"), title));
}

void TestReportLayout::factoryStylesPrintFromTheProgramFolder()
{
    // The program folder as the build lays it out: every style row names a template in "Print".
    const QString exeDir = QStringLiteral(TEST_BINARY_DIR "/bin/");
    // Pointing the store at the factory folder makes database(PrintCfg) open the configuration
    // shipped with the build.
    LocalStore::setFolder(QStringLiteral(TEST_BINARY_DIR "/factory/"));
    QSqlQuery q(LocalStore::database(LocalFile::PrintCfg));
    QVERIFY(q.exec(QStringLiteral("select PrintFile, flag1, flag2 from printcfg order by flag1, flag2")));
    const QHash<int, QString> kinds{{0, "label"}, {10, "otherin"}, {11, "otherout"}, {12, "quotation"}};
    const QHash<int, QString> factoryFiles{{0, "Sample_barcode.fr3"}, {10, "Sample_otherin.fr3"},
                                           {11, "Sample_otherout.fr3"}, {12, "Sample_quotation.fr3"}};
    QSet<int> seen;
    while (q.next()) {
        const QString file = q.value(0).toString();
        // The kind is flag1 × 10 + flag2: flag1 1 with flag2 0 gives 10, the stock-in bill, and 0
        // is the label sheet.
        const int kind = q.value(1).toInt() * 10 + q.value(2).toInt();
        QVERIFY2(kinds.contains(kind), qPrintable(file));
        seen.insert(kind);
        // Each kind's factory template must also exist in Print_bak, beside the active copy in
        // Print.
        QVERIFY2(QFile::exists(exeDir + QStringLiteral("Print_bak/") + factoryFiles.value(kind)), qPrintable(file));
        PrintFixture fixture;
        QVERIFY(loadPrintFixture(kinds.value(kind), fixture));
        Report report;
        QVERIFY2(report.loadFromFile(exeDir + QStringLiteral("Print/") + file), qPrintable(report.lastError()));
        report.data().bind(0, &fixture.master);
        report.data().bind(1, &fixture.detail);
        QVERIFY(report.setLiteralText(QStringLiteral("Title"), QStringLiteral("星禾样品有限公司")));
        const PreparedReport &r = report.prepare(kNow);
        QCOMPARE(r.pages.size(), size_t(1));
        QVERIFY(textsNamed(r, QStringLiteral("Title")).contains(QStringLiteral("星禾样品有限公司")));
    }
    // Four distinct kinds means each of the four styles has at least one row.
    QCOMPARE(seen.size(), 4);
}

void TestReportLayout::hiddenTitleIsShownWithItsText()
{
    BoundReport b;
    QVERIFY(b.load(QStringLiteral("Sample_otherin.fr3"), QStringLiteral("otherin")));
    // The object is hidden before setLiteralText runs, and the case expects the title to print
    // anyway with its new text.
    b.report.findObject(QStringLiteral("Title"))->visible = false;
    QVERIFY(b.report.setLiteralText(QStringLiteral("Title"), QStringLiteral("星禾入库单")));
    QCOMPARE(textsNamed(b.report.prepare(kNow), QStringLiteral("Title")), QStringList{"星禾入库单"});
}

void TestReportLayout::grownTextPushesWhatIsBelow_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("object");
    QTest::addColumn<QStringList>("below");
    QTest::newRow("remark over the signature line") << "remark" << "Remark" << QStringList{"Operator", "Auditor", "PrintDate"};
    QTest::newRow("customer name over the contact line") << "by_company" << "Company" << QStringList{"Linkman", "Phone"};
    QTest::newRow("address over the column heads") << "adr" << "Address" << QStringList{"Head1", "Head9"};
}

void TestReportLayout::grownTextPushesWhatIsBelow()
{
    QFETCH(QString, field);
    QFETCH(QString, object);
    QFETCH(QStringList, below);
    BoundReport b;
    QVERIFY(b.load(QStringLiteral("Sample_otherin.fr3"), QStringLiteral("otherin")));
    // An address repeated five times, long enough to wrap over several lines.
    const QString longText = QString(QStringLiteral("上海市浦东新区世纪大道一百号星禾大厦十八层")).repeated(5);
    b.fixture.master.setRecNo(0);
    b.fixture.master.edit();
    // Only master row 0 changes, and which field changes varies per data row.
    b.fixture.master.setFieldValue(field, longText);
    b.fixture.master.post();
    const PreparedReport &r = b.report.prepare(kNow);
    QCOMPARE(r.pages.size(), size_t(1));
    const PlacedItem *grown = itemNamed(r.pages[0], object);
    // endsWith is used because the printed text may carry a label before the field value.
    QVERIFY(grown->text.endsWith(longText));
    QVERIFY2(grown->rect.height() >= 2 * 12, qPrintable(QString::number(grown->rect.height())));   // two lines at least
    for (const QString &name : below)
        QVERIFY2(itemNamed(r.pages[0], name)->rect.top() >= grown->rect.bottom() - 0.01, qPrintable(name));
    verifyAbovePageFooter(r);
}

namespace {

// Three lines of 12 px 宋体 in the name column, a row 16 px taller than one of one line.
const QString kTallName = QStringLiteral("三行的样品名称，要在单元格里折成三行才能放下");

// What the first page of the stock-in bill offers its lines, in pixels.
struct BillGeometry {
    // Row heights of a line whose name fits on one line, and of a line whose name wraps to three.
    double oneLineRow = 0;
    double tallRow = 0;
    double room = 0;        // from the first line to the page footer
    double footer = 0;      // 合计
    double summary = 0;     // amount in words, remark, signatures
};

// Lays out the stock-in bill once, with kTallName on row 1, and reads the heights off the first
// page. room runs from the top of the first line to the top of the page footer. summary runs from
// the top of the amount in words to the bottom of the print date. Returns false when the tall row
// did not grow.
bool measureBill(BillGeometry &g)
{
    BoundReport b;
    if (!b.load(QStringLiteral("Sample_otherin.fr3"), QStringLiteral("otherin")))
        return false;
    setDetailName(b.fixture.detail, 1, kTallName);
    const PreparedPage &page = b.report.prepare(kNow).pages[0];
    g.oneLineRow = itemNamed(page, QStringLiteral("Cell1"), 0)->rect.height();
    g.tallRow = itemNamed(page, QStringLiteral("Cell1"), 1)->rect.height();
    g.room = itemNamed(page, QStringLiteral("PageNumber"))->rect.top() - itemNamed(page, QStringLiteral("Cell1"), 0)->rect.top();
    g.footer = itemNamed(page, QStringLiteral("TotalAmt"))->rect.height();
    g.summary = itemNamed(page, QStringLiteral("PrintDate"))->rect.bottom() - itemNamed(page, QStringLiteral("AmountInWords"))->rect.top();
    return g.tallRow > g.oneLineRow;
}

} // namespace

void TestReportLayout::footerAndSummaryKeepALine_data()
{
    // Some names take three lines, as many as make the lines end where the case needs it.
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("leftAlone");   // 0 the footer would be alone on page 2, 1 the summary, 2 nothing
    // Each line count is set against the measured geometry; the test works out how many tall names
    // bring the lines to the end the case needs.
    QTest::newRow("25 lines, no room for the footer") << 25 << 0;
    QTest::newRow("26 lines, no room for the summary") << 26 << 1;
    QTest::newRow("27 lines, all on one page") << 27 << 2;
}

void TestReportLayout::footerAndSummaryKeepALine()
{
    QFETCH(int, lines);
    QFETCH(int, leftAlone);
    BillGeometry g;
    QVERIFY(measureBill(g));
    // tail is what must still fit on page 1 after the lines. It is nothing when the footer is
    // meant to miss, the footer when the summary is meant to miss, and both when everything should
    // fit.
    const double tail = leftAlone == 0 ? 0 : leftAlone == 1 ? g.footer : g.footer + g.summary;
    const double upper = g.room - tail;
    // tall is the largest number of three-line rows that keeps the lines within upper. For
    // example, with upper 700 px, rows of 22 px and a tall row 16 px higher, 25 lines give
    // floor((700 - 550) / 16) = 9 tall rows and a height of 694 px.
    const int tall = int(std::floor((upper - lines * g.oneLineRow) / (g.tallRow - g.oneLineRow)));
    QVERIFY2(tall >= 0 && tall <= lines, qPrintable(QString::number(tall)));
    const double height = lines * g.oneLineRow + tall * (g.tallRow - g.oneLineRow);
    // These checks make sure the lines leave too little room after them for the footer, or for the
    // summary, so the case really puts the engine in that position.
    if (leftAlone == 0)
        QVERIFY(height > upper - g.footer);
    if (leftAlone == 1)
        QVERIFY(height > upper - g.summary);

    BoundReport b;
    QVERIFY(b.load(QStringLiteral("Sample_otherin.fr3"), QStringLiteral("otherin")));
    repeatDetailLines(b.fixture.detail, lines);
    // The first tall rows get the three-line name; the rest keep their one-line names.
    for (int i = 0; i < tall; ++i)
        setDetailName(b.fixture.detail, i, kTallName);
    const PreparedReport &r = b.report.prepare(kNow);
    // When the footer or the summary does not fit, the layout runs to a second page; otherwise
    // everything fits on one page.
    QCOMPARE(int(r.pages.size()), leftAlone == 2 ? 1 : 2);
    QStringList printed;
    for (const auto &page : r.pages)
        printed << textsNamed(page, QStringLiteral("Cell1"));
    QCOMPARE(printed, numbers(1, lines));
    // Totals print on the last page, with the amount in words on that same page.
    const int totals = pageOf(r, QStringLiteral("TotalAmt"));
    QCOMPARE(totals, int(r.pages.size()) - 1);
    QCOMPARE(pageOf(r, QStringLiteral("AmountInWords")), totals);
    // The last line comes along with the totals rather than leaving them alone on a page.
    QCOMPARE(pageOf(r, QStringLiteral("Cell1"), QString::number(lines)), totals);
    verifyAbovePageFooter(r);
}

void TestReportLayout::lineTallerThanAPageIsSplit()
{
    BoundReport b;
    QVERIFY(b.load(QStringLiteral("Sample_otherin.fr3"), QStringLiteral("otherin")));
    QString name;
    // 400 numbered pieces make one name far taller than a page.
    for (int i = 1; i <= 400; ++i)
        name += QStringLiteral("第%1段很长的样品说明文字").arg(i);
    setDetailName(b.fixture.detail, 1, name);
    const PreparedReport &r = b.report.prepare(kNow);
    // That single row is split over at least three pages.
    QVERIFY2(r.pages.size() >= 3, qPrintable(QString::number(r.pages.size())));
    // The text runs on over the pages, none of it lost or repeated.
    QCOMPARE(textsNamed(r, QStringLiteral("Cell3")).join(QString()), QStringLiteral("红色T恤") + name + QStringLiteral("纽扣"));
    // Continuation pieces of the split row have an empty number cell, so empties are removed
    // before comparing.
    QStringList numbered = textsNamed(r, QStringLiteral("Cell1"));
    numbered.removeAll(QString());
    QCOMPARE(numbered, (QStringList{"1", "2", "3"}));
    verifyAbovePageFooter(r);
    QCOMPARE(textsNamed(r, QStringLiteral("TotalQty")), QStringList{"6"});
    QCOMPARE(textsNamed(r, QStringLiteral("TotalAmt")), QStringList{"126.50"});
}

void TestReportLayout::groupHeadersKeepTheirFirstLineAndReprint_data()
{
    QTest::addColumn<int>("paperHeight");
    // Paper heights from 80 to 120 mm in 5 mm steps, nine rows, put the page breaks at different
    // places within the groups.
    for (int mm = 80; mm <= 120; mm += 5)
        QTest::newRow(qPrintable(QStringLiteral("%1 mm").arg(mm))) << mm;
}

void TestReportLayout::groupHeadersKeepTheirFirstLineAndReprint()
{
    QFETCH(int, paperHeight);
    PrintFixture fixture;
    QVERIFY(loadPrintFixture(QStringLiteral("otherin"), fixture));
    repeatDetailLines(fixture.detail, 57);
    Report report;
    // Groups of ten lines by number (1-9, 10-19, ...), the header on every page its group runs over.
    const QString bands = QStringLiteral(
        "<TfrxGroupHeader Name=\"Group\" Top=\"10\" Height=\"30\" Condition=\"&lt;frxDBDataset2.&quot;inoutdetailid&quot;&gt; div 10\" ReprintOnNewPage=\"True\">"
        "<TfrxMemoView Name=\"GroupCaption\" Left=\"0\" Top=\"0\" Width=\"300\" Height=\"30\" Text=\"组 [&lt;frxDBDataset2.&quot;inoutdetailid&quot;&gt; div 10]\"/></TfrxGroupHeader>"
        "<TfrxMasterData Name=\"Lines\" Top=\"50\" Height=\"20\" DataSet=\"frxDBDataset2\">"
        "<TfrxMemoView Name=\"LineNo\" Left=\"0\" Top=\"0\" Width=\"100\" Height=\"20\" Text=\"[frxDBDataset2.&quot;inoutdetailid&quot;]\"/></TfrxMasterData>"
        "<TfrxGroupFooter Name=\"GroupEnd\" Top=\"80\" Height=\"20\"><TfrxMemoView Name=\"GroupTotal\" Left=\"0\" Top=\"0\" Width=\"100\" Height=\"20\" Text=\"[COUNT(Lines)]\"/></TfrxGroupFooter>");
    QVERIFY(report.loadFromBytes(templateXml(QStringLiteral("PaperWidth=\"100\" PaperHeight=\"%1\"").arg(paperHeight), bands)));
    // Only set 1 is bound, the detail table that the bands name frxDBDataset2.
    report.data().bind(1, &fixture.detail);
    const PreparedReport &r = report.prepare(kNow);
    QVERIFY(r.error.isEmpty());
    QStringList lines;
    for (size_t p = 0; p < r.pages.size(); ++p) {
        std::vector<const PlacedItem *> items;
        for (const auto &item : r.pages[p].items)
            items.push_back(&item);
        // Sorting by top puts each page's items in reading order, so front and back are the
        // topmost and lowest items.
        std::sort(items.begin(), items.end(), [](auto a, auto c) { return a->rect.top() < c->rect.top(); });
        QVERIFY(!items.empty());
        // A page starts with the header of the group it continues, and a header never closes a page.
        QCOMPARE(items.front()->name, QStringLiteral("GroupCaption"));
        QVERIFY2(items.back()->name != QLatin1String("GroupCaption"), qPrintable(QString::number(p)));
        bool first = true;
        for (const PlacedItem *item : items) {
            if (item->name != QLatin1String("LineNo"))
                continue;
            if (first)
                QCOMPARE(items.front()->text, QStringLiteral("组 %1").arg(item->text.toInt() / 10));
            first = false;
            lines << item->text;
        }
    }
    QCOMPARE(lines, numbers(1, 57));
    // Ids 1-9 make a group of 9, ids 10-49 four groups of 10, and ids 50-57 a group of 8.
    QCOMPARE(textsNamed(r, QStringLiteral("GroupTotal")), (QStringList{"9", "10", "10", "10", "10", "8"}));
}

void TestReportLayout::hostileTemplatesStopWithAReason_data()
{
    QTest::addColumn<QByteArray>("xml");
    // maxBytes is given in megabytes and shifted into bytes before use.
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<QString>("reason");
    const QString row = QStringLiteral("<TfrxMemoView Name=\"M\" Left=\"0\" Top=\"0\" Width=\"100\" Height=\"20\" Text=\"[Line#]\"/>");
    // A RowCount at the largest 32-bit int must be refused, with the message naming the band, the
    // count and the 1000000 cap.
    QTest::newRow("huge RowCount")
        << templateXml(QString(), QStringLiteral("<TfrxMasterData Name=\"Rows\" Height=\"20\" RowCount=\"2147483647\">%1</TfrxMasterData>").arg(row))
        << qint64(512) << "数据带 Rows 将打印 2147483647 条记录，超过 1000000 条的上限";
    // A million rows on a 20 mm page with no margins must stop at the page cap named in the
    // message.
    QTest::newRow("a million tiny pages")
        << templateXml(QStringLiteral("PaperHeight=\"20\" TopMargin=\"0\" BottomMargin=\"0\""),
                       QStringLiteral("<TfrxMasterData Name=\"Rows\" Height=\"60\" RowCount=\"1000000\">%1</TfrxMasterData>").arg(row))
        << qint64(512) << "报表超过 20000 页";
    // 100000 rows on default paper, with memory capped at 4 MB, must stop at the memory cap.
    QTest::newRow("more memory than allowed")
        << templateXml(QString(), QStringLiteral("<TfrxMasterData Name=\"Rows\" Height=\"20\" RowCount=\"100000\">%1</TfrxMasterData>").arg(row))
        << qint64(4) << "报表需要超过 4 MB 的内存";
}

void TestReportLayout::hostileTemplatesStopWithAReason()
{
    QFETCH(QByteArray, xml);
    QFETCH(qint64, maxBytes);
    QFETCH(QString, reason);
    Report report;
    QVERIFY2(report.loadFromBytes(xml), qPrintable(report.lastError()));
    LayoutLimits limits;
    // Shifting left by 20 multiplies by 1048576, so 4 becomes 4194304 bytes.
    limits.maxBytes = maxBytes << 20;
    report.setLimits(limits);
    const PreparedReport &r = report.prepare(kNow);
    // startsWith is used because the message may go on after the reason. lastError must hold the
    // same text, no pages may remain, and print must refuse.
    QVERIFY2(r.error.startsWith(reason), qPrintable(r.error));
    QCOMPARE(report.lastError(), r.error);
    QVERIFY(r.pages.empty());
    QVERIFY(!report.print());
}

void TestReportLayout::cancelStopsTheLayout()
{
    Report report;
    QVERIFY(report.loadFromBytes(templateXml(QString(), QStringLiteral("<TfrxMasterData Name=\"Rows\" Height=\"20\" RowCount=\"10\"/>"))));
    LayoutControl control;
    // cancel is set before the call, so the layout stops with the cancel message and no pages.
    control.cancel = true;
    // layoutReport is called directly so that the LayoutControl can be passed in.
    const PreparedReport r = layoutReport(report.reportTemplate(), report.data(), report.functions(), kNow, {}, &control);
    QCOMPARE(r.error, QStringLiteral("报表的准备已取消"));
    QVERIFY(r.pages.empty());
}

void TestReportLayout::latinFacesAreMetricCompatible_data()
{
    QTest::addColumn<QString>("windowsName");
    QTest::newRow("Arial") << "Arial";
    QTest::newRow("Tahoma") << "Tahoma";
}

void TestReportLayout::latinFacesAreMetricCompatible()
{
    QFETCH(QString, windowsName);
    const QStringList metricCompatible{"Liberation Sans", "Nimbus Sans", "Arimo"};
    // The family found for the requested name must be one of the listed faces.
    const QString family = installedFontFamily(windowsName);
    QVERIFY2(metricCompatible.contains(family), qPrintable(family));
    FontStyle font;
    font.name = windowsName;
    // Qt names the foundry too when two provide the family: "Nimbus Sans [urw]".
    QVERIFY2(QFontInfo(reportFont(font)).family().startsWith(family), qPrintable(QFontInfo(reportFont(font)).family()));
}

// The engine's reasons reach the user's boxes as they are: none of them may be English.
void TestReportLayout::everyReasonReadsInChinese()
{
    // A text counts as Chinese when any of its characters is at or above U+3000, so a message
    // written only in ASCII fails.
    const auto chinese = [](const QString &text) {
        return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x3000; });
    };
    // Every message id from 0 to LastReportMessage is checked, so each new message must be given
    // Chinese text.
    for (int m = 0; m <= int(LastReportMessage); ++m)
        QVERIFY2(chinese(reportMessage(ReportMessage(m))), qPrintable(QStringLiteral("message %1").arg(m)));
    // Loading must fail for a truncated document, for non-XML input and for a wrong root element,
    // and each failure's lastError must also read in Chinese.
    for (const QByteArray &broken : {QByteArray("<TfrxReport><Page"), QByteArray("not xml"), QByteArray("<Other/>")}) {
        Report report;
        QVERIFY(!report.loadFromBytes(broken));
        QVERIFY2(chinese(report.lastError()), qPrintable(report.lastError()));
    }
}

// QTEST_MAIN creates an application object with GUI support, which the font checks rely on.
QTEST_MAIN(TestReportLayout)
#include "tst_ReportLayout.moc"
