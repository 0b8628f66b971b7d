#include "LocalStore.h"
#include "PrintFixture.h"
#include "ReportSetup.h"
#include "Report.h"
#include "ReportInspect.h"

#include <QFile>
#include <QSqlQuery>
#include <QTest>

namespace {

const QDateTime kNow(QDate(2024, 3, 5), QTime(10, 0));
constexpr double kPxPerMm = 96.0 / 25.4;

// A factory template bound to the fixture of its kind, with the title the print engine would set.
struct BoundReport {
    PrintFixture fixture;
    Report report;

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

QStringList numbers(int from, int to)
{
    QStringList out;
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
    BoundReport b;
    QVERIFY(b.load(file, kind, QStringLiteral("星禾样品有限公司入库单")));
    const PreparedReport &r = b.report.prepare(kNow);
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
    QCOMPARE(textsNamed(page, QStringLiteral("Cell7")), (QStringList{"12.50", "100.00", "0.50"}));
    QCOMPARE(textsNamed(page, QStringLiteral("Cell8")), (QStringList{"25.00", "100.00", "1.50"}));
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
    QCOMPARE(titleY, 10 * kPxPerMm);
    QVERIFY(headY > itemNamed(page, QStringLiteral("Address"))->rect.top());
    double lastY = headY;
    for (int i = 0; i < 3; ++i) {
        const QRectF cell = itemNamed(page, QStringLiteral("Cell1"), i)->rect;
        QVERIFY(cell.top() >= lastY + 22 - 0.01);
        QCOMPARE(itemNamed(page, QStringLiteral("Cell8"), i)->rect.top(), cell.top());
        lastY = cell.top();
    }
    QVERIFY(itemNamed(page, QStringLiteral("TotalAmt"))->rect.top() > lastY);
    QVERIFY(itemNamed(page, QStringLiteral("AmountInWords"))->rect.top() > itemNamed(page, QStringLiteral("TotalAmt"))->rect.top());
    QCOMPARE(itemNamed(page, QStringLiteral("PageNumber"))->rect.bottom(), (297 - 10) * kPxPerMm - 2);
}

void TestReportLayout::manyLinesBreakIntoPages()
{
    BoundReport b;
    QVERIFY(b.load(QStringLiteral("Sample_otherin.fr3"), QStringLiteral("otherin")));
    repeatDetailLines(b.fixture.detail, 120);
    const PreparedReport &r = b.report.prepare(kNow);
    const int pages = int(r.pages.size());
    QVERIFY2(pages >= 3, qPrintable(QString::number(pages)));

    QStringList allLines;
    for (int i = 0; i < pages; ++i) {
        const PreparedPage &page = r.pages[size_t(i)];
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
    QCOMPARE(allLines, numbers(1, 120));
    // 40 rounds of 25 + 100 + 1.5.
    QCOMPARE(textsNamed(r, QStringLiteral("TotalAmt")), QStringList{"5060.00"});
    QCOMPARE(textsNamed(r, QStringLiteral("TotalQty")), QStringList{"240"});
    // The amount in words is the printed total, not a figure of its own.
    QCOMPARE(textsNamed(r, QStringLiteral("AmountInWords")), QStringList{"金额大写：伍仟零陆拾元整"});
}

void TestReportLayout::longNameStretchesItsRow()
{
    BoundReport b;
    QVERIFY(b.load(QStringLiteral("Sample_otherin.fr3"), QStringLiteral("otherin")));
    b.fixture.detail.setRecNo(1);
    b.fixture.detail.edit();
    b.fixture.detail.setFieldValue(u"by_goodsname", QStringLiteral("一件名字非常非常长的样品，要在单元格里折成好几行才能放得下"));
    b.fixture.detail.post();
    const PreparedPage &page = b.report.prepare(kNow).pages[0];
    const QRectF first = itemNamed(page, QStringLiteral("Cell3"), 0)->rect;
    const QRectF second = itemNamed(page, QStringLiteral("Cell3"), 1)->rect;
    const QRectF third = itemNamed(page, QStringLiteral("Cell3"), 2)->rect;
    QCOMPARE(first.height(), 22.0);
    QVERIFY(second.height() > 40);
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
    QCOMPARE(textsNamed(page, QStringLiteral("GoodsBarcode")),
             (QStringList{"YP2024001", "YP2024002", "YP2024003", "YP2024004"}));
    const PlacedItem *barcode = itemNamed(page, QStringLiteral("GoodsBarcode"));
    QCOMPARE(barcode->kind, PlacedKind::Barcode);
    QCOMPARE(barcode->barType, QStringLiteral("bcCode128"));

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
    QVERIFY(!itemNamed(page, QStringLiteral("GoodsPicture"), 0)->image.isEmpty());
    QVERIFY(itemNamed(page, QStringLiteral("GoodsPicture"), 2)->image.isEmpty());
}

void TestReportLayout::closedOrUnboundTablesHaveNoRows()
{
    BoundReport b;
    QVERIFY(b.load(QStringLiteral("Sample_otherin.fr3"), QStringLiteral("otherin")));
    b.fixture.detail.close();
    PreparedReport r = b.report.prepare(kNow);
    QCOMPARE(r.pages.size(), size_t(1));
    QVERIFY(textsNamed(r, QStringLiteral("Cell1")).isEmpty());
    QVERIFY(textsNamed(r, QStringLiteral("TotalAmt")).isEmpty());
    QCOMPARE(textsNamed(r, QStringLiteral("BillCode")), QStringList{"单据编号：RK20240305001"});

    b.report.data().bind(0, nullptr);
    r = b.report.prepare(kNow);
    QCOMPARE(textsNamed(r, QStringLiteral("BillCode")), QStringList{"单据编号："});
    QCOMPARE(textsNamed(r, QStringLiteral("AmountInWords")), QStringList{"金额大写：零元整"});
}

void TestReportLayout::titleIsPrintedAsGiven()
{
    // Company names are typed by users: brackets in them are text, not expressions.
    BoundReport b;
    const QString title = QStringLiteral("星禾[上海][Page#]<frxDBDataset1.\"billcode\">入库单");
    QVERIFY(b.load(QStringLiteral("Sample_otherin.fr3"), QStringLiteral("otherin"), title));
    const PreparedReport &r = b.report.prepare(kNow);
    QCOMPARE(textsNamed(r, QStringLiteral("Title")), QStringList{title});
    QCOMPARE(r.title, title);
    QVERIFY(!b.report.setLiteralText(QStringLiteral("NoSuchObject"), title));
}

void TestReportLayout::factoryStylesPrintFromTheProgramFolder()
{
    // The program folder as the build lays it out: every style row names a template in "Print".
    const QString exeDir = QStringLiteral(TEST_BINARY_DIR "/bin/");
    LocalStore::setFolder(exeDir);
    QSqlQuery q(LocalStore::database(LocalFile::PrintCfg));
    QVERIFY(q.exec(QStringLiteral("select PrintFile, flag1, flag2 from printcfg order by flag1, flag2")));
    const QHash<int, QString> kinds{{0, "label"}, {10, "otherin"}, {11, "otherout"}, {12, "quotation"}};
    const QHash<int, QString> factoryFiles{{0, "Sample_barcode.fr3"}, {10, "Sample_otherin.fr3"},
                                           {11, "Sample_otherout.fr3"}, {12, "Sample_quotation.fr3"}};
    QSet<int> seen;
    while (q.next()) {
        const QString file = q.value(0).toString();
        const int kind = q.value(1).toInt() * 10 + q.value(2).toInt();
        QVERIFY2(kinds.contains(kind), qPrintable(file));
        seen.insert(kind);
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
    QCOMPARE(seen.size(), 4);
}

QTEST_MAIN(TestReportLayout)
#include "tst_ReportLayout.moc"
