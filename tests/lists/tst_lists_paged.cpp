// The paged list base against a real "appserver --demo" with two rows a page, through a unit
// list of this test's own whose columns come from configuration rows.
#include "CaptureServer.h"
#include "ConfigRows.h"
#include "DemoServer.h"
#include "LoggedInClient.h"
#include "GridColumnsBuilder.h"
#include "GridView.h"
#include "ListLayoutSteps.h"
#include "LoginState.h"
#include "MemTable.h"
#include "MemTableModel.h"
#include "ModalDriver.h"
#include "PagedListTab.h"
#include "Requests.h"
#include "TextHelpers.h"
#include "TickedBatch.h"
#include "TestWrites.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>
#include <QTreeWidget>
#include <QSplitter>
#include <QTableView>
#include <QtTest>

namespace {

// Columns from fixed configuration rows through the column builder.
class UnitLayout : public ListLayoutSteps {
public:
    // Columns come from fixed configuration rows, so there is no layout to load from the server.
    void loadLayout(const QString &) override {}
    // Two configuration rows, name then namecode, are turned into grid columns behind the unitid
    // key field; the builder's returned string is passed straight back to the list.
    QString buildColumns(GridView &grid, const QString &) override {
        MemTable cfg;
        fillConfig(cfg, {CfgRow{"name", "单位名称"}, CfgRow{"namecode", "助记码"}});
        return BuildGridColumnsFromConfig(cfg, grid, grid.table(), PlainColumns(QStringLiteral("unitid")));
    }
    // The remaining layout steps do nothing, so rows, labels and export keep the paged base's own
    // behaviour.
    void rowsLoaded(GridView &) override {}
    void applyLabels(QWidget &) override {}
    void exportGrid(GridView &, QWidget &) override {}
};

// A paged unit list over aa_unit with three search entries, a two-node tree that narrows the rows,
// and a lines area showing the focused unit's own row.
class UnitList : public PagedListTab {
public:
    UnitList() : PagedListTab(QStringLiteral("单位目录"), QStringLiteral("单位目录")) {
        SetLayoutSteps(std::make_unique<UnitLayout>());
        // {t} in each condition takes the edit's text, as searchEntries checks; "显示全部" has no
        // condition, so it reads only when chosen in the drop-down.
        SetSearchEntries({{QStringLiteral("模糊查询"), QStringLiteral("(name like '%{t}%' or namecode like '%{t}%')")},
                          {QStringLiteral("编号"), QStringLiteral("unitid={t}")},
                          {QStringLiteral("显示全部"), QString()}});
        // The root's second child, 件, narrows the rows to one unit; TreeNode and
        // TreeNodeRightClick pick it as child(1).
        auto *root = new QTreeWidgetItem(QStringList{QStringLiteral("全部")});
        // The first node under the root is selected at show; it adds nothing.
        root->addChild(new QTreeWidgetItem(QStringList{QStringLiteral("所有单位")}));
        root->addChild(new QTreeWidgetItem(QStringList{QStringLiteral("件")}));
        TreeView1()->addTopLevelItem(root);
        // The lines grid reads aa_unit by the focused row's unitid, so each unit's lines hold
        // exactly one row, which the tests rely on.
        EnableLines(QStringLiteral("单位明细"), QStringLiteral("单位明细"),
                    {QStringLiteral("aa_unit"), QStringLiteral("unitid asc"), QStringLiteral("unitid")});
    }
    QString lastCondition;

protected:
    // Every read of the list goes to aa_unit ordered by unitid ascending, so row order matches the
    // demo's unit ids.
    RowsSource ListRows() const override {
        return {QStringLiteral("aa_unit"), QStringLiteral("unitid asc"), QStringLiteral("unitid"), QString()};
    }
    // "所有单位" adds no condition; any other node filters on its text as a quoted name, e.g. 件 gives
    // name='件' and one row.
    QString NodeCondition(const QTreeWidgetItem &node) const override {
        if (node.text(0) == QStringLiteral("所有单位"))
            return QString();
        return QStringLiteral("name='") + QuoteSqlText(node.text(0)) + QStringLiteral("'");
    }
};

// One character per paging flag in the order first, prior, next, last, all; page 1 of 2 gives
// "00111".
QString buttons(const PageButtons &b)
{
    QString s;
    for (bool on : {b.first, b.prior, b.next, b.last, b.all})
        s += on ? u'1' : u'0';
    return s;
}

// The paging buttons as they look: 1 for one drawn in the enabled blue.
QString looks(const UnitList &list)
{
    // Checks what is drawn rather than the enabled flags, so a button enabled but painted grey
    // would fail the comparison.
    QString s;
    for (const char *name : {"SpBtFirst", "SpBtPrior", "SpBtNext", "SpBtLast", "SpBtAll"}) {
        // grab() renders the button as it is currently painted.
        const QImage drawn = list.findChild<QToolButton *>(QLatin1String(name))->grab().toImage();
        bool blue = false;
        for (int y = 0; y < drawn.height() && !blue; ++y)
            for (int x = 0; x < drawn.width() && !blue; ++x) {
                const QColor c = drawn.pixelColor(x, y);
                // A single strongly blue pixel counts as the enabled colour; both loops stop once
                // one is found.
                blue = c.blue() > 150 && c.red() < 90 && c.green() < 90;
            }
        s += blue ? u'1' : u'0';
    }
    return s;
}

// Reads the grid's display text of column 0 row by row, which is the unit name from the first
// configuration row.
QStringList names(const UnitList &list)
{
    QStringList out;
    for (int r = 0; r < list.Grid()->rowCount(); ++r)
        out << list.Grid()->model()->displayText(r, 0);
    return out;
}

// A unit of the namecode "a", which groups before the demo's units.
QString addUnit(const QString &name)
{
    // TestWriteScope is held for the whole insert; an empty returned string means success, which
    // is how the callers check it.
    MemTable scratch;
    HttpClient client;
    const TestWriteScope write;
    const QString quoted = QStringLiteral("'") + name + QStringLiteral("'");
    // name='…' is the uniqueness condition, 单位名称 the caption used for it, and unitid the key
    // field.
    return PostInsert1(0, scratch, client, QStringLiteral("aa_unit"), QStringLiteral("name,namecode"),
                       quoted + QStringLiteral(",'a'"), QStringLiteral("name=") + quoted, QStringLiteral("单位名称"),
                       QStringLiteral("unitid"), 0, 0, 0, QStringLiteral("aa_unit"));
}

// A delete needing no right: confirmation "删除？", then one delete per ticked unitid; its true flag
// differs from the rename command's false.
PagedListTab::BatchCommand unitDelete()
{
    return {QString(), QString(), QStringLiteral("删除？"), WaitSaveText, QStringLiteral("aa_unit"), true,
            [](HttpClient &client, qint64 key) {
                return PostDelete1(client, QStringLiteral("aa_unit"), QStringLiteral("unitid=") + QString::number(key));
            }};
}

// The names of the rows in the order the grid shows them.
QStringList shownNames(const UnitList &list)
{
    // Keyed by view row, so the map's values come out in the order the grid shows them, including
    // after grouping.
    QMap<int, QString> shown;
    for (int row = 0; row < list.Rows().rowCount(); ++row)
        shown.insert(list.Grid()->viewRowOf(row), list.Rows().value(row, u"name").toString());
    // QMap iterates in ascending key order, which gives the grid order.
    return shown.values();
}

QString linesName(const UnitList &list)
{
    // Empty when the lines are closed or hold no row, so QTRY_COMPARE can poll it while a read is
    // still running.
    return list.LinesRows().isOpen() && list.LinesRows().rowCount() > 0 ? list.LinesRows().value(0, u"name").toString()
                                                                          : QString();
}

// Steps of the table: a paging button, "刷新", a search or the tree.
enum Step { First, Prior, Next, Last, All, Refresh, SearchNone, SearchOne, SearchEmpty, TreeNode, TreeRoot, TreeNodeRightClick };

} // namespace

// QList<int> must be a registered metatype before it can serve as a QTest data column.
Q_DECLARE_METATYPE(QList<int>)

class TestListsPaged : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void pagingStates_data();
    void pagingStates();
    void pastTheLastPageLowersThePage();
    void treeAndLineAreasKeepTheirSizesFromTheFirstShow();
    void searchEntries();
    void linesFollowTheLastFocusedRow();
    void rightClickMakesItsRowCurrentAndHighlighted();
    void refusedReadsShowTheServersMessage();
    void batchHandlesRowsLastToFirst();
    void batchWithoutTheRightSendsNothing();
    void batchDeleteInAGroupedGrid();

private:
    bool run(Step step);
    bool waitRows(const std::function<void()> &action);

    // A private demo server, so its two-row pages and added units affect no other test.
    DemoServer server_;
    LoggedInClient client_;
    // Rights as they were after login; init restores them because batchWithoutTheRightSendsNothing
    // clears them.
    QString rights_, rightName_;
    std::unique_ptr<UnitList> list_;
    std::unique_ptr<ModalDriver> driver_;
};

void TestListsPaged::initTestCase()
{
    InitStartValues();
    InitGlobalTexts();
    // Two rows a page against the demo's four units gives two pages, the basis of every paging
    // expectation below.
    QVERIFY2(server_.start({QStringLiteral("--page-size"), QStringLiteral("2"), QStringLiteral("--lookup-page-size"), QStringLiteral("2")}), qPrintable(server_.error()));
    QVERIFY2(client_.startWith(server_.port()), qPrintable(client_.error()));
    rights_ = RightDetail;
    rightName_ = RightName;
}

void TestListsPaged::init()
{
    RightDetail = rights_;
    RightName = rightName_;
    // The driver is created before the list so any modal box during the first load is handled or
    // recorded.
    driver_ = std::make_unique<ModalDriver>();
    list_ = std::make_unique<UnitList>();
    // Each test starts from a shown list whose first page has finished loading.
    QVERIFY(waitRows([&] { list_->show(); }));
}

void TestListsPaged::cleanup()
{
    // Any modal box that no expectation handled fails the test; the list goes before the driver.
    QVERIFY(driver_->unexpected.isEmpty());
    list_.reset();
    driver_.reset();
}

bool TestListsPaged::waitRows(const std::function<void()> &action)
{
    QSignalSpy loaded(list_.get(), &ListWindow::RowsLoadFinished);
    action();
    // QSignalSpy::wait waits for an emission after it starts, so this needs the load to finish
    // after action returns; an emission during action alone would time out.
    return loaded.wait(10000);
}

bool TestListsPaged::run(Step step)
{
    return waitRows([&] {
        switch (step) {
        // The first five steps are cast to PageAction by position, First as 0 through All as 4.
        case First: case Prior: case Next: case Last: case All:
            list_->PageTo(PageAction(int(step)));
            break;
        case Refresh:
            list_->LoadListRows();
            break;
        case SearchNone: case SearchOne: case SearchEmpty:
            // Index 0 is the "模糊查询" entry, so the text is matched against name and namecode.
            list_->ComboBox1()->setCurrentIndex(0);
            // No unit matches the first text, only 件 matches the second, and empty text reads
            // everything.
            list_->Edit1()->setText(step == SearchNone ? QStringLiteral("没有这种单位") : step == SearchOne ? QStringLiteral("件") : QString());
            list_->Search();
            break;
        case TreeNode: case TreeRoot: {
            QTreeWidgetItem *root = list_->TreeView1()->topLevelItem(0);
            QTreeWidgetItem *node = step == TreeRoot ? root : root->child(1);
            list_->TreeView1()->setCurrentItem(node);
            // setCurrentItem does not emit itemClicked, so the click is emitted by hand to start
            // the read.
            emit list_->TreeView1()->itemClicked(node, 0);
            break;
        }
        case TreeNodeRightClick: {
            QTreeWidget *tree = list_->TreeView1();
            // The child has no visible rectangle until its root is expanded, and the click needs
            // one.
            tree->expandAll();
            const QRect node = tree->visualItemRect(tree->topLevelItem(0)->child(1));
            // A real right-click, so the case checks that a right-click also reads the node, not
            // only a left one.
            QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, node.center());
            break;
        }
        }
    });
}

void TestListsPaged::pagingStates_data()
{
    QTest::addColumn<QList<int>>("steps");
    QTest::addColumn<QString>("buttons");   // 首页 上一页 下一页 尾页 全部
    QTest::addColumn<QStringList>("panels");
    QTest::addColumn<int>("rows");

    // Four units in two pages; the tests expect the page panel to count from 1.
    const QStringList page1 = {"总记录：4", "总页数：2", "当前页：1"}, page2 = {"总记录：4", "总页数：2", "当前页：2"};
    QTest::newRow("shown: page 1 of 2") << QList<int>{} << "00111" << page1 << 2;
    QTest::newRow("next to the last page") << QList<int>{Next} << "11001" << page2 << 2;
    QTest::newRow("prior back to page 1") << QList<int>{Next, Prior} << "00111" << page1 << 2;
    QTest::newRow("last page") << QList<int>{Last} << "11001" << page2 << 2;
    QTest::newRow("first after last") << QList<int>{Last, First} << "00111" << page1 << 2;
    // Everything on one page turns every paging button off, 全部 included.
    QTest::newRow("all rows") << QList<int>{All} << "00000" << QStringList{"总记录：4", "总页数：1", "当前页：1"} << 4;
    QTest::newRow("refresh keeps all rows") << QList<int>{All, Refresh} << "00000"
                                            << QStringList{"总记录：4", "总页数：1", "当前页：1"} << 4;
    // A tree click after 全部 reads in pages again, back on page 1.
    QTest::newRow("tree click after all: paged again") << QList<int>{All, TreeRoot} << "00111" << page1 << 2;
    QTest::newRow("refresh on page 2") << QList<int>{Next, Refresh} << "11001" << page2 << 2;
    // With no rows there are zero pages, yet the current page still reads 1 and every button is
    // off.
    QTest::newRow("no rows") << QList<int>{SearchNone} << "00000" << QStringList{"总记录：0", "总页数：0", "当前页：1"} << 0;
    QTest::newRow("exactly one page") << QList<int>{SearchOne} << "00000" << QStringList{"总记录：1", "总页数：1", "当前页：1"} << 1;
    QTest::newRow("empty search shows all") << QList<int>{SearchOne, SearchEmpty} << "00111" << page1 << 2;
    QTest::newRow("tree node adds its condition") << QList<int>{TreeNode} << "00000"
                                                  << QStringList{"总记录：1", "总页数：1", "当前页：1"} << 1;
    QTest::newRow("a right-click reads its node too") << QList<int>{TreeNodeRightClick} << "00000"
                                                      << QStringList{"总记录：1", "总页数：1", "当前页：1"} << 1;
}

void TestListsPaged::pagingStates()
{
    QFETCH(QList<int>, steps);
    for (int step : steps)
        QVERIFY(run(Step(step)));
    // The same expected string is checked against the flags and against the drawn buttons.
    QTEST(buttons(list_->PagingButtons()), "buttons");
    QTEST(looks(*list_), "buttons");
    QTEST((QStringList{list_->StatusText(0), list_->StatusText(1), list_->StatusText(2)}), "panels");
    QTEST(list_->Grid()->rowCount(), "rows");
    // Lines open exactly when the grid has a row to focus; the lines read finishes later, so it is
    // polled.
    QTRY_COMPARE(list_->LinesRows().isOpen(), list_->Grid()->rowCount() > 0);   // the focused row's lines
}

// The tree 160 pixels wide, the line area 204 high, whatever the window's size was before it showed.
void TestListsPaged::treeAndLineAreasKeepTheirSizesFromTheFirstShow()
{
    UnitList list;
    // A size set before the first show, which the splitters must not take over.
    list.resize(1000, 700);
    QSignalSpy rows(&list, &ListWindow::RowsLoadFinished);
    list.show();
    QVERIFY(rows.wait(10000));
    // Splitter1's first pane is the tree and Splitter2's second pane the lines area; both settle
    // after the show, hence polling.
    QTRY_COMPARE(list.findChild<QSplitter *>(QStringLiteral("Splitter1"))->sizes().value(0), 160);
    QTRY_COMPARE(list.findChild<QSplitter *>(QStringLiteral("Splitter2"))->sizes().value(1), 204);
}

// Rows gone on the server meanwhile: "下一页" lands on the new last page.
void TestListsPaged::pastTheLastPageLowersThePage()
{
    QVERIFY(run(SearchNone));
    list_->Edit1()->setText(QStringLiteral("t"));
    // unitid<=2 leaves at most two rows, so the restarted list has one page.
    QVERIFY(waitRows([&] { list_->RestartRows(QStringLiteral("unitid<=2")); }));
    QCOMPARE(list_->PageCount(), 1);
    // Next on the only page stays on page 1 and turns every paging button off.
    QVERIFY(run(Next));
    QCOMPARE(list_->CurPage(), 1);
    QCOMPARE(buttons(list_->PagingButtons()), QStringLiteral("00000"));
    QCOMPARE(list_->StatusText(2), QStringLiteral("当前页：1"));
}

void TestListsPaged::searchEntries()
{
    // "显示全部" with a text reads nothing; chosen in the drop-down it reads at once.
    list_->ComboBox1()->setCurrentIndex(2);
    list_->Edit1()->setText(QStringLiteral("件"));
    QSignalSpy loaded(list_.get(), &ListWindow::RowsLoadFinished);
    list_->Search();
    // Gives any wrongly started read time to finish, so a count of zero means none was started.
    QTest::qWait(200);
    QCOMPARE(loaded.count(), 0);
    // activated is what the drop-down emits on a user choice; setCurrentIndex alone does not emit
    // it.
    QVERIFY(waitRows([&] { emit list_->ComboBox1()->activated(2); }));
    QCOMPARE(list_->StatusText(0), QStringLiteral("总记录：4"));

    // The entry's places all get the text, an apostrophe doubled.
    list_->ComboBox1()->setCurrentIndex(0);
    // The apostrophe is doubled into the condition, so the search runs without error and simply
    // matches nothing.
    list_->Edit1()->setText(QStringLiteral("双'"));
    QVERIFY(waitRows([&] { list_->Search(); }));
    QCOMPARE(list_->StatusText(0), QStringLiteral("总记录：0"));
    // The "编号" entry gives unitid=3, which is the unit 米.
    list_->ComboBox1()->setCurrentIndex(1);
    list_->Edit1()->setText(QStringLiteral("3"));
    QVERIFY(waitRows([&] { list_->Search(); }));
    QCOMPARE(names(*list_), QStringList{QStringLiteral("米")});
}

// Three rows focused in a row while the first row's lines are being read: only the last
// row's lines are shown, and the middle one is never read.
void TestListsPaged::linesFollowTheLastFocusedRow()
{
    QVERIFY(run(All));
    // Waiting for the first row's lines first means the spy below counts only replies to the three
    // focus changes.
    QTRY_COMPARE(list_->LinesRows().rowCount(), 1);   // the first row's lines
    QSignalSpy lines(list_.get(), &PagedListTab::LinesLoadFinished);
    MemTable &rows = list_->Rows();
    const qint64 last = rows.value(3, u"unitid").toLongLong();
    list_->Grid()->setCurrentRow(1);
    list_->Grid()->setCurrentRow(2);
    // Three focus changes in quick succession; only the last one's lines should be read and shown.
    list_->Grid()->setCurrentRow(3);
    QCOMPARE(list_->FocusedBillId(), last);
    QVERIFY(lines.wait(10000));
    // Leaves time for a late reply for row 1 or 2 to show up as a second emission.
    QTest::qWait(300);   // a stale reply would come in meanwhile
    QCOMPARE(lines.count(), 1);
    QCOMPARE(lines.first().at(0).toLongLong(), last);
    QCOMPARE(list_->LinesRows().rowCount(), 1);
    QCOMPARE(list_->LinesRows().value(0, u"unitid").toLongLong(), last);
    QCOMPARE(list_->LinesGrid()->model()->displayText(0, 0), QStringLiteral("双"));
}

// A right-click on a row outside the ticks picks it: highlight, current row and lines agree.
// On a ticked row it keeps the ticks, which the menu's commands act on.
void TestListsPaged::rightClickMakesItsRowCurrentAndHighlighted()
{
    QVERIFY(run(All));
    QTRY_COMPARE(list_->LinesRows().rowCount(), 1);
    QCOMPARE(list_->Grid()->currentRow(), 0);
    QTableView *view = list_->Grid()->view();
    // A point 5 pixels into column 0, at the vertical middle of the given row, in viewport
    // coordinates.
    auto rowCentre = [view](int row) {
        return QPoint(view->columnViewportPosition(0) + 5, view->rowViewportPosition(row) + view->rowHeight(row) / 2);
    };
    const qint64 third = list_->Rows().value(2, u"unitid").toLongLong();
    QSignalSpy lines(list_.get(), &PagedListTab::LinesLoadFinished);
    // A right-click on an unticked row moves both current row and highlight to it and reads its
    // lines.
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, rowCentre(2));
    QCOMPARE(list_->Grid()->currentRow(), 2);
    QCOMPARE(list_->Grid()->selectedRows(), QList<int>{2});
    QTRY_VERIFY_WITH_TIMEOUT(!lines.isEmpty() && lines.last().at(0).toLongLong() == third, 10000);
    QCOMPARE(list_->LinesRows().value(0, u"unitid").toLongLong(), third);

    // With rows 1 and 2 ticked, a right-click on row 1 makes it current but keeps both ticks for
    // the menu's commands.
    list_->Grid()->setSelectedRows({1, 2});
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, rowCentre(1));
    QCOMPARE(list_->Grid()->currentRow(), 1);
    QCOMPARE(list_->Grid()->selectedRows(), (QList<int>{1, 2}));
}

// The server's refusal of a read is said in its words, not shown as an empty grid.
void TestListsPaged::refusedReadsShowTheServersMessage()
{
    QTRY_COMPARE(list_->LinesRows().rowCount(), 1);   // the first row's lines are in
    CaptureServer refusing;
    // Every request gets this refusal in the server's result shape.
    refusing.answerAll(R"({"result":[{"msg":"操作被阻止！\r\n原因：您没有此项权限！"}]})");
    const QString savedUrl = BaseUrl;
    // Requests go to the capture server from here on, with the same path after the host.
    BaseUrl = refusing.url() + QStringLiteral("/ROVAro/5.1/TServerMethods1/");
    QStringList seen;
    driver_->answerMessage(QStringLiteral("确定"), &seen);
    const bool loaded = waitRows([&] { list_->LoadListRows(); });
    // Restored before any check, so a failing QVERIFY cannot leave later tests pointing at the
    // capture server.
    BaseUrl = savedUrl;
    QVERIFY(loaded);
    QCOMPARE(seen, QStringList{QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！")});
    QCOMPARE(list_->Rows().rowCount(), 0);
}

void TestListsPaged::batchHandlesRowsLastToFirst()
{
    QVERIFY(run(All));
    QCOMPARE(names(*list_), (QStringList{"件", "套", "米", "双"}));
    // All four rows are ticked for the batch.
    list_->Grid()->selectAllRows(true);

    // Every row but 件 is refused: another row has that name already.
    PagedListTab::BatchCommand rename{QString(), QString(), QStringLiteral("改助记码？"), WaitSaveText, QStringLiteral("aa_unit"), false,
                                      [](HttpClient &client, qint64 key) {
                                          MemTable scratch;
                                          const QString id = QStringLiteral("unitid=") + QString::number(key);
                                          // Each row's namecode is set to zz with name='件' as the
                                          // uniqueness condition, so every row but 件 is refused.
                                          return PostUpdate1(0, scratch, client, QStringLiteral("aa_unit"),
                                                             QStringLiteral("namecode='zz'"), id,
                                                             QStringLiteral("name='件'"), id, QStringLiteral("aa_unit"),
                                                             QStringLiteral("unitid"));
                                      }};
    QStringList seen;
    // Answers the confirmation; the box that follows, listing the failures, is recorded by class
    // name and closed.
    driver_->answerMessage(QStringLiteral("是"), &seen);
    driver_->expect([&](QWidget *box) {
        seen << QString::fromLatin1(box->metaObject()->className());
        box->close();
    });
    QSignalSpy finished(list_.get(), &PagedListTab::BatchFinished);
    list_->RunBatchCommand(rename);
    QVERIFY(finished.wait(10000));
    const QString failures = finished.first().at(0).toString();
    const QStringList lines = failures.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // The rows are handled last to first, so the three failures are numbered 4, 3 and 2 in that
    // order.
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines[0].startsWith(QStringLiteral("序号4：")) && lines[1].startsWith(QStringLiteral("序号3："))
                 && lines[2].startsWith(QStringLiteral("序号2：")), qPrintable(failures));
    QTRY_COMPARE(seen.size(), 2);
    QCOMPARE(seen[0], QStringLiteral("改助记码？"));
    QCOMPARE(seen[1], QStringLiteral("TFrm_Clt_ShowBillInfo"));
    // The list is read again after this batch, so 件's new namecode shows.
    QCOMPARE(list_->Rows().value(0, u"namecode").toString(), QStringLiteral("zz"));   // re-read
    QVERIFY(list_->Rows().value(1, u"namecode").toString() != QStringLiteral("zz"));

    // A delete of 套 (still in use: refused) and two new units: the new ones leave the grid;
    // the counts stay until the next read.
    for (const char *name : {"卷", "箱"})
        QCOMPARE(addUnit(QString::fromUtf8(name)), QString());
    QVERIFY(run(Refresh));
    QCOMPARE(names(*list_), (QStringList{"件", "套", "米", "双", "卷", "箱"}));
    seen.clear();
    list_->Grid()->selectAllRows(false);
    // Ticks 套, 卷 and 箱, the rows at 1, 4 and 5.
    for (int row : {1, 4, 5})
        list_->Grid()->view()->selectionModel()->select(list_->Grid()->view()->model()->index(row, 0),
                                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const PagedListTab::BatchCommand remove = unitDelete();
    driver_->answerMessage(QStringLiteral("是"), &seen);
    driver_->expect([&](QWidget *box) { box->close(); });
    QSignalSpy removed(list_.get(), &PagedListTab::BatchFinished);
    list_->RunBatchCommand(remove);
    QVERIFY(removed.wait(10000));
    const QStringList refused = removed.first().at(0).toString().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(refused.size(), 1);
    // Only 套, row 2, is refused; the two new units are deleted.
    QVERIFY(refused.first().startsWith(QStringLiteral("序号2：")));
    // Deleted rows leave the grid without a new read.
    QCOMPARE(names(*list_), (QStringList{"件", "套", "米", "双"}));
    QCOMPARE(list_->StatusText(0), QStringLiteral("总记录：4"));   // the count follows the deletes
    QVERIFY(list_->RowsLoaded());
    QTRY_COMPARE(driver_->pending(), 0);
    // A fresh read gives the same count as after the deletes.
    QVERIFY(run(Refresh));
    QCOMPARE(list_->StatusText(0), QStringLiteral("总记录：4"));
}

void TestListsPaged::batchWithoutTheRightSendsNothing()
{
    // With no rights loaded the command's right is missing, so the batch stops at its message.
    RightDetail.clear();
    RightName.clear();
    bool sent = false;
    PagedListTab::BatchCommand command{QStringLiteral("0100104"), QStringLiteral("操作被阻止！"), QStringLiteral("删除？"),
                                       WaitSaveText, QStringLiteral("aa_unit"), true, [&](HttpClient &, qint64) {
                                           sent = true;
                                           return QString();
                                       }};
    QStringList seen;
    driver_->answerMessage(QStringLiteral("确定"), &seen);
    list_->RunBatchCommand(command);
    QCOMPARE(seen, QStringList{QStringLiteral("操作被阻止！")});
    // The per-row callback never ran, so nothing was sent to the server.
    QVERIFY(!sent);
}

// Grouped by 助记码: the failure lines number the rows as the indicator does, not by their place
// among the group rows; the row shown after the deleted current one becomes current and its
// lines are shown; with nothing ticked the delete says so and asks nothing.
void TestListsPaged::batchDeleteInAGroupedGrid()
{
    for (const char *name : {"卷", "箱"})
        QCOMPARE(addUnit(QString::fromUtf8(name)), QString());
    QVERIFY(run(All));
    GridView *grid = list_->Grid();
    // Grouped by column 1, the namecode; both new units have namecode a, which groups before the
    // demo's units.
    grid->setGroupColumns({1});
    grid->selectAllRows(false);
    QStringList seen;
    driver_->answerMessage(QStringLiteral("确定"), &seen);
    // Nothing is ticked, so the delete shows NothingTickedText and asks no confirmation.
    list_->RunBatchCommand(unitDelete());
    QCOMPARE(seen, QStringList{NothingTickedText});

    MemTable &rows = list_->Rows();
    QVERIFY(rows.locate(u"name", QStringLiteral("套")));   // in use: refused
    // 套 is still in use, so its delete will be refused.
    const int used = rows.recNo();
    // 箱, the last row of the table and of the first group: the table's cursor goes back to 卷,
    // the grid's next row is the first of the next group.
    QVERIFY(rows.locate(u"name", QStringLiteral("箱")));
    const int gone = rows.recNo();
    QCOMPARE(gone, rows.rowCount() - 1);
    const QStringList before = shownNames(*list_);
    // The row shown right after 箱 in view order, expected to be current once 箱 is gone.
    const QString next = before.value(before.indexOf(QStringLiteral("箱")) + 1);
    QVERIFY(!next.isEmpty() && next != QStringLiteral("卷"));
    // The number the row indicator gives 套; group rows push its view row away from that number.
    const int number = grid->rowNumber(grid->viewRowOf(used));
    QVERIFY(number > 0 && number != grid->viewRowOf(used) + 1);
    grid->setCurrentRow(gone);
    QTRY_COMPARE(list_->FocusedBillId(), rows.value(gone, u"unitid").toLongLong());
    QTRY_COMPARE(linesName(*list_), QStringLiteral("箱"));
    // Both rows are ticked, with 箱 current and its lines shown.
    grid->setSelectedRows({used, gone});

    seen.clear();
    driver_->answerMessage(QStringLiteral("是"), &seen);
    driver_->expect([&](QWidget *box) { box->close(); });
    QSignalSpy finished(list_.get(), &PagedListTab::BatchFinished);
    list_->RunBatchCommand(unitDelete());
    QVERIFY(finished.wait(10000));
    // Only the confirmation text is recorded; the failure box is closed by the expectation without
    // being recorded.
    QCOMPARE(seen, QStringList{QStringLiteral("删除？")});
    const QStringList refused = finished.first().at(0).toString().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(refused.size(), 1);
    // The refusal carries the indicator's number for 套, not its view row plus one.
    QVERIFY2(refused.first().startsWith(QStringLiteral("序号") + QString::number(number) + QStringLiteral("：")),
             qPrintable(refused.first()));
    QVERIFY(!rows.locate(u"name", QStringLiteral("箱")));
    // The grid's next row after 箱, not the table's 卷, becomes current.
    QCOMPARE(rows.value(grid->currentRow(), u"name").toString(), next);
    QCOMPARE(list_->FocusedBillId(), rows.value(grid->currentRow(), u"unitid").toLongLong());
    // The new current row's lines are read and shown in place of 箱's.
    QTRY_COMPARE(linesName(*list_), next);
    QCOMPARE(list_->LinesRows().rowCount(), 1);
}

QTEST_MAIN(TestListsPaged)
#include "tst_lists_paged.moc"
