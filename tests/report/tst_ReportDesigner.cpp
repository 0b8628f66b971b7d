/*
 * Drives a shown ReportDesigner window the way a user would, and checks the DesignerDocument
 * model, its undo stack and the saved file. The input goes through mouse and key events on the
 * canvas, the property panel's editors, the field list and the toolbar's actions. prepare copies a
 * factory template into a temporary directory and binds the print fixture's tables, all held in a
 * Designed that each test declares before the designer. findNamed, bandNamed and trigger locate
 * objects, bands and actions by name or caption. describeTemplate and attributesOf compare
 * templates before and after editing, and ModalDriver answers the message boxes and dialogs the
 * designer opens.
 */
#include "DesignerBandRules.h"
#include "DesignerCanvas.h"
#include "DesignerDocument.h"
#include "DesignerFieldList.h"
#include "DesignerPropertyPanel.h"
#include "FrxXml.h"
#include "ModalDriver.h"
#include "PrintFixture.h"
#include "ReportDesigner.h"
#include "ReportInspect.h"
#include "ReportPreviewDialog.h"
#include "TemplateFile.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <map>
#include <set>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that does not open gives an empty array, which then differs from any real template.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

ReportTemplate loaded(const QByteArray &bytes)
{
    TemplateLoadResult r = loadTemplate(bytes);
    // Ends the run, since no test here can go on without its template.
    if (!r.report)
        qFatal("template does not load: %s", qPrintable(r.error));
    return *r.report;
}

struct Found {
    // -1 marks no match, but findNamed ends the run rather than return one.
    int band = -1;
    int index = -1;
};

Found findNamed(const ReportPage &page, const QString &name)
{
    // Only band objects are searched, band by band in order; the first object with the name wins.
    for (int b = 0; b < page.bands.size(); ++b)
        for (int i = 0; i < page.bands[b].objects.size(); ++i)
            if (page.bands[b].objects[i].name == name)
                return {b, i};
    qFatal("no object %s", qPrintable(name));
}

int bandNamed(const ReportPage &page, const QString &name)
{
    for (int b = 0; b < page.bands.size(); ++b)
        if (page.bands[b].name == name)
            return b;
    qFatal("no band %s", qPrintable(name));
}

void trigger(ReportDesigner &designer, const QString &text)
{
    // Looks only at the first toolbar under the designer and matches the caption exactly.
    for (QAction *a : designer.findChild<QToolBar *>()->actions())
        if (a->text() == text) {
            a->trigger();
            return;
        }
    QFAIL(qPrintable(QStringLiteral("no action ") + text));
}

// Every attribute of every named element, keyed by element name and attribute name.
using Attributes = std::map<std::pair<QString, QString>, QString>;
void collectAttributes(const FrxNode &node, Attributes &out)
{
    // Elements without a Name attribute are keyed by their tag. For example, <TfrxMemoView
    // Name="Cell1" Left="10"/> adds {"Cell1", "Left"} → "10". Elements sharing a name merge, and
    // the later value wins.
    const QString owner = node.attribute(QStringLiteral("Name"), node.tag);
    for (const auto &a : node.attributes)
        out[{owner, a.name}] = a.value;
    for (const auto &child : node.children)
        collectAttributes(child, out);
}

Attributes attributesOf(const QByteArray &bytes)
{
    Attributes out;
    collectAttributes(*parseFrxXml(bytes).root, out);
    return out;
}

// data is given the addresses of fixture's tables. Members are destroyed in reverse order, so data
// goes before fixture, and dir, holding the copied file, goes last.
struct Designed {
    QTemporaryDir dir;
    QString path;
    PrintFixture fixture;
    ReportData data;
    ReportFunctions functions;
};

// A factory template copied aside, with the print fixture's tables as its data sets.
void prepare(Designed &d, const QString &file, const QString &kind)
{
    d.path = d.dir.filePath(file);
    QVERIFY(QFile::copy(factoryTemplatePath(file), d.path));
    // The designer saves into this copy, so the copy is made readable and writable by its owner,
    // whatever the source file's permissions.
    QFile(d.path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QVERIFY(loadPrintFixture(kind, d.fixture));
    // Slot 0 gets the master table and slot 1 the detail table, which only kinds with a detail set
    // have. The field texts later refer to these slots as frxDBDataset1 and frxDBDataset2.
    d.data.bind(0, &d.fixture.master);
    if (d.fixture.detail.isOpen())
        d.data.bind(1, &d.fixture.detail);
}

} // namespace

class TestReportDesigner : public QObject {
    Q_OBJECT
private slots:
    void scriptedEditRoundTrips_data();
    void scriptedEditRoundTrips();
    void unsavedChangesAreAskedFor();
    void refusedValueIsShownAndKept();
    void fieldListShowsDataSetsAndFunctions();
    void previewLaysOutTheDesignedTemplate();
    void canvasGestures();
    void toolbarStaysStillAndTextEditsInPlace();
    void opensTemplatesMadeElsewhere();
};

void TestReportDesigner::scriptedEditRoundTrips_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("fontObject");   // the first text of the data band
    QTest::newRow("label") << "Sample_barcode.fr3" << "label" << "GoodsName";
    QTest::newRow("otherin") << "Sample_otherin.fr3" << "otherin" << "Cell1";
    QTest::newRow("otherout") << "Sample_otherout.fr3" << "otherout" << "Cell1";
    QTest::newRow("quotation") << "Sample_quotation.fr3" << "quotation" << "Cell1";
}

// Move a text, change a font, add a data field from the field list, delete a band, undo
// twice, redo once, save: the saved file loads as the expected model and keeps every
// attribute the edits did not touch.
void TestReportDesigner::scriptedEditRoundTrips()
{
    QFETCH(QString, file);
    QFETCH(QString, kind);
    QFETCH(QString, fontObject);
    Designed d;
    prepare(d, file, kind);
    const QByteArray original = readAll(d.path);
    // expected loads from the same bytes and takes each edit by hand. It is compared with the
    // designer's model and then with the saved file.
    ReportTemplate expected = loaded(original);
    ReportDesigner designer(loaded(original), d.path, d.data, d.functions);
    designer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&designer));
    DesignerCanvas *canvas = designer.canvas();
    DesignerDocument &doc = designer.document();
    const ReportPage &page = doc.page();
    // The layout is computed once, from the unedited page, and every gesture below uses it.
    const DesignerLayout layout(page);
    // Turns a point given relative to a band into paper coordinates, then into a canvas widget
    // point.
    const auto widgetPoint = [&](int band, const QPointF &inBand) {
        return canvas->fromPaper(layout.bandOrigin(band) + inBand).toPoint();
    };

    // Move the title 30 pixels to the right.
    const Found title = findNamed(page, "Title");
    const QRectF titleRect = page.bands[title.band].objects[title.index].rect;
    const QPoint grab = widgetPoint(title.band, titleRect.center());
    QTest::mousePress(canvas, Qt::LeftButton, {}, grab);
    QTest::mouseMove(canvas, grab + QPoint(15, 0));
    QTest::mouseMove(canvas, grab + QPoint(30, 0));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, grab + QPoint(30, 0));
    QRectF moved = titleRect;
    // The expected place snaps both coordinates to the canvas grid, the unchanged top included.
    moved.moveTopLeft(QPointF(snapped(titleRect.left() + 30, canvas->snapGrid()), snapped(titleRect.top(), canvas->snapGrid())));
    expected.pages[0].bands[title.band].objects[title.index].rect = moved;
    QCOMPARE(doc.page().bands[title.band].objects[title.index].rect, moved);

    // Change the font of a text through the property panel.
    const Found cell = findNamed(page, fontObject);
    const QPointF cellCenter = page.bands[cell.band].objects[cell.index].rect.center();
    QTest::mouseClick(canvas, Qt::LeftButton, {}, widgetPoint(cell.band, cellCenter));
    // A plain click leaves the cell as the only selected object.
    QCOMPARE(canvas->selection(), QList<quint64>{page.bands[cell.band].objects[cell.index].id});
    auto *fontName = designer.properties()->findChild<QLineEdit *>("property_font.name");
    QVERIFY(fontName);
    fontName->setFocus();
    fontName->setText(QStringLiteral("黑体"));   // typed Chinese needs an input method
    // Return commits the text to the document.
    QTest::keyClick(fontName, Qt::Key_Return);
    expected.pages[0].bands[cell.band].objects[cell.index].font.name = QStringLiteral("黑体");
    QCOMPARE(doc.page().bands[cell.band].objects[cell.index].font.name, QStringLiteral("黑体"));

    // Drop the master set's first column from the field list onto the data band.
    const int master = bandNamed(page, "MasterData1");
    // The field list's first top-level item holds the data sets. Its first child is the set bound
    // in slot 0, the master, and that child's first child is the master's first column.
    QTreeWidgetItem *column = designer.fieldList()->topLevelItem(0)->child(0)->child(0);
    QVERIFY(column);
    const QString columnName = column->text(0);
    // The same column is reached through the model, so the field list's own mimeData builds what a
    // drag carries.
    QModelIndex index = designer.fieldList()->model()->index(0, 0,
        designer.fieldList()->model()->index(0, 0, designer.fieldList()->model()->index(0, 0)));
    std::unique_ptr<QMimeData> mime(designer.fieldList()->model()->mimeData({index}));
    QVERIFY(mime);
    // The target is 40 by 2 inside the master band, relative to its origin.
    const QPoint target = widgetPoint(master, QPointF(40, 2));
    QDragEnterEvent enter(target, Qt::CopyAction, mime.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(canvas, &enter);   // a drop goes only where a drag entered
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(target), Qt::CopyAction, mime.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(canvas, &drop);
    ReportObject field;
    field.name = QStringLiteral("Memo1");
    // The dropped memo is named Memo1 and refers to the column through frxDBDataset1 with the name
    // in quotes. It is 120 by 20 with its top-left snapped to the grid, and describeObject
    // compares every described property.
    field.text = QStringLiteral("[frxDBDataset1.\"%1\"]").arg(columnName);
    field.rect = QRectF(canvas->toPaper(target) - layout.bandOrigin(master), QSizeF(120, 20));
    field.rect.moveTopLeft(QPointF(snapped(field.rect.left(), canvas->snapGrid()), snapped(field.rect.top(), canvas->snapGrid())));
    expected.pages[0].bands[master].objects.append(field);
    QCOMPARE(describeObject(doc.page().bands[master].objects.last()), describeObject(field));

    // Delete the last band that may go, by its caption.
    int gone = -1;
    // The band deleted is the last one in layout order whose bandDeletionError is empty.
    for (const auto &place : layout.bands())
        if (bandDeletionError(page, place.index).isEmpty())
            gone = place.index;
    QVERIFY(gone >= 0);
    const QString goneName = page.bands[gone].name;
    QTest::mouseClick(canvas, Qt::LeftButton, {}, canvas->fromPaper(layout.bands()[0].caption.center()).toPoint());
    for (const auto &place : layout.bands())
        if (place.index == gone)
            QTest::mouseClick(canvas, Qt::LeftButton, {}, canvas->fromPaper(place.caption.center()).toPoint());
    trigger(designer, QStringLiteral("删除区"));
    QVERIFY(std::none_of(doc.page().bands.begin(), doc.page().bands.end(), [&](const auto &b) { return b.name == goneName; }));

    // Undo the deletion and the drop, redo the drop.
    trigger(designer, QStringLiteral("撤销"));
    trigger(designer, QStringLiteral("撤销"));
    trigger(designer, QStringLiteral("重做"));
    QCOMPARE(describeTemplate(doc.report()), describeTemplate(expected));
    QVERIFY(doc.isModified());
    // Saving writes to d.path and clears the modified flag.
    trigger(designer, QStringLiteral("保存"));
    QVERIFY(!doc.isModified());

    const QByteArray saved = readAll(d.path);
    QCOMPARE(describeTemplate(loaded(saved)), describeTemplate(expected));
    // Every attribute of the original must still be there after saving, with its old value unless
    // an edit above changed it. Attributes that the drop added are not checked.
    const Attributes before = attributesOf(original), after = attributesOf(saved);
    const std::set<std::pair<QString, QString>> edited = {
        {"Title", "Left"}, {"Title", "Top"}, {fontObject, "Font.Name"}};
    for (const auto &[key, value] : before) {
        QVERIFY2(after.count(key), qPrintable(key.first + " lost " + key.second));
        if (!edited.count(key))
            QCOMPARE(after.at(key), value);
    }
    designer.close();
}

void TestReportDesigner::unsavedChangesAreAskedFor()
{
    Designed d;
    prepare(d, "Sample_otherin.fr3", "otherin");
    const QByteArray original = readAll(d.path);
    ReportDesigner designer(loaded(original), d.path, d.data, d.functions);
    designer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&designer));
    DesignerDocument &doc = designer.document();
    // An empty result means the property was accepted, which leaves the document modified.
    QVERIFY(doc.setObjectProperty({doc.page().bands[0].objects[0].id}, "text", "changed").isEmpty());

    ModalDriver driver;
    QStringList seen;
    // The driver answers the next message with the "取消" button and records the message text in
    // seen.
    driver.answerMessage(QStringLiteral("取消"), &seen);
    // With unsaved changes, reject asks before closing, and cancelling keeps the window open.
    designer.reject();
    // QTRY_COMPARE keeps processing events until the driver has answered.
    QTRY_COMPARE(seen.size(), 1);
    QVERIFY(seen[0].contains(QStringLiteral("是否保存")));
    QVERIFY(designer.isVisible());

    driver.answerMessage(QStringLiteral("不保存"), &seen);
    designer.reject();
    QTRY_VERIFY(!designer.isVisible());
    // Closing without saving leaves the file byte for byte as it was copied.
    QCOMPARE(readAll(d.path), original);
    // No modal window appeared that the driver was not told about.
    QVERIFY(driver.unexpected.isEmpty());
}

void TestReportDesigner::refusedValueIsShownAndKept()
{
    Designed d;
    prepare(d, "Sample_quotation.fr3", "quotation");
    ReportDesigner designer(loaded(readAll(d.path)), d.path, d.data, d.functions);
    designer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&designer));
    DesignerDocument &doc = designer.document();
    const ReportObject &first = doc.page().bands[0].objects[0];
    const double width = first.rect.width();
    designer.canvas()->setSelection({first.id});
    auto *edit = designer.properties()->findChild<QLineEdit *>("property_width");
    QVERIFY(edit);
    edit->setFocus();
    edit->selectAll();
    // selectAll ran first, so -20 replaces the whole text.
    QTest::keyClicks(edit, "-20");
    QTest::keyClick(edit, Qt::Key_Return);
    // The refused width leaves the model and the modified flag as they were, and propertyError
    // shows the reason.
    QCOMPARE(doc.page().bands[0].objects[0].rect.width(), width);
    QVERIFY(!doc.isModified());
    auto *error = designer.properties()->findChild<QLabel *>("propertyError");
    QVERIFY(error->isVisible());
    QVERIFY(error->text().contains(QStringLiteral("不能为负")));
    const auto defs = objectProperties(first.kind);
    const auto widthDef = std::find_if(defs.begin(), defs.end(), [](const PropertyDef &d) { return d.key == "width"; });
    // The editor goes back to the old width, written the way the panel formats the width property;
    // QTRY waits for that.
    QTRY_COMPARE(designer.properties()->findChild<QLineEdit *>("property_width")->text(), propertyText(*widthDef, width));
}

void TestReportDesigner::fieldListShowsDataSetsAndFunctions()
{
    PrintFixture fixture;
    QVERIFY(loadPrintFixture("otherin", fixture));
    ReportData data;
    // Only slot 1 is bound, so the list offers one set, frxDBDataset2.
    data.bind(1, &fixture.detail);
    ReportFunctions functions;
    // The list shows the second string as the function's entry, and activating the entry's first
    // child inserts "AmtToCN()".
    functions.add("AmtToCN", {"function AmtToCN(dAmt: Double): String;", QStringLiteral("小写金额转大写"), {}, {}});
    DesignerFieldList list(data, functions);
    QTreeWidgetItem *sets = list.topLevelItem(0);
    QCOMPARE(sets->childCount(), 1);   // the sets not bound are not offered
    QCOMPARE(sets->child(0)->text(0), QStringLiteral("frxDBDataset2"));
    QCOMPARE(sets->child(0)->childCount(), fixture.detail.fieldCount());
    // Column 1 of a column entry shows the field's type name.
    QCOMPARE(sets->child(0)->child(0)->text(1), fieldTypeName(fixture.detail.field(0).type));
    QStringList inserted;
    connect(&list, &DesignerFieldList::insertRequested, [&](const QString &t) { inserted << t; });
    // Emitting itemActivated directly stands in for activating the entry by mouse or keyboard;
    // inserted collects what insertRequested carries.
    emit list.itemActivated(sets->child(0)->child(0), 0);
    QTreeWidgetItem *functionsRoot = list.topLevelItem(1);
    QTreeWidgetItem *money = nullptr;
    for (int i = 0; i < functionsRoot->childCount(); ++i)
        if (functionsRoot->child(i)->text(0) == QStringLiteral("小写金额转大写"))
            money = functionsRoot->child(i);
    QVERIFY(money);
    emit list.itemActivated(money->child(0), 0);
    // A column inserts a quoted field reference on its set, and a function inserts its name with
    // empty parentheses.
    QCOMPARE(inserted, QStringList({QStringLiteral("[frxDBDataset2.\"%1\"]").arg(fixture.detail.field(0).name),
                                    QStringLiteral("AmtToCN()")}));
}

void TestReportDesigner::previewLaysOutTheDesignedTemplate()
{
    Designed d;
    prepare(d, "Sample_otherin.fr3", "otherin");
    ReportDesigner designer(loaded(readAll(d.path)), d.path, d.data, d.functions);
    designer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&designer));
    ModalDriver driver;
    QString shown;
    // The driver hands the preview dialog to this callback once it opens; the callback reads the
    // page label and closes the dialog.
    driver.expect([&](ReportPreviewDialog *preview) {
        shown = preview->findChild<QLabel *>("pageLabel")->text();
        preview->close();
    });
    trigger(designer, QStringLiteral("预览"));
    QTRY_VERIFY(!shown.isEmpty());
    QVERIFY2(shown.startsWith("1 / "), qPrintable(shown));   // laid out with the bound data
    QVERIFY(driver.unexpected.isEmpty());
}

// Shift-click, a rubber band, the arrow keys and a resize handle, on the page header's cells.
void TestReportDesigner::canvasGestures()
{
    Designed d;
    prepare(d, "Sample_quotation.fr3", "quotation");
    ReportDesigner designer(loaded(readAll(d.path)), d.path, d.data, d.functions);
    designer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&designer));
    DesignerCanvas *canvas = designer.canvas();
    DesignerDocument &doc = designer.document();
    const DesignerLayout layout(doc.page());
    // The lambdas look names up again on each call, since moves and resizes change the rects.
    const auto objectAt = [&](const QString &name) { return findNamed(doc.page(), name); };
    const auto rectOf = [&](const QString &name) {
        const Found f = objectAt(name);
        return doc.page().bands[f.band].objects[f.index].rect;
    };
    const auto idOf = [&](const QString &name) {
        const Found f = objectAt(name);
        return doc.page().bands[f.band].objects[f.index].id;
    };
    const auto onCanvas = [&](const QString &name, const QPointF &inObject) {
        const Found f = objectAt(name);
        return canvas->fromPaper(layout.bandOrigin(f.band) + rectOf(name).topLeft() + inObject).toPoint();
    };
    const auto centreOf = [&](const QString &name) { return onCanvas(name, QPointF(rectOf(name).width() / 2, rectOf(name).height() / 2)); };

    QTest::mouseClick(canvas, Qt::LeftButton, {}, centreOf("Head1"));
    // Shift-click adds to the selection in click order, and shift-clicking a selected object
    // removes it.
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::ShiftModifier, centreOf("Head2"));
    QCOMPARE(canvas->selection(), (QList<quint64>{idOf("Head1"), idOf("Head2")}));
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::ShiftModifier, centreOf("Head1"));
    QCOMPARE(canvas->selection(), QList<quint64>{idOf("Head2")});
    QTest::keyClick(canvas, Qt::Key_Escape);
    QVERIFY(canvas->selection().isEmpty());

    // A rubber band from the margin over the first three cells.
    const QPoint from = canvas->fromPaper(QPointF(layout.printableArea().left() / 2,
                                                  layout.objectRect(objectAt("Head1").band, rectOf("Head1")).center().y())).toPoint();
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    // Ending 4 pixels below Head3's centre, the rubber band covers the first three cells.
    const QPoint to = centreOf("Head3") + QPoint(0, 4);
    QTest::mouseMove(canvas, to);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
    QCOMPARE(canvas->selection(), (QList<quint64>{idOf("Head1"), idOf("Head2"), idOf("Head3")}));

    // The arrows move by one grid step, with Shift they resize.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, centreOf("Head2"));
    const QRectF before = rectOf("Head2");
    // Right moves the cell by one snapStep, and Shift+Down grows its height by the same step.
    const double step = snapStep(canvas->snapGrid());
    QTest::keyClick(canvas, Qt::Key_Right);
    QTest::keyClick(canvas, Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(rectOf("Head2"), QRectF(before.left() + step, before.top(), before.width(), before.height() + step));

    // The bottom-right handle pulls the corner onto the grid.
    const QRectF now = rectOf("Head2");
    const QPoint corner = onCanvas("Head2", QPointF(now.width(), now.height()));
    QTest::mousePress(canvas, Qt::LeftButton, {}, corner);
    // Dragging the corner 21 pixels right moves only the right edge, which lands on
    // snapped(now.right() + 21).
    QTest::mouseMove(canvas, corner + QPoint(21, 0));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, corner + QPoint(21, 0));
    const QRectF resized = rectOf("Head2");
    QCOMPARE(resized.topLeft(), now.topLeft());
    QCOMPARE(resized.right(), snapped(now.right() + 21, canvas->snapGrid()));
    // The stack must hold three commands, as many as the gestures above that changed a rect.
    QCOMPARE(doc.undoStack()->count(), 3);
}

// Every template of the corpus opens, draws, takes a new band and object, and saves into a file that loads.
void TestReportDesigner::opensTemplatesMadeElsewhere()
{
    const QDir corpus(QStringLiteral(FR3_CORPUS_DIR));
    const QStringList files = corpus.entryList({QStringLiteral("*.fr3")}, QDir::Files, QDir::Name);
    // Unlike the corpus test, this one requires the corpus instead of skipping.
    QVERIFY(!files.isEmpty());
    ReportData data;
    ReportFunctions functions;
    for (const QString &file : files) {
        const TemplateLoadResult r = loadTemplateFile(corpus.filePath(file));
        QVERIFY2(r.report, qPrintable(file + ": " + r.error));
        // The designer is never shown; it is resized and its canvas is rendered into an image, so
        // each template is drawn without a window.
        ReportDesigner designer(*r.report, corpus.filePath(file), data, functions);
        designer.resize(1200, 800);
        QImage image(800, 600, QImage::Format_RGB32);
        designer.canvas()->render(&image, QPoint(), QRegion(0, 0, 800, 600));
        DesignerDocument &doc = designer.document();
        QString error;
        // -1 is passed as the band position, and error receives the reason if the band is refused.
        QVERIFY2(doc.addBand(BandKind::MasterData, -1, &error), qPrintable(file + ": " + error));
        // A memo goes into band 0 at (4, 4).
        QVERIFY(doc.addObject(ObjectKind::Memo, 0, QPointF(4, 4)));
        // saveTemplate's bytes must load back, and their description must match the edited model
        // line by line.
        const TemplateLoadResult back = loadTemplate(saveTemplate(doc.report()));
        QVERIFY2(back.report, qPrintable(file + ": " + back.error));
        QCOMPARE(describeTemplate(*back.report), describeTemplate(doc.report()));
    }
}

// The buttons keep their places after an edit; a double-click edits the text where it is;
// copy and paste through the canvas's own menu.
void TestReportDesigner::toolbarStaysStillAndTextEditsInPlace()
{
    Designed d;
    prepare(d, "Sample_quotation.fr3", "quotation");
    ReportDesigner designer(loaded(readAll(d.path)), d.path, d.data, d.functions);
    designer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&designer));
    DesignerCanvas *canvas = designer.canvas();
    DesignerDocument &doc = designer.document();
    auto *bar = designer.findChild<QToolBar *>();
    // Collects the geometry of every action's widget; actions without a widget are skipped.
    const auto places = [bar] {
        QList<QRect> out;
        for (QAction *a : bar->actions())
            if (QWidget *w = bar->widgetForAction(a))
                out.append(w->geometry());
        return out;
    };
    const QList<QRect> before = places();
    const Found head = findNamed(doc.page(), QStringLiteral("Head1"));
    const ReportObject &memo = doc.page().bands[head.band].objects[head.index];
    const quint64 id = memo.id;
    const QRectF drawn = DesignerLayout(doc.page()).objectRect(head.band, memo.rect);
    // Double-clicking the centre of Head1, as drawn, opens the in-place editor inPlaceText.
    QTest::mouseDClick(canvas, Qt::LeftButton, {}, canvas->fromPaper(drawn.center()).toPoint());
    auto *editor = canvas->findChild<QPlainTextEdit *>(QStringLiteral("inPlaceText"));
    QVERIFY(editor);
    QTRY_VERIFY(editor->hasFocus());
    editor->setPlainText(QStringLiteral("新表头"));   // typed, as an input method gives it
    // Ctrl+Return commits the edit as one undo command.
    QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(doc.object(id)->text, QStringLiteral("新表头"));
    QCOMPARE(doc.undoStack()->count(), 1);
    // Pending layout runs before the buttons' geometries are compared with those from before the
    // edit.
    QCoreApplication::processEvents();
    QCOMPARE(places(), before);
    const QList<QAction *> actions = bar->actions();
    // The undo action is found by prefix and must then read exactly "撤销". The last command's name
    // "修改属性" appears only in its tool tip, so the caption, and with it the toolbar's layout, stays
    // as it was.
    QAction *undo = *std::find_if(actions.begin(), actions.end(),
                                  [](QAction *a) { return a->text().startsWith(QStringLiteral("撤销")); });
    QCOMPARE(undo->text(), QStringLiteral("撤销"));
    QVERIFY(undo->toolTip().contains(QStringLiteral("修改属性")));

    const auto menuAction = [canvas](const QString &text) {
        for (QAction *a : canvas->actions())
            if (a->text() == text)
                return a;
        return static_cast<QAction *>(nullptr);
    };
    // ActionsContextMenu makes the canvas's own actions its right-click menu, so triggering them
    // here runs what the menu runs.
    QCOMPARE(canvas->contextMenuPolicy(), Qt::ActionsContextMenu);
    const int objects = int(doc.page().bands[head.band].objects.size());
    canvas->setSelection({id});
    menuAction(QStringLiteral("复制"))->trigger();
    menuAction(QStringLiteral("粘贴"))->trigger();
    // Paste adds one copy to the same band and selects it, and the copy keeps the edited text.
    QCOMPARE(doc.page().bands[head.band].objects.size(), objects + 1);
    QCOMPARE(doc.object(canvas->selection().value(0))->text, QStringLiteral("新表头"));
    menuAction(QStringLiteral("全选"))->trigger();
    // Select-all selects every object id the document holds.
    QCOMPARE(canvas->selection().size(), doc.allObjectIds().size());
}

QTEST_MAIN(TestReportDesigner)
#include "tst_ReportDesigner.moc"
