// The grid configuration without a server: the code tables, the label captions, the panel
// check boxes, the text a save sends, the editing of the configuration grid and the factory
// defaults of the local file the build makes.
#include "DemoServer.h"
#include "GridCfgCodes.h"
#include "GridCfgRequests.h"
#include "GridColumnConfig.h"
#include "GridView.h"
#include "LabelCaptions.h"
#include "LocalStore.h"
#include "MemTable.h"
#include "MemTableModel.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QTableView>
#include <QtTest>

#include <memory>

namespace {

// Builds a configuration row with only the system caption (d_colcaption), the shown caption
// (m_colcaption) and the shown flag set; every other field keeps its default. The caption tests
// match a label's designed caption against d_colcaption and write m_colcaption.
GridColumnConfig row(const QString &system, const QString &shown, bool visible = true)
{
    GridColumnConfig c;
    c.d_colcaption = system;
    c.m_colcaption = shown;
    c.m_showflag = visible;
    return c;
}

// A label panel as the editors have them: labels directly on it and in a nested panel.
struct LabelPanel {
    // panel is declared before nested, so it is constructed first; the initializer of nested takes
    // its address. Reordering the two members would parent nested to an unbuilt widget.
    QWidget panel;
    // Owned by panel through the Qt parent, so it is deleted with the panel and needs no delete of
    // its own.
    QWidget *nested = new QWidget(&panel);

    // Parents the label to the nested panel or the outer one, so the label belongs to the panel.
    // Tests use the nested choice to show that ApplyLabelCaptions searches below direct children.
    QLabel *add(const QString &name, const QString &caption, bool inNested = false)
    {
        auto *label = new QLabel(caption, inNested ? nested : &panel);
        label->setObjectName(name);
        return label;
    }
};

// A QLabel subclass with the same constructors. labelsLeftAlone gives ApplyLabelCaptions one of
// these to show that a label of another class keeps its caption.
class SubLabel : public QLabel {
public:
    using QLabel::QLabel;
};

FieldDef field(const char *name, FieldType type)
{
    // The names passed in are ASCII, so Latin-1 conversion keeps them intact.
    FieldDef f;
    f.name = QString::fromLatin1(name);
    f.type = type;
    return f;
}

// Keeps row order, so comparing two results checks both which columns were loaded and their order.
QStringList fieldsOf(const GridColumnConfigs &rows)
{
    QStringList fields;
    for (const GridColumnConfig &r : rows)
        fields << r.s_truecolname;
    return fields;
}

// The label captions (without the colon) of the windows whose labels follow each grid.
QStringList windowLabels(const QString &grid)
{
    // 18 + 6 + 3 = 27 captions that go after the sample editor's fixed list. The lambda runs on
    // every call.
    const QStringList customNames = [] {
        QStringList names;
        for (int i = 1; i <= 18; ++i)
            names << QStringLiteral("字符型%1").arg(i);
        for (int i = 1; i <= 6; ++i)
            names << QStringLiteral("数字型%1").arg(i);
        for (int i = 1; i <= 3; ++i)
            names << QStringLiteral("日期型%1").arg(i);
        return names;
    }();
    // The header captions shared by the three bill query grids; the in and out grids each add two
    // captions of their own.
    const QStringList billHeader = {"开单日期", "单据编号", "开单人", "客户名称", "联系人", "联系电话", "地址",
                                    "业务部门", "业务员", "备注"};
    if (grid == QStringLiteral("样品目录主项"))   // the sample editor and the sample list's criteria
        return QStringList{"样品名称", "助记码", "样品编号", "规格型号", "原厂编号", "类别", "材质", "产地", "单位",
                           "品牌", "颜色", "客户名称", "保质期", "条码", "默认仓库", "最大库存", "最小库存", "入库价",
                           "出库价", "成本价", "备注", "更新时间"}
               + customNames;
    if (grid == QStringLiteral("员工目录主项"))
        return {"员工姓名", "助记码", "员工编号", "联系电话", "出生日期", "性别", "籍贯", "学历", "专业", "毕业院校",
                "职务", "部门", "入职日期", "离职日期", "身份证号", "邮编", "地址", "微信", "邮箱", "QQ", "备注"};
    if (grid == QStringLiteral("客户目录主项"))
        return {"客户名称", "助记码", "客户编号", "联系电话", "类别", "联系人", "微信", "邮编", "地址", "网址", "邮箱",
                "QQ", "传真", "税号", "开户帐号", "开户行", "备注"};
    if (grid == QStringLiteral("入库查询主项"))
        return billHeader + QStringList{"入库仓库", "入库类型"};
    if (grid == QStringLiteral("出库查询主项"))
        return billHeader + QStringList{"出库仓库", "出库类型"};
    if (grid == QStringLiteral("报价查询主项"))
        return billHeader;
    // Grids with no labelled window give an empty list, and
    // noWindowLabelGoesBlankWithTheDefaults_data leaves them out.
    return {};
}

// The twelve grids the factory local file must hold. They drive the rows of both factory
// data-driven tests.
const QStringList FactoryGrids = {"样品目录主项", "样品目录明细1", "员工目录主项", "客户目录主项", "库存查询主项",
                                  "入库查询主项", "出库查询主项", "入库查询明细1", "出库查询明细1", "报价查询主项",
                                  "报价查询明细1", "出入库明细表1"};

} // namespace

class TestLookupsConfig : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void editorCodes_data();
    void editorCodes();
    void summaryCodes_data();
    void summaryCodes();

    void configuredCaption_data();
    void configuredCaption();
    void labelsAreFoundByTheirDesignedCaptionOnEveryRun();
    void labelsLeftAlone_data();
    void labelsLeftAlone();
    void unreadableConfigurationShowsTheDesignedCaptions();
    void panelChecksTouchEnabledBoxesOnly();

    void saveText_data();
    void saveText();
    void configurationGridTakesWholeNumbersOnly_data();
    void configurationGridTakesWholeNumbersOnly();

    void localRowsInTheLoadersOrder();
    void missingLocalFileGivesNothing();
    void everyGridHasFactoryColumns_data();
    void everyGridHasFactoryColumns();
    void noWindowLabelGoesBlankWithTheDefaults_data();
    void noWindowLabelGoesBlankWithTheDefaults();

private:
    // Created once in initTestCase and kept for the whole run, so the local file stays in place.
    // cleanup points LocalStore back at it after a test that switches folders.
    std::unique_ptr<ProgramFolder> folder_;
};

void TestLookupsConfig::initTestCase()
{
    folder_ = std::make_unique<ProgramFolder>(QStringList{"cltgridcfg.mdb"});
    // Every later local load reads the file in this folder, so nothing can run if it was not set
    // up.
    QVERIFY(folder_->isValid());
    LocalStore::setFolder(folder_->path());
}

void TestLookupsConfig::cleanup()
{
    // Closes the thread's connections before resetting the folder, in the same order
    // missingLocalFileGivesNothing uses when it switches away. The next test then starts from
    // folder_ again.
    LocalStore::closeThreadConnections();
    LocalStore::setFolder(folder_->path());
}

void TestLookupsConfig::editorCodes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("className");
    QTest::addColumn<ColumnKind>("kind");
    // Codes 0 to 8 each name a properties class and a ColumnKind. Code 4 is a currency editor but
    // counts as a Number column.
    QTest::newRow("0 text") << 0 << "TcxTextEditProperties" << ColumnKind::Text;
    QTest::newRow("1 picture") << 1 << "TcxImageProperties" << ColumnKind::Image;
    QTest::newRow("2 check box") << 2 << "TcxCheckBoxProperties" << ColumnKind::CheckBox;
    QTest::newRow("3 image combo") << 3 << "TcxImageComboBoxProperties" << ColumnKind::ImageCombo;
    QTest::newRow("4 currency") << 4 << "TcxCurrencyEditProperties" << ColumnKind::Number;
    QTest::newRow("5 popup") << 5 << "TcxPopupEditProperties" << ColumnKind::Popup;
    QTest::newRow("6 date") << 6 << "TcxDateEditProperties" << ColumnKind::Date;
    QTest::newRow("7 calculator") << 7 << "TcxCalcEditProperties" << ColumnKind::Calc;
    QTest::newRow("8 combo box") << 8 << "TcxComboBoxProperties" << ColumnKind::Combo;
    // Any code outside 0 to 8, above or below, gives an empty class name and the Default kind.
    QTest::newRow("9: default editor") << 9 << "" << ColumnKind::Default;
    QTest::newRow("-1: default editor") << -1 << "" << ColumnKind::Default;
}

void TestLookupsConfig::editorCodes()
{
    QFETCH(int, code);
    QFETCH(QString, className);
    QFETCH(ColumnKind, kind);
    QCOMPARE(PropertiesClassNameOf(code), className);
    QCOMPARE(ColumnKindOf(code), kind);
}

void TestLookupsConfig::summaryCodes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<SummaryKind>("kind");
    QTest::addColumn<SummaryPosition>("position");
    // Only code 1 places its summary in the group row, as a Count. Every other code, including the
    // unknown 6 and -1, stays in the footer.
    QTest::newRow("0") << 0 << SummaryKind::Average << SummaryPosition::Footer;
    QTest::newRow("1") << 1 << SummaryKind::Count << SummaryPosition::GroupRow;
    QTest::newRow("2") << 2 << SummaryKind::Max << SummaryPosition::Footer;
    QTest::newRow("3") << 3 << SummaryKind::Min << SummaryPosition::Footer;
    // Codes 4 and 6 and -1 all give no summary, so None can come from a listed code as well as an
    // unknown one.
    QTest::newRow("4") << 4 << SummaryKind::None << SummaryPosition::Footer;
    QTest::newRow("5") << 5 << SummaryKind::Sum << SummaryPosition::Footer;
    QTest::newRow("6") << 6 << SummaryKind::None << SummaryPosition::Footer;
    QTest::newRow("-1") << -1 << SummaryKind::None << SummaryPosition::Footer;
}

void TestLookupsConfig::summaryCodes()
{
    QFETCH(int, code);
    QFETCH(SummaryKind, kind);
    QFETCH(SummaryPosition, position);
    QCOMPARE(SummaryKindOf(code), kind);
    QCOMPARE(SummaryPositionOf(code), position);
}

void TestLookupsConfig::configuredCaption_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("expected");
    // Matching needs the full-width colon and the exact case of the system caption. The result
    // keeps the full-width colon after the configured caption.
    QTest::newRow("configured caption") << "样品编号：" << "货号：";
    QTest::newRow("without the colon") << "样品编号" << "";
    QTest::newRow("half-width colon") << "样品编号:" << "";
    QTest::newRow("Latin letters keep their case") << "qq：" << "";
    QTest::newRow("exact Latin caption") << "QQ：" << "QQ号：";
    // The rows below hold two rows for this system caption; the first one in the list gives the
    // caption.
    QTest::newRow("the first matching row wins") << "颜色：" << "色号：";
    // No row matches, so the caption is empty, which is the same result a hidden column gives a
    // label.
    QTest::newRow("no such column") << "更新时间：" << "";
}

void TestLookupsConfig::configuredCaption()
{
    QFETCH(QString, caption);
    QFETCH(QString, expected);
    const GridColumnConfigs rows = {row("样品编号", "货号"), row("QQ", "QQ号"), row("颜色", "色号"), row("颜色", "颜色二")};
    QCOMPARE(ConfiguredLabelCaption(rows, caption), expected);
}

// A label renamed on one run, or blanked because its column was hidden, is still found by the
// caption it was designed with on the next run.
void TestLookupsConfig::labelsAreFoundByTheirDesignedCaptionOnEveryRun()
{
    // Labels both on the panel and in the nested panel, so the lookup has to reach both levels.
    LabelPanel p;
    QLabel *code = p.add("Label1", "样品编号：");
    QLabel *name = p.add("Label2", "样品名称：", true);
    QLabel *model = p.add("Label3", "规格型号：");

    ApplyLabelCaptions(p.panel, GridColumnConfigs{row("样品编号", "货号"), row("样品名称", "品名")});
    QCOMPARE(code->text(), QStringLiteral("货号："));
    QCOMPARE(name->text(), QStringLiteral("品名："));
    QCOMPARE(model->text(), QString());   // its column is hidden

    ApplyLabelCaptions(p.panel, GridColumnConfigs{row("样品编号", "编号"), row("规格型号", "型号")});
    QCOMPARE(code->text(), QStringLiteral("编号："));
    // This label had a row on the first pass, but the second pass has none for it, so it goes
    // blank although it last showed a renamed caption.
    QCOMPARE(name->text(), QString());
    QCOMPARE(model->text(), QStringLiteral("型号："));

    // Shown captions equal to the system ones bring back the designed text. The code label
    // currently reads 编号：, so this only works if the match uses the caption the label was designed
    // with.
    ApplyLabelCaptions(p.panel, GridColumnConfigs{row("样品编号", "样品编号"), row("样品名称", "样品名称"),
                                                  row("规格型号", "规格型号")});
    QCOMPARE(code->text(), QStringLiteral("样品编号："));
    QCOMPARE(name->text(), QStringLiteral("样品名称："));
    QCOMPARE(model->text(), QStringLiteral("规格型号："));
}

void TestLookupsConfig::labelsLeftAlone_data()
{
    // Each row describes a label that must keep its caption even though the panel is processed.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<bool>("subclass");
    QTest::newRow("LB_UpdateLog") << "LB_UpdateLog" << false << false;
    QTest::newRow("LB_GoodsItem") << "LB_GoodsItem" << false << false;
    QTest::newRow("LB_BillTitle") << "LB_BillTitle" << false << false;
    QTest::newRow("LB_RightMsg") << "LB_RightMsg" << false << false;
    // The name only contains one of the reserved names. The label is still expected to keep its
    // caption.
    QTest::newRow("name containing LB_FixedFlag") << "LB_FixedFlag_Like" << false << false;
    QTest::newRow("hidden label") << "Label7" << true << false;
    QTest::newRow("label of another class") << "Label8" << false << true;
}

void TestLookupsConfig::labelsLeftAlone()
{
    QFETCH(QString, name);
    QFETCH(bool, hidden);
    QFETCH(bool, subclass);
    LabelPanel p;
    // The subclass label is built directly in the nested panel, bypassing add(). The object name
    // and the hidden state are then set in both branches.
    QLabel *label = subclass ? new SubLabel(QStringLiteral("样品编号："), p.nested) : p.add(name, "样品编号：", true);
    label->setObjectName(name);
    label->setHidden(hidden);
    // A plain label with the same caption. It goes blank because no row matches it, which shows
    // the configuration did apply and the other label was skipped on purpose.
    QLabel *plain = p.add("Label9", "样品编号：");
    ApplyLabelCaptions(p.panel, GridColumnConfigs{row("备注", "备注")});
    QCOMPARE(label->text(), QStringLiteral("样品编号："));
    QCOMPARE(plain->text(), QString());
}

void TestLookupsConfig::unreadableConfigurationShowsTheDesignedCaptions()
{
    LabelPanel p;
    QLabel *code = p.add("Label1", "样品编号：");
    QLabel *name = p.add("Label2", "样品名称：", true);
    ApplyLabelCaptions(p.panel, GridColumnConfigs{row("样品编号", "货号")});
    // Blanked first, so that restoring its designed caption afterwards can be seen.
    QCOMPARE(name->text(), QString());
    // No configuration at all, as when it could not be read, puts back every designed caption. An
    // empty list blanks every label instead.
    ApplyLabelCaptions(p.panel, std::nullopt);
    QCOMPARE(code->text(), QStringLiteral("样品编号："));
    QCOMPARE(name->text(), QStringLiteral("样品名称："));
    ApplyLabelCaptions(p.panel, GridColumnConfigs{});   // read, but no row: every label blank
    QCOMPARE(code->text(), QString());
}

// SetGridPanelChecks only changes check boxes that are enabled and sit directly on the panel. A
// box inside a child widget stays unchecked, and a disabled box stays checked after clearing.
void TestLookupsConfig::panelChecksTouchEnabledBoxesOnly()
{
    QWidget panel;
    auto *enabled = new QCheckBox(&panel);
    auto *disabled = new QCheckBox(&panel);
    disabled->setChecked(true);
    disabled->setEnabled(false);
    auto *inner = new QWidget(&panel);
    auto *nested = new QCheckBox(inner);
    SetGridPanelChecks(panel, true);
    QVERIFY(enabled->isChecked());
    QVERIFY(!nested->isChecked());
    SetGridPanelChecks(panel, false);
    QVERIFY(!enabled->isChecked());
    QVERIFY(disabled->isChecked());
}

void TestLookupsConfig::saveText_data()
{
    // The field list, the values of the one loaded row, and the expected field list and row text
    // of the save.
    QTest::addColumn<QList<FieldDef>>("fields");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QString>("fldname");
    QTest::addColumn<QString>("rowText");
    const QList<FieldDef> server = {field("stafflvcfgid", FieldType::Int32), field("staffid", FieldType::Int32),
                                    field("gridname", FieldType::WideString), field("d_colcaption", FieldType::WideString),
                                    field("m_colcaption", FieldType::WideString), field("m_colwidth", FieldType::Int32),
                                    field("m_showflag", FieldType::Boolean)};
    // The first field of the table (the server key here, recid in the local rows) is left out of
    // both the field list and the row text.
    const QString serverFields = "staffid,gridname,d_colcaption,m_colcaption,m_colwidth,m_showflag";
    // Worked case: of the values 7, 5, the grid name, the captions, 100 and true, the 7 goes with
    // its key field. Texts are quoted and the boolean becomes 1, giving
    // 5,'样品目录主项','样品编号','样品编号',100,1.
    QTest::newRow("a shown row") << server << QVariantList{7, 5, "样品目录主项", "样品编号", "样品编号", 100, true}
                                 << serverFields << "5,'样品目录主项','样品编号','样品编号',100,1";
    // The stored grid name "x" is replaced by the one passed to GridColumnsSaveOf. An apostrophe
    // in a text is doubled, and false becomes 0.
    QTest::newRow("apostrophe doubled, hidden") << server << QVariantList{7, 5, "x", "样品编号", "O'Neil", 80, false}
                                                << serverFields << "5,'样品目录主项','样品编号','O''Neil',80,0";
    // Null values: a text is written as '', a number as NULL, and a boolean as 0.
    QTest::newRow("empty width and text") << server << QVariantList{7, 5, "x", QVariant(), QVariant(), QVariant(), QVariant()}
                                          << serverFields << "5,'样品目录主项','','',NULL,0";
    const QList<FieldDef> local = {field("recid", FieldType::Int32), field("staffid", FieldType::Int32),
                                   field("gridname", FieldType::WideString), field("m_colno", FieldType::Int64),
                                   field("d_coldisplayformat", FieldType::WideString), field("since", FieldType::Date),
                                   field("ratio", FieldType::Double)};
    // The staffid 0 and gridname "g" in the row are overridden by the staff 5 and grid passed in.
    // The Int64 value goes in bare, the date is quoted as year-month-day, and the double is
    // written as is.
    QTest::newRow("local row, a date") << local << QVariantList{3, 0, "g", -2, "0.00", QDate(2024, 3, 9), 0.5}
                                       << "staffid,gridname,m_colno,d_coldisplayformat,since,ratio"
                                       << "5,'样品目录主项',-2,'0.00','2024-03-09',0.5";
    // Null numbers and dates become NULL, and an empty text stays ''.
    QTest::newRow("local row, no date or number") << local << QVariantList{3, 0, "g", QVariant(), "", QVariant(), QVariant()}
                                                  << "staffid,gridname,m_colno,d_coldisplayformat,since,ratio"
                                                  << "5,'样品目录主项',NULL,'',NULL,NULL";
}

void TestLookupsConfig::saveText()
{
    QFETCH(QList<FieldDef>, fields);
    QFETCH(QVariantList, values);
    QFETCH(QString, fldname);
    QFETCH(QString, rowText);
    // A one-row table whose fields follow the data row. The row is loaded rather than edited, so
    // it counts as the table's existing data.
    MemTable table;
    for (const FieldDef &f : fields)
        table.addField(f);
    table.open();
    table.appendLoadedRow(std::vector<QVariant>(values.begin(), values.end()));
    // Staff 5 and the grid name replace whatever staffid and gridname the row itself holds.
    const GridColumnsSave save = GridColumnsSaveOf(table, 5, QStringLiteral("样品目录主项"));
    QCOMPARE(save.fldname, fldname);
    QCOMPARE(save.rows, QStringList{rowText});
}

void TestLookupsConfig::configurationGridTakesWholeNumbersOnly_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QVariant>("stored");
    // Whole numbers are stored as qint64 even though the field is Int32. Blanks around the digits
    // are trimmed, and a minus sign is accepted.
    QTest::newRow("whole number") << "120" << true << QVariant(qint64(120));
    QTest::newRow("blanks around it") << " 90 " << true << QVariant(qint64(90));
    QTest::newRow("negative") << "-3" << true << QVariant(qint64(-3));
    // An empty entry is taken and stores null rather than zero.
    QTest::newRow("empty: null") << "" << true << QVariant();
    // Anything that is not a whole number is refused, and the stored 100 stays.
    QTest::newRow("letters") << "abc" << false << QVariant(qint64(100));
    QTest::newRow("number and text") << "12abc" << false << QVariant(qint64(100));
    QTest::newRow("SQL") << "1);delete from aa_staff;--" << false << QVariant(qint64(100));
    QTest::newRow("fraction") << "1.5" << false << QVariant(qint64(100));
}

void TestLookupsConfig::configurationGridTakesWholeNumbersOnly()
{
    QFETCH(QString, typed);
    QFETCH(bool, taken);
    QFETCH(QVariant, stored);
    MemTable table;
    table.addField(field("d_colcaption", FieldType::WideString));
    table.addField(field("m_colwidth", FieldType::Int32));
    table.addField(field("m_showflag", FieldType::Boolean));
    // Makes the system caption column read-only, which the refused edit further down depends on.
    table.setFieldReadOnly(0, true);
    table.open();
    table.appendLoadedRow({QStringLiteral("样品编号"), 100, true});
    GridView grid;
    grid.setTable(&table);
    GridColumn caption, width, shown;
    caption.field = QStringLiteral("d_colcaption");
    width.field = QStringLiteral("m_colwidth");
    shown.field = QStringLiteral("m_showflag");
    // The shown flag is given the check box kind, so it is edited through CheckStateRole.
    shown.kind = ColumnKind::CheckBox;
    grid.setColumns({caption, width, shown});
    grid.setEditable(true);
    MemTableModel *model = grid.model();

    // The result of setData tells whether the typed text was taken, and the table value shows what
    // was stored.
    QCOMPARE(model->setData(model->index(0, 1), typed), taken);
    QCOMPARE(table.value(0, 1), stored);
    QVERIFY(!model->setData(model->index(0, 0), QStringLiteral("改名")));   // the system caption is read-only
    QCOMPARE(table.value(0, 0).toString(), QStringLiteral("样品编号"));
    // Unchecked is stored in the boolean field as false.
    QVERIFY(model->setData(model->index(0, 2), Qt::Unchecked, Qt::CheckStateRole));
    QCOMPARE(table.value(0, 2), QVariant(false));
    QVERIFY(!table.isEditing());   // every change is posted at once
    // The view edits through the rows it shows, which may hold group rows.
    QAbstractItemModel *viewModel = grid.findChild<QTableView *>()->model();
    // With no group rows, row 0 of the view's model is the table's row 0, so ticking it there
    // stores true.
    QVERIFY(viewModel->setData(viewModel->index(0, 2), Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(table.value(0, 2), QVariant(true));
}

// Shown rows come in column order; all rows come hidden first, as the local file lists them.
void TestLookupsConfig::localRowsInTheLoadersOrder()
{
    // true keeps only the rows whose shown flag is set.
    const GridColumnConfigs shown = LoadLocalGridCfg(QStringLiteral("样品目录明细1"), true);
    QCOMPARE(fieldsOf(shown), (QStringList{"tablecode", "name", "goodsmodal", "by_goodsunit", "by_goodsbrand",
                                          "by_goodscolor", "qty", "price", "amt", "d_remark"}));
    const GridColumnConfigs all = LoadLocalGridCfg(QStringLiteral("样品目录明细1"), false);
    // All rows: the hidden by_op and opdate rows come first, then the shown rows in the same
    // order.
    QCOMPARE(fieldsOf(all), QStringList({"by_op", "opdate"}) + fieldsOf(shown));
    QVERIFY(!all.front().m_showflag);
    // shown[3] is by_goodsunit. It looks its value up through unitid, uses code 5 (the popup
    // editor in editorCodes) and is editable.
    const GridColumnConfig &unit = shown[3];
    QCOMPARE(unit.s_bycolname, QStringLiteral("unitid"));
    QCOMPARE(unit.d_colproperties, 5);
    QVERIFY(!unit.d_readonly);
    // shown[7] is price. Its 10 decimal places match the ten optional digits of its display
    // format, and its recid shows it came from the local file.
    const GridColumnConfig &price = shown[7];
    QCOMPARE(price.d_decimalplaces, 10);
    QCOMPARE(price.d_coldisplayformat, QStringLiteral("0.##########"));
    QVERIFY(price.recid > 0);
    // A grid the file does not know gives no rows.
    QVERIFY(LoadLocalGridCfg(QStringLiteral("没有这个表格"), false).empty());
    const std::optional<GridColumnConfigs> labels = LoadLocalLabelCfg(QStringLiteral("没有这个表格"));
    // An unknown grid still gives an engaged, empty list, whereas a missing file gives no list at
    // all (see missingLocalFileGivesNothing).
    QVERIFY(labels && labels->empty());
}

void TestLookupsConfig::missingLocalFileGivesNothing()
{
    QTemporaryDir empty;
    // Connections are closed before switching folders, and cleanup switches back after the test.
    LocalStore::closeThreadConnections();
    LocalStore::setFolder(empty.path());
    QVERIFY(!LoadLocalLabelCfg(QStringLiteral("样品目录主项")));
    MemTable table;
    // The loader reports failure and leaves the table closed.
    QVERIFY(!LoadLocalGridCfgTable(table, QStringLiteral("样品目录主项"), true));
    QVERIFY(!table.isOpen());
    // Looking in the empty folder must not create the local file there.
    QVERIFY(!QFile::exists(empty.filePath(QStringLiteral("cltgridcfg.mdb"))));
}

void TestLookupsConfig::everyGridHasFactoryColumns_data()
{
    QTest::addColumn<QString>("grid");
    // One row per factory grid, named after the grid.
    for (const QString &grid : FactoryGrids)
        QTest::newRow(qPrintable(grid)) << grid;
}

void TestLookupsConfig::everyGridHasFactoryColumns()
{
    QFETCH(QString, grid);
    const GridColumnConfigs rows = LoadLocalGridCfg(grid, true);
    QVERIFY(!rows.empty());
    // Starts at 0, so the first m_colno must be at least 1, and each later one must be larger than
    // the one before.
    int lastNo = 0;
    for (const GridColumnConfig &r : rows) {
        QCOMPARE(r.gridname, grid);
        QVERIFY2(!r.s_truecolname.isEmpty() && !r.m_colcaption.isEmpty() && r.m_colwidth > 0, qPrintable(r.d_colcaption));
        QVERIFY2(r.m_colno > lastNo, qPrintable(r.d_colcaption));
        // Every code must be one of 0 to 8, the codes editorCodes shows to have a class name.
        QVERIFY(!PropertiesClassNameOf(r.d_colproperties).isEmpty());
        lastNo = r.m_colno;
    }
}

void TestLookupsConfig::noWindowLabelGoesBlankWithTheDefaults_data()
{
    QTest::addColumn<QString>("grid");
    for (const QString &grid : FactoryGrids)
        if (!windowLabels(grid).isEmpty())
            QTest::newRow(qPrintable(grid)) << grid;
}

// With the local defaults and with the shown rows alone, which is what an operator whose
// server rows are the defaults gets.
void TestLookupsConfig::noWindowLabelGoesBlankWithTheDefaults()
{
    QFETCH(QString, grid);
    LabelPanel p;
    QList<QLabel *> labels;
    for (const QString &caption : windowLabels(grid))
        labels << p.add(QString(), caption + QStringLiteral("："), labels.size() % 2 == 1);
    // The shown-only list is wrapped in std::optional so both entries of the initializer list have
    // the same type.
    for (const std::optional<GridColumnConfigs> &rows : {LoadLocalLabelCfg(grid), std::optional(LoadLocalGridCfg(grid, true))}) {
        QVERIFY(rows);
        ApplyLabelCaptions(p.panel, rows);
        for (QLabel *label : labels)
            QVERIFY2(!label->text().isEmpty(), qPrintable(label->property("designedCaption").toString()));
    }
}

QTEST_MAIN(TestLookupsConfig)
#include "tst_lookups_config.moc"
