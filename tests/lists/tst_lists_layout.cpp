// A list on the kit's default layout steps against a real "appserver --demo": its columns,
// field list and label captions follow the operator's grid configuration, and its
// "表格列配置" changes them for real.
#include "Clt_GridCfg.h"
#include "GridColumnConfig.h"
#include "GridView.h"
#include "ListWindow.h"
#include "LoggedInClient.h"
#include "LoginState.h"
#include "LookupsRegistration.h"
#include "MemTable.h"
#include "MemTableModel.h"
#include "ModalDriver.h"
#include "Services.h"
#include "TextHelpers.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

const QString StaffGrid = QStringLiteral("员工目录主项");

// The staff rows under the staff grid's configuration, with a panel of labels that follow it.
class StaffList : public ListWindow {
public:
    StaffList() : ListWindow(QStringLiteral("员工目录"), StaffGrid) {
        SetColumnVariant(PlainColumns(QStringLiteral("staffid")));
        auto *panel = new QWidget;
        auto *layout = new QHBoxLayout(panel);
        for (const char *caption : {"员工姓名：", "部门：", "打印通道：", "没有这一列："})
            layout->addWidget(new QLabel(QString::fromUtf8(caption)));
        SearchBar()->addWidget(panel);
        SetLabelContainers({panel});
        labels = panel;
    }
    QAction *command(const char *name) const { return RowMenu()->findChild<QAction *>(QLatin1String(name)); }
    QStringList labelTexts() const {
        QStringList texts;
        for (const QLabel *label : labels->findChildren<QLabel *>())
            texts << label->text();
        return texts;
    }
    QWidget *labels = nullptr;

protected:
    RowsQuery ListRowsQuery() const override {
        return {QStringLiteral("v_aa_stafflist a"), QStringLiteral("staffid asc"), SearchCondition()};
    }
};

QStringList captions(const GridView &grid)
{
    QStringList out;
    for (const GridColumn &c : grid.columns())
        out << c.caption;
    return out;
}

bool waitRows(ListWindow &list, const std::function<void()> &action)
{
    QSignalSpy loaded(&list, &ListWindow::RowsLoadFinished);
    action();
    return !loaded.isEmpty() || loaded.wait(10000);
}

} // namespace

class TestListsLayout : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void withoutTheGridConfigurationTheRowsShowTheirFields();
    void columnsFieldsAndLabelsFollowTheConfiguration();
    void gridCfgCommandChangesTheColumnsAndLabels();

private:
    LoggedInClient client_;
};

void TestListsLayout::initTestCase()
{
    InitStartValues();
    InitGlobalTexts();
    QVERIFY2(client_.start(), qPrintable(client_.error()));
}

// Before the grid configuration is registered a list reads every field and shows it under its
// own name; the labels keep their captions and the command stays disabled.
void TestListsLayout::withoutTheGridConfigurationTheRowsShowTheirFields()
{
    QVERIFY(!Services().lookups.MakeListLayoutSteps);
    StaffList list;
    QVERIFY(waitRows(list, [&] { list.show(); }));
    QCOMPARE(list.MasterFields(), QStringLiteral("*"));
    QVERIFY(list.Rows().rowCount() > 0);
    QCOMPARE(list.Grid()->columns().size(), list.Rows().fieldCount());
    QCOMPARE(list.labelTexts(), QStringList({"员工姓名：", "部门：", "打印通道：", "没有这一列："}));
    QVERIFY(!list.command("GridCfg1")->isEnabled());
    QVERIFY(!list.command("GridCfg1")->isVisible());   // nothing to configure
}

// The shown rows of the operator's configuration are the columns, in their order, behind the
// key field; a second field of a row is read too. The labels of the panel follow the label
// rows (a hidden column's label and an unknown one go blank); the list's own panels keep theirs.
void TestListsLayout::columnsFieldsAndLabelsFollowTheConfiguration()
{
    RegisterLookups();
    HttpClient http;
    const GridColumnConfigs shown = LoadGridCfg(http, StaffGrid, true);
    QVERIFY(shown.size() > 3);
    QStringList expectedCaptions, expectedFields{QStringLiteral("staffid")};
    for (const GridColumnConfig &row : shown) {
        expectedCaptions << row.m_colcaption;
        expectedFields << row.s_truecolname;
        if (!row.s_bycolname.isEmpty())
            expectedFields << row.s_bycolname;
    }

    StaffList list;
    QVERIFY(waitRows(list, [&] { list.show(); }));
    QCOMPARE(captions(*list.Grid()), expectedCaptions);
    QCOMPARE(list.MasterFields(), expectedFields.join(u','));
    QVERIFY(expectedFields.contains(QStringLiteral("departmentid")));
    QVERIFY(!expectedFields.contains(QStringLiteral("by_printway")));   // hidden by default
    QVERIFY(list.Rows().rowCount() > 0);
    QVERIFY(list.Rows().hasField(u"departmentid"));
    QCOMPARE(list.labelTexts(), QStringList({"员工姓名：", "部门：", "", ""}));
    QVERIFY(list.StatusText(0).startsWith(QStringLiteral("总记录：")));
    QVERIFY(list.command("GridCfg1")->isEnabled());
    QVERIFY(list.command("GridCfg1")->isVisible());
}

// "表格列配置" opens the dialog on the list's grid; a saved change lays the grid out again and
// re-captions the labels. A dialog closed without a change leaves the list as it is.
void TestListsLayout::gridCfgCommandChangesTheColumnsAndLabels()
{
    RegisterLookups();
    StaffList list;
    QVERIFY(waitRows(list, [&] { list.show(); }));
    const QStringList before = captions(*list.Grid());

    ModalDriver driver;
    QStringList seen;
    driver.expect([](TFrm_Clt_GridCfg *dialog) {
        auto rename = [dialog] {
            MemTableModel *model = dialog->Grid()->model();
            for (int row = 0; row < dialog->Rows().rowCount(); ++row)
                if (dialog->Rows().value(row, u"d_colcaption").toString() == QStringLiteral("员工姓名"))
                    model->setData(model->index(model->rowOf(row), 1), QStringLiteral("姓名"));
            child<QPushButton>(dialog, "BitBtn1")->click();
        };
        if (dialog->isEnabled() && dialog->Rows().rowCount() > 0)   // its load has finished
            rename();
        else
            QObject::connect(dialog, &TFrm_Clt_GridCfg::LoadFinished, dialog, rename, Qt::SingleShotConnection);
    });
    driver.answerMessage(QStringLiteral("确定"), &seen);
    driver.expect([](QWidget *modal) { modal->close(); });
    QVERIFY(waitRows(list, [&] { list.command("GridCfg1")->trigger(); }));
    QCOMPARE(seen, QStringList{QStringLiteral("保存成功！")});
    QVERIFY(driver.unexpected.isEmpty());

    QStringList renamed = before;
    renamed[before.indexOf(QStringLiteral("员工姓名"))] = QStringLiteral("姓名");
    QCOMPARE(captions(*list.Grid()), renamed);
    QCOMPARE(list.labelTexts().first(), QStringLiteral("姓名："));
    QVERIFY(list.Rows().rowCount() > 0);

    driver.expect([](QWidget *modal) { modal->close(); });
    list.command("GridCfg1")->trigger();
    QCOMPARE(driver.pending(), 0);
    QVERIFY(list.isEnabled());   // no layout load started (it disables the list at once)
    QCOMPARE(captions(*list.Grid()), renamed);
}

QTEST_MAIN(TestListsLayout)
#include "tst_lists_layout.moc"
