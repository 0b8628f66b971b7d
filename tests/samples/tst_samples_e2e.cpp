// The sample windows against "appserver --demo": a sample added with two raw-material lines,
// edited, three samples batch-updated and one deleted, each seen again after a refresh.

#include "AA_GoodsEdit1.h"
#include "AA_GoodsList.h"
#include "DateBox.h"
#include "AA_GoodsSelect1.h"
#include "AA_PatchEdit1.h"
#include "ActivityIndicator.h"
#include "Clt_DM2.h"
#include "GridCfgRequests.h"
#include "GridColumnConfig.h"
#include "GridView.h"
#include "HttpClient.h"
#include "LocalStore.h"
#include "LookupsRegistration.h"
#include "LoggedInClient.h"
#include "LoginState.h"
#include "MemTable.h"
#include "MemTableModel.h"
#include "ModalDriver.h"
#include "Requests.h"
#include "Services.h"
#include "Worker.h"
#include "TestWrites.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QToolButton>
#include <QTreeWidget>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

namespace {

// The captions of the labels that the configuration re-captions in container.
QStringList plainLabelTexts(const QWidget &container)
{
    // findChildren searches the whole tree under container; only the label named LB_UpdateLog is
    // left out.
    QStringList texts;
    for (const QLabel *label : container.findChildren<QLabel *>())
        if (label->objectName() != QLatin1String("LB_UpdateLog"))
            texts << label->text();
    return texts;
}

QString labelOf(const QWidget &container, const QWidget *field)
{
    // The first label whose buddy is field gives the caption; "<no label>" is returned when none
    // is found, which no expected caption equals, so the comparison fails.
    for (const QLabel *label : container.findChildren<QLabel *>())
        if (label->buddy() == field)
            return label->text();
    return QStringLiteral("<no label>");
}

// The operator's configuration of grid with column hidden, saved to the server.
void HideConfiguredColumn(const QString &grid, const QString &column)
{
    HttpClient client;
    MemTable config;
    // Any source except None will do; the table is then edited and written back as this operator's
    // layout.
    QVERIFY(LoadGridCfgTable(config, client, grid, false) != GridCfgSource::None);
    QVERIFY(config.locate(u"s_truecolname", column));
    config.edit();
    config.setFieldValue(u"m_showflag", false);
    config.post();
    // The write sits inside a TestWriteScope, as every write to the server in these tests does.
    const TestWriteScope write;
    // An empty string means the server took the save. A failed check here returns only from this
    // helper, so its callers look at currentTestFailed before going on.
    QCOMPARE(SaveGridColumns(client, grid, GridColumnsSaveOf(config, OpId, grid)), QString());
}

} // namespace

class TestSamplesE2e : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void keepSamplesWithTheirLines();
    void printMenuSendsTheSelectedSamplesBottomUp();
    void unprintedSamplesShowTheWaitingPicture();
    void treeMenuReloadsExpandsAndCollapses();
    void labelsFollowTheSampleConfiguration();
    void editedSampleKeepsItsThumbnailInTheList();
    void editorLinesFollowTheirConfiguration();
    void linesTakeNoSortAndEscAsksNothing();
    void lineLayoutAsksBeforeTheConfigurationOpens();
    void editKeepsTheCurrentRowWithoutAReadOfTheList();
    void movementsAndLogOfTheCurrentSample();
    void batchUpdateWritesTheRowsInPlace();
    void enterInThePatchBoxMovesToConfirm();
    void aSampleDeletedElsewhereIsReportedGone();
    void batchKeepsTheCurrentRowUnderTheCursor();
    void materialLineDeletedElsewhereIsNamedAsShown();
    void pickerColumnsFollowTheSampleConfiguration();
    void pickerGridsAndTheirIndicators();
    void theHintOpensTheSampleGridConfiguration();
    void updatePeriodIsTypedOrRefused();
    void cleanupTestCase();

private:
    bool refreshWithCode(const QString &code);
    bool save(TFrm_AA_GoodsEdit1 &editor, bool exitAfter);
    bool openEditor(TFrm_AA_GoodsEdit1 &editor);
    void addLine(TFrm_AA_GoodsEdit1 &editor, const QString &name, double qty, double price);

    // Logged in as the demo administrator by initTestCase and kept for the whole run.
    LoggedInClient client_;
    // One sample list shared by every test, so criteria, rows, ticks and the current row left by
    // one test are what the next one starts from.
    std::unique_ptr<TFrm_AA_GoodsList> list_;
    // Answers the message boxes and modal windows the tests expect, and records in unexpected any
    // it was not told about.
    ModalDriver driver_;
    // One call of the label print service, as the recorder set in initTestCase catches it.
    struct LabelPrint {
        int styleId;
        QList<qint64> goodsIds;
        MemTable *list;
    };
    // Filled by the print recorder; printMenuSendsTheSelectedSamplesBottomUp clears it before its
    // one print.
    std::vector<LabelPrint> printed_;
};

void TestSamplesE2e::initTestCase()
{
    InitStartValues();
    InitGlobalTexts();
    // The server session comes first, because the lookups and the list below read from it.
    QVERIFY2(client_.start(DemoAdministrator), qPrintable(client_.error()));
    RegisterLookups();   // the list's columns and field list come from the grid configuration
    // Made before the list is shown so the list's print-status column finds its pictures.
    Clt_DM1 = new TClt_DM1(this);   // the print-status pictures
    // The print service is replaced by a recorder, so a chosen style only records its style id,
    // the sample ids and the table.
    Services().stock.PrintSampleLabels.set([this](QWidget *, int styleId, const QList<qint64> &goodsIds, MemTable *list) {
        printed_.push_back({styleId, goodsIds, list});
    });
    list_ = std::make_unique<TFrm_AA_GoodsList>();
    // The spy exists before show, so a load that ends while waiting is counted; up to 20 seconds
    // are allowed.
    QSignalSpy rows(list_.get(), &ListWindow::RowsLoadFinished);
    list_->show();
    QVERIFY(rows.wait(20000));
    // The demo data must give the list at least one row, which later tests take for granted.
    QVERIFY(list_->Rows().rowCount() > 0);
}

// Only the samples whose code contains code, read again.
bool TestSamplesE2e::refreshWithCode(const QString &code)
{
    // Only the sample-code criterion is ticked and filled here; criteria ticked earlier stay
    // ticked.
    list_->CriterionCheck(QStringLiteral("样品编号："))->setChecked(true);
    qobject_cast<QLineEdit *>(list_->CriterionInput(QStringLiteral("样品编号：")))->setText(code);
    // The spy is made before the search button is pressed, so the load that button starts is the
    // one waited for.
    QSignalSpy rows(list_.get(), &ListWindow::RowsLoadFinished);
    list_->SpeedButton28Click();
    return rows.wait(20000);
}

bool TestSamplesE2e::openEditor(TFrm_AA_GoodsEdit1 &editor)
{
    // Show can load the record at once, so each spy's count is looked at before waiting; both the
    // record and its material lines must be in.
    QSignalSpy loaded(&editor, &RecordEditor::RecordLoaded);
    QSignalSpy lines(&editor, &TFrm_AA_GoodsEdit1::MaterialsLoaded);
    editor.show();
    return (loaded.count() > 0 || loaded.wait(20000)) && (lines.count() > 0 || lines.wait(20000));
}

void TestSamplesE2e::addLine(TFrm_AA_GoodsEdit1 &editor, const QString &name, double qty, double price)
{
    // The button appends an empty line; the cursor is then moved to the last line so the new one
    // is filled.
    editor.SpeedButton1Click();
    MemTable &lines = editor.FDM_Detail1();
    lines.setRecNo(lines.rowCount() - 1);
    lines.edit();
    lines.setFieldValue(u"name", name);
    lines.setFieldValue(u"qty", qty);
    lines.setFieldValue(u"price", price);
    // Posting computes the line's amount from qty and price (keepSamplesWithTheirLines checks 3 ×
    // 2.5 = 7.5).
    lines.post();
}

bool TestSamplesE2e::save(TFrm_AA_GoodsEdit1 &editor, bool exitAfter)
{
    QSignalSpy finished(&editor, &RecordEditor::SaveFinished);
    // exitAfter picks BitBtn2, otherwise BitBtn1; the result is the boolean first argument of
    // SaveFinished.
    editor.findChild<QPushButton *>(exitAfter ? QStringLiteral("BitBtn2") : QStringLiteral("BitBtn1"))->click();
    return finished.wait(20000) && finished.first().at(0).toBool();
}

void TestSamplesE2e::keepSamplesWithTheirLines()
{
    // The apostrophe puts a quote into every statement that carries the code; the millisecond
    // clock modulo 100000 makes repeated runs likely to use different codes.
    const QString code = QStringLiteral("E2E'%1").arg(QDateTime::currentMSecsSinceEpoch() % 100000);
    {
        TFrm_AA_GoodsEdit1 editor(0, &list_->Sink(), list_.get());
        QVERIFY(openEditor(editor));
        editor.Edit(1)->setText(QStringLiteral("端到端样品"));
        editor.Edit(3)->setText(code);
        // The purchase price typed as "12.50" comes back from the list as 12.5.
        editor.Edit(10)->setText(QStringLiteral("12.50"));
        addLine(editor, QStringLiteral("面料"), 3, 2.5);
        addLine(editor, QStringLiteral("纽扣"), 10, 0.2);
        // The first line's amount is 3 × 2.5 = 7.5, worked out in the editor before the save.
        QCOMPARE(editor.FDM_Detail1().value(0, u"amt").toDouble(), 7.5);
        QVERIFY(save(editor, true));
    }
    QVERIFY(refreshWithCode(code));
    QCOMPARE(list_->Rows().rowCount(), 1);
    QCOMPARE(list_->Rows().value(0, u"name").toString(), QStringLiteral("端到端样品"));
    QCOMPARE(list_->Rows().value(0, u"inprice").toDouble(), 12.5);
    QTRY_VERIFY_WITH_TIMEOUT(list_->LinesRows().isOpen() && list_->LinesRows().rowCount() == 2, 20000);
    // The second line's amount is 10 × 0.2 = 2.0, as stored and read back.
    QCOMPARE(list_->LinesRows().value(1, u"amt").toDouble(), 2.0);
    // The lines are read with their keys first, whatever columns the configuration shows.
    QVERIFY2(list_->DetailFields().startsWith(QLatin1String("goodsid,goodsmaterialsid,")), qPrintable(list_->DetailFields()));
    QVERIFY(list_->LinesRows().value(0, u"goodsmaterialsid").toLongLong() > 0);

    {
        // With the first argument 1 the editor opens the list's current row, as the check on its
        // code shows.
        list_->Grid()->setCurrentRow(0);
        TFrm_AA_GoodsEdit1 editor(1, &list_->Sink(), list_.get());
        QVERIFY(openEditor(editor));
        QCOMPARE(editor.Edit(3)->text(), code);
        QCOMPARE(editor.FDM_Detail1().rowCount(), 2);
        editor.Edit(1)->setText(QStringLiteral("端到端样品'改"));
        editor.FDM_Detail1().first();
        // Deletes the first line, leaving the button line as the only one after the save.
        editor.FDM_Detail1().deleteRow();
        QVERIFY(save(editor, true));
    }
    QVERIFY(refreshWithCode(code));
    QCOMPARE(list_->Rows().value(0, u"name").toString(), QStringLiteral("端到端样品'改"));
    QTRY_VERIFY_WITH_TIMEOUT(list_->LinesRows().isOpen() && list_->LinesRows().rowCount() == 1, 20000);
    QCOMPARE(list_->LinesRows().value(0, u"name").toString(), QStringLiteral("纽扣"));

    // Three samples of the demo, ticked, get brand 2.
    QVERIFY(refreshWithCode(QStringLiteral("YP0001")));
    QVERIFY(list_->Rows().rowCount() >= 3);
    QItemSelectionModel *selection = list_->Grid()->view()->selectionModel();
    selection->clearSelection();
    QList<qint64> ticked;
    // Each row is added to the selection in turn, and the id of the last selected row is taken,
    // which is the row just added as long as rows are selected in ascending order.
    for (int row = 0; row < 3; ++row) {
        selection->select(list_->Grid()->view()->model()->index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        ticked << list_->Rows().value(list_->Grid()->selectedRows().last(), u"goodsid").toLongLong();
    }
    QCOMPARE(list_->Grid()->selectedRows().size(), 3);
    QSignalSpy batch(list_.get(), &PagedListTab::BatchFinished);
    // The patch gives the field, its new value, the field of its shown name and that name.
    list_->StartBatchUpdate({QStringLiteral("brandid"), 2, QStringLiteral("by_goodsbrand"), QStringLiteral("品牌")});
    QVERIFY(batch.wait(20000));
    // An empty first argument means the batch ended without an error.
    QCOMPARE(batch.first().at(0).toString(), QString());
    QVERIFY(refreshWithCode(QStringLiteral("YP0001")));
    // After the refresh each ticked sample is found by id, whatever its row is now.
    for (qint64 id : ticked) {
        QVERIFY(list_->Rows().locate(u"goodsid", id));
        QCOMPARE(list_->Rows().fieldValue(u"brandid").toInt(), 2);
    }

    // The new sample goes; the list no longer finds it.
    QVERIFY(refreshWithCode(code));
    list_->Grid()->selectAllRows(true);
    QStringList seen;
    // The delete confirmation is answered with "是".
    driver_.answerMessage(QStringLiteral("是"), &seen);
    QSignalSpy deleted(list_.get(), &PagedListTab::BatchFinished);
    list_->SpBtDeleteClick();
    QVERIFY(deleted.wait(20000));
    QCOMPARE(deleted.first().at(0).toString(), QString());
    QVERIFY(refreshWithCode(code));
    QCOMPARE(list_->Rows().rowCount(), 0);
}

// "打印" lists the label styles (not the bill styles); a style prints the selected samples,
// visited from the bottom-most row up, and counts them in the list's rows.
void TestSamplesE2e::printMenuSendsTheSelectedSamplesBottomUp()
{
    QSqlQuery insert(LocalStore::database(LocalFile::PrintCfg));
    // One label style and one bill style with the same number 9; they differ in file name, style
    // name and flag1, and only the label style may appear in the menu.
    QVERIFY(insert.exec(QStringLiteral("insert into printcfg (PrintFile, stylename, curno, flag1, flag2, qty, defaultstyle) "
                                       "values ('Sample_label9.fr3', '标签九', 9, 0, 0, 1, 0), "
                                       "('st_bill9.fr3', '单据九', 9, 1, 0, 1, 0)")));
    QVERIFY(refreshWithCode(QStringLiteral("YP0001")));
    QVERIFY(list_->Rows().rowCount() >= 2);
    QItemSelectionModel *selection = list_->Grid()->view()->selectionModel();
    selection->clearSelection();
    for (int row : {0, 1})
        selection->select(list_->Grid()->view()->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The selected rows in view order, read before the menu is opened.
    const QList<int> shown = list_->Grid()->selectedRows();

    list_->findChild<QToolButton *>(QStringLiteral("SpeedButton19"))->click();
    QMenu *menu = list_->findChild<QMenu *>(QStringLiteral("PM_Print"));
    QVERIFY(menu);
    QStringList captions;
    QAction *label = nullptr;
    for (QAction *item : menu->actions()) {
        captions << item->text();
        if (item->text() == QStringLiteral("标签九"))
            label = item;
    }
    QVERIFY2(!captions.contains(QStringLiteral("单据九")), qPrintable(captions.join(u',')));
    QVERIFY(label);
    printed_.clear();
    label->trigger();
    menu->close();
    QCOMPARE(printed_.size(), size_t(1));
    // The style id is the number after "DefaultName_" in the action's object name: "DefaultName_9"
    // gives 9.
    QCOMPARE(printed_[0].styleId, label->objectName().mid(QStringLiteral("DefaultName_").size()).toInt());
    // Bottom-up: the second selected row's sample comes first, the first one's second.
    QCOMPARE(printed_[0].goodsIds, (QList<qint64>{list_->Rows().value(shown[1], u"goodsid").toLongLong(),
                                                  list_->Rows().value(shown[0], u"goodsid").toLongLong()}));
    // The print service gets the list's own table, not a copy.
    QCOMPARE(printed_[0].list, &list_->Rows());
}

// A sample not printed yet shows the print-status picture with "待打印"; a printed one shows nothing.
void TestSamplesE2e::unprintedSamplesShowTheWaitingPicture()
{
    QVERIFY(refreshWithCode(QStringLiteral("YP0001")));
    const QAbstractItemModel *model = list_->Grid()->view()->model();
    int column = -1;
    // The column is found by its header caption; if two headers matched, the last would win.
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->headerData(c, Qt::Horizontal).toString() == QStringLiteral("打印状态"))
            column = c;
    QVERIFY(column >= 0);
    MemTable &rows = list_->Rows();
    QVERIFY(rows.rowCount() >= 2);
    // Row 1 is marked printed (printqty 1) and row 0 unprinted (printqty 0), set locally without a
    // write to the server.
    rows.setRecNo(1);
    rows.edit();
    rows.setFieldValue(u"printqty", 1);
    rows.post();
    rows.setRecNo(0);
    rows.edit();
    rows.setFieldValue(u"printqty", 0);
    rows.post();
    // The unprinted row shows the caption as text and a picture in the decoration role; the
    // printed one shows neither.
    QCOMPARE(model->data(model->index(0, column)).toString(), QStringLiteral("待打印"));
    QVERIFY(!model->data(model->index(0, column), Qt::DecorationRole).value<QPixmap>().isNull());
    QCOMPARE(model->data(model->index(1, column)).toString(), QString());
    QVERIFY(model->data(model->index(1, column), Qt::DecorationRole).value<QPixmap>().isNull());
}

// The category tree's pop-up: "刷新" reads the tree again, "展开" and "收拢" the whole tree.
void TestSamplesE2e::treeMenuReloadsExpandsAndCollapses()
{
    QTreeWidget *tree = list_->TreeView1();
    QTRY_VERIFY_WITH_TIMEOUT(tree->topLevelItemCount() > 0, 20000);
    auto *menu = list_->findChild<QMenu *>(QStringLiteral("TreePop1"));
    QVERIFY(menu);
    QCOMPARE(tree->contextMenuPolicy(), Qt::CustomContextMenu);
    QHash<QString, QAction *> items;
    for (QAction *item : menu->actions())
        items.insert(item->text(), item);
    QVERIFY(items.contains(QStringLiteral("刷新")) && items.contains(QStringLiteral("展开")) && items.contains(QStringLiteral("收拢")));

    // Only items with children are checked, since a leaf has nothing to expand.
    auto allExpanded = [tree](bool expanded) {
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->childCount() > 0 && (*it)->isExpanded() != expanded)
                return false;
        return true;
    };
    items.value(QStringLiteral("收拢"))->trigger();
    QVERIFY(allExpanded(false));
    items.value(QStringLiteral("展开"))->trigger();
    QVERIFY(allExpanded(true));

    // All items at every level, counted before the tree is cleared, so the reload must bring back
    // the same number.
    const int nodes = int(tree->findItems(QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive).size());
    QVERIFY(nodes > 1);
    QSignalSpy reloaded(list_.get(), &TFrm_AA_GoodsList::TreeLoaded);
    // Clearing first shows that the reload builds the tree again rather than keeping what was
    // there.
    tree->clear();
    items.value(QStringLiteral("刷新"))->trigger();
    QVERIFY(reloaded.wait(20000));
    QCOMPARE(int(tree->findItems(QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive).size()), nodes);
}

// With the demo's configuration every label of the editor and of the first criteria page has its
// caption. A renamed column renames its labels in both, a hidden one blanks them, and the reset
// configuration brings the designed captions back.
void TestSamplesE2e::labelsFollowTheSampleConfiguration()
{
    const QString grid = QStringLiteral("样品目录主项");
    auto *criteria = list_->findChild<QWidget *>(QStringLiteral("GridPanel1"));
    QVERIFY(criteria);
    // Opens a new-sample editor and waits until its labels are applied, so check sees captions
    // from the configuration.
    auto editorLabels = [this](const std::function<void(TFrm_AA_GoodsEdit1 &)> &check) {
        TFrm_AA_GoodsEdit1 editor(0, &list_->Sink(), list_.get());
        QSignalSpy labels(&editor, &RecordEditor::LabelsApplied);
        QVERIFY(openEditor(editor));
        QVERIFY(labels.count() > 0 || labels.wait(20000));
        check(editor);
    };
    // Lays the list out again from the configuration and waits for the rows it reads.
    auto relayout = [this] {
        QSignalSpy rows(list_.get(), &ListWindow::RowsLoadFinished);
        list_->LoadListLayout(ListWindow::LayoutMode::Rows);
        return rows.wait(20000);
    };

    // No label in the criteria is blank, and the code criterion has its designed caption.
    QVERIFY(!plainLabelTexts(*criteria).contains(QString()));
    QVERIFY(plainLabelTexts(*criteria).contains(QStringLiteral("样品编号：")));
    editorLabels([](TFrm_AA_GoodsEdit1 &editor) {
        for (const char *panel : {"GridPanel1", "GridPanel2", "GridPanel3"}) {
            const QStringList texts = plainLabelTexts(*editor.findChild<QWidget *>(QLatin1String(panel)));
            QVERIFY2(!texts.isEmpty() && !texts.contains(QString()), panel);
        }
    });

    HttpClient client;
    MemTable config;
    // The demo's layout must come from the server, so the edit below changes a stored row.
    QCOMPARE(LoadGridCfgTable(config, client, grid, false), GridCfgSource::Server);
    // Rows are found by their designed caption: the code column is renamed, and the first string
    // column is hidden.
    for (const auto &[caption, field, value] : {std::tuple{"样品编号", u"m_colcaption", QVariant(QStringLiteral("货号"))},
                                                std::tuple{"字符型1", u"m_showflag", QVariant(false)}}) {
        QVERIFY(config.locate(u"d_colcaption", QString::fromUtf8(caption)));
        config.edit();
        config.setFieldValue(field, value);
        config.post();
    }
    const TestWriteScope write;
    // The save is a real write and sits in a TestWriteScope.
    QCOMPARE(SaveGridColumns(client, grid, GridColumnsSaveOf(config, OpId, grid)), QString());
    editorLabels([](TFrm_AA_GoodsEdit1 &editor) {
        QCOMPARE(labelOf(editor, editor.Edit(3)), QStringLiteral("货号："));
        QCOMPARE(labelOf(editor, editor.EditS(1)), QString());
        QVERIFY(!editor.EditS(1)->isHidden());   // the field stays, without its caption
        QCOMPARE(labelOf(editor, editor.EditS(2)), QStringLiteral("字符型2："));
        QCOMPARE(labelOf(editor, editor.Edit(1)), QStringLiteral("样品名称："));
    });
    QVERIFY(relayout());
    QVERIFY(plainLabelTexts(*criteria).contains(QStringLiteral("货号：")));
    QVERIFY(!plainLabelTexts(*criteria).contains(QStringLiteral("样品编号：")));

    // Resetting the server's configuration brings back the designed captions in both the list and
    // the editor.
    QCOMPARE(ResetGridColumns(client, grid), QString());
    QVERIFY(relayout());
    QVERIFY(plainLabelTexts(*criteria).contains(QStringLiteral("样品编号：")));
    editorLabels([](TFrm_AA_GoodsEdit1 &editor) {
        QCOMPARE(labelOf(editor, editor.Edit(3)), QStringLiteral("样品编号："));
        QCOMPARE(labelOf(editor, editor.EditS(1)), QStringLiteral("字符型1："));
    });
}

// The saved row replaces the list's row, except its thumbnail and picture name, which the
// server's row does not carry.
void TestSamplesE2e::editedSampleKeepsItsThumbnailInTheList()
{
    // A sample of the demo that has a picture.
    QVERIFY(refreshWithCode(QStringLiteral("YP00001")));
    MemTable &rows = list_->Rows();
    QVERIFY(rows.rowCount() >= 1);
    // Thumbnails are read after the rows, so the check waits until the first row's picture
    // arrives.
    QTRY_VERIFY_WITH_TIMEOUT(!rows.value(0, u"picfile").toByteArray().isEmpty(), 20000);
    const QByteArray picture = rows.value(0, u"picfile").toByteArray();
    const QString fileName = rows.value(0, u"by_filename").toString();
    QVERIFY(!picture.isEmpty() && !fileName.isEmpty());

    list_->Grid()->setCurrentRow(0);
    TFrm_AA_GoodsEdit1 editor(1, &list_->Sink(), list_.get());
    QVERIFY(openEditor(editor));
    editor.Edit(1)->setText(QStringLiteral("带图样品"));
    QVERIFY(save(editor, true));
    // No refresh: the list's row itself must show the new name with its picture and picture name
    // unchanged.
    QCOMPARE(rows.value(0, u"name").toString(), QStringLiteral("带图样品"));
    QCOMPARE(rows.value(0, u"picfile").toByteArray(), picture);
    QCOMPARE(rows.value(0, u"by_filename").toString(), fileName);
}

// "修改" of the second row through the list's own command: the saved row is written in place and
// stays current, and the list is not read again; "保存新增" adds a row and leaves the current one.
void TestSamplesE2e::editKeepsTheCurrentRowWithoutAReadOfTheList()
{
    QVERIFY(refreshWithCode(QStringLiteral("YP")));
    MemTable &rows = list_->Rows();
    QVERIFY(rows.rowCount() >= 3);
    // Row 1 is made current so an edit that reset the current row to 0 would show.
    list_->Grid()->setCurrentRow(1);
    const qint64 edited = rows.value(1, u"goodsid").toLongLong();
    const int count = rows.rowCount();
    bool saved = false;
    // Tells the modal driver how to handle the editor that the list's edit command opens: wait for
    // the code and lines, type the name, press the button and record whether the save succeeded.
    auto drive = [&](const char *button, const QString &name, bool closeAfter) {
        driver_.expect([&saved, button, name, closeAfter](TFrm_AA_GoodsEdit1 *editor) {
            QSignalSpy finished(editor, &RecordEditor::SaveFinished);
            // The editor loads after it opens, so the handler waits until the code is shown and
            // the lines are open before typing.
            if (!QTest::qWaitFor([editor] { return !editor->Edit(3)->text().isEmpty() && editor->FDM_Detail1().isOpen(); },
                                 20000))
                return;
            editor->Edit(1)->setText(name);
            if (closeAfter)   // a new sample numbers itself; an edited one keeps its code
                editor->Edit(3)->setText(QStringLiteral("E2E-NEW-%1").arg(QDateTime::currentMSecsSinceEpoch() % 100000));
            editor->findChild<QPushButton *>(QLatin1String(button))->click();
            // saved is captured by reference and is set before the modal editor returns, so the
            // checks after the edit command see it.
            saved = finished.wait(20000) && finished.first().at(0).toBool();
            // BitBtn1 saves and leaves the editor open, so reject closes it.
            if (closeAfter)
                editor->reject();
        });
    };
    QSignalSpy reads(list_.get(), &ListWindow::RowsLoadFinished);
    drive("BitBtn2", QStringLiteral("改后名称"), false);
    list_->SpBtEditClick();
    QVERIFY(saved);
    // No RowsLoadFinished: the list was not read again.
    QCOMPARE(reads.count(), 0);
    QCOMPARE(list_->Grid()->currentRow(), 1);
    QCOMPARE(rows.value(1, u"goodsid").toLongLong(), edited);
    QCOMPARE(rows.value(1, u"name").toString(), QStringLiteral("改后名称"));
    QCOMPARE(rows.fieldValue(u"goodsid").toLongLong(), edited);   // the cursor is the current row

    saved = false;
    drive("BitBtn1", QStringLiteral("保存新增的样品"), true);
    list_->SpBtEditClick();
    QVERIFY(saved);
    QCOMPARE(reads.count(), 0);
    // The added sample is appended, so it sits at index count, the old row count.
    QCOMPARE(rows.rowCount(), count + 1);
    QCOMPARE(rows.value(count, u"name").toString(), QStringLiteral("保存新增的样品"));
    QCOMPARE(list_->Grid()->currentRow(), 1);
    QCOMPARE(rows.fieldValue(u"goodsid").toLongLong(), edited);
}

// The editor's line grid takes "样品目录明细1": a hidden column goes, the currency columns get
// their decimals, the read-only amount takes no editor, and "添加(&A)" edits the line's code.
// A click on a header of the raw-material lines sorts nothing: the lines keep their order, and Esc
// with nothing typed closes the editor without a question.
void TestSamplesE2e::linesTakeNoSortAndEscAsksNothing()
{
    const QString code = QStringLiteral("E2E-SORT-%1").arg(QDateTime::currentMSecsSinceEpoch() % 100000);
    {
        TFrm_AA_GoodsEdit1 editor(0, &list_->Sink(), list_.get());
        QVERIFY(openEditor(editor));
        editor.Edit(1)->setText(QStringLiteral("排序样品"));
        editor.Edit(3)->setText(code);
        // The lines are added in a fixed order, against which the view's order is compared after
        // the header clicks.
        addLine(editor, QStringLiteral("纽扣"), 10, 0.2);
        addLine(editor, QStringLiteral("面料"), 3, 2.5);
        addLine(editor, QStringLiteral("拉链"), 1, 1.0);
        QVERIFY(save(editor, true));
    }
    QVERIFY(refreshWithCode(code));
    QCOMPARE(list_->Rows().rowCount(), 1);
    list_->Grid()->setCurrentRow(0);
    TFrm_AA_GoodsEdit1 editor(1, &list_->Sink(), list_.get());
    QVERIFY(openEditor(editor));
    auto *lines = editor.findChild<GridView *>(QStringLiteral("cxGrid2"));
    QVERIFY(lines);
    QCOMPARE(lines->rowCount(), 3);
    // The names in view order, mapped through sourceRow to the table, so a sorting proxy would
    // show here.
    const auto shownNames = [lines] {
        QStringList names;
        for (int row = 0; row < lines->rowCount(); ++row)
            names << lines->table()->value(lines->model()->sourceRow(row), u"name").toString();
        return names;
    };
    const QStringList before = shownNames();
    for (QTabWidget *tabs : editor.findChildren<QTabWidget *>())   // "原料明细"
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->widget(i)->isAncestorOf(lines))
                tabs->setCurrentIndex(i);
    QHeaderView *header = lines->view()->horizontalHeader();
    int nameColumn = -1;
    for (qsizetype c = 0; c < lines->columns().size(); ++c)
        if (lines->columns()[c].field == QLatin1String("name"))
            nameColumn = int(c);
    QVERIFY(nameColumn >= 0);
    // The middle of the name column's header section; two clicks would try both sort directions.
    const QPoint onName(header->sectionViewportPosition(nameColumn) + header->sectionSize(nameColumn) / 2,
                        header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, onName);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, onName);
    QCOMPARE(shownNames(), before);
    QCOMPARE(lines->model()->sortColumn(), -1);
    QVERIFY(!header->isSortIndicatorShown());

    QTest::keyClick(&editor, Qt::Key_Escape);
    // Stops when the editor is hidden or when the driver has recorded a box it was not told to
    // expect.
    QTRY_VERIFY(!editor.isVisible() || !driver_.unexpected.isEmpty());
    QVERIFY2(driver_.unexpected.isEmpty(), qPrintable(driver_.unexpected.join(u'|')));
    QVERIFY(!editor.isVisible());
}

// "原料明细" configuration from the editor with lines not saved: the question comes before the
// configuration dialog; No opens nothing, Yes opens it and reads the lines in the new layout.
void TestSamplesE2e::lineLayoutAsksBeforeTheConfigurationOpens()
{
    QStringList opened;
    // The configuration dialog is replaced by a recorder that says a layout was saved.
    Services().lookups.OpenGridCfgDialog.set([&opened](QWidget *, const QString &grid) {
        opened << grid;
        return true;   // a layout saved
    });
    // The real lookups are registered again when the test leaves, even after a failed check.
    const auto restore = qScopeGuard([] { RegisterLookups(); });
    TFrm_AA_GoodsEdit1 editor(0, &list_->Sink(), list_.get());
    QVERIFY(openEditor(editor));
    addLine(editor, QStringLiteral("面料"), 3, 2.5);
    QStringList seen;
    // "否" must keep the unsaved line and open no dialog.
    driver_.answerMessage(QStringLiteral("否"), &seen);
    editor.findChild<QPushButton *>(QStringLiteral("Label49"))->click();
    QCOMPARE(seen, QStringList{QStringLiteral("原料明细有未保存的修改，重新加载将放弃这些修改，是否继续？")});
    QCOMPARE(opened, QStringList());
    QCOMPARE(editor.FDM_Detail1().rowCount(), 1);

    QSignalSpy reread(&editor, &TFrm_AA_GoodsEdit1::MaterialsLoaded);
    // "是" opens the dialog for the line grid and reads the lines again, which drops the unsaved
    // line.
    driver_.answerMessage(QStringLiteral("是"), &seen);
    editor.findChild<QPushButton *>(QStringLiteral("Label49"))->click();
    // The question is asked again on the second click, so two answers are recorded.
    QCOMPARE(seen.size(), 2);
    QCOMPARE(opened, QStringList{QStringLiteral("样品目录明细1")});
    QVERIFY(reread.wait(20000));
    QCOMPARE(editor.FDM_Detail1().rowCount(), 0);
    QCOMPARE(driver_.unexpected, QStringList());
}

void TestSamplesE2e::editorLinesFollowTheirConfiguration()
{
    const QString grid = QStringLiteral("样品目录明细1");
    // Hides the model column in the line grid's saved configuration before the editor opens.
    HideConfiguredColumn(grid, QStringLiteral("goodsmodal"));
    // A failed check inside the helper only returns from it, so the test stops here.
    if (QTest::currentTestFailed())
        return;
    HttpClient client;

    TFrm_AA_GoodsEdit1 editor(0, &list_->Sink(), list_.get());
    QVERIFY(openEditor(editor));
    auto *lines = editor.findChild<GridView *>(QStringLiteral("cxGrid2"));
    QVERIFY(lines);
    QStringList fields;
    for (const GridColumn &c : lines->columns())
        fields << c.field;
    // The line's code is the first column.
    QCOMPARE(fields.first(), QStringLiteral("tablecode"));
    QVERIFY2(!fields.contains(QStringLiteral("goodsmodal")), qPrintable(fields.join(u',')));
    const int qty = int(fields.indexOf(QStringLiteral("qty")));
    const int amt = int(fields.indexOf(QStringLiteral("amt")));
    QVERIFY(qty >= 0 && amt >= 0);
    // The quantity column shows 4 decimals and the amount column is read-only.
    QCOMPARE(lines->columns()[qty].decimalPlaces, 4);
    QVERIFY(lines->columns()[amt].readOnly);

    for (QTabWidget *tabs : editor.findChildren<QTabWidget *>())   // "原料明细", where "添加(&A)" is
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->widget(i)->isAncestorOf(lines))
                tabs->setCurrentIndex(i);
    // The factory configuration lets a line be named: its code and name take input, and a new
    // line starts at its code.
    for (const char *field : {"tablecode", "name"})
        QVERIFY2(!lines->columns()[int(fields.indexOf(QLatin1String(field)))].readOnly, field);
    // Adding a line must put the cursor on the code column with an editor open in it.
    editor.SpeedButton1Click();
    QTableView *view = lines->view();
    QCOMPARE(view->currentIndex().column(), 0);
    QVERIFY(view->indexWidget(view->currentIndex()));
    const QModelIndex amount = view->model()->index(view->currentIndex().row(), amt);
    // The amount cell of the new line has no editable flag.
    QVERIFY(!(view->model()->flags(amount) & Qt::ItemIsEditable));

    const TestWriteScope write;
    // Restores the factory layout so later tests see the line grid as designed.
    QCOMPARE(ResetGridColumns(client, grid), QString());
}

void TestSamplesE2e::movementsAndLogOfTheCurrentSample()
{
    QStringList movements;
    QList<std::pair<int, int>> logs;
    // Both services are replaced by recorders; the log recorder also checks that the list owns the
    // window.
    Services().stock.ShowInOutDetail.set([&](QWidget *, const QString &condition) { movements << condition; });
    Services().stock.ShowOpLog.set([&](QWidget *owner, int id, int flag) {
        QCOMPARE(owner, list_.get());
        logs << std::make_pair(id, flag);
    });
    QVERIFY(refreshWithCode(QStringLiteral("YP")));
    QVERIFY(list_->Rows().rowCount() >= 2);
    list_->Grid()->setCurrentRow(1);
    const qint64 id = list_->Rows().value(1, u"goodsid").toLongLong();
    list_->N36Click();
    list_->N5Click();
    // The movement condition is " goodsid=" with a leading space, then the current row's id; the
    // log gets that id with flag 1.
    QCOMPARE(movements, QStringList{QStringLiteral(" goodsid=") + QString::number(id)});
    QCOMPARE(logs, (QList<std::pair<int, int>>{{int(id), 1}}));
    // An empty list opens neither.
    QVERIFY(refreshWithCode(QStringLiteral("无此编号")));
    QCOMPARE(list_->Rows().rowCount(), 0);
    list_->N36Click();
    list_->N5Click();
    // With no rows neither command calls its service, so each recorder still holds one call.
    QCOMPARE(movements.size(), 1);
    QCOMPARE(logs.size(), 1);
    // Both services are emptied so no later test calls these recorders.
    Services().stock.ShowInOutDetail.set({});
    Services().stock.ShowOpLog.set({});
}

// The updated rows take the brand and its name in place: their thumbnails, the ticks and the
// current row stay, and the list is not read again.
void TestSamplesE2e::batchUpdateWritesTheRowsInPlace()
{
    QVERIFY(refreshWithCode(QStringLiteral("YP0000")));
    MemTable &rows = list_->Rows();
    QVERIFY(rows.rowCount() >= 3);
    QTRY_VERIFY_WITH_TIMEOUT(!rows.value(0, u"picfile").toByteArray().isEmpty(), 20000);
    HttpClient client;
    MemTable brands;
    // Reads brandid and name of brands with useflag=0, highest brandid first; the first of them
    // gives the patch.
    PostGetPackData(brands, client, 0, QStringLiteral("aa_brand"), QStringLiteral("brandid,name"),
                    QStringLiteral("brandid desc"), 1, QStringLiteral("useflag=0"));
    QVERIFY(brands.rowCount() > 0);
    const BatchPatch patch{QStringLiteral("brandid"), brands.value(0, u"brandid").toInt(), QStringLiteral("by_goodsbrand"),
                           brands.value(0, u"name").toString()};
    // Every row's thumbnail is kept so the batch can be shown to leave all of them alone.
    QList<QByteArray> pictures;
    for (int r = 0; r < rows.rowCount(); ++r)
        pictures << rows.value(r, u"picfile").toByteArray();

    // Row 2 is current while rows 0 and 1 are ticked, so the current row is not among the changed
    // ones.
    list_->Grid()->setCurrentRow(2);
    list_->Grid()->setSelectedRows({0, 1});
    QSignalSpy reads(list_.get(), &ListWindow::RowsLoadFinished);
    QSignalSpy batch(list_.get(), &PagedListTab::BatchFinished);
    list_->StartBatchUpdate(patch);
    QVERIFY(batch.wait(20000));
    QCOMPARE(batch.first().at(0).toString(), QString());
    // The rows are written in place; no list read happens.
    QCOMPARE(reads.count(), 0);
    for (int r = 0; r < rows.rowCount(); ++r)
        QCOMPARE(rows.value(r, u"picfile").toByteArray(), pictures[r]);
    for (int r : {0, 1}) {
        QCOMPARE(rows.value(r, u"by_goodsbrand").toString(), patch.name);
        QCOMPARE(rows.value(r, u"brandid").toInt(), patch.id);
    }
    QCOMPARE(list_->Grid()->selectedRows(), (QList<int>{0, 1}));
    QCOMPARE(list_->Grid()->currentRow(), 2);
    QVERIFY(refreshWithCode(QStringLiteral("YP0000")));   // the server holds the same
    for (int r : {0, 1})
        QCOMPARE(rows.value(r, u"by_goodsbrand").toString(), patch.name);
}

// The dialog keeps its size; Enter in the value box only moves to "确定(&O)"; Enter there confirms.
void TestSamplesE2e::enterInThePatchBoxMovesToConfirm()
{
    // The dialog is made with -10 as its first argument.
    TFrm_AA_PatchEdit1 dialog(-10, list_.get());
    dialog.show();
    QApplication::setActiveWindow(&dialog);   // the list, shown before, is the active window otherwise
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // A dialog of fixed size, with no maximise button.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QVERIFY(!(dialog.windowFlags() & Qt::WindowMaximizeButtonHint));
    QComboBox *box = dialog.BoxGoodsFlag();
    box->setFocus();
    // Enter in the value box must neither confirm nor close, only move focus to the confirm
    // button.
    QTest::keyClick(box, Qt::Key_Return);
    QVERIFY(!dialog.PatchDone);
    QVERIFY(dialog.isVisible());
    auto *ok = qobject_cast<QPushButton *>(QApplication::focusWidget());
    QVERIFY(ok);
    QCOMPARE(ok->text(), QStringLiteral("确定(&O)"));
    // Enter on the focused confirm button confirms.
    QTest::keyClick(ok, Qt::Key_Return);
    QVERIFY(dialog.PatchDone);
    QCOMPARE(dialog.PatchValueId, 1);   // "停用", chosen at the start
}

// Another client deleted the sample after this list read it: the batch says so in its box.
void TestSamplesE2e::aSampleDeletedElsewhereIsReportedGone()
{
    HttpClient elsewhere;
    MemTable unused;
    const TestWriteScope write;
    // Inserts a sample through a second client, as another operator would.
    QCOMPARE(PostInsert1(0, unused, elsewhere, "aa_goods", "tablecode,name", "'GONE-1','别处删除'", "", "样品", "goodsid", 0,
                         0, 0, QString()),
             QString());
    QVERIFY(refreshWithCode(QStringLiteral("GONE-1")));
    QCOMPARE(list_->Rows().rowCount(), 1);
    const qint64 id = list_->Rows().value(0, u"goodsid").toLongLong();
    // The sample is deleted through that same client after the list has read it.
    QCOMPARE(PostDelete1(elsewhere, "aa_goods", QStringLiteral("goodsid=%1").arg(id)), QString());
    list_->Grid()->selectAllRows(true);
    QSignalSpy batch(list_.get(), &PagedListTab::BatchFinished);
    list_->StartBatchUpdate({QStringLiteral("brandid"), 2, QStringLiteral("by_goodsbrand"), QStringLiteral("品牌")});
    QVERIFY(batch.wait(20000));
    // The message names the row by its number, 1, before the missing-record text.
    QCOMPARE(batch.first().at(0).toString().trimmed(), QStringLiteral("序号：1：该记录不存在或已被删除！"));
    QCOMPARE(list_->Rows().rowCount(), 0);   // and its row is gone from the list
    // The status bar's first part shows the new total of 0.
    QCOMPARE(list_->StatusText(0), QStringLiteral("总记录：0"));
}

// A batch over ticked rows that are not the current one: the current row stays current, and the
// table's cursor (what the list's own commands read) is on it again after the ticked rows changed.
// A ticked sample deleted elsewhere leaves, the other stays ticked.
void TestSamplesE2e::batchKeepsTheCurrentRowUnderTheCursor()
{
    HttpClient elsewhere;
    MemTable unused;
    const TestWriteScope write;
    // Three samples inserted elsewhere share the "CUR-" prefix, which the refresh below filters
    // on.
    for (const char *code : {"CUR-1", "CUR-2", "CUR-3"})
        QCOMPARE(PostInsert1(0, unused, elsewhere, "aa_goods", "tablecode,name",
                             QStringLiteral("'%1','当前行'").arg(QLatin1String(code)), "", "样品", "goodsid", 0, 0, 0,
                             QString()),
                 QString());
    QVERIFY(refreshWithCode(QStringLiteral("CUR-")));
    MemTable &rows = list_->Rows();
    QCOMPARE(rows.rowCount(), 3);
    // Looks the row up by code each time, because rows shift once a row is removed; -1 when the
    // code is gone.
    const auto rowOf = [&](const QString &code) {
        for (int row = 0; row < rows.rowCount(); ++row)
            if (rows.value(row, u"tablecode").toString() == code)
                return row;
        return -1;
    };
    // CUR-1 is deleted elsewhere before the batch, so one of the two ticked rows no longer exists.
    const qint64 gone = rows.value(rowOf(QStringLiteral("CUR-1")), u"goodsid").toLongLong();
    QCOMPARE(PostDelete1(elsewhere, "aa_goods", QStringLiteral("goodsid=%1").arg(gone)), QString());
    GridView *grid = list_->Grid();
    grid->setCurrentRow(rowOf(QStringLiteral("CUR-2")));
    grid->setSelectedRows({rowOf(QStringLiteral("CUR-1")), rowOf(QStringLiteral("CUR-3"))});
    QSignalSpy batch(list_.get(), &PagedListTab::BatchFinished);
    list_->StartBatchUpdate({QStringLiteral("brandid"), 2, QStringLiteral("by_goodsbrand"), QStringLiteral("品牌")});
    QVERIFY(batch.wait(20000));
    QVERIFY(batch.first().at(0).toString().contains(MissingRecordText));
    QCOMPARE(rows.rowCount(), 2);
    // After CUR-1's row leaves, CUR-2 is looked up again and must still be current.
    QCOMPARE(grid->currentRow(), rowOf(QStringLiteral("CUR-2")));
    // The table's cursor is on the current row, so the list's own commands act on CUR-2.
    QCOMPARE(rows.recNo(), grid->currentRow());
    // Only CUR-3 stays ticked, and it took the new brand name.
    QCOMPARE(grid->selectedRows(), QList<int>{rowOf(QStringLiteral("CUR-3"))});
    QCOMPARE(rows.value(rowOf(QStringLiteral("CUR-3")), u"by_goodsbrand").toString(), QStringLiteral("品牌"));
}

// A material line that another operator deleted while the editor changed it is named by its
// number and code as the grid shows them; nothing is written.
void TestSamplesE2e::materialLineDeletedElsewhereIsNamedAsShown()
{
    const QString code = QStringLiteral("LINE-%1").arg(QDateTime::currentMSecsSinceEpoch() % 100000);
    {
        TFrm_AA_GoodsEdit1 editor(0, &list_->Sink(), list_.get());
        QVERIFY(openEditor(editor));
        editor.Edit(1)->setText(QStringLiteral("两行原料的样品"));
        editor.Edit(3)->setText(code);
        addLine(editor, QStringLiteral("面料"), 1, 1);
        addLine(editor, QStringLiteral("纽扣"), 2, 1);
        // After the second addLine the cursor is on the second line, so it is the line coded ML-2.
        MemTable &lines = editor.FDM_Detail1();
        lines.edit();
        lines.setFieldValue(u"tablecode", QStringLiteral("ML-2"));
        lines.post();
        QVERIFY(save(editor, true));
    }
    QVERIFY(refreshWithCode(code));
    QCOMPARE(list_->Rows().rowCount(), 1);
    list_->Grid()->setCurrentRow(0);
    TFrm_AA_GoodsEdit1 editor(1, &list_->Sink(), list_.get());
    QVERIFY(openEditor(editor));
    MemTable &lines = editor.FDM_Detail1();
    QCOMPARE(lines.rowCount(), 2);
    QVERIFY(lines.locate(u"tablecode", QStringLiteral("ML-2")));
    // The stored id of that line, for the delete made elsewhere.
    const qint64 gone = lines.fieldValue(u"goodsmaterialsid").toLongLong();
    HttpClient elsewhere;
    {
        const TestWriteScope write;
        QCOMPARE(PostDelete1(elsewhere, "aa_goodsmaterials", QStringLiteral("goodsmaterialsid=") + QString::number(gone)),
                 QString());
    }
    // The local change goes to the line that no longer exists on the server.
    lines.edit();
    lines.setFieldValue(u"qty", 5.0);
    lines.post();
    QStringList seen;
    driver_.answerMessage(QStringLiteral("确定"), &seen);
    // The save must fail and leave the editor open.
    QVERIFY(!save(editor, true));
    QCOMPARE(seen, QStringList{QStringLiteral("第2行（ML-2）已被其他操作员修改或删除，请重新打开单据后再保存！")});
    QVERIFY(editor.isVisible());
    MemTable stored;
    // Reads the sample's lines as stored, ordered by line id.
    PostGetPackData(stored, elsewhere, 0, QStringLiteral("v_aa_goodsmaterialslist a"), QStringLiteral("*"),
                    QStringLiteral("goodsmaterialsid asc"), 1, QStringLiteral("goodsid=") + QString::number(editor.RecordId()));
    // Only the first line is stored, with its quantity of 1 untouched: nothing from the failed
    // save was written.
    QCOMPARE(stored.rowCount(), 1);
    QCOMPARE(stored.value(0, u"qty").toDouble(), 1.0);
}

// The picker lays out its samples as the operator configured the sample list: a hidden column
// is neither shown nor read, the picture column shows the thumbnails, and the first sample's
// stock per store is read at once.
void TestSamplesE2e::pickerColumnsFollowTheSampleConfiguration()
{
    const QString grid = QStringLiteral("样品目录主项");
    // Hides the model column in the sample list's configuration, which the picker also follows.
    HideConfiguredColumn(grid, QStringLiteral("goodsmodal"));
    if (QTest::currentTestFailed())
        return;
    HttpClient client;

    TFrm_AA_GoodsSelect1 picker;
    QSignalSpy rows(&picker, &TFrm_AA_GoodsSelect1::RowsLoaded);
    QSignalSpy stock(&picker, &TFrm_AA_GoodsSelect1::StoreStockLoaded);
    picker.show();
    QVERIFY(rows.wait(20000));
    QStringList fields;
    for (const GridColumn &c : picker.cxGrid1()->columns())
        fields << c.field;
    QVERIFY2(!fields.contains(QStringLiteral("goodsmodal")), qPrintable(fields.join(u',')));
    QVERIFY(fields.contains(QStringLiteral("name")));
    MemTable &master = picker.FDM_Master1();
    QVERIFY(master.rowCount() > 0);
    // The hidden column is not even read: the picker's table has no such field.
    QCOMPARE(master.fieldIndex(u"goodsmodal"), -1);
    const int picture = int(fields.indexOf(QStringLiteral("picfile")));
    QVERIFY(picture >= 0);
    // The picture column is laid out as an image column.
    QCOMPARE(picker.cxGrid1()->columns()[picture].kind, ColumnKind::Image);
    bool thumbnail = false;
    // Stops at the first row whose thumbnail decodes; at least one must.
    for (int r = 0; r < master.rowCount() && !thumbnail; ++r)
        thumbnail = !QImage::fromData(master.value(r, u"picfile").toByteArray()).isNull();
    QVERIFY(thumbnail);
    // The stock per store of the first sample is read without any click.
    QVERIFY(stock.count() > 0 || stock.wait(20000));
    QVERIFY(picker.FDM_P1().isOpen());

    const TestWriteScope write;
    QCOMPARE(ResetGridColumns(client, grid), QString());
}

// The picker's grids: check boxes in the samples grid's indicator column; a selection that keeps
// its order, with its hint; the store stock's and the selection's activity indicators, turning
// while their reads run.
void TestSamplesE2e::pickerGridsAndTheirIndicators()
{
    TFrm_AA_GoodsSelect1 picker;
    QSignalSpy rows(&picker, &TFrm_AA_GoodsSelect1::RowsLoaded);
    QSignalSpy stock(&picker, &TFrm_AA_GoodsSelect1::StoreStockLoaded);
    QSignalSpy ready(&picker, &TFrm_AA_GoodsSelect1::SelectionReady);
    picker.show();
    QVERIFY(rows.wait(20000));
    // The samples grid ticks rows with check boxes in its indicator column.
    QVERIFY(picker.cxGrid1()->isCheckBoxSelect());
    GridView *selection = nullptr;
    // The selection grid is the one bound to FDM_Detail1.
    for (GridView *grid : picker.findChildren<GridView *>())
        if (grid->table() == &picker.FDM_Detail1())
            selection = grid;
    QVERIFY(selection);
    QCOMPARE(selection->toolTip(), QStringLiteral("单击右键更多操作......"));
    // Its headers cannot be clicked and it does not sort, so the picked samples keep their order.
    QVERIFY(!selection->view()->horizontalHeader()->sectionsClickable());
    QVERIFY(!selection->view()->isSortingEnabled());
    auto *storeActivity = picker.findChild<ActivityIndicator *>(QStringLiteral("AID_P1"));
    auto *selectionActivity = picker.findChild<ActivityIndicator *>(QStringLiteral("AID_Sel"));
    QVERIFY(storeActivity && selectionActivity);
    QVERIFY(stock.count() > 0 || stock.wait(20000));
    QVERIFY(ready.count() > 0 || ready.wait(20000));
    // Both indicators are hidden once their first reads have ended.
    QVERIFY(!storeActivity->isVisible() && !selectionActivity->isVisible());

    QSignalSpy added(&picker, &TFrm_AA_GoodsSelect1::PickedAdded);
    // Activating row 0 adds that sample; the selection indicator shows and turns until PickedAdded
    // arrives.
    emit picker.cxGrid1()->rowActivated(0);
    QVERIFY(selectionActivity->isVisible() && selectionActivity->isAnimating());
    QVERIFY(added.wait(20000));
    QVERIFY(!selectionActivity->isVisible());
    QCOMPARE(picker.FDM_Detail1().rowCount(), 1);
}

void TestSamplesE2e::theHintOpensTheSampleGridConfiguration()
{
    auto *hint = list_->findChild<QToolButton *>(QStringLiteral("LB_Hint"));
    QVERIFY(hint);
    QCOMPARE(hint->text(), QStringLiteral("提示：表格中的样品字段可以自定义配置"));
    QCOMPARE(hint->toolTip(), QStringLiteral("点我进行配置"));
    QStringList opened;   // the last test: the real dialog is not needed after it
    QWidget *owner = nullptr;
    // Records the owner and grid name, and returns false so the list lays nothing out again.
    Services().lookups.OpenGridCfgDialog.set([&](QWidget *over, const QString &grid) {
        owner = over;
        opened << grid;
        return false;   // nothing changed
    });
    hint->click();
    QCOMPARE(opened, QStringList{QStringLiteral("样品目录主项")});
    // The dialog opens over the list window.
    QCOMPARE(owner, list_.get());   // the dialog stands over the list
}

// The 更新时间 period takes typed dates; a ticked period with a date that cannot be read stops
// the search with the box's message and the focus on it, and nothing is read.
void TestSamplesE2e::updatePeriodIsTypedOrRefused()
{
    QCheckBox *byTime = list_->CriterionCheck(QStringLiteral("更新时间："));
    // The two date boxes of the period.
    auto *from = list_->findChild<DateBox *>(QStringLiteral("DateTimePicker1"));
    auto *to = list_->findChild<DateBox *>(QStringLiteral("DateTimePicker2"));
    QVERIFY(from && to);
    QTabWidget *pages = list_->PageControl1();
    // Shows the criteria page holding the date boxes, so the focus can go to them.
    for (int page = 0; page < pages->count(); ++page)
        if (pages->widget(page)->isAncestorOf(from))
            pages->setCurrentIndex(page);
    list_->SelectAllCriteria(false);   // what earlier searches ticked
    // The first category node is made current before searching.
    list_->TreeView1()->setCurrentItem(list_->TreeView1()->topLevelItem(0));
    byTime->setChecked(true);
    // When the test leaves, even after a failed check, the period is unticked and the list read
    // again without it.
    auto restore = qScopeGuard([&] {
        byTime->setChecked(false);
        QSignalSpy rows(list_.get(), &ListWindow::RowsLoadFinished);
        list_->SpeedButton28Click();
        QVERIFY(rows.wait(20000));
    });
    QSignalSpy rows(list_.get(), &ListWindow::RowsLoadFinished);
    // A month of 13 and an empty text are both refused with the box's own message, and the focus
    // goes back to it.
    for (const char *typed : {"2024-13-01", ""}) {
        QStringList seen;
        driver_.answerMessage(QStringLiteral("确定"), &seen);
        from->setText(QString::fromLatin1(typed));
        list_->SpeedButton28Click();
        QCOMPARE(seen, QStringList{from->unreadableText()});
        QCOMPARE(list_->focusWidget(), from);
    }
    // Neither refused search started a read.
    QCOMPARE(rows.count(), 0);

    // A period in 2099 reads nothing.
    from->setText(QStringLiteral("2099-1-1"));
    to->setText(QStringLiteral("2099-12-31"));
    list_->SpeedButton28Click();
    QVERIFY(rows.wait(20000));
    QCOMPARE(list_->Rows().rowCount(), 0);
    HttpClient client;
    MemTable unused;
    {
        const TestWriteScope write;
        // Stamps YP00001 with an update time of 10:00 on 2024-05-06.
        QCOMPARE(PostUpdate1(0, unused, client, QStringLiteral("aa_goods"), QStringLiteral("updatetime='2024-05-06 10:00:00'"),
                             QStringLiteral("goodsid<0"), QStringLiteral("goodsid<0"), QStringLiteral("tablecode='YP00001'"),
                             QString(), QString()),
                 QString());
    }
    // The date typed into the start box and the date set on the end box give the same day; the row
    // stamped at 10:00 is found, so the period covers the whole of its last day.
    from->setText(QStringLiteral("2024-5-6"));
    to->setDate(QDate(2024, 5, 6));
    list_->SpeedButton28Click();
    QVERIFY(rows.wait(20000));
    QCOMPARE(list_->Rows().rowCount(), 1);
    QCOMPARE(list_->Rows().value(0, u"tablecode").toString(), QStringLiteral("YP00001"));
}

void TestSamplesE2e::cleanupTestCase()
{
    // The list goes first so the workers it started can end.
    list_.reset();
    // All workers must end within WorkerExitLimit before the shared print-status data goes.
    QVERIFY(WaitForWorkers(WorkerExitLimit));
    delete Clt_DM1;
    Clt_DM1 = nullptr;
}

QTEST_MAIN(TestSamplesE2e)
#include "tst_samples_e2e.moc"
