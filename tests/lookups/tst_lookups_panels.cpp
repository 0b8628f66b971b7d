// The drop-down lookup panels against a real "appserver --demo", placed through the services
// with one call each: editor mode, search, clear, busy; grid mode and how it moves on; the
// two-column panel's further targets; "新增" of a dictionary entry from the panel.
#include "AA_BaseEdit1.h"
#include "AA_OneQuery.h"
#include "AA_TwoQuery.h"
#include "CaptureServer.h"
#include "GridView.h"
#include "LoggedInClient.h"
#include "LoginState.h"
#include "LookupsRegistration.h"
#include "MemTable.h"
#include "ModalDriver.h"
#include "PopupEdit.h"
#include "Requests.h"
#include "Services.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Drops edit down and waits for its panel's read.
template <class Panel>
Panel *dropDown(PopupEdit *edit)
{
    // Opening is started by the signal; the panel is then looked up among the children of the
    // edit's window.
    emit edit->popupRequested();
    auto *panel = edit->window()->findChild<Panel *>();
    if (!panel)
        return nullptr;
    // Waits only while a read is running; if the read had already ended, a new spy would never see
    // its RowsLoaded.
    if (panel->LookupBusy()) {
        QSignalSpy loaded(panel, &LookupPanel::RowsLoaded);
        if (!loaded.wait(10000))
            return nullptr;
    }
    return panel;
}

QStringList names(const MemTable &rows)
{
    QStringList list;
    // A table that was never opened gives an empty list rather than being read.
    for (int r = 0; rows.isOpen() && r < rows.rowCount(); ++r)
        list << rows.value(r, u"name").toString();
    return list;
}

// Every record editor shown from now on, noticed before it starts its load.
class EditorWatch : public QObject {
public:
    // Installed on the application, so Show events of every widget pass through eventFilter.
    EditorWatch() { qApp->installEventFilter(this); }
    QPointer<RecordEditor> editor;
    bool loaded = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *e = qobject_cast<RecordEditor *>(watched);
        // Only the first Show of an editor not seen before resets loaded and connects
        // RecordLoaded, so showing the same editor again keeps the flag.
        if (e && event->type() == QEvent::Show && e != editor) {
            editor = e;
            loaded = false;
            connect(e, &RecordEditor::RecordLoaded, this, [this] { loaded = true; });
        }
        // Returns false so every event still reaches its target.
        return false;
    }
};

// A grid column with only its field set and everything else left default.
GridColumn gridColumn(const char *field)
{
    GridColumn c;
    c.field = QString::fromLatin1(field);
    return c;
}

} // namespace

class TestLookupsPanels : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void editorModeSearchPickAndClear();
    void refusedReadIsSaidInTheList();
    void busyIgnoresPicksAndSearches();
    void gridPickMovesOn_data();
    void gridPickMovesOn();
    void twoColumnPickFillsFurtherTargets_data();
    void twoColumnPickFillsFurtherTargets();
    void addOnStockOutTypesSavesAStockOutType();

private:
    LoggedInClient client_;
    std::unique_ptr<QWidget> host_;
    std::unique_ptr<ModalDriver> driver_;
};

void TestLookupsPanels::initTestCase()
{
    InitStartValues();
    InitGlobalTexts();
    QVERIFY2(client_.start(), qPrintable(client_.error()));
    // Lookups are registered once, after login, for all tests.
    RegisterLookups();
}

void TestLookupsPanels::init()
{
    // Widgets in each test are parented to this host, so resetting it in cleanup deletes them.
    host_ = std::make_unique<QWidget>();
    new QVBoxLayout(host_.get());
    driver_ = std::make_unique<ModalDriver>();
}

void TestLookupsPanels::cleanup()
{
    QVERIFY(driver_->unexpected.isEmpty());
    host_.reset();
    driver_.reset();
}

// The server's refusal stands in the drop-down's list, which a message box would close; the next
// read that is answered gives the list its usual empty text back.
void TestLookupsPanels::refusedReadIsSaidInTheList()
{
    auto *unit = new PopupEdit(host_.get());
    host_->layout()->addWidget(unit);
    Services().lookups.PlaceOneColumnLookup({unit, "aa_unit", "unitid"});
    host_->show();
    CaptureServer refusing;
    // This local server answers every request with that refusal message.
    refusing.answerAll(R"({"result":[{"msg":"操作被阻止！\r\n原因：您没有此项权限！"}]})");
    const QString savedUrl = BaseUrl;
    BaseUrl = refusing.url() + QStringLiteral("/ROVAro/5.1/TServerMethods1/");
    auto *panel = dropDown<TFrm_AA_OneQuery>(unit);
    // The drop-down's read has finished by now, so the real server is restored at once.
    BaseUrl = savedUrl;
    QVERIFY(panel);
    QCOMPARE(panel->FDM_Pop().rowCount(), 0);
    // The refusal text becomes the grid's empty text instead of appearing in a message box.
    QCOMPARE(panel->Grid()->emptyText(), QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！"));
    QVERIFY(panel->Grid()->showsEmptyText());

    QSignalSpy loaded(panel, &LookupPanel::RowsLoaded);
    // This search goes to the real server, finds no row, and must put the usual empty text back.
    QTest::keyClicks(panel->SearchBox(), QStringLiteral("zzz"));
    QTest::keyClick(panel->SearchBox(), Qt::Key_Return);
    QVERIFY(loaded.wait(10000));
    QCOMPARE(panel->Grid()->emptyText(), NoDataText);
}

void TestLookupsPanels::editorModeSearchPickAndClear()
{
    auto *unit = new PopupEdit(host_.get());
    host_->layout()->addWidget(unit);
    Services().lookups.PlaceOneColumnLookup({unit, "aa_unit", "unitid"});
    host_->show();

    auto *panel = dropDown<TFrm_AA_OneQuery>(unit);
    QVERIFY(panel);
    QVERIFY(unit->isPopupVisible());
    // All four units are listed with an empty search.
    QCOMPARE(names(panel->FDM_Pop()), (QStringList{"件", "套", "米", "双"}));   // in key order
    QVERIFY(panel->AddButton()->isVisibleTo(panel));

    QSignalSpy loaded(panel, &LookupPanel::RowsLoaded);
    // "m" matches only 米.
    QTest::keyClicks(panel->SearchBox(), QStringLiteral("m"));
    QTest::keyClick(panel->SearchBox(), Qt::Key_Return);
    QVERIFY(loaded.wait(10000));
    QCOMPARE(names(panel->FDM_Pop()), QStringList{"米"});   // by its mnemonic code
    // Ctrl+Return picks the current row: the edit gets its name and key 3, and the drop-down
    // closes.
    QTest::keyClick(panel->SearchBox(), Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(unit->text(), QStringLiteral("米"));
    QCOMPARE(unit->key().toInt(), 3);
    QVERIFY(!unit->isPopupVisible());

    // The next drop-down starts afresh; "清空数据" empties the editor.
    panel = dropDown<TFrm_AA_OneQuery>(unit);
    QVERIFY(panel);
    // The panel also remembers the key picked last.
    QVERIFY(panel->SearchBox()->text().isEmpty());
    QCOMPARE(panel->FDM_Pop().rowCount(), 4);
    QCOMPARE(panel->LookupPickedId().toInt(), 3);
    panel->Clear();
    QVERIFY(unit->text().isEmpty());
    QCOMPARE(unit->key().toInt(), 0);
    QVERIFY(!unit->isPopupVisible());
}

// From the open to the end of its read the panel is busy: what the operator does meanwhile
// is ignored, and the read's rows still arrive.
void TestLookupsPanels::busyIgnoresPicksAndSearches()
{
    auto *color = new PopupEdit(host_.get());
    host_->layout()->addWidget(color);
    // A preset value, so a pick that slipped through while the panel is busy would change this
    // text.
    color->setValue(2, QStringLiteral("蓝色"));
    Services().lookups.PlaceOneColumnLookup({color, "aa_color", "colorid"});
    host_->show();
    // Opened directly rather than through dropDown, so the panel is checked while its first read
    // is still running.
    emit color->popupRequested();
    auto *panel = host_->findChild<TFrm_AA_OneQuery *>();
    QVERIFY(panel && panel->LookupBusy());
    QSignalSpy loaded(panel, &LookupPanel::RowsLoaded);
    panel->Pick();
    panel->SearchBox()->setText(QStringLiteral("红"));
    panel->Search();
    QCOMPARE(color->text(), QStringLiteral("蓝色"));
    QVERIFY(loaded.wait(10000));
    // Exactly one RowsLoaded arrives, so the ignored search started no second read.
    QCOMPARE(loaded.count(), 1);
    // The condition stays unfiltered: the typed 红 was not applied.
    QCOMPARE(panel->LookupCondition(), QStringLiteral(" 1=1"));
    QCOMPARE(panel->FDM_Pop().rowCount(), 5);
}

void TestLookupsPanels::gridPickMovesOn_data()
{
    QTest::addColumn<bool>("nameColumnLast");
    QTest::addColumn<int>("rowAfter");
    QTest::newRow("last column: the next row") << true << 1;
    QTest::newRow("a column follows: its editor") << false << 0;
}

void TestLookupsPanels::gridPickMovesOn()
{
    QFETCH(bool, nameColumnLast);
    QFETCH(int, rowAfter);
    // An in-memory table of two rows with empty units, told apart by d_remark.
    MemTable rows;
    rows.addField({QStringLiteral("unitid"), FieldType::Int32});
    rows.addField({QStringLiteral("by_goodsunit"), FieldType::WideString, 50});
    rows.addField({QStringLiteral("d_remark"), FieldType::WideString, 50});
    rows.open();
    rows.appendLoadedRow({QVariant(), QString(), QStringLiteral("一")});
    rows.appendLoadedRow({QVariant(), QString(), QStringLiteral("二")});
    auto *grid = new GridView(host_.get());
    host_->layout()->addWidget(grid);
    grid->setTable(&rows);
    grid->setEditable(true);
    // The column order decides what comes after a pick: the next row, or the next column.
    if (nameColumnLast)
        grid->setColumns({gridColumn("d_remark"), gridColumn("by_goodsunit")});
    else
        grid->setColumns({gridColumn("by_goodsunit"), gridColumn("d_remark")});
    const int nameColumn = nameColumnLast ? 1 : 0;
    OneColumnLookup lookup;
    lookup.table = QStringLiteral("aa_unit");
    lookup.keyField = QStringLiteral("unitid");
    lookup.view = grid;
    lookup.rows = &rows;
    // The grid column that receives the picked name; keyField unitid is filled in the same row.
    lookup.nameField = QStringLiteral("by_goodsunit");
    Services().lookups.PlaceOneColumnLookup(lookup);
    host_->show();
    grid->setCurrentRow(0);
    // Editing the name column opens the panel in grid mode, so the test waits for it to appear.
    grid->editCurrentRow(nameColumn);

    TFrm_AA_OneQuery *panel = nullptr;
    QTRY_VERIFY((panel = host_->findChild<TFrm_AA_OneQuery *>()) && panel->isVisible());
    QTRY_VERIFY(!panel->LookupBusy());
    QVERIFY(panel->LookupGridMode());
    QCOMPARE(panel->FDM_Pop().rowCount(), 4);
    // Row 1 of the panel is 套, key 2.
    panel->Grid()->setCurrentRow(1);   // 套
    panel->Pick();
    QCOMPARE(rows.value(0, u"by_goodsunit").toString(), QStringLiteral("套"));
    QCOMPARE(rows.value(0, u"unitid").toInt(), 2);
    // The pick fills row 0 and adds no row.
    QCOMPARE(rows.rowCount(), 2);
    // Name in the last column: moves to row 1. Otherwise it stays on row 0 and moves to column 1,
    // d_remark.
    QTRY_COMPARE(grid->currentRow(), rowAfter);
    if (!nameColumnLast)
        QCOMPARE(grid->view()->currentIndex().column(), 1);
    QVERIFY(!panel->isVisible());
}

void TestLookupsPanels::twoColumnPickFillsFurtherTargets_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("fields");
    QTest::addColumn<QString>("extra");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QString>("picked");
    QTest::addColumn<QStringList>("targets");   // contact person, phone, address, department
    // A customer fills contact person, phone and address; a salesman fills only the department.
    QTest::newRow("customer") << "aa_company" << "companyid,tablecode,name,linkman,phone,adr" << "" << 5
                              << "广州锦绣服饰" << QStringList{"联系人1", "0755-88880000", "样品大道1号", ""};
    QTest::newRow("salesman") << "v_aa_stafflist" << "staffid,tablecode,name,departmentid,by_department" << "ywy_flag=1"
                              << 3 << "张业务" << QStringList{"", "", "", "业务部"};
}

void TestLookupsPanels::twoColumnPickFillsFurtherTargets()
{
    QFETCH(QString, table);
    QFETCH(QString, fields);
    QFETCH(QString, extra);
    QFETCH(int, columns);
    QFETCH(QString, picked);
    QFETCH(QStringList, targets);
    auto *edit = new PopupEdit(host_.get());
    auto *person = new QLineEdit(host_.get()), *phone = new QLineEdit(host_.get()), *address = new QLineEdit(host_.get());
    auto *department = new PopupEdit(host_.get());
    for (QWidget *w : std::initializer_list<QWidget *>{edit, person, phone, address, department})
        host_->layout()->addWidget(w);
    // Each table's key field, as in the field list.
    const QString key = table == QLatin1String("aa_company") ? QStringLiteral("companyid") : QStringLiteral("staffid");
    // The further targets are passed in this order: contact person, phone, address, department.
    Services().lookups.PlaceTwoColumnLookup({edit, table, key, fields, extra, person, phone, address, department});
    host_->show();
    auto *panel = dropDown<TFrm_AA_TwoQuery>(edit);
    QVERIFY(panel);
    QCOMPARE(panel->Grid()->columns().size(), columns);
    QVERIFY(!panel->FDM_Pop().isEmpty());
    // The first row is current, so Pick takes it.
    QCOMPARE(panel->FDM_Pop().fieldText(u"name"), picked);
    panel->Pick();
    QCOMPARE(edit->text(), picked);
    QVERIFY(edit->key().toInt() > 0);
    QCOMPARE((QStringList{person->text(), phone->text(), address->text(), department->text()}), targets);
    // The department gets a key only when its text was filled.
    QCOMPARE(department->key().toInt() > 0, !targets[3].isEmpty());
}

// "新增" on the stock-out types saves a stock-out type, and the panel lists it at once.
void TestLookupsPanels::addOnStockOutTypesSavesAStockOutType()
{
    auto *type = new PopupEdit(host_.get());
    host_->layout()->addWidget(type);
    // typeflag=1 limits the panel to stock-out types, and the new entry must keep that flag.
    Services().lookups.PlaceOneColumnLookup({type, "aa_inouttype", "inouttypeid", "*", "typeflag=1"});
    host_->show();
    auto *panel = dropDown<TFrm_AA_OneQuery>(type);
    QVERIFY(panel);
    QCOMPARE(names(panel->FDM_Pop()), (QStringList{"借样出库", "赠送出库"}));
    // Created before Add, so the editor's first Show is caught before its load.
    EditorWatch watch;
    QString listCaption;
    driver_->expect([&](TFrm_AA_BaseEdit1 *editor) {
        listCaption = editor->BaseListCaption();
        // Waits for the record to load before typing, so the loaded record cannot overwrite the
        // name.
        QTRY_VERIFY(watch.loaded);
        child<QLineEdit>(editor, "Edit1")->setText(QStringLiteral("展会出库"));
        child<QPushButton>(editor, "BitBtn2")->click();
    });
    // Add returns once the modal editor has closed.
    panel->Add();
    QCOMPARE(listCaption, QStringLiteral("出库类型"));
    QCOMPARE(names(panel->FDM_Pop()).last(), QStringLiteral("展会出库"));
    // The new entry is last and becomes the current row.
    QCOMPARE(panel->Grid()->currentRow(), panel->FDM_Pop().rowCount() - 1);
    MemTable stored;
    HttpClient client;
    PostGetPackData(stored, client, 0, "aa_inouttype", "*", "", 1, "name='展会出库'");
    QCOMPARE(stored.rowCount(), 1);
    // The entry was saved as a stock-out type, with typeflag 1.
    QCOMPARE(stored.fieldValue(u"typeflag").toInt(), 1);
}

QTEST_MAIN(TestLookupsPanels)
#include "tst_lookups_panels.moc"
