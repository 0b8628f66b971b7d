#include "PrintFixture.h"
#include "Report.h"
#include "ReportInspect.h"
#include "TemplateFile.h"

#include <QFile>
#include <QTest>

static QString dataPath(const QString &name)
{
    return QStringLiteral(TEST_SOURCE_DIR "/tests/report/data/") + name;
}

static QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class TestReportTemplate : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void readsTheSubset();
    void changedValueWrittenOthersKept();
    void brokenFiles_data();
    void brokenFiles();
    void missingFileLeavesEmptyReport();
    void scriptIsKeptButNeverRun();
};

void TestReportTemplate::roundTrip_data()
{
    QTest::addColumn<QString>("path");
    for (const char *name : {"Sample_barcode.fr3", "Sample_otherin.fr3", "Sample_otherout.fr3", "Sample_quotation.fr3"})
        QTest::newRow(name) << factoryTemplatePath(QString::fromLatin1(name));
    QTest::newRow("unknown parts") << dataPath(QStringLiteral("unknown_parts.fr3"));
    QTest::newRow("script") << dataPath(QStringLiteral("with_script.fr3"));
}

void TestReportTemplate::roundTrip()
{
    QFETCH(QString, path);
    const TemplateLoadResult first = loadTemplateFile(path);
    QVERIFY2(first.report, qPrintable(first.error));
    const QByteArray saved = saveTemplate(*first.report);
    const TemplateLoadResult second = loadTemplate(saved);
    QVERIFY2(second.report, qPrintable(second.error));
    QCOMPARE(describeTemplate(*second.report), describeTemplate(*first.report));
    // Saving again changes nothing more.
    QCOMPARE(saveTemplate(*second.report), saved);
}

void TestReportTemplate::readsTheSubset()
{
    const TemplateLoadResult loaded = loadTemplateFile(dataPath(QStringLiteral("unknown_parts.fr3")));
    QVERIFY2(loaded.report, qPrintable(loaded.error));
    const ReportTemplate &t = *loaded.report;
    QCOMPARE(t.printer, QStringLiteral("HP LaserJet 办公室"));
    QCOMPARE(t.copies, 2);
    QCOMPARE(t.pages.size(), 1);
    const ReportPage &page = t.pages[0];
    QCOMPARE(page.paperHeight, 80.5);
    QVERIFY(page.landscape);
    QCOMPARE(page.bands.size(), 1);   // the overlay is not in the subset
    const ReportBand &band = page.bands[0];
    QCOMPARE(band.height, 60.25);
    QCOMPARE(band.columns, 2);
    QCOMPARE(band.columnGap, 3.5);
    QVERIFY(band.stretched);
    QCOMPARE(band.objects.size(), 7);  // the rich text object included

    const ReportObject *memo = t.findObject(QStringLiteral("memo1"));
    QVERIFY(memo);
    QCOMPARE(memo->rect, QRectF(12.5, 2, 150, 18.5));
    QCOMPARE(memo->text, QStringLiteral("[frxDBDataset1.\"qty\"]\r\nsecond line"));
    QCOMPARE(memo->font.height, -13);
    QCOMPARE(memo->font.style, FontBold | FontItalic);
    QCOMPARE(memo->font.color, QColor(255, 0, 0));
    QVERIFY(!memo->fill.isValid());
    QCOMPARE(memo->frame.sides, 15);
    QCOMPARE(memo->frame.color, QColor(0, 0, 0));
    QCOMPARE(memo->frame.width, 1.5);
    QCOMPARE(memo->hAlign, HAlign::Right);
    QVERIFY(!memo->wordWrap);
    QCOMPARE(memo->gap.x, 3.5);
    QCOMPARE(memo->gap.y, 1.0);   // not in the file: the usual gap
    QVERIFY(!memo->allowExpressions);
    QCOMPARE(memo->displayFormat.kind, FormatKind::Numeric);
    QCOMPARE(memo->rotation, 90);
    QCOMPARE(memo->stretch, StretchMode::ActualHeight);

    const ReportObject *bar = t.findObject(QStringLiteral("BarCode1"));
    QCOMPARE(bar->kind, ObjectKind::Barcode);
    QCOMPARE(bar->barType, QStringLiteral("bcCodeEAN13"));
    QCOMPARE(bar->expression, QStringLiteral("<frxDBDataset1.\"barcode\">"));
    QVERIFY(!bar->showText);
    QCOMPARE(t.findObject(QStringLiteral("Shape1"))->shape, ShapeKind::Ellipse);
    QCOMPARE(t.findObject(QStringLiteral("Shape1"))->fill, QColor(240, 240, 240));
    QVERIFY(t.findObject(QStringLiteral("Check1"))->checked);
    QCOMPARE(t.findObject(QStringLiteral("Picture1"))->dataField, QStringLiteral("图片"));
    QVERIFY(!t.findObject(QStringLiteral("Picture1"))->keepAspect);
    QCOMPARE(t.findObject(QStringLiteral("Line1"))->frame.sides, int(FrameTop));
}

void TestReportTemplate::changedValueWrittenOthersKept()
{
    TemplateLoadResult loaded = loadTemplateFile(dataPath(QStringLiteral("unknown_parts.fr3")));
    QVERIFY(loaded.report);
    loaded.report->findObject(QStringLiteral("Memo1"))->text = QStringLiteral("新的 <文本> & \"引号\"");
    loaded.report->pages[0].bands[0].height = 70;
    const QByteArray saved = saveTemplate(*loaded.report);

    for (const char *kept : {"FutureOption=\"keep me\"", "Watermark.Text=\"草稿\"", "PrintIfDetailEmpty=\"True\"",
                             "Highlight.Condition=\"Value &lt; 0\"", "<Formats>", "TfrxRichView", "RichEdit=\"{\\rtf1 hidden}\"",
                             "TfrxOverlay", "TfrxDialogPage", "Left=\"12,5\"", "ColumnGap=\"3,5\"", "GapX=\"3,5\"", "Name=\" 自定义\""})
        QVERIFY2(saved.contains(kept), kept);
    const TemplateLoadResult again = loadTemplate(saved);
    QVERIFY(again.report);
    QCOMPARE(again.report->findObject(QStringLiteral("Memo1"))->text, QStringLiteral("新的 <文本> & \"引号\""));
    QCOMPARE(again.report->pages[0].bands[0].height, 70.0);
    // Unknown children keep their place among the objects.
    const FrxNode &band = again.report->pages[0].bands[0].node;
    QCOMPARE(band.children[1].tag, QStringLiteral("TfrxRichView"));
}

void TestReportTemplate::brokenFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not xml") << QByteArray("this is not a template");
    QTest::newRow("cut off") << readAll(factoryTemplatePath(QStringLiteral("Sample_otherin.fr3"))).left(3000);
    QTest::newRow("hostile nesting") << QByteArray("<TfrxReport>").append(QByteArray("<a>").repeated(100000));
    QTest::newRow("other root") << QByteArray("<?xml version=\"1.0\"?><html><body/></html>");
    QTest::newRow("bad numbers") << QByteArray("<TfrxReport><TfrxReportPage PaperWidth=\"wide\"><TfrxMasterData Height=\"x\">"
                                               "<TfrxMemoView Left=\"1e999\" Font.Height=\"big\"/></TfrxMasterData></TfrxReportPage></TfrxReport>");
}

void TestReportTemplate::brokenFiles()
{
    QFETCH(QByteArray, bytes);
    Report report;
    const bool ok = report.loadFromBytes(bytes);
    if (QByteArray(QTest::currentDataTag()) == "bad numbers") {
        // Unreadable values keep their defaults; the template still loads and lays out.
        QVERIFY(ok);
        QCOMPARE(report.reportTemplate().pages[0].paperWidth, 210.0);
        QCOMPARE(report.prepare().pages.size(), size_t(1));
        return;
    }
    QVERIFY(!ok);
    QVERIFY(!report.lastError().isEmpty());
    QVERIFY(report.reportTemplate().pages.isEmpty());
    QVERIFY(report.prepare().pages.empty());
}

void TestReportTemplate::missingFileLeavesEmptyReport()
{
    Report report;
    QVERIFY(report.loadFromFile(factoryTemplatePath(QStringLiteral("Sample_otherin.fr3"))));
    QVERIFY(!report.loadFromFile(dataPath(QStringLiteral("no_such_file.fr3"))));
    QVERIFY(report.reportTemplate().pages.isEmpty());
    QVERIFY(!report.findObject(QStringLiteral("Title")));
    QVERIFY(report.prepare().pages.empty());
}

void TestReportTemplate::scriptIsKeptButNeverRun()
{
    Report report;
    QVERIFY2(report.loadFromFile(dataPath(QStringLiteral("with_script.fr3"))), qPrintable(report.lastError()));
    QVERIFY(report.reportTemplate().scriptText.contains(QStringLiteral("ShellExecute")));
    const PreparedReport &prepared = report.prepare();
    QCOMPARE(prepared.pages.size(), size_t(1));   // the script would have hidden the page
    QCOMPARE(textsNamed(prepared, QStringLiteral("Memo1")), QStringList{QStringLiteral("as designed 2")});
    const QByteArray saved = saveTemplate(report.reportTemplate());
    QVERIFY(saved.contains("OnBeforePrint=\"Memo1OnBeforePrint\""));
    QCOMPARE(loadTemplate(saved).report->scriptText, report.reportTemplate().scriptText);
}

QTEST_MAIN(TestReportTemplate)
#include "tst_ReportTemplate.moc"
