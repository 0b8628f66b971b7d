/*
 * Checks the template model through load, save and describe cycles. An untouched template loaded
 * with loadTemplate and written with saveTemplate must come back byte for byte. An edited model
 * must be written exactly as the model stands, while keeping the unknown elements and attributes
 * it carries. describeTemplate gives a comparable summary, so edit tests save, reload, compare
 * summaries and save again to show the output is stable. Other tests feed hand-built XML to check
 * what is read, inherited, warned about or named as unsupported, and drive Report to check that
 * broken or missing files leave an empty report with an error.
 */
#include "PrintFixture.h"
#include "Report.h"
#include "ReportInspect.h"
#include "TemplateFile.h"
#include "TemplateSupport.h"
#include "TestImages.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>

#include <functional>

namespace {

QString dataPath(const QString &name)
{
    // TEST_SOURCE_DIR is a string literal joined to the directory by literal concatenation, so
    // "unknown_parts.fr3" becomes that source tree's tests/report/data/unknown_parts.fr3.
    return QStringLiteral(TEST_SOURCE_DIR "/tests/report/data/") + name;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened gives an empty array rather than an error, so callers that need
    // the bytes check isEmpty to tell a missing fixture from a read one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A small template with unknown parts among the known ones.
const char *const kEditable = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="6" Future="x">
  <TfrxDataPage Name="Data"/>
  <TfrxReportPage Name="Page1" Font.Name="宋体" Font.Height="-16" Custom="page">
    <TfrxMasterData Name="MasterData1" Top="20" Height="30" Custom="band">
      <TfrxMemoView Name="A" Left="0" Top="0" Width="50" Height="20" Text="a" Unknown="1"/>
      <TfrxRichView Name="R" RichEdit="x"/>
      <TfrxMemoView Name="B" Left="60" Top="0" Width="50" Height="20" Font.Height="-13,3333330154419" Text="b"/>
    </TfrxMasterData>
    <TfrxPageFooter Name="PageFooter1" Top="100" Height="20">
      <TfrxMemoView Name="C" Memo.Text="c"/>
    </TfrxPageFooter>
    <TfrxMemoView Name="Loose" Left="5" Top="200" Width="80" Height="20" Text="on every page"/>
  </TfrxReportPage>
</TfrxReport>
)";

// Stops the whole run with the loader's error when a fixture does not load, so every caller can
// use the result without checking it; the template is returned by value.
ReportTemplate loaded(const QByteArray &bytes)
{
    TemplateLoadResult r = loadTemplate(bytes);
    if (!r.report)
        qFatal("fixture does not load: %s", qPrintable(r.error));
    return *r.report;
}

// Searches only the first page's bands and returns a reference into that list, so edits made
// through it change t itself; an unknown name stops the run.
ReportBand &bandNamed(ReportTemplate &t, const QString &name)
{
    for (auto &b : t.pages[0].bands)
        if (b.name == name)
            return b;
    qFatal("no band %s", qPrintable(name));
}

// Gives the object a fresh id from the template, a rectangle with a fractional width, a two-sided
// frame and a data set, then sets only the fields its kind uses. The memo text holds a quote, an
// ampersand, angle brackets and a non-ASCII character, so a save must escape it
// (addedObjectsOfEachKind checks the escaped form).
ReportObject newObject(ReportTemplate &t, ObjectKind kind, const QString &name)
{
    ReportObject o;
    o.id = t.newId();
    o.kind = kind;
    o.name = name;
    o.rect = QRectF(3, 4, 55.5, 16);
    o.frame = FrameStyle{FrameLeft | FrameBottom, QColor(0, 0, 255), 2};
    o.dataSet = QStringLiteral("frxDBDataset1");
    // Each kind sets its own fields, so the round trip in addedObjectsOfEachKind covers each field
    // once for the kind that writes it.
    switch (kind) {
    case ObjectKind::Memo: case ObjectKind::SysMemo:
        o.text = QStringLiteral("[frxDBDataset1.\"x\"] & <新>");
        o.font = FontStyle{QStringLiteral("黑体"), -20, FontBold, QColor(10, 20, 30)};
        o.rotation = 90;
        o.hAlign = HAlign::Center;
        break;
    case ObjectKind::Picture: o.dataField = QStringLiteral("photo"); o.keepAspect = false; break;
    case ObjectKind::Barcode: o.barType = QStringLiteral("bcCode39"); o.text = QStringLiteral("123"); o.expression = QStringLiteral("<frxDBDataset1.\"code\">"); break;
    case ObjectKind::Line: o.diagonal = true; break;
    case ObjectKind::Shape: o.shape = ShapeKind::Ellipse; o.fill = QColor(1, 2, 3); break;
    case ObjectKind::CheckBox: o.checked = true; break;
    }
    return o;
}

// Used to require that a saved fragment appears exactly once, which catches a moved element
// written both at its old and its new place.
int count(const QByteArray &haystack, const QByteArray &needle)
{
    return int(haystack.count(needle));
}

QString corpusDir()
{
    return QStringLiteral(FR3_CORPUS_DIR);
}

QStringList corpusFiles()
{
    // Only regular files matching *.fr3, sorted by name; a missing or empty corpus directory gives
    // an empty list, so the data functions then add no corpus rows.
    return QDir(corpusDir()).entryList({QStringLiteral("*.fr3")}, QDir::Files, QDir::Name);
}

QByteArray shortName(const char *name)
{
    // One length byte, then the name's bytes: "PNG" becomes the byte 3 followed by "PNG". The
    // single byte holds lengths only up to 255, which the short class and property names used here
    // stay within.
    return QByteArray(1, char(qstrlen(name))) + name;
}

QByteArray le32(qsizetype n)
{
    // Four bytes, least significant first: 300 (0x12C) becomes 2C 01 00 00. Only the low 32 bits
    // of n are written.
    QByteArray out(4, 0);
    for (int i = 0; i < 4; ++i)
        out[i] = char((n >> (8 * i)) & 0xFF);
    return out;
}

} // namespace

using Edit = std::function<void(ReportTemplate &)>;
// Registering the std::function type lets a QTest data column hold each edit, so edits_data can
// pass a lambda per row.
Q_DECLARE_METATYPE(Edit)

class TestReportTemplate : public QObject {
    Q_OBJECT
private slots:
    void unchangedSaveIsByteIdentical_data();
    void unchangedSaveIsByteIdentical();
    void edits_data();
    void edits();
    void addedObjectsOfEachKind();
    void idsTellElementsApart();
    void oldAndInheritedValues();
    void windowsCodePageValues();
    void embeddedPictures_data();
    void embeddedPictures();
    void hostileValues_data();
    void hostileValues();
    void namespacedTemplateSavesAndLoads();
    void unsupportedFeaturesAreNamed_data();
    void unsupportedFeaturesAreNamed();
    void reportPartsTheEngineSkipsAreNamed();
    void roundTrip_data();
    void roundTrip();
    void readsTheSubset();
    void changedValueWrittenOthersKept();
    void brokenFiles_data();
    void brokenFiles();
    void missingFileLeavesEmptyReport();
    void scriptIsKeptButNeverRun();
};

void TestReportTemplate::unchangedSaveIsByteIdentical_data()
{
    QTest::addColumn<QString>("path");
    // Rows come from the four factory samples, the unknown-parts fixture and every corpus file,
    // each tagged with its file name.
    for (const char *name : {"Sample_barcode.fr3", "Sample_otherin.fr3", "Sample_otherout.fr3", "Sample_quotation.fr3"})
        QTest::newRow(name) << factoryTemplatePath(QString::fromLatin1(name));
    QTest::newRow("unknown parts") << dataPath(QStringLiteral("unknown_parts.fr3"));
    for (const QString &name : corpusFiles())
        QTest::newRow(qPrintable(name)) << corpusDir() + QLatin1Char('/') + name;
}

void TestReportTemplate::unchangedSaveIsByteIdentical()
{
    QFETCH(QString, path);
    const QByteArray bytes = readAll(path);
    // An empty read means the file is missing, which must fail here instead of passing on an empty
    // comparison.
    QVERIFY(!bytes.isEmpty());
    const TemplateLoadResult first = loadTemplate(bytes);
    QVERIFY2(first.report, qPrintable(first.error));
    // The save of an untouched model must equal the file's bytes, so any change to whitespace,
    // number spelling, attribute order or encoding fails this row.
    QCOMPARE(saveTemplate(*first.report), bytes);
}

void TestReportTemplate::edits_data()
{
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QByteArrayList>("present");   // each exactly once in the saved file
    QTest::addColumn<QByteArrayList>("absent");

    // A is the first object of MasterData1; its unknown attribute must leave with it, while the
    // rich text object and B stay.
    QTest::newRow("delete an object") << Edit([](ReportTemplate &t) { bandNamed(t, "MasterData1").objects.removeAt(0); })
                                      << QByteArrayList{"Name=\"B\"", "TfrxRichView"} << QByteArrayList{"Name=\"A\"", "Unknown="};
    // Removing bands[0] drops MasterData1 with everything inside it, including the rich text
    // object the model does not read and the band's own unknown attribute; the data page outside
    // the pages list stays.
    QTest::newRow("delete a band") << Edit([](ReportTemplate &t) { t.pages[0].bands.removeAt(0); })
                                   << QByteArrayList{"PageFooter1", "TfrxDataPage"}
                                   << QByteArrayList{"MasterData1", "Name=\"A\"", "TfrxRichView", "Custom=\"band\""};
    // A is taken from one band and appended to another, and must be written once, carrying
    // Unknown="1" to its new place.
    QTest::newRow("move an object to another band") << Edit([](ReportTemplate &t) {
        bandNamed(t, "PageFooter1").objects.append(bandNamed(t, "MasterData1").objects.takeFirst());
    }) << QByteArrayList{"Name=\"A\"", "Unknown=\"1\""} << QByteArrayList{};
    // takeLast takes B, the last object of MasterData1, which then sits among the page's own
    // objects beside Loose.
    QTest::newRow("move an object off the bands") << Edit([](ReportTemplate &t) {
        t.pages[0].objects.append(bandNamed(t, "MasterData1").objects.takeLast());
    }) << QByteArrayList{"Name=\"B\""} << QByteArrayList{};
    // Swapping first and last exchanges A and B while the rich text object keeps its middle slot;
    // edits checks this order for this row by its tag.
    QTest::newRow("reorder objects") << Edit([](ReportTemplate &t) {
        auto &objects = bandNamed(t, "MasterData1").objects;
        std::swap(objects.first(), objects.last());
    }) << QByteArrayList{"Name=\"A\"", "Name=\"B\"", "TfrxRichView"} << QByteArrayList{};
    QTest::newRow("reorder bands") << Edit([](ReportTemplate &t) { std::swap(t.pages[0].bands[0], t.pages[0].bands[1]); })
                                   << QByteArrayList{"MasterData1", "PageFooter1"} << QByteArrayList{};
    // The new band is a ReportSummary holding a memo from newObject; the saved element must be
    // spelled TfrxReportSummary.
    QTest::newRow("add a band") << Edit([](ReportTemplate &t) {
        ReportBand b;
        b.id = t.newId();
        b.kind = BandKind::ReportSummary;
        b.name = QStringLiteral("Summary1");
        b.top = 150;
        b.height = 25;
        b.objects.append(newObject(t, ObjectKind::Memo, QStringLiteral("Total")));
        t.pages[0].bands.append(b);
    }) << QByteArrayList{"<TfrxReportSummary", "Name=\"Total\""} << QByteArrayList{};
    // The landscape flag of a page made in code must be written as Orientation="poLandscape".
    QTest::newRow("add a page") << Edit([](ReportTemplate &t) {
        ReportPage p;
        p.id = t.newId();
        p.name = QStringLiteral("Page2");
        p.landscape = true;
        t.pages.append(p);
    }) << QByteArrayList{"Name=\"Page2\"", "Orientation=\"poLandscape\""} << QByteArrayList{};
    // Clearing pages removes every report page element, while the data page and the root's unknown
    // Future attribute stay.
    QTest::newRow("delete a page") << Edit([](ReportTemplate &t) { t.pages.clear(); })
                                   << QByteArrayList{"TfrxDataPage", "Future=\"x\""} << QByteArrayList{"TfrxReportPage"};
}

// Save writes exactly the model: what was removed is gone, what moved is written once,
// in the model's order, with the unknown parts of what remains.
void TestReportTemplate::edits()
{
    QFETCH(Edit, edit);
    QFETCH(QByteArrayList, present);
    QFETCH(QByteArrayList, absent);
    // Each row starts from a fresh copy of kEditable, so the rows do not affect each other.
    ReportTemplate t = loaded(kEditable);
    edit(t);
    const QByteArray saved = saveTemplate(t);
    // The saved bytes must load into a model that describes the same as the edited one, and a
    // second save must give the same bytes, so the writer's output settles after one cycle.
    const ReportTemplate again = loaded(saved);
    QCOMPARE(describeTemplate(again), describeTemplate(t));
    QCOMPARE(saveTemplate(again), saved);
    // Exactly once: zero means the element was lost, two means a moved element was written at both
    // places.
    for (const QByteArray &p : present)
        QVERIFY2(count(saved, p) == 1, p.constData());
    for (const QByteArray &a : absent)
        QVERIFY2(!saved.contains(a), a.constData());
    // Only this row checks positions: B, then the rich text object, then A, so unknown children
    // keep their slot between the objects around them.
    if (QByteArray(QTest::currentDataTag()) == "reorder objects")
        QVERIFY(saved.indexOf("Name=\"B\"") < saved.indexOf("TfrxRichView") && saved.indexOf("TfrxRichView") < saved.indexOf("Name=\"A\""));
}

void TestReportTemplate::addedObjectsOfEachKind()
{
    ReportTemplate t = loaded(kEditable);
    const ObjectKind kinds[] = {ObjectKind::Memo, ObjectKind::SysMemo, ObjectKind::Picture, ObjectKind::Barcode,
                                ObjectKind::Line, ObjectKind::Shape, ObjectKind::CheckBox};
    // Seven objects, one per kind, named New plus the kind's integer value so each name differs;
    // all go into MasterData1.
    for (ObjectKind kind : kinds)
        bandNamed(t, "MasterData1").objects.append(newObject(t, kind, QStringLiteral("New%1").arg(int(kind))));
    const QByteArray saved = saveTemplate(t);
    QCOMPARE(describeTemplate(loaded(saved)), describeTemplate(t));
    // The quote, ampersand and angle brackets are written as XML entities, while the non-ASCII
    // character is written as it is.
    QVERIFY(saved.contains("Text=\"[frxDBDataset1.&quot;x&quot;] &amp; &lt;新&gt;\""));
}

void TestReportTemplate::idsTellElementsApart()
{
    // Ids are gathered from pages, page-level objects, bands and band objects; a set of the same
    // size as the list shows no two elements share an id.
    ReportTemplate t = loaded(kEditable);
    QList<quint64> ids;
    for (const auto &p : t.pages) {
        ids << p.id;
        for (const auto &o : p.objects)
            ids << o.id;
        for (const auto &b : p.bands) {
            ids << b.id;
            for (const auto &o : b.objects)
                ids << o.id;
        }
    }
    QCOMPARE(QSet<quint64>(ids.begin(), ids.end()).size(), ids.size());
    // Zero is never given to a loaded element.
    QVERIFY(!ids.contains(0));
    // newId returns an id no loaded element holds, and a different one on the next call.
    const quint64 fresh = t.newId();
    QVERIFY(!ids.contains(fresh));
    QVERIFY(t.newId() != fresh);
}

void TestReportTemplate::oldAndInheritedValues()
{
    ReportTemplate t = loaded(kEditable);
    QCOMPARE(t.findObject(QStringLiteral("C"))->text, QStringLiteral("c"));            // old-format Memo.Text
    QCOMPARE(t.findObject(QStringLiteral("A"))->font.name, QStringLiteral("宋体"));    // the page's font
    QCOMPARE(t.findObject(QStringLiteral("A"))->font.height, -16);
    // The height is written with a comma as decimal separator and is read as the integer -13.
    QCOMPARE(t.findObject(QStringLiteral("B"))->font.height, -13);
    // Loose sits outside every band, so it is the page's one own object.
    QCOMPARE(t.pages[0].objects.size(), 1);
    QCOMPARE(t.findObject(QStringLiteral("Loose"))->text, QStringLiteral("on every page"));

    // C was read from Memo.Text, so its changed text must be written back under Memo.Text and
    // never as a Text attribute.
    t.findObject(QStringLiteral("C"))->text = QStringLiteral("changed");
    const QByteArray saved = saveTemplate(t);
    QVERIFY(saved.contains("Memo.Text=\"changed\""));
    QCOMPARE(count(saved, " Text=\"changed\""), 0);
    // B's font height was not changed, so it keeps its original spelling with the comma and all
    // its digits.
    QVERIFY(saved.contains("Font.Height=\"-13,3333330154419\""));
}

void TestReportTemplate::windowsCodePageValues()
{
    // "预设" and "宋体" in GBK inside a file declared UTF-8, beside a UTF-8 value.
    const QByteArray bytes = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TfrxReport PrintOptions.Printer=\"\xD4\xA4\xC9\xE8\">"
                             "<TfrxReportPage Name=\"P\"><TfrxMasterData Name=\"M\" Height=\"20\">"
                             "<TfrxMemoView Name=\"A\" Font.Name=\"\xCB\xCE\xCC\xE5\" Text=\"\xE4\xB8\xAD\"/>"
                             "</TfrxMasterData></TfrxReportPage></TfrxReport>";
    // The printer name and font name are not valid UTF-8 and come back as the GBK texts named
    // above; the memo text is valid UTF-8 and is read as UTF-8.
    ReportTemplate t = loaded(bytes);
    QCOMPARE(t.printer, QStringLiteral("预设"));
    QCOMPARE(t.findObject(QStringLiteral("A"))->font.name, QStringLiteral("宋体"));
    QCOMPARE(t.findObject(QStringLiteral("A"))->text, QStringLiteral("中"));
    // The mixed encodings survive an unchanged save byte for byte.
    QCOMPARE(saveTemplate(t), bytes);
    t.findObject(QStringLiteral("A"))->text = QStringLiteral("新");
    // After the text changes, the new value is written in UTF-8 while the untouched font name
    // keeps the bytes it was read with.
    const QByteArray saved = saveTemplate(t);
    QVERIFY(saved.contains("Font.Name=\"\xCB\xCE\xCC\xE5\""));   // kept as read
    QVERIFY(saved.contains("Text=\"\xE6\x96\xB0\""));
}

void TestReportTemplate::embeddedPictures_data()
{
    // Each row wraps a picture in a different record: bare, behind a length-prefixed class name,
    // or behind a property name, a 0x0A byte and a little-endian length. The loader must find the
    // picture in each.
    QTest::addColumn<QByteArray>("stored");
    const QByteArray png = FilledPngBytes(4, 3, Qt::red);
    // "BM" followed by 60 zero bytes is not a decodable image, so its row checks only the start of
    // what the loader extracts.
    QByteArray bitmap = QByteArray("BM") + QByteArray(60, '\0');
    QTest::newRow("plain") << png;
    QTest::newRow("class name") << shortName("TPngImage") + png;
    QTest::newRow("format name with length") << shortName("PNG") + '\x0A' + le32(png.size()) + png;
    const QByteArray png2 = shortName("TPngImage") + png;
    // Two wrappings nested: a Data property record whose content is the class-name record of the
    // same picture.
    QTest::newRow("property record") << shortName("Data") + '\x0A' + le32(png2.size()) + png2;
    const QByteArray bmp = shortName("TBitmap") + le32(bitmap.size()) + bitmap;
    QTest::newRow("bitmap with its length") << shortName("Data") + '\x0A' + le32(bmp.size()) + bmp;
    // Six bytes only, so the jpeg row too checks just the start of the extracted picture.
    const QByteArray jpeg = shortName("TJPEGImage") + le32(6) + QByteArray("\xFF\xD8\xFF\xE0\x00\x10", 6);
    QTest::newRow("jpeg with its length") << shortName("Data") + '\x0A' + le32(jpeg.size()) + jpeg;
}

void TestReportTemplate::embeddedPictures()
{
    QFETCH(QByteArray, stored);
    // The stored bytes go into Picture.PropData as upper-case hex, the way the loader reads them.
    const QByteArray bytes = "<TfrxReport><TfrxReportPage><TfrxMasterData Height=\"50\"><TfrxPictureView Name=\"P\" "
                             "Picture.PropData=\"" + stored.toHex().toUpper() + "\"/></TfrxMasterData></TfrxReportPage></TfrxReport>";
    const ReportTemplate t = loaded(bytes);
    const QByteArray picture = t.findObject(QStringLiteral("P"))->picture;
    const QByteArray tag = QTest::currentDataTag();
    if (tag.startsWith("bitmap"))
        QVERIFY(picture.startsWith("BM"));
    else if (tag.startsWith("jpeg"))
        QVERIFY(picture.startsWith("\xFF\xD8"));
    else
        QVERIFY(!QImage::fromData(picture).isNull());
    // The model holds the extracted picture, yet the save must write the original hex with its
    // wrapping.
    QCOMPARE(saveTemplate(t), bytes);
}

void TestReportTemplate::hostileValues_data()
{
    // The object column says where the attribute goes: "M" the memo, "Band" the master band, empty
    // the report root.
    QTest::addColumn<QByteArray>("attribute");
    QTest::addColumn<QString>("object");
    QTest::newRow("font height") << QByteArray("Font.Height=\"1e20\"") << "M";
    QTest::newRow("columns") << QByteArray("Columns=\"1e10\"") << "Band";
    QTest::newRow("row count") << QByteArray("RowCount=\"-5e30\"") << "Band";
    QTest::newRow("rotation") << QByteArray("Rotation=\"nan\"") << "M";
    QTest::newRow("frame") << QByteArray("Frame.Typ=\"99999999999999999999\"") << "M";
    QTest::newRow("left") << QByteArray("Left=\"inf\"") << "M";
    QTest::newRow("copies") << QByteArray("PrintOptions.Copies=\"1e300\"") << "";
}

// Out-of-range numbers keep the defaults with a warning, and stay in the file as written.
void TestReportTemplate::hostileValues()
{
    QFETCH(QByteArray, attribute);
    QFETCH(QString, object);
    // Exactly one of these three strings holds the attribute; the other two are empty, so the rest
    // of the XML is the same in every row.
    const QByteArray memo = object == QLatin1String("M") ? " " + attribute : QByteArray();
    const QByteArray band = object == QLatin1String("Band") ? " " + attribute : QByteArray();
    const QByteArray report = object.isEmpty() ? " " + attribute : QByteArray();
    const QByteArray bytes = "<TfrxReport" + report + "><TfrxReportPage><TfrxMasterData Name=\"Band\" Height=\"20\"" + band
        + "><TfrxMemoView Name=\"M\" Width=\"30\" Height=\"10\" Text=\"x\"" + memo + "/></TfrxMasterData></TfrxReportPage></TfrxReport>";
    const TemplateLoadResult r = loadTemplate(bytes);
    QVERIFY2(r.report, qPrintable(r.error));
    // One warning, naming the attribute by its text before "=": "Font.Height=\"1e20\"" gives
    // "Font.Height".
    QCOMPARE(r.warnings.size(), 1);
    QVERIFY2(r.warnings[0].contains(QString::fromLatin1(attribute.left(attribute.indexOf('=')))), qPrintable(r.warnings[0]));
    // A default-built object gives the expected font height, so the check holds whatever that
    // default is.
    const ReportObject defaults;
    const ReportObject &m = *r.report->findObject(QStringLiteral("M"));
    // All five defaults are checked in every row, because the one changed attribute must not
    // disturb the others either.
    QCOMPARE(m.font.height, defaults.font.height);
    QCOMPARE(m.rotation, 0);
    QCOMPARE(m.rect.left(), 0.0);
    QCOMPARE(r.report->pages[0].bands[0].columns, 0);
    QCOMPARE(r.report->copies, 1);
    // The out-of-range text stays in the saved file as written.
    QCOMPARE(saveTemplate(*r.report), bytes);
    Report rendered;
    // The renderer must load the same bytes and lay them out on one page.
    QVERIFY(rendered.loadFromBytes(bytes));
    QCOMPARE(rendered.prepare().pages.size(), size_t(1));
}

void TestReportTemplate::namespacedTemplateSavesAndLoads()
{
    // Carries a default namespace, a prefixed namespace, a prefixed attribute on the root, a
    // prefixed element in the page and a prefixed attribute on a memo.
    const QByteArray bytes = "<?xml version=\"1.0\"?>\n<TfrxReport xmlns=\"urn:default\" xmlns:ext=\"urn:ext\" ext:Owner=\"me\">\n"
                             " <TfrxReportPage Name=\"P\">\n  <ext:Note ext:text=\"a\"/>\n"
                             "  <TfrxMasterData Name=\"M\" Height=\"20\"><TfrxMemoView Name=\"A\" ext:x=\"1\" Text=\"t\"/></TfrxMasterData>\n"
                             " </TfrxReportPage>\n</TfrxReport>\n";
    ReportTemplate t = loaded(bytes);
    // The unchanged save must match byte for byte, declarations and prefixes included.
    QCOMPARE(saveTemplate(t), bytes);
    t.findObject(QStringLiteral("A"))->text = QStringLiteral("changed");
    // An edited text and a new line object force the writer to rebuild, after which every prefixed
    // part must still be present.
    t.pages[0].bands[0].objects.append(newObject(t, ObjectKind::Line, QStringLiteral("L")));
    const QByteArray saved = saveTemplate(t);
    for (const char *kept : {"xmlns=\"urn:default\"", "xmlns:ext=\"urn:ext\"", "ext:Owner=\"me\"", "<ext:Note", "ext:x=\"1\""})
        QVERIFY2(saved.contains(kept), kept);
    QCOMPARE(describeTemplate(loaded(saved)), describeTemplate(t));
}

void TestReportTemplate::unsupportedFeaturesAreNamed_data()
{
    QTest::addColumn<QByteArray>("inside");     // put into the master band
    QTest::addColumn<QByteArray>("report");     // attributes of the report
    QTest::addColumn<QStringList>("expected");
    // A script of only begin, line breaks and end, Align="baNone", an even frame width and an
    // EAN13 bar code name nothing, so these count as supported.
    QTest::newRow("plain") << QByteArray("<TfrxRichView/><TfrxMemoView Align=\"baNone\" Frame.Width=\"2\" "
                                         "Frame.LeftLine.Width=\"2\"/><TfrxBarCodeView BarType=\"bcCodeEAN13\"/>")
                           << QByteArray("ScriptText.Text=\"begin&#13;&#10;&#13;&#10;end.\"") << QStringList();
    QTest::newRow("script") << QByteArray() << QByteArray("ScriptText.Text=\"begin ShowMessage('x') end.\"")
                            << QStringList{"脚本（保留，不运行）"};
    // An event handler on an object gives the same script entry as script text in the report.
    QTest::newRow("event handler") << QByteArray("<TfrxMemoView OnBeforePrint=\"M1\"/>") << QByteArray()
                                   << QStringList{"脚本（保留，不运行）"};
    QTest::newRow("cross-tab and sub-report") << QByteArray("<TfrxDBCrossView/><TfrxSubreport Page=\"P2\"/>") << QByteArray()
                                              << QStringList{"交叉表", "子报表"};
    QTest::newRow("dot matrix") << QByteArray("<TfrxDMPMemoView/>") << QByteArray("DotMatrixReport=\"True\"")
                                << QStringList{"针式打印页面和对象"};
    // An unknown object class is named by its tag in the entry.
    QTest::newRow("unknown object") << QByteArray("<TfrxMapView/>") << QByteArray() << QStringList{"TfrxMapView 类型的对象"};
    // A bar code type outside those supported is named by its type in the entry.
    QTest::newRow("bar code type") << QByteArray("<TfrxBarCodeView BarType=\"bcCodeUPC_A\"/>") << QByteArray()
                                   << QStringList{"条码类型 bcCodeUPC_A（打印为红框）"};
    // Highlighting appears once whether written as an attribute or as a Highlights child list, and
    // comes before the align entry.
    QTest::newRow("filter, highlight, align")
        << QByteArray("<TfrxMemoView Align=\"baWidth\" Highlight.Condition=\"Value &#60; 0\"/>"
                      "<TfrxMemoView><Highlights><item Condition=\"1\"/></Highlights></TfrxMemoView>")
        << QByteArray() << QStringList{"条件高亮（Highlight）", "对象的自动对齐（Align）"};
    QTest::newRow("side widths") << QByteArray("<TfrxMemoView Frame.Typ=\"15\" Frame.TopLine.Width=\"3\"/>") << QByteArray()
                                 << QStringList{"边框各边不同的线宽"};
}

void TestReportTemplate::unsupportedFeaturesAreNamed()
{
    QFETCH(QByteArray, inside);
    QFETCH(QByteArray, report);
    QFETCH(QStringList, expected);
    // Builds a report with a data page and one master band holding the row's elements, with the
    // row's attributes on the root.
    const ReportTemplate t = loaded("<TfrxReport " + report + "><TfrxDataPage/><TfrxReportPage><TfrxMasterData>" + inside
                                    + "</TfrxMasterData></TfrxReportPage></TfrxReport>");
    // The list is compared in order, so the order of the entries is part of the rule.
    QCOMPARE(unsupportedFeatures(t), expected);
}

void TestReportTemplate::reportPartsTheEngineSkipsAreNamed()
{
    // Report variables (their categories start with a space), a band filter, a page background.
    const ReportTemplate t = loaded(
        "<TfrxReport><Variables><item Name=\" Cat\"/><item Name=\"LinhasImpressas\"/><item Name=\"User\"/></Variables>"
        "<TfrxReportPage BackPicture.PropData=\"0A\"><TfrxMasterData Filter=\"&#60;a&#62; = 1\"/></TfrxReportPage>"
        "<TfrxReportPage BackPicture.PropData=\"0A\" BackPictureVisible=\"False\"/></TfrxReport>");
    // " Cat" starts with a space, so it is a category and left out; the other two variables are
    // joined in their file order. The background entry appears once though two pages carry
    // BackPicture.PropData.
    QCOMPARE(unsupportedFeatures(t), (QStringList{"报表变量 LinhasImpressas、User（不计算，打印为空）", "页面背景图片",
                                                  "数据区的过滤条件（Filter）"}));
}

void TestReportTemplate::roundTrip_data()
{
    // Adds a fixture with a script to the samples and the unknown-parts file.
    QTest::addColumn<QString>("path");
    for (const char *name : {"Sample_barcode.fr3", "Sample_otherin.fr3", "Sample_otherout.fr3", "Sample_quotation.fr3"})
        QTest::newRow(name) << factoryTemplatePath(QString::fromLatin1(name));
    QTest::newRow("unknown parts") << dataPath(QStringLiteral("unknown_parts.fr3"));
    QTest::newRow("script") << dataPath(QStringLiteral("with_script.fr3"));
}

void TestReportTemplate::roundTrip()
{
    QFETCH(QString, path);
    // Unlike the byte-identical test, the first save need not match the file; it must reload with
    // the same description.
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
    // The fixture file itself is read, so these checks pin what the loader takes from it.
    const TemplateLoadResult loaded = loadTemplateFile(dataPath(QStringLiteral("unknown_parts.fr3")));
    QVERIFY2(loaded.report, qPrintable(loaded.error));
    const ReportTemplate &t = *loaded.report;
    QCOMPARE(t.printer, QStringLiteral("HP LaserJet 办公室"));
    QCOMPARE(t.copies, 2);
    QCOMPARE(t.pages.size(), 1);
    const ReportPage &page = t.pages[0];
    QCOMPARE(page.paperHeight, 80.5);
    QVERIFY(page.landscape);
    // Only the one band the model reads is in the list.
    QCOMPARE(page.bands.size(), 1);   // the overlay is not in the subset
    const ReportBand &band = page.bands[0];
    QCOMPARE(band.height, 60.25);
    QCOMPARE(band.columns, 2);
    QCOMPARE(band.columnGap, 3.5);
    QVERIFY(band.stretched);
    QCOMPARE(band.objects.size(), 7);  // the rich text object included

    const ReportObject *memo = t.findObject(QStringLiteral("memo1"));
    QVERIFY(memo);
    // Left is written in the file as "12,5" (changedValueWrittenOthersKept checks that spelling),
    // read here as 12.5.
    QCOMPARE(memo->rect, QRectF(12.5, 2, 150, 18.5));
    // The carriage return and line feed inside the text are kept as read.
    QCOMPARE(memo->text, QStringLiteral("[frxDBDataset1.\"qty\"]\r\nsecond line"));
    QCOMPARE(memo->font.height, -13);
    QCOMPARE(memo->font.style, FontBold | FontItalic);
    QCOMPARE(memo->font.color, QColor(255, 0, 0));
    // An invalid colour means no fill.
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
    // A line object's frame sides come back as FrameTop alone.
    QCOMPARE(t.findObject(QStringLiteral("Line1"))->frame.sides, int(FrameTop));
}

void TestReportTemplate::changedValueWrittenOthersKept()
{
    TemplateLoadResult loaded = loadTemplateFile(dataPath(QStringLiteral("unknown_parts.fr3")));
    QVERIFY(loaded.report);
    // The new text holds angle brackets, an ampersand and quotes, which must be escaped in the
    // file and read back unchanged.
    loaded.report->findObject(QStringLiteral("Memo1"))->text = QStringLiteral("新的 <文本> & \"引号\"");
    loaded.report->pages[0].bands[0].height = 70;
    const QByteArray saved = saveTemplate(*loaded.report);

    // Values the edit did not touch keep their spelling, including comma decimals and a name
    // starting with a space.
    for (const char *kept : {"FutureOption=\"keep me\"", "Watermark.Text=\"草稿\"", "PrintIfDetailEmpty=\"True\"",
                             "Highlight.Condition=\"Value &#60; 0\"", "<Formats>", "TfrxRichView", "RichEdit=\"{\\rtf1 hidden}\"",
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
    // The first 3000 bytes of a factory sample, which stops part-way through the XML.
    QTest::newRow("cut off") << readAll(factoryTemplatePath(QStringLiteral("Sample_otherin.fr3"))).left(3000);
    // 100000 unclosed nested elements under the root.
    QTest::newRow("hostile nesting") << QByteArray("<TfrxReport>").append(QByteArray("<a>").repeated(100000));
    QTest::newRow("other root") << QByteArray("<?xml version=\"1.0\"?><html><body/></html>");
    QTest::newRow("mismatched end") << QByteArray("<TfrxReport><TfrxReportPage></TfrxReport>");
    QTest::newRow("unknown entity") << QByteArray("<TfrxReport Name=\"&nbsp;\"/>");
    QTest::newRow("two roots") << QByteArray("<TfrxReport/><TfrxReport/>");
    QTest::newRow("duplicate attribute") << QByteArray("<TfrxReport Name=\"a\" Name=\"b\"/>");
    // Every number here is unreadable or out of range, yet this row must still load.
    QTest::newRow("bad numbers") << QByteArray("<TfrxReport><TfrxReportPage PaperWidth=\"wide\"><TfrxMasterData Height=\"x\">"
                                               "<TfrxMemoView Left=\"1e999\" Font.Height=\"big\"/></TfrxMasterData></TfrxReportPage></TfrxReport>");
}

void TestReportTemplate::brokenFiles()
{
    QFETCH(QByteArray, bytes);
    Report report;
    const bool ok = report.loadFromBytes(bytes);
    // Only the bad-numbers row loads; every other row must fail.
    if (QByteArray(QTest::currentDataTag()) == "bad numbers") {
        // Unreadable values keep their defaults; the template still loads and lays out.
        QVERIFY(ok);
        // A page width that cannot be read keeps its default of 210.
        QCOMPARE(report.reportTemplate().pages[0].paperWidth, 210.0);
        QCOMPARE(report.prepare().pages.size(), size_t(1));
        return;
    }
    // A failed load must set an error and leave no pages, and preparing must give no pages either.
    QVERIFY(!ok);
    QVERIFY(!report.lastError().isEmpty());
    QVERIFY(report.reportTemplate().pages.isEmpty());
    QVERIFY(report.prepare().pages.empty());
}

void TestReportTemplate::missingFileLeavesEmptyReport()
{
    Report report;
    // A good load first, so the following check shows a failed load clears what was loaded before.
    QVERIFY(report.loadFromFile(factoryTemplatePath(QStringLiteral("Sample_otherin.fr3"))));
    QVERIFY(!report.loadFromFile(dataPath(QStringLiteral("no_such_file.fr3"))));
    QVERIFY(report.reportTemplate().pages.isEmpty());
    // Title belonged to the sample loaded before, so it must be gone as well.
    QVERIFY(!report.findObject(QStringLiteral("Title")));
    QVERIFY(report.prepare().pages.empty());
}

void TestReportTemplate::scriptIsKeptButNeverRun()
{
    Report report;
    QVERIFY2(report.loadFromFile(dataPath(QStringLiteral("with_script.fr3"))), qPrintable(report.lastError()));
    // The script text is kept in the model though it is never run.
    QVERIFY(report.reportTemplate().scriptText.contains(QStringLiteral("ShellExecute")));
    const PreparedReport &prepared = report.prepare();
    QCOMPARE(prepared.pages.size(), size_t(1));   // the script would have hidden the page
    // The memo keeps the text it was designed with.
    QCOMPARE(textsNamed(prepared, QStringLiteral("Memo1")), QStringList{QStringLiteral("as designed 2")});
    const QByteArray saved = saveTemplate(report.reportTemplate());
    QVERIFY(saved.contains("OnBeforePrint=\"Memo1OnBeforePrint\""));
    // The script comes back unchanged after a save and a load.
    QCOMPARE(loadTemplate(saved).report->scriptText, report.reportTemplate().scriptText);
}

QTEST_MAIN(TestReportTemplate)
#include "tst_ReportTemplate.moc"
