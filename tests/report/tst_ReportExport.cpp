/*
 * Exercises the report engine's outputs end to end: PDF export, image export, printing to a PDF
 * printer, barcode and memo drawing, picture decoding, RTF parsing and the deflate level used for
 * PDF streams. Most tests load a template or a one-object XML report, bind fixture data, prepare
 * pages at the fixed clock kNow and then export. The outputs are checked by external command-line
 * tools (pdftotext, pdffonts, pdfinfo, zbarimg), by Qt's PDF module, or by counting pixels of
 * rendered pages. Each test calls prepare before it exports or prints, and writes its files into
 * the temporary directory dir_.
 */
#include "ImageExport.h"
#include "PdfExport.h"
#include "PdfFixups.h"
#include "PdfStreamLevel.h"
#include "PictureDecoder.h"
#include "PrintFixture.h"
#include "ReportSetup.h"
#include "Report.h"
#include "ReportInspect.h"
#include "ReportPrinting.h"
#include "RichText.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <optional>

#include <zlib.h>

namespace {

// Fixed clock passed to every prepare call, so printed dates and times do not depend on when the
// tests run.
const QDateTime kNow(QDate(2024, 3, 5), QTime(10, 0));

// A template report together with the fixture data it prints. The fixture is a member so that the
// bound datasets outlive the report that points at them.
struct BoundReport {
    PrintFixture fixture;
    Report report;

    // Steps run in order and stop at the first failure, returning false. The fixture and template
    // are read first, then report functions are registered and the master and detail sets are
    // bound to data slots 0 and 1. The literal text object named Title is replaced before prepare,
    // so the new title reaches the prepared pages.
    bool load(const QString &file, const QString &kind, const QString &title)
    {
        if (!loadPrintFixture(kind, fixture) || !report.loadFromFile(factoryTemplatePath(file)))
            return false;
        RegisterReportFunctions(report.functions());
        report.data().bind(0, &fixture.master);
        report.data().bind(1, &fixture.detail);
        if (!report.setLiteralText(QStringLiteral("Title"), title))
            return false;
        report.prepare(kNow);
        return true;
    }
};

// Output of a command-line tool; fails the test when the tool is missing or fails.
QString run(const QString &program, const QStringList &args)
{
    // The tool's output is captured through stdout only. A tool that does not start, times out
    // after 60 seconds or crashes yields the marker "<failed>", so the caller's contains checks
    // fail and print that marker.
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) {
        qWarning("%s did not run: %s", qPrintable(program), qPrintable(p.errorString()));
        return QStringLiteral("<failed>");
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A report with one object on a 100 mm square page.
bool loadSingleObject(Report &report, const QString &object)
{
    // The title band is 320 px high, so a single object placed near the top fits on one page. %1
    // takes the object's XML as given, unescaped.
    return report.loadFromBytes(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><TfrxReport>"
                                               "<TfrxReportPage Name=\"Page1\" PaperWidth=\"100\" PaperHeight=\"100\">"
                                               "<TfrxReportTitle Name=\"Title1\" Height=\"320\">%1</TfrxReportTitle>"
                                               "</TfrxReportPage></TfrxReport>")
                                    .arg(object)
                                    .toUtf8());
}

// Barcode XML at Left 20, Top 10. For 90 and 270 degrees the width and height swap so the turned
// bars still fit. For example, rotation 90 gives a 90 wide by 300 high object, and rotation 0
// gives 300 by 90.
QString barcodeObject(const QString &type, const QString &value, int rotation)
{
    const bool upright = rotation == 90 || rotation == 270;
    return QStringLiteral("<TfrxBarCodeView Name=\"Code\" Left=\"20\" Top=\"10\" Width=\"%1\" Height=\"%2\" BarType=\"%3\" "
                          "Rotation=\"%4\" Text=\"%5\" Font.Name=\"Arial\" Font.Height=\"-12\"/>")
        .arg(upright ? 90 : 300)
        .arg(upright ? 300 : 90)
        .arg(type)
        .arg(rotation)
        .arg(value);
}

// A memo of one line of text in a frame of the given place (pixels), no frame lines drawn.
QString memoObject(const QRectF &frame, const QString &text, const QString &hAlign, const QString &vAlign, int rotation,
                   bool wordWrap = true)
{
    // GapX of 3 px is the inner margin that memoTextSitsInItsFrame expects left- or right-aligned
    // text to keep from the frame. The two-string arg overloads fill %5 and %6, then %8 and %9, in
    // one call each.
    return QStringLiteral("<TfrxMemoView Name=\"Memo\" Left=\"%1\" Top=\"%2\" Width=\"%3\" Height=\"%4\" HAlign=\"%5\" "
                          "VAlign=\"%6\" Rotation=\"%7\" WordWrap=\"%8\" GapX=\"3\" GapY=\"1\" Font.Name=\"Arial\" "
                          "Font.Height=\"-16\" Text=\"%9\"/>")
        .arg(frame.left())
        .arg(frame.top())
        .arg(frame.width())
        .arg(frame.height())
        .arg(hAlign, vAlign)
        .arg(rotation)
        .arg(wordWrap ? QStringLiteral("True") : QStringLiteral("False"), text);
}

// Converts report pixels at 96 per inch to PDF points at 72 per inch, a factor of 0.75. A 240 by
// 60 px frame at (40, 20) becomes 180 by 45 pt at (30, 15).
QRectF inPoints(const QRectF &pixels)
{
    constexpr double pointsPerPx = 72.0 / 96.0;
    return QRectF(pixels.topLeft() * pointsPerPx, pixels.size() * pointsPerPx);
}

// Visits every pixel once, so the cost grows with width times height. The return value counts the
// pixels for which match is true.
int countPixels(const QImage &image, const std::function<bool(QColor)> &match)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += match(image.pixelColor(x, y));
    return n;
}

// Strong red with little green or blue. Tests use it to find the red mark drawn for a barcode that
// cannot be encoded or a picture that cannot be read.
bool isMarkRed(QColor c)
{
    return c.red() > 150 && c.green() < 90 && c.blue() < 90;
}

// Reads the process's peak resident memory in kB from the Linux status file. A line such as
// "VmHWM:   51234 kB" becomes 51234 after the label is dropped, the rest trimmed, and the first
// space-separated word taken. Returns -1 when the file cannot be opened or has no such line.
qint64 peakMemoryKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

} // namespace

// Each private slot is one QTest case. A slot ending in _data supplies the rows for the slot of
// the same name without that suffix.
class TestReportExport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pdfTextIsSearchable_data();
    void pdfTextIsSearchable();
    void pdfMetadata();
    void sharedGlyphsPreferTheIdeograph();
    void labelBarcodeReadsBackFromJpeg();
    void imagesOnePerPage_data();
    void imagesOnePerPage();
    void printsOnAPdfPrinter_data();
    void printsOnAPdfPrinter();
    void emptyReportExportsNothing();
    void pdfStreamsTakeTheFastestLevel_data();
    void pdfStreamsTakeTheFastestLevel();
    void rotatedBarcodesScan_data();
    void rotatedBarcodesScan();
    void unencodableBarcodesShowTheirValue_data();
    void unencodableBarcodesShowTheirValue();
    void photosPrintScaledOrSayWhy();
    void memoTextSitsInItsFrame_data();
    void memoTextSitsInItsFrame();
    void memoTextIsCutAtItsFrame_data();
    void memoTextIsCutAtItsFrame();
    void richTextRuns_data();
    void richTextRuns();
    void richTextPrintsItsText();

private:
    // Holds every exported file and is removed with the test object. initTestCase stops the run if
    // it could not be created.
    QTemporaryDir dir_;
};

void TestReportExport::initTestCase()
{
    QVERIFY(dir_.isValid());
}

void TestReportExport::pdfTextIsSearchable_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("code");
    // Each row pairs a template with its fixture kind, a title set at load time, and a document
    // code that is expected to come from the fixture data.
    QTest::newRow("stock-in") << "Sample_otherin.fr3" << "otherin" << "星禾样品有限公司入库单" << "RK20240305001";
    QTest::newRow("stock-out") << "Sample_otherout.fr3" << "otherout" << "星禾样品有限公司出库单" << "CK20240305001";
    QTest::newRow("quotation") << "Sample_quotation.fr3" << "quotation" << "星禾样品有限公司报价单" << "BJ20240305001";
}

void TestReportExport::pdfTextIsSearchable()
{
    QFETCH(QString, file);
    QFETCH(QString, kind);
    QFETCH(QString, title);
    QFETCH(QString, code);
    BoundReport b;
    QVERIFY(b.load(file, kind, title));
    const QString path = dir_.filePath(kind + QStringLiteral(".pdf"));
    QVERIFY2(b.report.exportPdf(path), qPrintable(b.report.lastError()));
    // The trailing "-" sends the extracted text to stdout, which run captures. UTF-8 is requested
    // so the Chinese strings compare directly.
    const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    QVERIFY2(text.contains(title), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("壹佰贰拾陆元伍角")), qPrintable(text));
    QVERIFY(text.contains(code));
    QVERIFY(text.contains(QStringLiteral("红色T恤")));
    // pdftotext leaves out the spaces between Chinese characters.
    QVERIFY(QString(text).remove(QLatin1Char(' ')).contains(QStringLiteral("第1页共1页")));
    // pdffonts prints two header lines before one line per font. Each font line must show the
    // embedded column as yes, so the PDF does not rely on fonts installed on the reader's machine.
    const QString fonts = run(QStringLiteral("pdffonts"), {path});
    QVERIFY2(fonts.contains(QStringLiteral("NotoSerifCJK")) && fonts.contains(QStringLiteral("NotoSansCJK")), qPrintable(fonts));
    for (const QString &line : fonts.split(QLatin1Char('\n')).mid(2))
        if (!line.trimmed().isEmpty())
            QVERIFY2(line.contains(QStringLiteral(" yes ")), qPrintable(line));   // embedded
}

// Only the secondary code points asked about are answered: the radical ⼊ (which decomposes to
// 入) draws 入's glyph, the radical ⻉ (which decomposes to nothing) 贝's.
void TestReportExport::sharedGlyphsPreferTheIdeograph()
{
    const QStringList fonts{QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Serif CJK SC")};
    // Asks about two radicals, one ideograph and one Latin letter. Only the two radicals come back
    // with a preferred character, so the map has exactly two entries.
    const QHash<char16_t, char16_t> preferred =
        sharedGlyphPreferences(fonts, {u'\u2F0A', u'\u2EC9', u'\u5165', u'A'});
    QCOMPARE(preferred.size(), 2);
    QCOMPARE(preferred.value(u'\u2F0A'), u'\u5165');
    QCOMPARE(preferred.value(u'\u2EC9'), u'\u8D1D');
    // When no radical is asked about, the answer is empty.
    QVERIFY(sharedGlyphPreferences(fonts, {u'\u5165', u'A'}).isEmpty());
}

void TestReportExport::pdfMetadata()
{
    BoundReport b;
    QVERIFY(b.load(QStringLiteral("Sample_otherin.fr3"), QStringLiteral("otherin"), QStringLiteral("星禾入库单")));
    const QString path = dir_.filePath(QStringLiteral("meta.pdf"));
    QVERIFY(b.report.exportPdf(path));
    // The regular expressions anchor each metadata field to the end of its line, so a value with
    // extra trailing text fails the match.
    const QString info = run(QStringLiteral("pdfinfo"), {path});
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Title:\\s+星禾入库单\\n"))), qPrintable(info));
    QVERIFY(info.contains(QRegularExpression(QStringLiteral("Author:\\s+MOX\\n"))));
    QVERIFY(info.contains(QRegularExpression(QStringLiteral("Creator:\\s+MOX\\n"))));
    QVERIFY(info.contains(QRegularExpression(QStringLiteral("Producer:\\s+MOX\\n"))));
    QVERIFY(info.contains(QRegularExpression(QStringLiteral("Subject:\\s+MOX PDF export\\n"))));
    QVERIFY(info.contains(QRegularExpression(QStringLiteral("Encrypted:\\s+no"))));
    QVERIFY(info.contains(QRegularExpression(QStringLiteral("PDF version:\\s+1.7"))));
}

void TestReportExport::labelBarcodeReadsBackFromJpeg()
{
    BoundReport b;
    QVERIFY(b.load(QStringLiteral("Sample_barcode.fr3"), QStringLiteral("label"), QStringLiteral("星禾样品标签")));
    const QString path = dir_.filePath(QStringLiteral("label.jpg"));
    // The label template prepares a single page. That page keeps the exact file name given, with
    // no page number, unlike multi-page exports such as bill_2.jpg.
    const QStringList files = b.report.exportImages(path, ImageFormat::Jpeg);
    QCOMPARE(files, QStringList{path});
    // --raw prints one decoded value per line. Comparing sets ignores the order in which the
    // scanner finds the four codes.
    const QStringList codes = run(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"), path})
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(QSet<QString>(codes.begin(), codes.end()),
             (QSet<QString>{"6901234567892", "YP2024002", "YP2024003", "YP2024004"}));
}

void TestReportExport::imagesOnePerPage_data()
{
    // ImageFormat travels as int because QTest data columns need a registered type.
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("jpeg") << int(ImageFormat::Jpeg) << "jpg";
    QTest::newRow("bmp") << int(ImageFormat::Bmp) << "bmp";
    QTest::newRow("gif") << int(ImageFormat::Gif) << "gif";
}

void TestReportExport::imagesOnePerPage()
{
    QFETCH(int, format);
    QFETCH(QString, suffix);
    BoundReport b;
    QVERIFY(b.load(QStringLiteral("Sample_otherin.fr3"), QStringLiteral("otherin"), QStringLiteral("入库单")));
    // Seventy extra detail lines push the bill onto a second page. Preparing again recounts the
    // pages with the longer data.
    repeatDetailLines(b.fixture.detail, 70);
    const int pages = int(b.report.prepare(kNow).pages.size());
    QVERIFY(pages >= 2);
    const QString path = dir_.filePath(QStringLiteral("bill.") + suffix);
    // The third argument is the resolution in dpi. At 100 dpi an A4 page is 827 by 1169 px.
    const QStringList files = b.report.exportImages(path, ImageFormat(format), 100);
    QVERIFY2(b.report.lastError().isEmpty(), qPrintable(b.report.lastError()));
    QCOMPARE(files.size(), pages);
    // With several pages each file gets _N before the suffix, so the last file of a 3-page export
    // is bill_3.<suffix>.
    QCOMPARE(QFileInfo(files.last()).fileName(), QStringLiteral("bill_%1.%2").arg(pages).arg(suffix));
    for (const QString &f : files) {
        QImage image;
        QVERIFY2(image.load(f), qPrintable(f));
        QCOMPARE(image.size(), QSize(827, 1169));   // A4 at 100 dpi
        // Dark text on white paper survives every encoding.
        QCOMPARE(QColor(image.pixel(5, 5)).lightness() > 200, true);
        int dark = 0;
        // Sampling every third pixel in both directions covers about 107,000 points on an 827 by
        // 1169 page. Needing more than 500 dark samples shows that text was actually drawn.
        for (int y = 0; y < image.height(); y += 3)
            for (int x = 0; x < image.width(); x += 3)
                dark += QColor(image.pixel(x, y)).lightness() < 100;
        QVERIFY(dark > 500);
    }
}

void TestReportExport::printsOnAPdfPrinter_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QStringList>("pageNumbers");
    // A from of 0 leaves the printer's range unset, so every page prints. The range 3 to 9 runs
    // past the last page and yields only page 3.
    QTest::newRow("all pages") << 0 << 0 << QStringList{"第1页共3页", "第2页共3页", "第3页共3页"};
    QTest::newRow("page range") << 2 << 3 << QStringList{"第2页共3页", "第3页共3页"};
    QTest::newRow("range past the end") << 3 << 9 << QStringList{"第3页共3页"};
}

void TestReportExport::printsOnAPdfPrinter()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QStringList, pageNumbers);
    BoundReport b;
    QVERIFY(b.load(QStringLiteral("Sample_otherin.fr3"), QStringLiteral("otherin"), QStringLiteral("星禾样品有限公司入库单")));
    // One hundred extra lines give exactly three pages, which the page-number rows rely on.
    repeatDetailLines(b.fixture.detail, 100);
    QCOMPARE(b.report.prepare(kNow).pages.size(), size_t(3));
    // PdfFormat makes the printer write a PDF file, so the printed result can be read back with
    // the same tools as an export.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString path = dir_.filePath(QStringLiteral("printed_%1_%2.pdf").arg(from).arg(to));
    printer.setOutputFileName(path);
    if (from > 0) {
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(from, to);
    }
    QString error;
    QVERIFY2(printPrepared(b.report.prepared(), printer, &error), qPrintable(error));
    // As searchable as the export: the title and "入库类型" hold a character Qt would map to a radical.
    const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    // The title and the receipt type print only on the first page. They are expected exactly when
    // page 1 is inside the range, which holds for from values of 0 and 1.
    QCOMPARE(text.contains(QStringLiteral("星禾样品有限公司入库单")), from <= 1);
    QCOMPARE(text.contains(QStringLiteral("入库类型：采购入库")), from <= 1);
    QCOMPARE(text.contains(QStringLiteral("金额大写：")), true);
    QStringList printedNumbers;
    static const QRegularExpression pageNumber(QStringLiteral("第\\d+页共\\d+页"));
    // Spaces are removed first because pdftotext separates Chinese characters with them. The
    // regular expression then collects the page-number footers in page order.
    for (auto it = pageNumber.globalMatch(QString(text).remove(QLatin1Char(' '))); it.hasNext();)
        printedNumbers << it.next().captured(0);
    QCOMPARE(printedNumbers, pageNumbers);
    const QString info = run(QStringLiteral("pdfinfo"), {path});
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(pageNumbers.size()))), qPrintable(info));
    // The pattern accepts 595 x 841 or 842 pts, the A4 size after rounding.
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+595[.0-9]* x 84[12][.0-9]* pts"))), qPrintable(info));
    QVERIFY(info.contains(QRegularExpression(QStringLiteral("Producer:\\s+MOX\\n"))));
}

void TestReportExport::emptyReportExportsNothing()
{
    // No template is loaded, so prepare produces no pages.
    Report report;
    report.prepare(kNow);
    // An empty report yields an empty file list for images, while printing fails and fills in the
    // error text.
    QVERIFY(report.exportImages(dir_.filePath(QStringLiteral("empty.jpg")), ImageFormat::Jpeg).isEmpty());
    QString error;
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir_.filePath(QStringLiteral("empty.pdf")));
    QVERIFY(!printPrepared(report.prepared(), printer, &error));
    QVERIFY(!error.isEmpty());
}

void TestReportExport::rotatedBarcodesScan_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("rotation");
    for (int rotation : {0, 90, 180, 270})
        QTest::newRow(qPrintable(QStringLiteral("Code 128 at %1").arg(rotation))) << "bcCode128" << "YP2024001" << rotation;
    QTest::newRow("EAN-13 at 90") << "bcCodeEAN13" << "6901234567892" << 90;
}

void TestReportExport::rotatedBarcodesScan()
{
    QFETCH(QString, type);
    QFETCH(QString, value);
    QFETCH(int, rotation);
    Report report;
    QVERIFY(loadSingleObject(report, barcodeObject(type, value, rotation)));
    const PreparedReport &r = report.prepare(kNow);
    QCOMPARE(r.pages.size(), size_t(1));
    const QString path = dir_.filePath(QStringLiteral("rotated_%1_%2.png").arg(type).arg(rotation));
    // The page is rendered at 200 dpi as PNG so that scanning does not suffer from lossy
    // compression. The scanner must return exactly the encoded value.
    QVERIFY(renderPageImage(r.pages[0], 200).save(path));
    const QString codes = run(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"), path});
    QCOMPARE(codes.trimmed(), value);
}

void TestReportExport::memoTextSitsInItsFrame_data()
{
    QTest::addColumn<QString>("hAlign");
    QTest::addColumn<QString>("vAlign");
    QTest::addColumn<int>("rotation");
    QTest::newRow("left, top") << "haLeft" << "vaTop" << 0;
    QTest::newRow("centre, centre") << "haCenter" << "vaCenter" << 0;
    QTest::newRow("right, bottom") << "haRight" << "vaBottom" << 0;
    for (int rotation : {90, 180, 270})
        QTest::newRow(qPrintable(QStringLiteral("centre, turned %1").arg(rotation))) << "haCenter" << "vaCenter" << rotation;
}

// Where the PDF holds a memo's text: inside its frame, at the side its alignment names, along
// the frame's length when turned.
void TestReportExport::memoTextSitsInItsFrame()
{
    QFETCH(QString, hAlign);
    QFETCH(QString, vAlign);
    QFETCH(int, rotation);
    const QString text = QStringLiteral("样品AB12");
    // For 90 and 270 degrees the frame is tall, 60 by 240 px, so the turned line runs along its
    // length. Otherwise it is 240 by 60.
    const bool upright = rotation == 90 || rotation == 270;
    const QRectF frame(40, 20, upright ? 60 : 240, upright ? 240 : 60);
    Report report;
    QVERIFY(loadSingleObject(report, memoObject(frame, text, hAlign, vAlign, rotation)));
    const PreparedReport &prepared = report.prepare(kNow);
    QCOMPARE(prepared.pages.size(), size_t(1));
    const PlacedItem *memo = itemNamed(prepared.pages[0], QStringLiteral("Memo"));
    QVERIFY(memo);
    QPdfDocument pdf;
    // An empty returned string means the export and load both succeeded. The data tag keeps each
    // row's PDF in its own file.
    QCOMPARE(loadExportedPdf(report, dir_.filePath(QStringLiteral("memo_%1.pdf").arg(QTest::currentDataTag())), pdf),
             QString());
    // The memo's characters, the page's only ones (read backwards when upside down).
    const QString printed = pdf.getAllText(0).text();
    QString characters;
    QRectF ink;
    // Whitespace is skipped. The ink rectangle is the union of every printed character's bounding
    // box on page 0.
    for (int i = 0; i < printed.size(); ++i)
        if (!printed[i].isSpace()) {
            characters += printed[i];
            ink |= pdf.getSelectionAtIndex(0, i, 1).boundingRectangle();
        }
    // Sorting both strings compares the character sets regardless of order, because text turned
    // 180 degrees reads backwards.
    QString sorted = text;
    std::sort(characters.begin(), characters.end());
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(characters, sorted);
    const QRectF box = inPoints(memo->rect);
    // Half a point of slack allows for rounding in the glyph boxes reported by the PDF.
    QVERIFY2(box.adjusted(-0.5, -0.5, 0.5, 0.5).contains(ink), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                              .arg(ink.x()).arg(ink.y())
                                                                              .arg(ink.width()).arg(ink.height())));
    // The ink must be more than twice as long as it is thick in the frame's long direction, which
    // shows that the line followed the rotation.
    if (upright)
        QVERIFY(ink.height() > 2 * ink.width());
    else
        QVERIFY(ink.width() > 2 * ink.height());
    // GapX of 3 px in points: 3 × 0.75 = 2.25 pt from the frame edge.
    const double gap = 3 * 72.0 / 96.0;
    const QPointF offCentre = ink.center() - box.center();
    if (hAlign == QLatin1String("haLeft"))
        QVERIFY(qAbs(ink.left() - (box.left() + gap)) < 1.5);
    else if (hAlign == QLatin1String("haRight"))
        QVERIFY(qAbs(ink.right() - (box.right() - gap)) < 1.5);
    else
        QVERIFY2(qAbs(offCentre.x()) < 1.5 && qAbs(offCentre.y()) < 3, qPrintable(QStringLiteral("%1, %2")
                                                                                    .arg(offCentre.x())
                                                                                    .arg(offCentre.y())));
    // Top or bottom alignment needs the ink centre more than a sixth of the frame's height away
    // from the middle. For the 45 pt high frame that is 7.5 pt.
    if (vAlign == QLatin1String("vaTop"))
        QVERIFY(ink.center().y() < box.center().y() - box.height() / 6);
    else if (vAlign == QLatin1String("vaBottom"))
        QVERIFY(ink.center().y() > box.center().y() + box.height() / 6);
}

void TestReportExport::memoTextIsCutAtItsFrame_data()
{
    QTest::addColumn<QSizeF>("frame");
    QTest::addColumn<bool>("wordWrap");
    // The first row is one long line without wrapping in a 120 px wide frame. The second wraps
    // into more lines than 30 px of height can hold.
    QTest::newRow("a line too long") << QSizeF(120, 40) << false;
    QTest::newRow("more lines than the frame holds") << QSizeF(120, 30) << true;
}

// A text larger than its frame prints no ink beyond the frame.
void TestReportExport::memoTextIsCutAtItsFrame()
{
    QFETCH(QSizeF, frame);
    QFETCH(bool, wordWrap);
    Report report;
    QVERIFY(loadSingleObject(report, memoObject(QRectF(QPointF(40, 20), frame), QStringLiteral("样品名称很长很长很长很长很长很长"),
                                                QStringLiteral("haLeft"), QStringLiteral("vaTop"), 0, wordWrap)));
    const PreparedReport &prepared = report.prepare(kNow);
    QCOMPARE(prepared.pages.size(), size_t(1));
    const PlacedItem *memo = itemNamed(prepared.pages[0], QStringLiteral("Memo"));
    QVERIFY(memo);
    QPdfDocument pdf;
    QCOMPARE(loadExportedPdf(report, dir_.filePath(QStringLiteral("cut_%1.pdf").arg(wordWrap)), pdf), QString());
    constexpr double scale = 4;   // pixels a point
    // The page is rendered at 4 px per point and converted to ARGB32, so qGray and qAlpha read
    // each pixel directly.
    const QImage page = pdf.render(0, (pdf.pagePointSize(0) * scale).toSize()).convertToFormat(QImage::Format_ARGB32);
    const QRectF box = inPoints(memo->rect);
    // The frame in render pixels, grown by 2 px on each side so that anti-aliased glyph edges on
    // the border count as inside.
    const QRect inside = QRectF(box.topLeft() * scale, box.size() * scale).toAlignedRect().adjusted(-2, -2, 2, 2);
    int inkInside = 0;
    int inkOutside = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 128 && qAlpha(page.pixel(x, y)) > 128)
                ++(inside.contains(x, y) ? inkInside : inkOutside);
    QVERIFY(inkInside > 0);
    QCOMPARE(inkOutside, 0);
}

void TestReportExport::unencodableBarcodesShowTheirValue_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("value");
    QTest::newRow("EAN-13 with a wrong check digit") << "bcCodeEAN13" << "6901234567891";
    QTest::newRow("Chinese text in Code 128") << "bcCode128" << "样品编号";
    // The three rows cover a value with a wrong check digit, characters Code 128 cannot encode,
    // and a bar type the engine does not draw.
    QTest::newRow("a type the engine lacks") << "bcCodeCodabar" << "A12345B";
}

void TestReportExport::unencodableBarcodesShowTheirValue()
{
    QFETCH(QString, type);
    QFETCH(QString, value);
    Report report;
    QVERIFY(loadSingleObject(report, barcodeObject(type, value, 0)));
    const PreparedReport &r = report.prepare(kNow);
    // Renders at 100 dpi. More than 100 red pixels show that the failure mark was drawn, and the
    // PDF text must still contain the raw value.
    const QImage image = renderPageImage(r.pages[0], 100);
    QVERIFY(countPixels(image, isMarkRed) > 100);
    const QString path = dir_.filePath(QStringLiteral("unencodable.pdf"));
    QVERIFY(report.exportPdf(path));
    const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    QVERIFY2(text.contains(value), qPrintable(text));
}

void TestReportExport::photosPrintScaledOrSayWhy()
{
    // A 48-megapixel photo (over Qt's allocation limit when read whole) and bytes that are no picture.
    QByteArray photo;
    {
        // 8000 × 6000 RGB888 is 144,000,000 bytes once decoded. Blue is 200 and red 30, with green
        // rising from 60 to 159 down the image, so the scaled picture is easy to tell apart by
        // colour.
        QImage big(8000, 6000, QImage::Format_RGB888);
        for (int y = 0; y < big.height(); ++y) {
            uchar *line = big.scanLine(y);
            for (int x = 0; x < big.width(); ++x) {
                line[3 * x] = 30;
                line[3 * x + 1] = uchar(60 + y / 60);
                line[3 * x + 2] = 200;
            }
        }
        QBuffer buffer(&photo);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(big.save(&buffer, "JPEG", 80));
    }
    BoundReport b;
    QVERIFY(b.load(QStringLiteral("Sample_barcode.fr3"), QStringLiteral("label"), QStringLiteral("标签")));
    // Row 0 of the master set gets the JPEG and row 1 bytes that are no picture. Each change goes
    // through edit, setFieldValue and post on the current record.
    for (const auto &[row, bytes] : {std::pair{0, photo}, std::pair{1, QByteArray("not a picture at all")}}) {
        b.fixture.master.setRecNo(row);
        b.fixture.master.edit();
        b.fixture.master.setFieldValue(u"图片", bytes);
        b.fixture.master.post();
    }
    // The peak memory is sampled before prepare, render and export. The growth across all three
    // must stay under 100 × 1024 kB.
    const qint64 peakBefore = peakMemoryKb();
    const PreparedReport &r = b.report.prepare(kNow);
    const QImage page = renderPageImage(r.pages[0], 150);
    const QString pdf = dir_.filePath(QStringLiteral("photos.pdf"));
    QVERIFY(b.report.exportPdf(pdf));
    // Read at the printed size, never whole.
    QVERIFY2(peakMemoryKb() - peakBefore < 100 * 1024, qPrintable(QString::number(peakMemoryKb() - peakBefore)));
    // The embedded picture is kept near its printed size, so the whole PDF stays under a million
    // bytes.
    QVERIFY(QFileInfo(pdf).size() < 1'000'000);

    // Report pixels at 96 dpi to render pixels at 150 dpi. A 70 px wide item becomes about 109 px.
    const double scale = 150 / 96.0;
    const auto area = [&](int label) {
        const QRectF rect = itemNamed(r.pages[0], QStringLiteral("GoodsPicture"), label)->rect;
        return page.copy(QRectF(rect.topLeft() * scale, rect.size() * scale).toRect());
    };
    // Label 0 must show the photo as mostly blue pixels. Label 1 must show the red failure mark,
    // and the PDF must contain the failure message as text.
    QVERIFY(countPixels(area(0), [](QColor c) { return c.blue() > 150 && c.red() < 80; }) > 1000);
    QVERIFY(countPixels(area(1), isMarkRed) > 20);
    const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    QVERIFY2(text.contains(QStringLiteral("图片无法读取")), qPrintable(text));

    // Read once, at the detail the label shows at 300 dpi, for every output.
    const DecodedPicture &picture = itemNamed(r.pages[0], QStringLiteral("GoodsPicture"), 0)->picture;
    QCOMPARE(picture.sourceSize, QSize(8000, 6000));
    // A 70 px picture printed at 300 dpi needs 70 × 300 / 96 = 218 px in integer maths. One pixel
    // of slack gives the limit of 219.
    QVERIFY2(picture.image.width() <= 70 * 300 / 96 + 1, qPrintable(QString::number(picture.image.width())));
}

void TestReportExport::richTextRuns_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QStringList>("runs");   // text|b|i|points
    QTest::newRow("styles and sizes")
        << QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0\\fnil Arial;}}{\\*\\generator Msftedit;}\\pard\\f0\\fs24 Plain "
                      "\\b bold\\b0  \\i\\fs32 big italic\\i0\\par next\\par}")
        << QStringList{"Plain ||0|12", "bold|b|0|12", " |0|0|12", "big italic|0|i|16", "\nnext|0|0|16"};
    QTest::newRow("code page bytes by font") // 204: Cyrillic; 134: GBK
        << QByteArray("{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fcharset204 Times;}{\\f1\\fcharset134 SimSun;}}"
                      "\\f0\\'cf\\'f0\\'e8 \\f1\\'d1\\'f9\\'c6\\'b7\\par}")
        << QStringList{"\u041f\u0440\u0438 样品|0|0|0"};
    QTest::newRow("unicode with fallback") << QByteArray("{\\rtf1\\uc1 \\u26679?\\u21697?}") << QStringList{"样品|0|0|0"};
    // Input that is not RTF becomes a single plain run with a size of 0.
    QTest::newRow("not RTF at all") << QByteArray("just text") << QStringList{"just text|0|0|0"};
}

void TestReportExport::richTextRuns()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QStringList, runs);
    QStringList got;
    // Each parsed run is written in the same text|b|i|points form as the data rows, with 0 for an
    // unset flag.
    for (const RichRun &r : parseRtf(rtf))
        got << QStringLiteral("%1|%2|%3|%4").arg(r.text, r.bold ? "b" : "0", r.italic ? "i" : "0").arg(r.points);
    for (QString &run : runs)
        run.replace(QStringLiteral("||"), QStringLiteral("|0|"));
    QCOMPARE(got, runs);
}

void TestReportExport::richTextPrintsItsText()
{
    const QByteArray rtf("{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}\\pard\\f0\\fs24 "
                         "\\b \\'d1\\'f9\\'c6\\'b7\\b0  Sample \\i note\\i0\\par}");
    // The explicit length of 10 keeps any NUL bytes in the header literal.
    QByteArray prop = QByteArray("\x08RichEdit\x0a", 10);
    // The RTF length follows as four bytes, lowest first. A length of 300 would give 2C 01 00 00.
    // The RTF bytes and a trailing zero come after it.
    const quint32 n = quint32(rtf.size());
    prop += char(n & 0xff);
    prop += char((n >> 8) & 0xff);
    prop += char((n >> 16) & 0xff);
    prop += char((n >> 24) & 0xff);
    prop += rtf;
    prop += '\0';
    Report report;
    // The property blob goes into the XML attribute as uppercase hex.
    QVERIFY(loadSingleObject(report, QStringLiteral("<TfrxRichView Name=\"Rich1\" Left=\"10\" Top=\"10\" Width=\"300\" "
                                                    "Height=\"60\" PropData=\"%1\"/>")
                                         .arg(QString::fromLatin1(prop.toHex().toUpper()))));
    const QString path = dir_.filePath(QStringLiteral("rich.pdf"));
    report.prepare(kNow);
    QVERIFY2(report.exportPdf(path), qPrintable(report.lastError()));
    const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    QVERIFY2(text.contains(QStringLiteral("样品")) && text.contains(QStringLiteral("Sample note")), qPrintable(text));
}

namespace {

// data deflated whole by a stream that init began.
QByteArray Deflated(const QByteArray &data, const std::function<int(z_stream &)> &init)
{
    // Zero-initialised so that zalloc, zfree and opaque are null and zlib uses its own allocator.
    z_stream stream{};
    if (init(stream) != Z_OK)
        return "<no stream>";
    // deflateBound gives the largest output possible for this input and these settings. A single
    // deflate call with Z_FINISH should therefore reach Z_STREAM_END.
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    // Trims the buffer to the bytes actually written before the stream is freed.
    out.truncate(int(stream.total_out));
    deflateEnd(&stream);
    // Failure returns a marker string that cannot equal real output, so the caller's byte
    // comparison fails.
    return result == Z_STREAM_END ? out : QByteArray("<not finished>");
}

} // namespace

void TestReportExport::pdfStreamsTakeTheFastestLevel_data()
{
    QTest::addColumn<bool>("exporting");
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("taken");
    QTest::newRow("outside an export: the level asked") << false << 9 << 9;
    // zlib's default level Z_DEFAULT_COMPRESSION means level 6.
    QTest::newRow("outside an export: zlib's default") << false << int(Z_DEFAULT_COMPRESSION) << 6;
    QTest::newRow("during an export: the fastest") << true << int(Z_DEFAULT_COMPRESSION) << 1;
}

// The program's deflateInit_ does what zlib's does, at the level an export gives its thread.
void TestReportExport::pdfStreamsTakeTheFastestLevel()
{
    QFETCH(bool, exporting);
    QFETCH(int, asked);
    QFETCH(int, taken);
    QByteArray page;
    // About 4000 short drawing-command lines with repeating numbers, enough for different levels
    // to produce different bytes.
    for (int i = 0; i < 4000; ++i)
        page += QByteArray::number(i % 97) + " 0 0 RG " + QByteArray::number(i * 7 % 1000) + " 12 m 300 12 l S\n";
    // The expected bytes come from deflateInit2_ with the level fixed to taken, using zlib's
    // default window, memory level and strategy.
    const QByteArray expected = Deflated(page, [taken](z_stream &s) {
        return deflateInit2_(&s, taken, Z_DEFLATED, MAX_WBITS, 8, Z_DEFAULT_STRATEGY, ZLIB_VERSION, int(sizeof(z_stream)));
    });
    std::optional<FastPdfStreams> fast;
    // The optional keeps the FastPdfStreams object alive for the rest of the test. The deflateInit
    // call below therefore runs while it exists in exporting rows and without it in the others.
    if (exporting)
        fast.emplace();
    const QByteArray got = Deflated(page, [asked](z_stream &s) { return deflateInit(&s, asked); });
    // The sizes are compared first so that a mismatch reports two readable numbers before the byte
    // comparison.
    QCOMPARE(got.size(), expected.size());
    QVERIFY(got == expected);
    QByteArray back(page.size(), '\0');
    uLongf backSize = uLongf(back.size());
    // Inflating the output must give back the original page exactly, whatever level was used.
    QCOMPARE(uncompress(reinterpret_cast<Bytef *>(back.data()), &backSize, reinterpret_cast<const Bytef *>(got.constData()),
                        uLong(got.size())),
             Z_OK);
    QVERIFY(back == page);
}

QTEST_MAIN(TestReportExport)
#include "tst_ReportExport.moc"
