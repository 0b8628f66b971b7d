// The window bases' logic without a screen: the paging state, the writing of a saved record
// into its opener and what a form holds.
#include "CloseGuard.h"
#include "FormContent.h"
#include "GridView.h"
#include "MemTableModel.h"
#include "MemTable.h"
#include "PageState.h"
#include "PopupEdit.h"
#include "RecordSink.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>
#include <QVBoxLayout>

#include <functional>

// Registering PageAction and PageButtons as metatypes lets QTest::addColumn and QFETCH carry them
// as columns of the data tables below.
Q_DECLARE_METATYPE(PageAction)
Q_DECLARE_METATYPE(PageButtons)

namespace {

// "首页", "上一页", "下一页", "尾页", "全部" as five flags, e.g. "00111".
PageButtons buttons(const char *flags)
{
    // A position counts as on only when its character is '1'; every row here passes exactly five
    // characters, since positions 0 to 4 are read.
    auto on = [flags](int i) { return flags[i] == '1'; };
    // Example: buttons("00111") gives {false, false, true, true, true}: first and prior off; next,
    // last and all on.
    return {on(0), on(1), on(2), on(3), on(4)};
}

void addField(MemTable &table, const char *name, FieldType type)
{
    // Every field made through this helper gets the same third value, 50, so the tests only choose
    // a name and a type.
    table.addField({QString::fromLatin1(name), type, 50});
}

// A form of every kind of input: a name, a choice, a flag, a date, a grid of one row with a
// choice in a cell, and what is no input: a scroll bar and a drop-down with a search box.
struct Form {
    // The parent of every input: the constructor puts the raw pointers below into its layout, so
    // widget deletes them with itself.
    QWidget widget;
    QLineEdit *name = new QLineEdit;
    QComboBox *choice = new QComboBox;
    QCheckBox *flag = new QCheckBox;
    QDateEdit *date = new QDateEdit(QDate(2024, 5, 6));
    QLabel *caption = new QLabel(QStringLiteral("名称"));
    QTableWidget *grid = new QTableWidget(1, 3);
    QComboBox *cellChoice = new QComboBox;
    QScrollBar *bar = new QScrollBar;
    PopupEdit *drop = new PopupEdit;
    QLineEdit *search = new QLineEdit;
    // Declared after widget, so it is destroyed before widget and the GridView that shows it.
    MemTable lineRows;
    GridView *lines = new GridView;
    QTabWidget *pages = new QTabWidget;

    // Copying is deleted because a copy would share the same raw child pointers and the same table
    // with the original.
    Form(const Form &) = delete;
    // Members are destroyed in reverse order, so lineRows would go while lines, a child of widget,
    // still points at it; detaching the table first keeps lines from reaching a destroyed table.
    ~Form() { lines->setTable(nullptr); }
    Form()
    {
        auto *layout = new QVBoxLayout(&widget);
        // cellChoice, search and the tab pages are not added here: they sit under the grid, the
        // drop-down and the tab widget.
        for (QWidget *w : std::initializer_list<QWidget *>{caption, name, choice, flag, date, grid, bar, drop, lines, pages})
            layout->addWidget(w);
        // Two tabs of text, so that "another page shown" changes only which page is current, not
        // any input's value.
        pages->addTab(new QLineEdit(QStringLiteral("第一页")), QStringLiteral("一"));
        pages->addTab(new QLineEdit(QStringLiteral("第二页")), QStringLiteral("二"));
        addField(lineRows, "name", FieldType::WideString);
        addField(lineRows, "qty", FieldType::Int32);
        // The table is opened before rows are loaded into it; the three rows give name and qty in
        // field order.
        lineRows.open();
        lineRows.appendLoadedRow({QStringLiteral("纽扣"), 3});
        lineRows.appendLoadedRow({QStringLiteral("面料"), 1});
        lineRows.appendLoadedRow({QStringLiteral("拉链"), 2});
        lines->setTable(&lineRows);
        GridColumn lineName, lineQty;
        lineName.field = QStringLiteral("name");
        lineQty.field = QStringLiteral("qty");
        // Columns are bound by field name only; qty is column 1, the one sorted in "lines sorted"
        // and grouped in "lines grouped".
        lines->setColumns({lineName, lineQty});
        choice->addItems({QStringLiteral("甲"), QStringLiteral("乙")});
        grid->setItem(0, 0, new QTableWidgetItem(QStringLiteral("1")));
        auto *ticked = new QTableWidgetItem;
        ticked->setCheckState(Qt::Unchecked);
        grid->setItem(0, 1, ticked);
        // An empty first item makes index 0 and index 1 hold different text, so "a choice in a
        // grid cell" is a real change.
        cellChoice->addItems({QString(), QStringLiteral("列一")});
        grid->setCellWidget(0, 2, cellChoice);
        // With a range of 0 to 10 the value 5 set by "scrolled" is a real change of the bar, which
        // must still not count as content.
        bar->setRange(0, 10);
        // search lives in the drop-down's popup, where typing ("typed into a drop-down") must not
        // count as a change of the form.
        drop->setPopupWidget(search);
    }
};

using FormChange = std::function<void(Form &)>;
using BaselineSteps = std::function<void(Form &, ContentBaseline &)>;

} // namespace

// FormChange and BaselineSteps are std::function types; as metatypes, the data rows can carry
// lambdas that act on a fresh Form.
Q_DECLARE_METATYPE(FormChange)
Q_DECLARE_METATYPE(BaselineSteps)

class TestKitLogic : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the page asked for, the page count, the button pressed and the button states
    // before it, then the page shown and the button states expected after.
    void pageState_data()
    {
        QTest::addColumn<int>("curPage");
        QTest::addColumn<int>("pageCount");
        QTest::addColumn<PageAction>("action");
        QTest::addColumn<PageButtons>("before");
        QTest::addColumn<int>("shownPage");
        QTest::addColumn<PageButtons>("after");
        using A = PageAction;
        // With zero or one page all five buttons go off, whatever they were before.
        QTest::newRow("no rows") << 1 << 0 << A::First << buttons("11111") << 1 << buttons("00000");
        QTest::newRow("one page") << 1 << 1 << A::First << buttons("11111") << 1 << buttons("00000");
        QTest::newRow("first of three") << 1 << 3 << A::First << buttons("00000") << 1 << buttons("00111");
        // From page 2 of 3 every button is on, also all, which was off before.
        QTest::newRow("next to the middle keeps 全部") << 2 << 3 << A::Next << buttons("00111") << 2 << buttons("11111");
        // On the last page next and last go off, while first, prior and all stay on.
        QTest::newRow("next to the last") << 3 << 3 << A::Next << buttons("11111") << 3 << buttons("11001");
        QTest::newRow("next past the last: lowered") << 4 << 2 << A::Next << buttons("11111") << 2 << buttons("11001");
        // A page count of 0 shows page 1, yet with Next only all stays on, unlike "no rows", where
        // First leaves all five off.
        QTest::newRow("next after the rows went") << 2 << 0 << A::Next << buttons("11111") << 1 << buttons("00001");
        QTest::newRow("prior to the middle keeps first") << 2 << 3 << A::Prior << buttons("11001") << 2 << buttons("11111");
        QTest::newRow("prior to the first") << 1 << 3 << A::Prior << buttons("11001") << 1 << buttons("00111");
        // A page below 1 is raised to 1, and the buttons are those of the first page: 00111.
        QTest::newRow("prior below the first: raised") << 0 << 3 << A::Prior << buttons("11001") << 1 << buttons("00111");
        QTest::newRow("last of three") << 3 << 3 << A::Last << buttons("00111") << 3 << buttons("11001");
        QTest::newRow("last of one") << 1 << 1 << A::Last << buttons("00111") << 1 << buttons("00000");
        QTest::newRow("all rows") << 1 << 1 << A::All << buttons("00111") << 1 << buttons("00000");
    }
    // ShowPageState needs no widget: from numbers and the earlier button states it returns the
    // page, the buttons and three label texts.
    void pageState()
    {
        QFETCH(int, curPage);
        QFETCH(int, pageCount);
        QFETCH(PageAction, action);
        QFETCH(PageButtons, before);
        QFETCH(int, shownPage);
        QFETCH(PageButtons, after);
        // 57 is passed as the record count; it appears only in recordsText, which checks that the
        // label is built from it.
        const PageState state = ShowPageState(curPage, pageCount, action, 57, before);
        QCOMPARE(state.curPage, shownPage);
        QCOMPARE(state.buttons, after);
        QCOMPARE(state.recordsText, QStringLiteral("总记录：57"));
        // The pages label shows pageCount as passed, also 0, while the page label shows the
        // clamped page.
        QCOMPARE(state.pagesText, QStringLiteral("总页数：") + QString::number(pageCount));
        QCOMPARE(state.pageText, QStringLiteral("当前页：") + QString::number(shownPage));
    }

    // Every button but All asks with paging flag 1; All asks for page 1 with flag 0.
    void pageButtonRequests_data()
    {
        QTest::addColumn<PageAction>("button");
        QTest::addColumn<int>("curPage");
        QTest::addColumn<int>("pageCount");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("pagingFlag");
        using A = PageAction;
        QTest::newRow("首页") << A::First << 3 << 5 << 1 << 1;
        QTest::newRow("上一页") << A::Prior << 3 << 5 << 2 << 1;
        QTest::newRow("上一页 on the first") << A::Prior << 1 << 5 << 1 << 1;
        QTest::newRow("下一页") << A::Next << 3 << 5 << 4 << 1;
        QTest::newRow("尾页") << A::Last << 3 << 5 << 5 << 1;
        // Last with no pages still asks for page 1, not page 0.
        QTest::newRow("尾页 without pages") << A::Last << 1 << 0 << 1 << 1;
        QTest::newRow("全部") << A::All << 3 << 5 << 1 << 0;
    }
    void pageButtonRequests()
    {
        QFETCH(PageAction, button);
        QFETCH(int, curPage);
        QFETCH(int, pageCount);
        QFETCH(int, page);
        QFETCH(int, pagingFlag);
        // PageRequest is compared as a whole; its third member echoes the button pressed.
        QCOMPARE(PageButtonRequest(button, curPage, pageCount), (PageRequest{page, pagingFlag, button}));
    }

    // Every column the opener shares with the saved row is written, also those after a column
    // the saved row lacks; the opener's own columns keep their values.
    void savedRowFillsEveryMatchingColumn()
    {
        MemTable saved;
        addField(saved, "unitid", FieldType::Int32);
        addField(saved, "name", FieldType::WideString);
        addField(saved, "namecode", FieldType::WideString);
        saved.open();
        saved.appendLoadedRow({7, QStringLiteral("箱"), QStringLiteral("x")});
        // first() puts the saved table on its only row before it is written into the opener.
        saved.first();

        MemTable opener;
        addField(opener, "unitid", FieldType::Int32);
        addField(opener, "remark", FieldType::WideString);   // not in the saved row
        addField(opener, "namecode", FieldType::WideString);
        addField(opener, "name", FieldType::WideString);
        opener.open();
        opener.appendLoadedRow({3, QStringLiteral("备注"), QStringLiteral("j"), QStringLiteral("件")});
        opener.appendLoadedRow({7, QStringLiteral("留"), QStringLiteral("h"), QStringLiteral("盒")});

        // Key 7 matches opener row 1, which is overwritten in place: the return is that row's
        // index, and the row count stays 2.
        QCOMPARE(WriteSavedRow(saved, opener, "unitid", 7), 1);
        QCOMPARE(opener.rowCount(), 2);
        QCOMPARE(opener.value(1, u"name").toString(), QStringLiteral("箱"));
        QCOMPARE(opener.value(1, u"namecode").toString(), QStringLiteral("x"));
        // remark, which saved lacks, keeps the opener's value, and row 0 with key 3 keeps "件".
        QCOMPARE(opener.value(1, u"remark").toString(), QStringLiteral("留"));
        QCOMPARE(opener.value(0, u"name").toString(), QStringLiteral("件"));

        // Key 0 matches no row, so a new row is appended at index 2 and its remark is left null.
        QCOMPARE(WriteSavedRow(saved, opener, "unitid", 0), 2);
        QCOMPARE(opener.value(2, u"name").toString(), QStringLiteral("箱"));
        QVERIFY(opener.isNull(2, opener.fieldIndex(u"remark")));

        // Key 99 matches no row either, so another row is appended, at index 3.
        QCOMPARE(WriteSavedRow(saved, opener, "unitid", 99), 3);   // the edited row is gone: a new one

        // A kept field (a list's thumbnail) stays as the opener has it, also in the saved row's place.
        opener.setRecNo(1);
        // Row 1 is edited and posted, so namecode there differs from the saved "x" before the next
        // write.
        opener.edit();
        opener.setFieldValue(u"namecode", QStringLiteral("图"));
        opener.post();
        // The kept name "NameCode" differs from the field "namecode" only in case, yet the field
        // keeps "图", while name is still written.
        QCOMPARE(WriteSavedRow(saved, opener, "unitid", 7, {QStringLiteral("NameCode")}), 1);
        QCOMPARE(opener.value(1, u"namecode").toString(), QStringLiteral("图"));
        QCOMPARE(opener.value(1, u"name").toString(), QStringLiteral("箱"));
    }

    // Each row runs one change on a fresh Form and says whether the bytes of FormContent must
    // differ afterwards.
    void formContentChangesWithEveryInput_data()
    {
        QTest::addColumn<FormChange>("change");
        QTest::addColumn<bool>("changed");
        QTest::newRow("nothing") << FormChange([](Form &) {}) << false;
        QTest::newRow("a caption (no input)") << FormChange([](Form &f) { f.caption->setText(QStringLiteral("别名")); })
                                              << false;
        // Typing and deleting again leaves the same value, so only the values seen at the end
        // count.
        QTest::newRow("typed back as it was") << FormChange([](Form &f) {
            f.name->setText(QStringLiteral("x"));
            f.name->setText(QString());
        }) << false;
        QTest::newRow("text") << FormChange([](Form &f) { f.name->setText(QStringLiteral("单位")); }) << true;
        QTest::newRow("choice") << FormChange([](Form &f) { f.choice->setCurrentIndex(1); }) << true;
        QTest::newRow("flag") << FormChange([](Form &f) { f.flag->setChecked(true); }) << true;
        QTest::newRow("date") << FormChange([](Form &f) { f.date->setDate(QDate(2024, 5, 7)); }) << true;
        QTest::newRow("grid cell") << FormChange([](Form &f) { f.grid->item(0, 0)->setText(QStringLiteral("2")); })
                                   << true;
        QTest::newRow("grid tick") << FormChange([](Form &f) { f.grid->item(0, 1)->setCheckState(Qt::Checked); })
                                   << true;
        // An inserted row changes content even though its cells are empty.
        QTest::newRow("grid row") << FormChange([](Form &f) { f.grid->insertRow(1); }) << true;
        QTest::newRow("a choice in a grid cell") << FormChange([](Form &f) { f.cellChoice->setCurrentIndex(1); })
                                                 << true;
        QTest::newRow("scrolled") << FormChange([](Form &f) { f.bar->setValue(5); }) << false;
        // Raising one of the grid's direct children other than the viewport changes only stacking
        // order, which must not count.
        QTest::newRow("a grid's own parts in another order") << FormChange([](Form &f) {
            const QList<QWidget *> parts = f.grid->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
            for (QWidget *part : parts)
                if (part != f.grid->viewport()) {
                    part->raise();
                    break;
                }
        }) << false;
        // A grid's rows as its table holds them, in whatever order a sort or grouping shows them.
        QTest::newRow("lines sorted") << FormChange([](Form &f) { f.lines->model()->sort(1, Qt::DescendingOrder); })
                                      << false;
        // Grouping by qty, column 1, reorders only the view.
        QTest::newRow("lines grouped") << FormChange([](Form &f) { f.lines->setGroupColumns({1}); }) << false;
        // After sorting by name, row 2 of lineRows is still the third loaded row; its qty goes
        // from 2 to 9 and the change is found.
        QTest::newRow("lines sorted, then one changed") << FormChange([](Form &f) {
            f.lines->model()->sort(0, Qt::AscendingOrder);
            f.lineRows.setRecNo(2);
            f.lineRows.edit();
            f.lineRows.setFieldValue(u"qty", 9);
            f.lineRows.post();
        }) << true;
        QTest::newRow("a line added") << FormChange([](Form &f) {
            f.lineRows.appendLoadedRow({QStringLiteral("线"), 1});
        }) << true;
        QTest::newRow("another page shown") << FormChange([](Form &f) { f.pages->setCurrentIndex(1); }) << false;
        QTest::newRow("typed into a drop-down") << FormChange([](Form &f) { f.search->setText(QStringLiteral("甲")); })
                                                << false;
        // A lookup panel is made in the window and moved into the drop-down; between two drop-downs
        // it may wait at home, in the window, again.
        QTest::newRow("a shared drop-down panel, moved in and back") << FormChange([](Form &f) {
            // The panel and its line edit are new widgets under the window; moving the panel into
            // the drop-down and back must not count as content.
            auto *panel = new QWidget(&f.widget);
            new QLineEdit(QStringLiteral("查找"), panel);
            f.drop->setSharedPopupWidget(panel, &f.widget);
            panel->setParent(&f.widget);
        }) << false;
        QTest::newRow("a box of the form's own") << FormChange([](Form &f) {
            // A dialog parented to the form is a window of its own, and its line edit must not
            // enter the form's content.
            auto *box = new QDialog(&f.widget);
            new QLineEdit(QStringLiteral("提示"), box);
        }) << false;
    }
    void formContentChangesWithEveryInput()
    {
        QFETCH(FormChange, change);
        QFETCH(bool, changed);
        Form form;
        // Only two snapshots are compared for equality; what the bytes hold is never checked.
        const QByteArray before = FormContent(form.widget);
        change(form);
        QCOMPARE(FormContent(form.widget) != before, changed);
    }

    // A read shown while the form takes input (rights, lines arriving after the record) is
    // not counted as typed, but what was typed before it still is.
    void baselineCountsWhatWasTyped_data()
    {
        // Steps act on a Form and its ContentBaseline, and Changed() is read after them.
        QTest::addColumn<BaselineSteps>("steps");
        QTest::addColumn<bool>("changed");
        const auto type = [](Form &f) { f.name->setText(QStringLiteral("单位")); };
        // ShowRead runs a change as shown, not typed; inserting a grid row would otherwise count,
        // as the "grid row" row shows.
        const auto read = [](Form &f, ContentBaseline &b) { b.ShowRead([&] { f.grid->insertRow(1); }); };
        // Before any Keep, typing does not make Changed() true.
        QTest::newRow("typed before anything was shown") << BaselineSteps([=](Form &f, ContentBaseline &) { type(f); })
                                                         << false;
        QTest::newRow("typed after it was shown") << BaselineSteps([=](Form &f, ContentBaseline &b) {
            b.Keep();
            type(f);
        }) << true;
        QTest::newRow("a read shown") << BaselineSteps([=](Form &f, ContentBaseline &b) {
            b.Keep();
            read(f, b);
        }) << false;
        // A read shown after typing does not hide what was typed before it.
        QTest::newRow("typed, then a read shown") << BaselineSteps([=](Form &f, ContentBaseline &b) {
            b.Keep();
            type(f);
            read(f, b);
        }) << true;
        QTest::newRow("a read shown, then typed") << BaselineSteps([=](Form &f, ContentBaseline &b) {
            b.Keep();
            read(f, b);
            type(f);
        }) << true;
        // A second Keep takes the typed content as the new baseline, so nothing counts as changed
        // after it.
        QTest::newRow("typed, then saved") << BaselineSteps([=](Form &f, ContentBaseline &b) {
            b.Keep();
            type(f);
            b.Keep();
        }) << false;
    }
    void baselineCountsWhatWasTyped()
    {
        QFETCH(BaselineSteps, steps);
        QFETCH(bool, changed);
        Form form;
        ContentBaseline baseline(form.widget);
        steps(form, baseline);
        QCOMPARE(baseline.Changed(), changed);
    }

    // The saved name is text, and the opener's name is a Date; the write must fail without
    // touching the opener.
    void savedRowThatDoesNotFitWritesNothing()
    {
        MemTable saved;
        addField(saved, "unitid", FieldType::Int32);
        addField(saved, "name", FieldType::WideString);
        saved.open();
        saved.appendLoadedRow({7, QStringLiteral("not a date")});
        saved.first();
        MemTable opener;
        addField(opener, "unitid", FieldType::Int32);
        addField(opener, "name", FieldType::Date);
        opener.open();
        opener.appendLoadedRow({7, QDate(2020, 1, 1)});
        // Both the in-place write for key 7 and the append for key 0 throw MemTableError.
        QVERIFY_THROWS_EXCEPTION(MemTableError, WriteSavedRow(saved, opener, "unitid", 7));
        QVERIFY_THROWS_EXCEPTION(MemTableError, WriteSavedRow(saved, opener, "unitid", 0));
        // After both throws the opener still has one row with its old date and is not left
        // editing, so no appended row and no half-done edit remain.
        QCOMPARE(opener.rowCount(), 1);
        QCOMPARE(opener.value(0, u"name").toDate(), QDate(2020, 1, 1));
        QVERIFY(!opener.isEditing());

        MemTable closed;
        // A table that was never opened and has no fields gives -1 instead of a row index, and
        // nothing is thrown.
        QCOMPARE(WriteSavedRow(saved, closed, "unitid", 0), -1);
    }
};

// QTEST_MAIN creates the application object for these widget tests; because Q_OBJECT is declared
// in this .cpp, the generated moc file is included after it.
QTEST_MAIN(TestKitLogic)
#include "tst_kit_logic.moc"
