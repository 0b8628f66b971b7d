// The sample windows against "appserver --demo": a sample added with two raw-material lines,
// edited, three samples batch-updated and one deleted, each seen again after a refresh.

#include "AA_GoodsEdit1.h"
#include "AA_GoodsList.h"
#include "GridView.h"
#include "LocalStore.h"
#include "LookupsRegistration.h"
#include "LoggedInClient.h"
#include "LoginState.h"
#include "MemTable.h"
#include "ModalDriver.h"
#include "Services.h"
#include "Worker.h"

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QSqlQuery>
#include <QToolButton>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>

class TestSamplesE2e : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void keepSamplesWithTheirLines();
    void printMenuSendsTheSelectedSamplesBottomUp();
    void cleanupTestCase();

private:
    bool refreshWithCode(const QString &code);
    bool save(TFrm_AA_GoodsEdit1 &editor, bool exitAfter);
    bool openEditor(TFrm_AA_GoodsEdit1 &editor, int mode);
    void addLine(TFrm_AA_GoodsEdit1 &editor, const QString &name, double qty, double price);

    LoggedInClient client_;
    std::unique_ptr<TFrm_AA_GoodsList> list_;
    ModalDriver driver_;
    struct LabelPrint {
        int styleId;
        QList<qint64> goodsIds;
        MemTable *list;
    };
    std::vector<LabelPrint> printed_;
};

void TestSamplesE2e::initTestCase()
{
    InitStartValues();
    InitGlobalTexts();
    QVERIFY2(client_.start(DemoAdministrator), qPrintable(client_.error()));
    RegisterLookups();   // the list's columns and field list come from the grid configuration
    Services().stock.PrintSampleLabels.set([this](QWidget *, int styleId, const QList<qint64> &goodsIds, MemTable *list) {
        printed_.push_back({styleId, goodsIds, list});
    });
    list_ = std::make_unique<TFrm_AA_GoodsList>();
    QSignalSpy rows(list_.get(), &ListWindow::RowsLoadFinished);
    list_->show();
    QVERIFY(rows.wait(20000));
    QVERIFY(list_->Rows().rowCount() > 0);
}

// Only the samples whose code contains code, read again.
bool TestSamplesE2e::refreshWithCode(const QString &code)
{
    list_->CriterionCheck(QStringLiteral("样品编号："))->setChecked(true);
    qobject_cast<QLineEdit *>(list_->CriterionInput(QStringLiteral("样品编号：")))->setText(code);
    QSignalSpy rows(list_.get(), &ListWindow::RowsLoadFinished);
    list_->SpeedButton28Click();
    return rows.wait(20000);
}

bool TestSamplesE2e::openEditor(TFrm_AA_GoodsEdit1 &editor, int mode)
{
    editor.GoodsEditMode = mode;
    editor.GoodsEditView = list_->Grid();
    QSignalSpy loaded(&editor, &TFrm_AA_GoodsEdit1::GoodsLoaded);
    QSignalSpy lines(&editor, &TFrm_AA_GoodsEdit1::MaterialsLoaded);
    editor.show();
    return (loaded.count() > 0 || loaded.wait(20000)) && (lines.count() > 0 || lines.wait(20000));
}

void TestSamplesE2e::addLine(TFrm_AA_GoodsEdit1 &editor, const QString &name, double qty, double price)
{
    editor.SpeedButton1Click();
    MemTable &lines = editor.FDM_Detail1();
    lines.setRecNo(lines.rowCount() - 1);
    lines.edit();
    lines.setFieldValue(u"name", name);
    lines.setFieldValue(u"qty", qty);
    lines.setFieldValue(u"price", price);
    lines.post();
}

bool TestSamplesE2e::save(TFrm_AA_GoodsEdit1 &editor, bool exitAfter)
{
    QSignalSpy finished(&editor, &TFrm_AA_GoodsEdit1::SaveFinished);
    exitAfter ? editor.BitBtn2Click() : editor.BitBtn1Click();
    return finished.wait(20000) && finished.first().at(0).toBool();
}

void TestSamplesE2e::keepSamplesWithTheirLines()
{
    const QString code = QStringLiteral("E2E'%1").arg(QDateTime::currentMSecsSinceEpoch() % 100000);
    {
        TFrm_AA_GoodsEdit1 editor(list_.get());
        QVERIFY(openEditor(editor, 0));
        editor.Edit(1)->setText(QStringLiteral("端到端样品"));
        editor.Edit(3)->setText(code);
        editor.Edit(10)->setText(QStringLiteral("12.50"));
        addLine(editor, QStringLiteral("面料"), 3, 2.5);
        addLine(editor, QStringLiteral("纽扣"), 10, 0.2);
        QCOMPARE(editor.FDM_Detail1().value(0, u"amt").toDouble(), 7.5);
        QVERIFY(save(editor, true));
    }
    QVERIFY(refreshWithCode(code));
    QCOMPARE(list_->Rows().rowCount(), 1);
    QCOMPARE(list_->Rows().value(0, u"name").toString(), QStringLiteral("端到端样品"));
    QCOMPARE(list_->Rows().value(0, u"inprice").toDouble(), 12.5);
    QTRY_VERIFY_WITH_TIMEOUT(list_->LinesRows().isOpen() && list_->LinesRows().rowCount() == 2, 20000);
    QCOMPARE(list_->LinesRows().value(1, u"amt").toDouble(), 2.0);

    {
        list_->Grid()->setCurrentRow(0);
        TFrm_AA_GoodsEdit1 editor(list_.get());
        QVERIFY(openEditor(editor, 1));
        QCOMPARE(editor.Edit(3)->text(), code);
        QCOMPARE(editor.FDM_Detail1().rowCount(), 2);
        editor.Edit(1)->setText(QStringLiteral("端到端样品'改"));
        editor.FDM_Detail1().first();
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
    for (int row = 0; row < 3; ++row) {
        selection->select(list_->Grid()->view()->model()->index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        ticked << list_->Rows().value(list_->Grid()->selectedRows().last(), u"goodsid").toLongLong();
    }
    QCOMPARE(list_->Grid()->selectedRows().size(), 3);
    QSignalSpy batch(list_.get(), &PagedListTab::BatchFinished);
    list_->StartBatchUpdate(QStringLiteral("brandid"), 2);
    QVERIFY(batch.wait(20000));
    QCOMPARE(batch.first().at(0).toString(), QString());
    QVERIFY(refreshWithCode(QStringLiteral("YP0001")));
    for (qint64 id : ticked) {
        QVERIFY(list_->Rows().locate(u"goodsid", id));
        QCOMPARE(list_->Rows().fieldValue(u"brandid").toInt(), 2);
    }

    // The new sample goes; the list no longer finds it.
    QVERIFY(refreshWithCode(code));
    list_->Grid()->selectAllRows(true);
    QStringList seen;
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
    QVERIFY(insert.exec(QStringLiteral("insert into printcfg (PrintFile, stylename, curno, flag1, flag2, qty, defaultstyle) "
                                       "values ('Sample_label9.fr3', '标签九', 9, 0, 0, 1, 0), "
                                       "('st_bill9.fr3', '单据九', 9, 1, 0, 1, 0)")));
    QVERIFY(refreshWithCode(QStringLiteral("YP0001")));
    QVERIFY(list_->Rows().rowCount() >= 2);
    QItemSelectionModel *selection = list_->Grid()->view()->selectionModel();
    selection->clearSelection();
    for (int row : {0, 1})
        selection->select(list_->Grid()->view()->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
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
    QCOMPARE(printed_[0].styleId, label->objectName().mid(QStringLiteral("DefaultName_").size()).toInt());
    QCOMPARE(printed_[0].goodsIds, (QList<qint64>{list_->Rows().value(shown[1], u"goodsid").toLongLong(),
                                                  list_->Rows().value(shown[0], u"goodsid").toLongLong()}));
    QCOMPARE(printed_[0].list, &list_->Rows());
}

void TestSamplesE2e::cleanupTestCase()
{
    list_.reset();
    QVERIFY(WaitForWorkers(WorkerExitLimit));
}

QTEST_MAIN(TestSamplesE2e)
#include "tst_samples_e2e.moc"
