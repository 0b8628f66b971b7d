// Small templates (tests/report/data/faults) that printed otherwise than designed.
#include "PdfExport.h"
#include "Report.h"
#include "ReportInspect.h"
#include "TemplateFile.h"
#include "TemplateSupport.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr double kPxPerMm = 96.0 / 25.4;
// There are 72 points per inch and 96 pixels per inch, which gives 0.75 points per pixel; a 100 px
// item measures 75 pt.
constexpr double kPointsPerPx = 72.0 / 96.0;

QString faultPath(const QString &name)
{
    // TEST_SOURCE_DIR is joined to the literal at compile time, so the fault templates are read
    // from the source tree.
    return QStringLiteral(TEST_SOURCE_DIR "/tests/report/data/faults/") + name;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that can't be opened yields an empty byte array, not an error.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool prepareFault(Report &report, const QString &name)
{
    // A load failure returns false before preparation starts.
    if (!report.loadFromFile(faultPath(name)))
        return false;
    // The same fixed moment is passed to prepare on every run, so anything printed from the clock
    // does not change between runs.
    report.prepare(QDateTime(QDate(2024, 3, 5), QTime(10, 0)));
    // The result of prepare is ignored; success means that lastError is empty.
    return report.lastError().isEmpty();
}

// The page's item boxes in PDF points, by object name.
QHash<QString, QRectF> boxesInPoints(const PreparedPage &page)
{
    QHash<QString, QRectF> out;
    for (const PlacedItem &item : page.items)
        out.insert(item.name, QRectF(item.rect.topLeft() * kPointsPerPx, item.rect.size() * kPointsPerPx));
    return out;
}

// The first page drawn as the printer gets it, at `scale` pixels per 96-dpi pixel.
QImage renderedPdfPage(QPdfDocument &pdf, double scale)
{
    const QSizeF points = pdf.pagePointSize(0);
    // Points divided by 0.75 give 96-dpi pixels, which are then scaled; a 595x842 pt page renders
    // at 793x1123 at scale 1. RGB32 makes every sampled colour opaque.
    return pdf.render(0, (points / kPointsPerPx * scale).toSize()).convertToFormat(QImage::Format_RGB32);
}

QColor colourAt(const QImage &image, const QPointF &px, double scale)
{
    // The point is given in 96-dpi page pixels and is scaled by the same factor used to render the
    // image, then rounded to the nearest pixel.
    return image.pixelColor((px * scale).toPoint());
}

} // namespace

class TestReportPrintFaults : public QObject {
    Q_OBJECT
private slots:
    // init runs before each test function. All the tests share the one temporary directory and
    // write their PDFs under different file names.
    void init() { QVERIFY(dir_.isValid()); }
    void tightMemosPrintWhole();
    void chineseLabelsPrintOnOneLine();
    void picturesOnThePagePrint();
    void systemColoursAreTheWindowsPalette_data();
    void systemColoursAreTheWindowsPalette();
    void fmxColoursCarryAlpha();
    void unknownBarcodeTypeIsNamed();
    void westernBytesReadAsWestern();
    void codePageOfAValue_data();
    void codePageOfAValue();
    void nothingPrintableWritesNoPdf();

private:
    QTemporaryDir dir_;
};

void TestReportPrintFaults::tightMemosPrintWhole()
{
    // Memos as tall as their font (5 mm boxes, 19 px text): every glyph the PDF holds lies
    // inside its memo box, so nothing is cut at the box's edge.
    Report report;
    QVERIFY(prepareFault(report, QStringLiteral("f1_tight_memos.fr3")));
    const QString path = dir_.filePath(QStringLiteral("f1.pdf"));
    QPdfDocument pdf;
    // loadExportedPdf returns an empty string on success; otherwise its error text shows up in the
    // failed comparison.
    QCOMPARE(loadExportedPdf(report, path, pdf), QString());
    // The memo boxes are in points, the same unit as the glyph rectangles that QPdfDocument
    // reports.
    const QHash<QString, QRectF> boxes = boxesInPoints(report.prepared().pages.front());
    const QString text = pdf.getAllText(0).text();
    QVERIFY2(text.contains(QStringLiteral("经办人：张三")), qPrintable(text));
    QSet<QString> seen;
    // Each character index is selected on its own. Whitespace and glyphs with an empty rectangle
    // are skipped, because neither can be placed in a box.
    for (int i = 0; i < text.size(); ++i) {
        if (text[i].isSpace())
            continue;
        const QRectF glyph = pdf.getSelectionAtIndex(0, i, 1).boundingRectangle();
        if (glyph.isEmpty())
            continue;
        // A glyph belongs to the first box that contains its centre; if boxes overlap, which one
        // is found depends on the hash order.
        const auto memo = std::find_if(boxes.constKeyValueBegin(), boxes.constKeyValueEnd(),
                                       [&](const auto &entry) { return entry.second.contains(glyph.center()); });
        QVERIFY2(memo != boxes.constKeyValueEnd(), qPrintable(QStringLiteral("%1 lies in no memo").arg(text[i])));
        // Each side of the box is widened by 0.2 pt to allow for rounding in the PDF's glyph
        // metrics.
        const QRectF box = memo->second.adjusted(-0.2, -0.2, 0.2, 0.2);
        QVERIFY2(box.contains(glyph), qPrintable(QStringLiteral("%1 of %2: glyph %3,%4 %5x%6 beyond the box %7,%8 %9x%10")
                                                     .arg(text[i]).arg(memo->first)
                                                     .arg(glyph.x()).arg(glyph.y()).arg(glyph.width()).arg(glyph.height())
                                                     .arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())));
        seen.insert(memo->first);
    }
    // Glyphs must land in exactly four different memos, so four memos each printed something.
    QCOMPARE(seen.size(), 4);
}

void TestReportPrintFaults::chineseLabelsPrintOnOneLine()
{
    // 宋体 at Font.Height -19 is 14 pt: each label's memo is as narrow as its characters at
    // 18.67 px, which a 19 px measure breaks onto a second line that the memo cuts off.
    Report report;
    QVERIFY(prepareFault(report, QStringLiteral("f7_cjk_tight_widths.fr3")));
    const QString path = dir_.filePath(QStringLiteral("f7.pdf"));
    QPdfDocument pdf;
    QCOMPARE(loadExportedPdf(report, path, pdf), QString());
    const PreparedPage &page = report.prepared().pages.front();
    std::vector<const PlacedItem *> labels;
    for (const char *name : {"Two", "Four", "Colon", "Mixed"})
        labels.push_back(itemNamed(page, QLatin1String(name)));
    // itemNamed returns null for a missing name, so all four labels are checked before the list is
    // passed on.
    QVERIFY(std::all_of(labels.begin(), labels.end(), [](const PlacedItem *item) { return item != nullptr; }));
    // The helper returns one description per label that breaks or is cut; these are joined into
    // the failure message.
    const QStringList broken = memosNotWholeOnOneLine(pdf, 0, labels);
    QVERIFY2(broken.isEmpty(), qPrintable(broken.join(QStringLiteral("; "))));
}

void TestReportPrintFaults::picturesOnThePagePrint()
{
    Report report;
    QVERIFY(prepareFault(report, QStringLiteral("f2_picture_on_page.fr3")));
    const PreparedPage &page = report.prepared().pages.front();
    // The picture placed straight on the page, outside any band, must still carry its image after
    // preparation.
    QVERIFY(!itemNamed(page, QStringLiteral("OnPage"))->picture.image.isNull());
    const QString path = dir_.filePath(QStringLiteral("f2.pdf"));
    QPdfDocument pdf;
    QCOMPARE(loadExportedPdf(report, path, pdf), QString());
    // At scale 2 the page renders at 192 pixels per inch, so a sample at an item's centre stays
    // clear of its edges.
    const QImage printed = renderedPdfPage(pdf, 2);
    const QImage picture = itemNamed(page, QStringLiteral("InBand"))->picture.image;
    // The reference colour is the centre pixel of the band picture's own image; both printed
    // pictures must come close to it at their box centres.
    const QColor expected = picture.pixelColor(picture.width() / 2, picture.height() / 2);
    for (const QString &name : {QStringLiteral("OnPage"), QStringLiteral("InBand")}) {
        const QColor c = colourAt(printed, itemNamed(page, name)->rect.center(), 2);
        // Summed channel differences below 24 allow for resampling when the PDF is drawn.
        QVERIFY2(qAbs(c.red() - expected.red()) + qAbs(c.green() - expected.green()) + qAbs(c.blue() - expected.blue()) < 24,
                 qPrintable(QStringLiteral("%1 prints %2, the picture is %3").arg(name, c.name(), expected.name())));
    }
}

void TestReportPrintFaults::systemColoursAreTheWindowsPalette_data()
{
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QColor>("fill");
    QTest::addColumn<QColor>("text");
    // Each row gives a memo name, the fill it must get after preparation and its font colour.
    QTest::newRow("clBtnFace") << "BtnFace" << QColor(240, 240, 240) << QColor(Qt::black);
    QTest::newRow("cl3DLight") << "Light3D" << QColor(227, 227, 227) << QColor(Qt::black);
    QTest::newRow("clScrollBar") << "ScrollBar" << QColor(200, 200, 200) << QColor(Qt::black);
    QTest::newRow("clHighlight on clHighlightText") << "Highlight" << QColor(0, 120, 215) << QColor(255, 255, 255);
}

void TestReportPrintFaults::systemColoursAreTheWindowsPalette()
{
    QFETCH(QString, memo);
    QFETCH(QColor, fill);
    QFETCH(QColor, text);
    Report report;
    QVERIFY(prepareFault(report, QStringLiteral("f3_system_colours.fr3")));
    const PlacedItem *item = itemNamed(report.prepared().pages.front(), memo);
    QVERIFY(item);
    QCOMPARE(item->fill, fill);
    QCOMPARE(item->font.color, text);
    const QString path = dir_.filePath(QStringLiteral("f3.pdf"));
    QPdfDocument pdf;
    QCOMPARE(loadExportedPdf(report, path, pdf), QString());
    // The sample is taken 3 px inside the bottom-right corner, which is 6 rendered pixels at scale
    // 2. The tolerance of 12 is tighter than the one used for pictures, because the fill is a flat
    // colour.
    const QColor printed = colourAt(renderedPdfPage(pdf, 2), item->rect.bottomRight() - QPointF(3, 3), 2);
    QVERIFY2(qAbs(printed.red() - fill.red()) + qAbs(printed.green() - fill.green()) + qAbs(printed.blue() - fill.blue()) < 12,
             qPrintable(printed.name()));
}

void TestReportPrintFaults::fmxColoursCarryAlpha()
{
    // 0xFF0000FF: opaque blue in a FireMonkey template, no system colour.
    const QByteArray object = "<TfrxReportPage Name=\"P\"><TfrxReportTitle Name=\"T\" Height=\"20\">"
                              "<TfrxMemoView Name=\"M\" Width=\"50\" Height=\"20\" Fill.BackColor=\"-16776961\" "
                              "Font.Color=\"0\" Text=\"x\"/></TfrxReportTitle></TfrxReportPage></TfrxReport>";
    // The same object markup is loaded under two roots. As a 32-bit value, -16776961 is
    // 0xFF0000FF, which the FMX root reads with its alpha byte.
    const TemplateLoadResult fmx = loadTemplate("<TfrxReport IsFMXReport=\"True\">" + object);
    QVERIFY(fmx.report);
    const ReportObject *memo = fmx.report->findObject(QStringLiteral("M"));
    QCOMPARE(memo->fill, QColor(0, 0, 255));
    QVERIFY(!memo->font.color.isValid());   // no alpha: no colour
    // Saving a copy writes red back as -65536, which is 0xFFFF0000 as a signed 32-bit value, so
    // the alpha byte survives a round trip.
    ReportTemplate changed = *fmx.report;
    changed.findObject(QStringLiteral("M"))->fill = QColor(255, 0, 0);
    QVERIFY(saveTemplate(changed).contains("Fill.BackColor=\"-65536\""));
    const TemplateLoadResult vcl = loadTemplate("<TfrxReport>" + object);
    QVERIFY(!vcl.report->findObject(QStringLiteral("M"))->fill.isValid());   // a system colour index beyond the palette
}

void TestReportPrintFaults::unknownBarcodeTypeIsNamed()
{
    const TemplateLoadResult loaded = loadTemplateFile(faultPath(QStringLiteral("f4_barcode_2of5.fr3")));
    QVERIFY(loaded.report);
    const QStringList features = unsupportedFeatures(*loaded.report);
    // The barcode type is the template's only unsupported feature, and its name must appear in the
    // reported text.
    QCOMPARE(features.size(), 1);
    QVERIFY2(features.front().contains(QStringLiteral("bcCode_2_5_interleaved")), qPrintable(features.front()));
    // With features and no notes, the notice opens with a fixed heading.
    QVERIFY(templateNoticeText(features, {}).startsWith(QStringLiteral("此样式有以下内容不能按设计打印：")));
}

void TestReportPrintFaults::westernBytesReadAsWestern()
{
    const QByteArray bytes = readAll(faultPath(QStringLiteral("f5_cp1252.fr3")));
    const TemplateLoadResult loaded = loadTemplate(bytes);
    QVERIFY(loaded.report);
    QCOMPARE(loaded.report->findObject(QStringLiteral("M"))->text, QStringLiteral("ENDEREÇO NÚMERO"));
    // Saving reproduces the file byte for byte, so the Western code page is kept on write.
    QCOMPARE(saveTemplate(*loaded.report), bytes);
}

void TestReportPrintFaults::codePageOfAValue_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("rest");       // the other values of the file
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("guessed");
    // 建设单位 and 张 in GBK; AÇÃO and ENDEREÇO in Windows-1252.
    QTest::newRow("Chinese only") << QByteArray("\xBD\xA8\xC9\xE8\xB5\xA5\xCE\xBB") << QByteArray()
                                  << QStringLiteral("建设单位") << false;
    QTest::newRow("Western only") << QByteArray("ENDERE\xC7O") << QByteArray() << QStringLiteral("ENDEREÇO") << false;
    // When a value reads under both code pages, the file's other values decide. With no other
    // values, the word itself decides, and a note records the guess.
    QTest::newRow("either, the file is Western") << QByteArray("A\xC7\xC3O") << QByteArray("ENDERE\xC7O")
                                                 << QStringLiteral("AÇÃO") << false;
    QTest::newRow("either, the file is Chinese") << QByteArray("\xD5\xC5") << QByteArray("\xBD\xA8\xC9\xE8")
                                                 << QStringLiteral("张") << false;
    QTest::newRow("either, inside a Latin word") << QByteArray("A\xC7\xC3O") << QByteArray() << QStringLiteral("AÇÃO")
                                                 << true;
    QTest::newRow("either, standing alone") << QByteArray("\xD5\xC5") << QByteArray() << QStringLiteral("张") << true;
}

void TestReportPrintFaults::codePageOfAValue()
{
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, rest);
    QFETCH(QString, text);
    QFETCH(bool, guessed);
    // The header claims UTF-8, but the values are raw code-page bytes, so the loader has to pick a
    // code page for each value.
    const QByteArray file = "<?xml version=\"1.0\" encoding=\"utf-8\"?><TfrxReport><TfrxReportPage Name=\"P\">"
                            "<TfrxReportTitle Name=\"T\" Height=\"20\"><TfrxMemoView Name=\"M\" Text=\"" + value
        + "\"/><TfrxMemoView Name=\"R\" Text=\"" + rest + "\"/></TfrxReportTitle></TfrxReportPage></TfrxReport>";
    const TemplateLoadResult loaded = loadTemplate(file);
    QVERIFY(loaded.report);
    QCOMPARE(loaded.report->findObject(QStringLiteral("M"))->text, text);
    // Only the rows where the code page was guessed produce a note, and exactly one.
    QCOMPARE(loaded.notes.size(), guessed ? 1 : 0);
    if (guessed) {
        QVERIFY2(loaded.notes.front().contains(text), qPrintable(loaded.notes.front()));
        // A notice built from notes alone is the note followed by a Chinese full stop.
        QCOMPARE(templateNoticeText({}, loaded.notes), loaded.notes.front() + QStringLiteral("。"));
    }
}

void TestReportPrintFaults::nothingPrintableWritesNoPdf()
{
    Report report;
    QVERIFY(report.loadFromFile(faultPath(QStringLiteral("f6_no_pages.fr3"))));
    // The result of prepare is ignored; the error text and the empty page list are checked
    // instead.
    report.prepare();
    QCOMPARE(report.lastError(), QStringLiteral("没有可打印的内容"));
    QVERIFY(report.prepared().pages.empty());
    const QString path = dir_.filePath(QStringLiteral("f6.pdf"));
    // Export refuses, keeps the same error and leaves no file behind.
    QVERIFY(!report.exportPdf(path));
    QCOMPARE(report.lastError(), QStringLiteral("没有可打印的内容"));
    QVERIFY(!QFile::exists(path));
}

QTEST_MAIN(TestReportPrintFaults)
#include "tst_ReportPrintFaults.moc"
