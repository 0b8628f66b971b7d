// Templates made with other designers: real ones from public projects, read
// where they lie, and small ones showing what such templates use.

#include "MemTable.h"
#include "Report.h"
#include "ReportInspect.h"
#include "TemplateFile.h"
#include "TemplateSupport.h"

#include <QDir>
#include <QPdfDocument>
#include <QTemporaryDir>

#include <algorithm>
#include <QTest>

namespace {

// Every prepare call gets this fixed moment, so printed dates and times do not depend on the
// clock.
const QDateTime kNow(QDate(2024, 3, 5), QTime(10, 0));

QString corpusDir()
{
    // FR3_CORPUS_DIR comes from the build; the tests here skip when it holds no templates.
    return QStringLiteral(FR3_CORPUS_DIR);
}

// Three rows of one column: enough to print every data band a few times.
void fillDummyRows(MemTable &table)
{
    // Clearing the fields first keeps the table to exactly one Int32 column, with ids 1 to 3.
    table.clearFields();
    table.addField(FieldDef{QStringLiteral("id"), FieldType::Int32});
    table.open();
    for (int i = 1; i <= 3; ++i)
        table.appendLoadedRow({QVariant(i)});
}

// Templates name data sets of their own; the first five get the standard names.
void useStandardDataSets(ReportTemplate &t)
{
    QStringList names;
    // Names map in order of first appearance: pages, then bands, then each band's objects. Data
    // sets "Orders", "Items", "Orders" become standardName(0), standardName(1), standardName(0). A
    // name beyond the first kCount distinct ones is not found and becomes empty, and empty names
    // are left alone.
    const auto standard = [&names](QString &name) {
        if (name.isEmpty())
            return;
        if (!names.contains(name, Qt::CaseInsensitive) && names.size() < ReportData::kCount)
            names << name;
        const int index = int(names.indexOf(name));
        name = index < 0 ? QString() : ReportData::standardName(index);
    };
    for (auto &page : t.pages)
        for (auto &band : page.bands) {
            standard(band.dataSet);
            for (auto &o : band.objects)
                standard(o.dataSet);
        }
}

int itemCount(const PreparedReport &prepared)
{
    int n = 0;
    for (const auto &page : prepared.pages)
        n += int(page.items.size());
    return n;
}

QStringList allTexts(const PreparedReport &prepared)
{
    QStringList out;
    for (const auto &page : prepared.pages)
        for (const auto &item : page.items)
            if (item.kind == PlacedKind::Text)
                out << item.text;
    return out;
}

Report loadedReport(const QByteArray &bytes)
{
    Report report;
    // qFatal ends the whole run, not just one test; these inline fixtures must load.
    if (!report.loadFromBytes(bytes))
        qFatal("fixture does not load: %s", qPrintable(report.lastError()));
    return report;
}

} // namespace

class TestReportCorpus : public QObject {
    Q_OBJECT
private slots:
    void everyTemplateLoadsAndPrints_data();
    void everyTemplateLoadsAndPrints();
    void whatCorpusTemplatesUse();
    void objectsOutsideBandsPrintOnEveryPage();
    void hiddenAndSubreportPagesAreNotPages();
    void memosTakeThePageFont();
    void chineseLabelsPrintOnOneLine();
};

void TestReportCorpus::everyTemplateLoadsAndPrints_data()
{
    QTest::addColumn<QString>("path");
    // Sorting the files by name gives each row a stable place. QSKIP in the data function skips
    // the whole test when the corpus is absent.
    const QStringList files = QDir(corpusDir()).entryList({QStringLiteral("*.fr3")}, QDir::Files, QDir::Name);
    if (files.isEmpty())
        QSKIP("the template corpus is not there");
    for (const QString &name : files)
        QTest::newRow(qPrintable(name)) << corpusDir() + QLatin1Char('/') + name;
}

void TestReportCorpus::everyTemplateLoadsAndPrints()
{
    QFETCH(QString, path);
    Report report;
    QVERIFY2(report.loadFromFile(path), qPrintable(report.lastError()));
    // This first prepare runs with no data bound.
    const PreparedReport empty = report.prepare(kNow);
    // A template yields pages exactly when one of its pages printsAsPage, and this holds both
    // without data and with it.
    const bool printable = std::any_of(report.reportTemplate().pages.begin(), report.reportTemplate().pages.end(),
                                       [&](const ReportPage &p) { return report.reportTemplate().printsAsPage(p); });
    QCOMPARE(!empty.pages.empty(), printable);
    // No text of the run without data may contain " #n" or " #d".
    for (const QString &text : allTexts(empty))
        QVERIFY2(!text.contains(QLatin1String(" #n")) && !text.contains(QLatin1String(" #d")), qPrintable(text));

    MemTable rows;
    fillDummyRows(rows);
    // The same three-row table serves every slot. useStandardDataSets then renames the template's
    // data sets to the slot names, so the bands find the table.
    for (int i = 0; i < ReportData::kCount; ++i)
        report.data().bind(i, &rows);
    useStandardDataSets(report.reportTemplate());
    const PreparedReport filled = report.prepare(kNow);
    QCOMPARE(!filled.pages.empty(), printable);
    // Binding rows may only add placed items, never lose any.
    QVERIFY(itemCount(filled) >= itemCount(empty));
}

// The features the import names for the corpus: as the files show them.
void TestReportCorpus::whatCorpusTemplatesUse()
{
    if (!QDir(corpusDir()).exists())
        QSKIP("the template corpus is not there");
    const auto features = [](const char *file) {
        const TemplateLoadResult r = loadTemplateFile(corpusDir() + QLatin1Char('/') + QLatin1String(file));
        // A template that fails to load returns its error as the only entry, so the failed check
        // shows the reason.
        return r.report ? unsupportedFeatures(*r.report) : QStringList{r.error};
    };
    QVERIFY(features("AndreyVoropay__TestMatrixReport__report.fr3").contains(QStringLiteral("针式打印页面和对象")));
    QVERIFY(features("Dieterw__ACBr__Exemplos_ACBrCTe_Delphi_Report_DACTE_1_04.fr3").contains(QStringLiteral("子报表")));
    QVERIFY(features("Dieterw__ACBr__Exemplos_ACBrBoleto_Delphi_Report_Boleto.fr3").contains(QStringLiteral("脚本（保留，不运行）")));
    // The import lists nothing unsupported for this label template.
    QCOMPARE(features("liuying1129__SRC_LIS__MakeBarcode_TubeLabels.fr3"), QStringList());

    // Old-format labels print.
    Report agenda;
    QVERIFY(agenda.loadFromFile(corpusDir() + QStringLiteral("/minas3022__Agenda1__Relatorio.fr3")));
    // Clearing the first band's data set and giving it one row lets it print once without data, so
    // its label "NOME" shows.
    agenda.reportTemplate().pages[0].bands[0].dataSet.clear();
    agenda.reportTemplate().pages[0].bands[0].rowCount = 1;
    QVERIFY(allTexts(agenda.prepare(kNow)).contains(QStringLiteral("NOME")));
}

void TestReportCorpus::objectsOutsideBandsPrintOnEveryPage()
{
    Report report = loadedReport(
        "<TfrxReport><TfrxReportPage Name=\"P\" PaperHeight=\"50\" TopMargin=\"10\" BottomMargin=\"10\" LeftMargin=\"5\">"
        "<TfrxMemoView Name=\"Stamp\" Left=\"7\" Top=\"3\" Width=\"80\" Height=\"20\" Text=\"[Page#]\"/>"
        "<TfrxMasterData Name=\"M\" Top=\"30\" Height=\"40\" RowCount=\"6\"><TfrxMemoView Name=\"L\" Width=\"50\" Height=\"20\" Text=\"[Line#]\"/>"
        "</TfrxMasterData></TfrxReportPage></TfrxReport>");
    const PreparedReport &prepared = report.prepare(kNow);
    // Six rows of a 40-high band cannot fit in the height left between the 10 mm margins of a 50
    // mm page, so the data band runs onto a second page.
    QVERIFY(prepared.pages.size() >= 2);
    for (size_t p = 0; p < prepared.pages.size(); ++p) {
        const PlacedItem *stamp = itemNamed(prepared.pages[p], QStringLiteral("Stamp"));
        QVERIFY(stamp);
        // "[Page#]" prints each page's 1-based number.
        QCOMPARE(stamp->text, QString::number(p + 1));
        // Margins in millimetres turn into pixels at 96 per inch, and the memo's Left and Top are
        // added to them. 5 mm is about 18.9 px, giving x ≈ 25.9, and 10 mm is about 37.8 px,
        // giving y ≈ 40.8.
        QCOMPARE(stamp->rect.topLeft(), QPointF(5 * 96 / 25.4 + 7, 10 * 96 / 25.4 + 3));
    }
}

void TestReportCorpus::hiddenAndSubreportPagesAreNotPages()
{
    Report report = loadedReport(
        "<TfrxReport>"
        "<TfrxReportPage Name=\"Main\"><TfrxReportTitle Name=\"T\" Height=\"20\"><TfrxMemoView Name=\"A\" Text=\"main\"/>"
        "<TfrxSubreport Name=\"S\" Page=\"Inner\"/></TfrxReportTitle></TfrxReportPage>"
        "<TfrxReportPage Name=\"Inner\"><TfrxReportTitle Name=\"T2\" Height=\"20\"><TfrxMemoView Name=\"B\" Text=\"inner\"/>"
        "</TfrxReportTitle></TfrxReportPage>"
        "<TfrxReportPage Name=\"Hidden\" Visible=\"False\"><TfrxReportTitle Name=\"T3\" Height=\"20\"><TfrxMemoView Name=\"C\" Text=\"hidden\"/>"
        "</TfrxReportTitle></TfrxReportPage>"
        "</TfrxReport>");
    const PreparedReport &prepared = report.prepare(kNow);
    // The page reached through TfrxSubreport and the page with Visible False yield no page of
    // their own, and no text item reads "inner" or "hidden".
    QCOMPARE(prepared.pages.size(), size_t(1));
    QCOMPARE(allTexts(prepared), QStringList{QStringLiteral("main")});
}

void TestReportCorpus::memosTakeThePageFont()
{
    Report report = loadedReport(
        "<TfrxReport><TfrxReportPage Name=\"P\" Font.Name=\"宋体\" Font.Height=\"-16\">"
        "<TfrxReportTitle Name=\"T\" Height=\"40\">"
        "<TfrxMemoView Name=\"Own\" Height=\"20\" Font.Name=\"黑体\" Text=\"a\"/><TfrxMemoView Name=\"Inherited\" Height=\"20\" Text=\"b\"/>"
        "</TfrxReportTitle></TfrxReportPage></TfrxReport>");
    const PreparedPage &page = report.prepare(kNow).pages.at(0);
    // "Own" names its font but gives no height, so it keeps the page's -16; "Inherited" names no
    // font and takes the page's 宋体.
    QCOMPARE(itemNamed(page, QStringLiteral("Own"))->font.name, QStringLiteral("黑体"));
    QCOMPARE(itemNamed(page, QStringLiteral("Own"))->font.height, -16);
    QCOMPARE(itemNamed(page, QStringLiteral("Inherited"))->font.name, QStringLiteral("宋体"));
}

// A Chinese template of real use: every label it prints stands whole on one line in the PDF.
void TestReportCorpus::chineseLabelsPrintOnOneLine()
{
    const QString path = corpusDir() + QStringLiteral("/liuying1129__yklis-release__report_Cur_group_2column.fr3");
    if (!QFile::exists(path))
        QSKIP("the template corpus is not there");
    Report report;
    QVERIFY2(report.loadFromFile(path), qPrintable(report.lastError()));
    MemTable rows;
    fillDummyRows(rows);
    for (int i = 0; i < ReportData::kCount; ++i)
        report.data().bind(i, &rows);
    useStandardDataSets(report.reportTemplate());
    // The PDF export below writes the report prepared here, so page 0 of the PDF is
    // prepared().pages.front().
    report.prepare(kNow);
    QTemporaryDir dir;
    const QString pdfPath = dir.filePath(QStringLiteral("chinese.pdf"));
    QPdfDocument pdf;
    QCOMPARE(loadExportedPdf(report, pdfPath, pdf), QString());
    const PreparedPage &page = report.prepared().pages.front();
    std::vector<const PlacedItem *> labels;
    for (const PlacedItem &item : page.items)
        if (item.kind == PlacedKind::Text && item.rotation == 0 && !item.text.contains(QLatin1Char('\n'))
            && std::any_of(item.text.begin(), item.text.end(), [](QChar c) { return c.unicode() >= 0x3000; }))
            labels.push_back(&item);
    // Requiring at least 20 labels keeps the check from passing on a near-empty page.
    QVERIFY(labels.size() >= 20);
    const QStringList broken = memosNotWholeOnOneLine(pdf, 0, labels);
    QVERIFY2(broken.isEmpty(), qPrintable(broken.join(QStringLiteral("; "))));
}

QTEST_MAIN(TestReportCorpus)
#include "tst_ReportCorpus.moc"
