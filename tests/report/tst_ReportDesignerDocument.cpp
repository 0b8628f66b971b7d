/*
 * Qt Test suite for the report designer model. It checks the band placement and deletion rules,
 * property validation and unit text, and DesignerDocument edits with their undo steps. It also
 * checks template save and load round trips, layout geometry, alignment, snapping, pages, copy and
 * paste, and drawing order. The anonymous-namespace helpers build synthetic pages or load the
 * kTemplate fixture, and loaded() stops the whole run if a fixture does not parse. Each test
 * builds its own document or page, so no state is shared between tests and they may run in any
 * order.
 */
#include "DesignerBandRules.h"
#include "DesignerDocument.h"
#include "DesignerLayout.h"
#include "DesignerProperties.h"
#include "ReportInspect.h"
#include "TemplateFile.h"

#include <QTest>

#include <cmath>

namespace {

// Bands given by kind in top order; names from their kinds.
ReportPage pageOf(std::initializer_list<BandKind> kinds)
{
    // Bands get ids 1, 2, 3… in list order and are 20 high but 40 apart (tops 0, 40, 80), so the
    // page is not gap-free; the placement rules under test must not depend on stacking. The name
    // drops the first four characters of bandTag and appends the id, so the third band of a page
    // ends in 3, as "DetailData3" in bandDeletion_data expects.
    ReportPage page;
    double top = 0;
    quint64 id = 0;
    for (BandKind k : kinds) {
        ReportBand b;
        b.id = ++id;
        b.kind = k;
        b.name = QString::fromLatin1(bandTag(k)).mid(4) + QString::number(id);
        b.top = top;
        b.height = 20;
        top += 40;
        page.bands.append(b);
    }
    return page;
}

// Reads the kinds in vector order, which the tests treat as top-to-bottom order, trimmed the same
// way as pageOf's names.
QStringList kindsInTopOrder(const ReportPage &page)
{
    QStringList out;
    for (const auto &b : page.bands)
        out.append(QString::fromLatin1(bandTag(b.kind)).mid(4));
    return out;
}

// Carries attributes the model does not know at report, page, band and object level (Future,
// Custom, Keep, Unknown) so saves can be checked for keeping them. editsUndoRedoAndSave compares a
// save of the fully undone document byte for byte with this string, so its layout, quoting and
// trailing newline must stay exactly what saveTemplate writes.
const char *const kTemplate = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="6" Future="x">
  <TfrxReportPage Name="Page1" Custom="page">
    <TfrxPageHeader Name="PageHeader1" Top="0" Height="30" Keep="me">
      <TfrxMemoView Name="Memo1" Left="0" Top="0" Width="50" Height="20" Text="head" Unknown="1"/>
    </TfrxPageHeader>
    <TfrxMasterData Name="MasterData1" Top="40" Height="30" DataSetName="frxDBDataset1">
      <TfrxMemoView Name="Memo2" Left="60" Top="0" Width="50" Height="20" Text="[frxDBDataset1.&#34;a&#34;]"/>
      <TfrxMemoView Name="Memo3" Left="120" Top="0" Width="50" Height="20" Text="c"/>
    </TfrxMasterData>
    <TfrxFooter Name="Footer1" Top="80" Height="20"/>
  </TfrxReportPage>
</TfrxReport>
)";

// qFatal aborts the whole test run, not just the current test, because every later check would be
// meaningless on a fixture that does not load.
ReportTemplate loaded(const QByteArray &bytes)
{
    TemplateLoadResult r = loadTemplate(bytes);
    if (!r.report)
        qFatal("fixture does not load: %s", qPrintable(r.error));
    return *r.report;
}

// Searches only the current page, returning the first object with that name; a missing name aborts
// the run, so callers always get a real id.
quint64 idOf(const DesignerDocument &d, const QString &name)
{
    for (const auto &b : d.page().bands)
        for (const auto &o : b.objects)
            if (o.name == name)
                return o.id;
    qFatal("no object %s", qPrintable(name));
}

QStringList objectNames(const ReportBand &band)
{
    QStringList out;
    for (const auto &o : band.objects)
        out.append(o.name);
    return out;
}

// A save followed by a load, used to check that something survives the file and not just the
// in-memory model.
ReportTemplate reloaded(const ReportTemplate &t) { return loaded(saveTemplate(t)); }

} // namespace

// Each private slot is a test; a slot ending in _data supplies the rows for the slot of the same
// name without the suffix.
class TestReportDesignerDocument : public QObject {
    Q_OBJECT
private slots:
    void newBandPlaces_data();
    void newBandPlaces();
    void bandDeletion_data();
    void bandDeletion();
    void propertyValidation_data();
    void propertyValidation();
    void propertiesFollowTheKind();
    void editsUndoRedoAndSave();
    void moveToAnotherBandIsWrittenOnce();
    void addedBandsAndNames();
    void refusedEditLeavesNoUndoStep();
    void alignAndDistribute_data();
    void alignAndDistribute();
    void snapGrid();
    void stackedBandsAndHitTests();
    void groupFooterRefusalSaysWhy();
    void unknownBandsAndObjectsHoldTheirPlace();
    void pageObjectsDrawnOverTheBandTheyPrintOver();
    void pagesAddDeleteAndReorder();
    void copyAndPaste();
    void drawingOrder();
    void lengthsInMillimetres_data();
    void lengthsInMillimetres();
};

// dataBand is the page index of the data band the new band belongs to (-1: none); index is where
// it is expected to be inserted. In chain the indices are 0 PageHeader, 1 Header, 2 MasterData, 3
// DetailData, 4 Footer, 5 PageFooter, so a new detail for master 2 goes to 4, after the existing
// detail, and summary or master bands go to 5, above the page footer.
void TestReportDesignerDocument::newBandPlaces_data()
{
    QTest::addColumn<ReportPage>("page");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("dataBand");
    QTest::addColumn<int>("index");   // -1: refused
    using K = BandKind;
    const ReportPage chain = pageOf({K::PageHeader, K::Header, K::MasterData, K::DetailData, K::Footer, K::PageFooter});
    const ReportPage bare = pageOf({K::MasterData});
    const ReportPage grouped = pageOf({K::GroupHeader, K::MasterData, K::GroupFooter});
    // The only band is a page header, so there is no master for a detail to attach to.
    QTest::newRow("detail needs a master") << pageOf({K::PageHeader}) << int(K::DetailData) << -1 << -1;
    QTest::newRow("detail names a non-master") << chain << int(K::DetailData) << 0 << -1;
    QTest::newRow("detail after the last detail") << chain << int(K::DetailData) << 2 << 4;
    QTest::newRow("second header refused") << chain << int(K::Header) << 2 << -1;
    QTest::newRow("second footer refused") << chain << int(K::Footer) << 2 << -1;
    // On bare the master is index 0, so its header takes 0 and pushes it down, while its footer
    // goes right after it at 1.
    QTest::newRow("header before the master") << bare << int(K::Header) << 0 << 0;
    QTest::newRow("footer after the master") << bare << int(K::Footer) << 0 << 1;
    // grouped is 0 GroupHeader, 1 MasterData, 2 GroupFooter; a second group header is inserted at
    // 1, directly above the master. A second group footer is refused because the one header
    // already has its footer.
    QTest::newRow("group header next to the master") << grouped << int(K::GroupHeader) << 1 << 1;
    QTest::newRow("group footer beyond its headers") << grouped << int(K::GroupFooter) << 1 << -1;
    QTest::newRow("group footer without a group") << bare << int(K::GroupFooter) << 0 << -1;
    QTest::newRow("one page header") << chain << int(K::PageHeader) << -1 << -1;
    QTest::newRow("report title first") << chain << int(K::ReportTitle) << -1 << 0;
    QTest::newRow("summary before the page footer") << chain << int(K::ReportSummary) << -1 << 5;
    QTest::newRow("master before the page footer") << chain << int(K::MasterData) << -1 << 5;
    QTest::newRow("master on an empty page") << ReportPage() << int(K::MasterData) << -1 << 0;
}

// The error must be empty exactly when a place was given, so a refusal always carries a reason.
void TestReportDesignerDocument::newBandPlaces()
{
    QFETCH(ReportPage, page);
    QFETCH(int, kind);
    QFETCH(int, dataBand);
    QFETCH(int, index);
    const BandPlacement place = placeNewBand(page, BandKind(kind), dataBand);
    QCOMPARE(place.index, index);
    QCOMPARE(place.error.isEmpty(), index >= 0);
}

// error is a substring the message must contain; for the master it must name both dependants in
// page order, joined by "、". Index 3 is past the end of a one-band page.
void TestReportDesignerDocument::bandDeletion_data()
{
    QTest::addColumn<ReportPage>("page");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("error");   // a part of it; empty: allowed
    using K = BandKind;
    QTest::newRow("master with its header and detail")
        << pageOf({K::Header, K::MasterData, K::DetailData}) << 1 << QStringLiteral("Header1、DetailData3");
    QTest::newRow("lone master") << pageOf({K::PageHeader, K::MasterData}) << 1 << QString();
    QTest::newRow("a detail") << pageOf({K::MasterData, K::DetailData}) << 1 << QString();
    QTest::newRow("no such band") << pageOf({K::MasterData}) << 3 << QStringLiteral("没有");
}

void TestReportDesignerDocument::bandDeletion()
{
    QFETCH(ReportPage, page);
    QFETCH(int, index);
    QFETCH(QString, error);
    const QString got = bandDeletionError(page, index);
    // The actual message is printed on failure, which shows what text changed.
    QVERIFY2(error.isEmpty() ? got.isEmpty() : got.contains(error), qPrintable(got));
}

// Lengths accept a decimal comma ("12,5" gives 12.5) and must be finite. Sizes cannot be negative,
// but left is a position and may be. font.size must be a positive whole number, hAlign must lie
// within its choice list (2 inside, 9 outside), a blank name is refused, and so is a key the
// object does not have.
void TestReportDesignerDocument::propertyValidation_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QVariant>("stored");   // the value read back when accepted
    QTest::newRow("width as typed with a comma") << "width" << QVariant("12,5") << true << QVariant(12.5);
    QTest::newRow("negative width") << "width" << QVariant(-1.0) << false << QVariant();
    QTest::newRow("NaN height") << "height" << QVariant("nan") << false << QVariant();
    QTest::newRow("infinite height") << "height" << QVariant(INFINITY) << false << QVariant();
    QTest::newRow("not a number") << "left" << QVariant("abc") << false << QVariant();
    QTest::newRow("negative left is a place") << "left" << QVariant(-4.0) << true << QVariant(-4.0);
    QTest::newRow("font size zero") << "font.size" << QVariant(0) << false << QVariant();
    QTest::newRow("font size fraction") << "font.size" << QVariant("12.5") << false << QVariant();
    QTest::newRow("font size") << "font.size" << QVariant("16") << true << QVariant(16);
    QTest::newRow("frame width negative") << "frame.width" << QVariant(-0.5) << false << QVariant();
    QTest::newRow("choice beyond its list") << "hAlign" << QVariant(9) << false << QVariant();
    QTest::newRow("choice") << "hAlign" << QVariant(2) << true << QVariant(2);
    QTest::newRow("empty name") << "name" << QVariant("  ") << false << QVariant();
    QTest::newRow("rotation quarter") << "rotation" << QVariant(1) << true << QVariant(1);
    QTest::newRow("unknown key") << "colour" << QVariant(1) << false << QVariant();
}

void TestReportDesignerDocument::propertyValidation()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(bool, accepted);
    QFETCH(QVariant, stored);
    // A known non-zero rect, so a refused edit that still touched the geometry would show up in
    // describeObject.
    ReportObject o;
    o.rect = QRectF(1, 2, 30, 40);
    const ReportObject before = o;
    // On refusal the object must be left exactly as it was; on success the value is read back
    // through objectValue rather than from the field, so the getter's conversion is covered too.
    const QString error = setObjectValue(o, key, value);
    QCOMPARE(error.isEmpty(), accepted);
    if (accepted) {
        QCOMPARE(objectValue(o, key), stored);
    } else {
        QCOMPARE(describeObject(o), describeObject(before));
    }
}

// Property lists depend on the object or band kind: each check pairs a key the kind must offer
// with one it must not.
void TestReportDesignerDocument::propertiesFollowTheKind()
{
    const auto keys = [](const QVector<PropertyDef> &defs) {
        QStringList out;
        for (const auto &d : defs)
            out.append(d.key);
        return out;
    };
    const QStringList barcode = keys(objectProperties(ObjectKind::Barcode));
    QVERIFY(barcode.contains("barType") && barcode.contains("rotation") && !barcode.contains("wordWrap"));
    const QStringList picture = keys(objectProperties(ObjectKind::Picture));
    QVERIFY(picture.contains("dataField") && picture.contains("keepAspect") && !picture.contains("font.name"));
    const QStringList line = keys(objectProperties(ObjectKind::Line));
    QVERIFY(line.contains("diagonal") && !line.contains("fill"));
    QVERIFY(keys(bandProperties(BandKind::GroupHeader)).contains("condition"));
    QVERIFY(!keys(bandProperties(BandKind::PageHeader)).contains("dataSet"));
    ReportBand band;
    // Band and page setters validate the same way: a negative band height and a zero paper width
    // give a message, and landscape given as 1 is stored as true.
    QVERIFY(!setBandValue(band, "height", -3).isEmpty());
    QVERIFY(setBandValue(band, "rowCount", 5).isEmpty());
    ReportPage page;
    QVERIFY(!setPageValue(page, "paperWidth", 0).isEmpty());
    QVERIFY(setPageValue(page, "landscape", 1).isEmpty());
    QVERIFY(page.landscape);
}

// Every edit is one undo step; undo gives back the model before, and a save of the
// result keeps what the editor does not know.
void TestReportDesignerDocument::editsUndoRedoAndSave()
{
    // Four edits follow: two properties, one added field and one deletion, each expected to be a
    // single undo step.
    DesignerDocument d(loaded(kTemplate));
    const QStringList original = describeTemplate(d.report());
    const quint64 memo2 = idOf(d, "Memo2");
    QVERIFY(d.setObjectProperty({memo2}, "font.name", QStringLiteral("黑体")).isEmpty());
    QVERIFY(d.setObjectProperty({memo2}, "width", 80.0).isEmpty());
    // Adds to band 1, the master; the new memo takes the next free memo number (Memo4, after Memo1
    // to Memo3), and its text is built from the dataset and field as the compare below shows.
    const quint64 added = d.addDataField(1, QPointF(4, 2), "frxDBDataset2", "name");
    QVERIFY(added);
    d.deleteObjects({idOf(d, "Memo3")});
    QCOMPARE(d.undoStack()->count(), 4);
    QCOMPARE(objectNames(d.page().bands[1]), QStringList({"Memo2", "Memo4"}));
    QCOMPARE(d.object(added)->text, QStringLiteral("[frxDBDataset2.\"name\"]"));

    // The two undos revert the deletion and then the addition, so Memo3 returns to its place after
    // Memo2.
    d.undoStack()->undo();
    d.undoStack()->undo();
    QCOMPARE(objectNames(d.page().bands[1]), QStringList({"Memo2", "Memo3"}));
    // The redo brings back the added memo under its old id and name, and the font change from the
    // first edit is still in place.
    d.undoStack()->redo();
    QCOMPARE(d.object(added)->name, QStringLiteral("Memo4"));
    QCOMPARE(d.object(memo2)->font.name, QStringLiteral("黑体"));

    // The reload must describe the same model, and each unknown attribute from the fixture must be
    // written back.
    const QByteArray saved = saveTemplate(d.report());
    QCOMPARE(describeTemplate(loaded(saved)), describeTemplate(d.report()));
    for (const char *kept : {"Future=\"x\"", "Custom=\"page\"", "Keep=\"me\"", "Unknown=\"1\""})
        QVERIFY2(saved.contains(kept), kept);

    // Undoing every step gives the original description and a save identical to the fixture's
    // bytes.
    while (d.undoStack()->canUndo())
        d.undoStack()->undo();
    QCOMPARE(describeTemplate(d.report()), original);
    QCOMPARE(saveTemplate(d.report()), QByteArray(kTemplate));
}

void TestReportDesignerDocument::moveToAnotherBandIsWrittenOnce()
{
    DesignerDocument d(loaded(kTemplate));
    const quint64 memo1 = idOf(d, "Memo1");
    // Moves the page-header memo into band 1 with a rect in that band's coordinates, as one "move"
    // step.
    QVERIFY(d.placeObjects({{memo1, 1, QRectF(200, 5, 50, 20)}}, "move").isEmpty());
    QCOMPARE(d.findObject(memo1)->band, 1);
    const QByteArray saved = saveTemplate(d.report());
    // The object appears once in the file, so it is not left behind in its old band; it goes to
    // the end of the new band's list with its unknown attribute.
    QCOMPARE(saved.count("Name=\"Memo1\""), 1);
    const ReportTemplate back = loaded(saved);
    QCOMPARE(objectNames(back.pages[0].bands[1]), QStringList({"Memo2", "Memo3", "Memo1"}));
    QVERIFY(back.pages[0].bands[0].objects.isEmpty());
    QCOMPARE(back.pages[0].bands[1].objects[2].rect, QRectF(200, 5, 50, 20));
    QVERIFY(saved.contains("Unknown=\"1\""));
    // Its identity survives the move, an undo and a redo.
    d.undoStack()->undo();
    QCOMPARE(d.findObject(memo1)->band, 0);
    d.undoStack()->redo();
    QCOMPARE(d.object(memo1)->name, QStringLiteral("Memo1"));
}

void TestReportDesignerDocument::addedBandsAndNames()
{
    DesignerDocument d(loaded(kTemplate));
    QString error;
    // Adds a detail to the master at index 1; it is inserted after the master and named
    // DetailData1 as the first of its kind.
    const quint64 detail = d.addBand(BandKind::DetailData, 1, &error);
    QVERIFY2(detail, qPrintable(error));
    QCOMPARE(kindsInTopOrder(d.page()), QStringList({"PageHeader", "MasterData", "DetailData", "Footer"}));
    const ReportBand &band = d.page().bands[d.bandIndex(detail)];
    QCOMPARE(band.name, QStringLiteral("DetailData1"));
    QCOMPARE(band.dataSet, QStringLiteral("frxDBDataset2"));   // the master has the first
    // A second data header and a second page header are refused; the header's message mentions the
    // master data band.
    QVERIFY(!d.addBand(BandKind::Header, -1, &error));
    QVERIFY(error.contains("主数据区"));
    QVERIFY(!d.addBand(BandKind::PageHeader, -1, &error));
    // The master keeps its chain: it cannot go before them.
    QVERIFY(d.deleteBand(d.page().bands[1].id).contains("DetailData1"));
    // Bands stay stacked one under the other, and a new memo of each kind gets a free name.
    for (int i = 1; i < d.page().bands.size(); ++i)
        QCOMPARE(d.page().bands[i].top, d.page().bands[i - 1].top + d.page().bands[i - 1].height);
    // A new memo skips the names already in use (Memo4), a barcode starts its own count, and a new
    // memo gets Arial at height -13.
    const quint64 memo = d.addObject(ObjectKind::Memo, 0, QPointF());
    const quint64 barcode = d.addObject(ObjectKind::Barcode, 0, QPointF());
    QCOMPARE(d.object(memo)->name, QStringLiteral("Memo4"));
    QCOMPARE(d.object(barcode)->name, QStringLiteral("BarCode1"));
    QCOMPARE(d.object(memo)->font.name, QStringLiteral("Arial"));
    QCOMPARE(d.object(memo)->font.height, -13);

    const ReportTemplate back = reloaded(d.report());
    QCOMPARE(describeTemplate(back), describeTemplate(d.report()));
    // A new page, checked after a reload so the defaults are really written: A4 210 by 297, 10 mm
    // left margin, portrait, next page number.
    d.addPage();
    const ReportPage &page = reloaded(d.report()).pages.last();
    QCOMPARE(QSizeF(page.paperWidth, page.paperHeight), QSizeF(210, 297));
    QCOMPARE(page.leftMargin, 10.0);
    QVERIFY(!page.landscape);
    QCOMPARE(page.name, QStringLiteral("Page2"));
}

void TestReportDesignerDocument::refusedEditLeavesNoUndoStep()
{
    DesignerDocument d(loaded(kTemplate));
    const quint64 memo2 = idOf(d, "Memo2");
    // A refused value, a value equal to the current one and a negative-width rect must push
    // nothing and leave the document unmodified.
    QVERIFY(!d.setObjectProperty({memo2}, "height", "-5").isEmpty());
    QVERIFY(d.setObjectProperty({memo2}, "text", d.object(memo2)->text).isEmpty());   // unchanged
    QVERIFY(!d.placeObjects({{memo2, 1, QRectF(0, 0, -1, 5)}}, "move").isEmpty());
    QCOMPARE(d.undoStack()->count(), 0);
    QVERIFY(!d.isModified());
}

void TestReportDesignerDocument::alignAndDistribute_data()
{
    // Every row starts from the same three rects; the first one is the reference for alignment,
    // and the outer two stay fixed when distributing.
    QTest::addColumn<int>("how");   // Alignment; -1 / -2: distribute across / down
    QTest::addColumn<QVector<QRectF>>("expected");
    QTest::newRow("left") << int(Alignment::Left)
                          << QVector<QRectF>{{10, 0, 20, 10}, {10, 30, 40, 10}, {10, 50, 10, 20}};
    // Right aligns right edges to the first rect's 10+20 = 30, so the 40-wide rect moves to left
    // -10 and the 10-wide one to left 20.
    QTest::newRow("right") << int(Alignment::Right)
                           << QVector<QRectF>{{10, 0, 20, 10}, {-10, 30, 40, 10}, {20, 50, 10, 20}};
    // The vertical centre is the first rect's 0 + 10/2 = 5, so the 10-high rect gets top 0 and the
    // 20-high one top -5.
    QTest::newRow("vertical centre") << int(Alignment::VCenter)
                                     << QVector<QRectF>{{10, 0, 20, 10}, {50, 0, 40, 10}, {200, -5, 10, 20}};
    // Across: between the first's right edge (30) and the last's left edge (200) lie 170 px; minus
    // the middle width 40 that leaves 130, half each side, so the middle rect goes to 30 + 65 =
    // 95.
    QTest::newRow("across") << -1 << QVector<QRectF>{{10, 0, 20, 10}, {95, 30, 40, 10}, {200, 50, 10, 20}};
    // Down: between bottom 10 and top 50 lie 40 px; minus the middle height 10 that leaves 30, so
    // the middle top is 10 + 15 = 25.
    QTest::newRow("down") << -2 << QVector<QRectF>{{10, 0, 20, 10}, {50, 25, 40, 10}, {200, 50, 10, 20}};
}

void TestReportDesignerDocument::alignAndDistribute()
{
    QFETCH(int, how);
    QFETCH(QVector<QRectF>, expected);
    const QVector<QRectF> rects = {{10, 0, 20, 10}, {50, 30, 40, 10}, {200, 50, 10, 20}};
    const QVector<QRectF> got = how >= 0 ? aligned(rects, Alignment(how))
                                         : distributed(rects, how == -1 ? Spacing::Horizontal : Spacing::Vertical);
    QCOMPARE(got, expected);
}

void TestReportDesignerDocument::snapGrid()
{
    // Snapping goes to the nearest grid line, not down: 13.9 goes to 12, 14.1 to 16 on a 4-pixel
    // grid.
    QCOMPARE(snapped(13.9, SnapGrid::FourPixels), 12.0);
    QCOMPARE(snapped(14.1, SnapGrid::FourPixels), 16.0);
    // Half a millimetre at 96 dpi (25.4 mm per inch); 3.4 steps round to 3 steps.
    const double halfMm = 0.5 * 96 / 25.4;
    QCOMPARE(snapped(halfMm * 3.4, SnapGrid::HalfMillimetre), halfMm * 3);
    QCOMPARE(snapped(7.3, SnapGrid::None), 7.3);
}

void TestReportDesignerDocument::stackedBandsAndHitTests()
{
    ReportPage page = loaded(kTemplate).pages[0];
    // Swapping puts the page header (top 0) at index 2, so the layout must order bands by their
    // top, not by their place in the list.
    std::swap(page.bands[0], page.bands[2]);   // the file's order is not the stacking order
    const DesignerLayout layout(page);
    const double margin = 10 * 96 / 25.4;
    QCOMPARE(layout.bands().size(), 3);
    QCOMPARE(layout.bands()[0].index, 2);   // the page header, top 0
    // The first band's area starts below the 10 mm page margin, converted at 96 dpi, and one
    // caption strip; each later caption starts at the previous band's bottom.
    QCOMPARE(layout.bands()[0].area.top(), margin + DesignerLayout::kCaptionHeight);
    QCOMPARE(layout.bands()[1].caption.top(), layout.bands()[0].area.bottom());
    const QPointF inMaster = layout.bands()[1].area.topLeft() + QPointF(65, 5);
    QCOMPARE(layout.bandAt(inMaster), 1);
    // A point inside the margin hits no band.
    QCOMPARE(layout.bandAt(QPointF(2, 2)), -1);
    // objectRect turns a band-relative rect into page coordinates by offsetting it by the band
    // area's top-left.
    QCOMPARE(layout.objectRect(1, QRectF(60, 0, 50, 20)).topLeft(), layout.bands()[1].area.topLeft() + QPointF(60, 0));
    QCOMPARE(layout.paperSize().width(), 210 * 96 / 25.4);
    // Landscape swaps the paper sides, so the width becomes 297 mm.
    page.landscape = true;
    QCOMPARE(DesignerLayout(page).paperSize().width(), 297 * 96 / 25.4);
}

void TestReportDesignerDocument::groupFooterRefusalSaysWhy()
{
    using K = BandKind;
    // The exact refusal texts name the data band in question, and bandKindLabel gives each kind's
    // display label.
    QCOMPARE(placeNewBand(pageOf({K::MasterData}), K::GroupFooter, 0).error,
             QStringLiteral("MasterData1没有分组头：先添加分组头"));
    QCOMPARE(placeNewBand(pageOf({K::GroupHeader, K::MasterData, K::GroupFooter}), K::GroupFooter, 1).error,
             QStringLiteral("MasterData2的每个分组头已有分组尾"));
    QCOMPARE(bandKindLabel(K::PageHeader), QStringLiteral("页眉"));
    QCOMPARE(bandKindLabel(K::Header), QStringLiteral("数据头"));
}

void TestReportDesignerDocument::unknownBandsAndObjectsHoldTheirPlace()
{
    // TfrxChild and TfrxBarcode2DView are not modelled kinds, but they must still keep their place
    // on screen and in the file.
    const QByteArray bytes = R"(<TfrxReport><TfrxReportPage Name="P">
    <TfrxMasterData Name="M" Top="10" Height="30"><TfrxBarcode2DView Name="QR" Left="4" Top="2" Width="20" Height="20"/></TfrxMasterData>
    <TfrxChild Name="C" Top="50" Height="25"><TfrxMemoView Name="X" Left="6" Top="1" Width="40" Height="12" Text="kept"/></TfrxChild>
    <TfrxPageFooter Name="F" Top="90" Height="20"/>
  </TfrxReportPage></TfrxReport>)";
    DesignerDocument doc(loaded(bytes));
    const DesignerLayout layout(doc.page());
    // Only the master and page footer are bands; the child band, its memo and the 2D barcode
    // become three placeholders in that order.
    QCOMPARE(layout.bands().size(), 2);
    QCOMPARE(layout.placeholders().size(), 3);
    const DesignPlaceholder &child = layout.placeholders()[0];
    // The child is stacked between the master and the footer at its own height of 25, and the
    // footer moves down below it.
    QCOMPARE(child.caption.top(), layout.bands()[0].area.bottom());   // between the master and the footer
    QCOMPARE(child.area.height(), 25.0);
    QCOMPARE(layout.bands()[1].caption.top(), child.area.bottom());
    QVERIFY(child.label.contains(QStringLiteral("Child C")));
    const DesignPlaceholder &memo = layout.placeholders()[1];
    // Placeholder objects are placed by their own Left and Top inside their band's area, and a
    // memo is labelled with its text.
    QCOMPARE(memo.area, QRectF(child.area.topLeft() + QPointF(6, 1), QSizeF(40, 12)));
    QCOMPARE(memo.label, QStringLiteral("kept"));
    QCOMPARE(layout.placeholders()[2].area.topLeft(), layout.bands()[0].area.topLeft() + QPointF(4, 2));
    // An edit elsewhere saves them as they were.
    doc.setBandProperty(doc.page().bands[0].id, QStringLiteral("height"), 40.0);
    const QByteArray saved = saveTemplate(doc.report());
    QVERIFY(saved.contains(R"(<TfrxChild Name="C" Top="50" Height="25"><TfrxMemoView Name="X" Left="6" Top="1" Width="40" Height="12" Text="kept"/></TfrxChild>)"));
    QVERIFY(saved.contains(R"(<TfrxBarcode2DView Name="QR" Left="4" Top="2" Width="20" Height="20"/>)"));
}

void TestReportDesignerDocument::pageObjectsDrawnOverTheBandTheyPrintOver()
{
    // Printed, the master data (30 px) follows the page header (30 px) at 30 px below the
    // margin; drawn, each band sits under a caption strip.
    const ReportPage page = loaded(kTemplate).pages[0];
    const DesignerLayout layout(page);
    // A page object (band -1) has rects in printed coordinates: the page header runs from 0 to 30,
    // so top 35 is 5 px into the master.
    const QRectF logo(5, 35, 40, 10);   // over the master data, as printed
    // Drawn, the rect sits 5 px into the master's area both ways, and objectRectAt maps it back;
    // the same round trip holds for a band object.
    const QRectF drawn = layout.objectRect(-1, logo);
    const QRectF master = layout.bands()[1].area;
    QCOMPARE(drawn.top(), master.top() + 5);
    QCOMPARE(drawn.left(), master.left() + 5);
    QCOMPARE(layout.objectRectAt(-1, drawn), logo);
    QCOMPARE(layout.objectRectAt(1, layout.objectRect(1, logo)), logo);
}

void TestReportDesignerDocument::pagesAddDeleteAndReorder()
{
    DesignerDocument doc(loaded(kTemplate));
    // Each added page is appended and becomes the current page, so two adds leave index 2 current.
    doc.addPage();
    doc.addPage();
    const auto names = [&] {
        QStringList out;
        for (const auto &p : doc.report().pages)
            out.append(p.name);
        return out;
    };
    QCOMPARE(names(), (QStringList{"Page1", "Page2", "Page3"}));
    QCOMPARE(doc.pageIndex(), 2);
    // Moving is an undoable step that keeps the current page selected at its new place.
    doc.movePage(2, 0);
    QCOMPARE(names(), (QStringList{"Page3", "Page1", "Page2"}));
    QCOMPARE(doc.pageIndex(), 0);   // the moved page stays in front
    // Deleting Page1 is one step; undoing it restores the page with its three bands, and a second
    // undo reverses the move.
    QVERIFY(doc.deletePage(1).isEmpty());
    QCOMPARE(names(), (QStringList{"Page3", "Page2"}));
    doc.undoStack()->undo();
    QCOMPARE(names(), (QStringList{"Page3", "Page1", "Page2"}));
    QCOMPARE(doc.report().pages[1].bands.size(), 3);   // back with its bands
    doc.undoStack()->undo();
    QCOMPARE(names(), (QStringList{"Page1", "Page2", "Page3"}));
    // The saved order is the model's; the last page cannot go.
    doc.movePage(0, 2);
    const ReportTemplate saved = loaded(saveTemplate(doc.report()));
    QCOMPARE(saved.pages[2].name, QStringLiteral("Page1"));
    QCOMPARE(saved.pages[2].bands[0].objects[0].node.attribute(QStringLiteral("Unknown")), QStringLiteral("1"));
    DesignerDocument single(loaded(kTemplate));
    // The only page cannot be deleted; the refusal message is returned and no undo step is added.
    QCOMPARE(single.deletePage(0), QStringLiteral("模板至少要有一页"));
    QCOMPARE(single.undoStack()->count(), 0);
}

void TestReportDesignerDocument::copyAndPaste()
{
    DesignerDocument source(loaded(kTemplate));
    // Memo1 and Memo3 come from different bands; the copy is a byte array that pasteObjects reads
    // back.
    const QByteArray copied = source.copyObjects({idOf(source, "Memo1"), idOf(source, "Memo3")});
    QVERIFY(!copied.isEmpty());

    // Within the template: new names and ids, a step off the originals, unknown attributes kept.
    const QList<quint64> pasted = source.pasteObjects(copied, 0);
    QCOMPARE(pasted.size(), 2);
    const ReportBand &header = source.page().bands[0];
    QCOMPARE(objectNames(header), (QStringList{"Memo1", "Memo4", "Memo5"}));
    const ReportObject *copy = source.object(pasted[0]);
    QCOMPARE(copy->text, QStringLiteral("head"));
    QCOMPARE(copy->rect, QRectF(8, 8, 50, 20));
    QCOMPARE(copy->node.attribute(QStringLiteral("Unknown")), QStringLiteral("1"));
    QCOMPARE(source.object(pasted[1])->rect.left(), 128.0);   // they keep their distance
    // Id 0 is never given to an object, so no lookup finds it.
    QVERIFY(!source.findObject(0));
    // One undo removes both pasted objects, so the paste was a single step.
    source.undoStack()->undo();
    QCOMPARE(objectNames(source.page().bands[0]), QStringList{"Memo1"});

    // Into another template, in its own band, where nothing covers them: at their place.
    DesignerDocument other(loaded(R"(<TfrxReport><TfrxReportPage Name="P"><TfrxReportTitle Name="T" Height="40" Font.Name="宋体"/>
                                      </TfrxReportPage></TfrxReport>)"));
    // Here the names are free and nothing covers the originals' place, so both keep their names
    // and Memo1 stays at (0,0).
    const QList<quint64> across = other.pasteObjects(copied, 0);
    QCOMPARE(objectNames(other.page().bands[0]), (QStringList{"Memo1", "Memo3"}));
    QCOMPARE(other.object(across[0])->rect, QRectF(0, 0, 50, 20));
    // The pasted memo keeps its own font instead of taking the band's, and its unknown attribute
    // is written right after Text.
    QCOMPARE(other.object(across[0])->font.name, QStringLiteral("Arial"));   // its own font, not the band's
    QVERIFY(saveTemplate(other.report()).contains("Text=\"head\" Unknown=\"1\""));
    // Bytes that are not a template, or a band index past the page, paste nothing and return an
    // empty list.
    QVERIFY(other.pasteObjects("not a template", 0).isEmpty());
    QVERIFY(other.pasteObjects(copied, 5).isEmpty());
}

void TestReportDesignerDocument::drawingOrder()
{
    DesignerDocument doc(loaded(kTemplate));
    const quint64 a = idOf(doc, "Memo2"), b = idOf(doc, "Memo3");
    // A band's object list is the drawing order: sendToBack moves to the front of the list and
    // bringToFront to the end.
    doc.sendToBack({b});
    QCOMPARE(objectNames(doc.page().bands[1]), (QStringList{"Memo3", "Memo2"}));
    doc.bringToFront({b});
    QCOMPARE(objectNames(doc.page().bands[1]), (QStringList{"Memo2", "Memo3"}));
    const int steps = doc.undoStack()->count();
    // An object already last produces no undo step.
    doc.bringToFront({b});   // already in front: no step
    QCOMPARE(doc.undoStack()->count(), steps);
    // The selection spans two bands; each band is reordered on its own, so Memo1, alone in band 0,
    // stays where it is.
    doc.sendToBack({b, idOf(doc, "Memo1")});
    QCOMPARE(objectNames(doc.page().bands[1]), (QStringList{"Memo3", "Memo2"}));
    QCOMPARE(objectNames(doc.page().bands[0]), QStringList{"Memo1"});
    const QByteArray saved = saveTemplate(doc.report());
    // The save writes objects in drawing order.
    QVERIFY(saved.indexOf("Name=\"Memo3\"") < saved.indexOf("Name=\"Memo2\""));
    // One undo reverses the last reorder only; the object ids stay valid and the template still
    // holds its three objects.
    doc.undoStack()->undo();
    QCOMPARE(doc.object(a)->name, QStringLiteral("Memo2"));
    QCOMPARE(objectNames(doc.page().bands[1]), (QStringList{"Memo2", "Memo3"}));
    QCOMPARE(doc.allObjectIds().size(), 3);
}

void TestReportDesignerDocument::lengthsInMillimetres_data()
{
    // unit selects how a number is shown and typed; shown is propertyText's output, and read is
    // what propertyInput makes of typed.
    QTest::addColumn<int>("unit");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QVariant>("read");
    using U = PropertyUnit;
    // PixelAsMillimetre keeps pixels at 96 dpi but shows millimetres: 285.354… × 25.4 / 96 = 75.5
    // mm, and 96 px is 25.4 mm.
    QTest::newRow("pixels as mm") << int(U::PixelAsMillimetre) << QVariant(285.3543307) << "75.5 mm" << "75.5 mm"
                                  << QVariant(285.35433070866);
    // A typed number with no unit is taken as millimetres with a decimal comma: 12.7 mm × 96 /
    // 25.4 = 48 px.
    QTest::newRow("decimal comma, no unit typed") << int(U::PixelAsMillimetre) << QVariant(96.0) << "25.4 mm" << "12,7"
                                                  << QVariant(48.0);
    QTest::newRow("millimetres") << int(U::Millimetre) << QVariant(210.0) << "210 mm" << "297 mm" << QVariant(297.0);
    // With no unit the number is shown plainly and the typed text comes back unconverted, as a
    // string.
    QTest::newRow("no unit") << int(U::None) << QVariant(1.25) << "1.25" << "2" << QVariant(QStringLiteral("2"));
    // Text that is not a number is returned unchanged, unit and all, for the setter to refuse.
    QTest::newRow("not a number stays text") << int(U::Millimetre) << QVariant(0.0) << "0 mm" << "abc mm"
                                             << QVariant(QStringLiteral("abc mm"));
}

void TestReportDesignerDocument::lengthsInMillimetres()
{
    QFETCH(int, unit);
    QFETCH(QVariant, value);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(QVariant, read);
    // A numeric definition in which only the unit changes between rows.
    PropertyDef def{QStringLiteral("x"), QStringLiteral("x"), PropertyType::Number, {}, PropertyUnit(unit)};
    QCOMPARE(propertyText(def, value), shown);
    const QVariant input = propertyInput(def, typed);
    // Converted doubles are compared within 1e-6, since the mm to px round trip does not give
    // exact values; any other result must match exactly, type included.
    if (read.typeId() == QMetaType::Double)
        QVERIFY2(std::abs(input.toDouble() - read.toDouble()) < 1e-6, qPrintable(input.toString()));
    else
        QCOMPARE(input, read);
}

// Creates the application object and runs every private slot, feeding the data-driven ones one row
// at a time.
QTEST_MAIN(TestReportDesignerDocument)
#include "tst_ReportDesignerDocument.moc"
