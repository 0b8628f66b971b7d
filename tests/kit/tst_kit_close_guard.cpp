// The close guard of the windows that hold work, on a real X server with and without a window
// manager, against a real "appserver --demo": every way of closing a record editor, a plain
// dialog, a bill tab of the main window and the "修改单据" window asks before typed work is
// lost, says nothing without it and keeps the window on "否"; what the program itself shows
// (a drop-down's panel, the rights after 保存新增, a lookup's 新增) is no typed work; no close
// goes through while a save waits, and the bill being saved stays on screen meanwhile.
#include "AA_GoodsEdit1.h"
#include "AA_ModalAdd1.h"
#include "AA_ModalEdit1.h"
#include "AA_OneQuery.h"
#include "ApplicationExit.h"
#include "BillFrame.h"
#include "CloseGuard.h"
#include "Clt_DepartmentEdit1.h"
#include "Clt_StaffEdit1.h"
#include "Clt_UserChangePWD.h"
#include "GridView.h"
#include "LoggedInClient.h"
#include "LoginState.h"
#include "LookupsRegistration.h"
#include "Main.h"
#include "MainLogic.h"
#include "MemTable.h"
#include "MemTableModel.h"
#include "ModalDriver.h"
#include "ShownMainWindow.h"
#include "PopupEdit.h"
#include "Requests.h"
#include "StaffRightsGrid.h"
#include "WaitLoading1.h"
#include "WindowManager.h"
#include "X11CloseBox.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QtTest>

namespace {

enum class Kind { Editor, Dialog, BillTab, BillWindow };
enum class Path { Esc, CloseBox, TabClose, CloseAll, Exit };

const QString CloseAllQuestion = QStringLiteral("是否确定全部关闭当前子窗口？");
const QString ExitQuestion = QStringLiteral("是否确定退出系统？");
const QString AuditQuestion = QStringLiteral("是否审核该单？");

// The question a path asks before any window's own.
QStringList PathQuestions(Path path)
{
    if (path == Path::CloseAll)
        return {CloseAllQuestion};
    if (path == Path::Exit)
        return {ExitQuestion};
    return {};
}

QString GuardQuestion(Kind kind)
{
    return kind == Kind::BillTab || kind == Kind::BillWindow ? DiscardBillQuestion : DiscardChangesQuestion;
}

// The id of a stock-in bill that may still be changed.
int ChangeableBill()
{
    MemTable bills;
    HttpClient client;
    PostGetPackData(bills, client, 0, "v_st_inout a", "inoutid", "inoutid asc", 1, "billtype=0 and billstate=0");
    return bills.recNo() >= 0 ? bills.fieldValue(u"inoutid").toInt() : 0;
}

// Drops edit down and waits for its panel's read.
template <class Panel>
Panel *DropDown(PopupEdit *edit)
{
    emit edit->popupRequested();
    auto *panel = edit->window()->findChild<Panel *>();
    if (panel && panel->LookupBusy()) {
        QSignalSpy loaded(panel, &LookupPanel::RowsLoaded);
        if (!loaded.wait(10000))
            return nullptr;
    }
    return panel;
}

// Shows a new record of Editor, held by holder, once its record and the read that also signals are in.
template <class Editor>
Editor *ShowNewRecord(std::unique_ptr<QWidget> &holder, void (Editor::*also)() = nullptr)
{
    auto *editor = new Editor(0, nullptr);
    holder.reset(editor);
    QSignalSpy loaded(editor, &RecordEditor::RecordLoaded);
    std::unique_ptr<QSignalSpy> alsoRead;
    if (also)
        alsoRead = std::make_unique<QSignalSpy>(editor, also);
    editor->show();
    if (!loaded.wait(10000))
        return nullptr;
    if (alsoRead && !QTest::qWaitFor([&] { return alsoRead->size() == 1; }, 10000))
        return nullptr;
    return editor;
}

} // namespace

Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(Path)

class TestKitCloseGuard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void closeAsksOnlyWithTypedWork_data();
    void closeAsksOnlyWithTypedWork();
    void dropDownOpenedIsNoTypedWork_data();
    void dropDownOpenedIsNoTypedWork();
    void rightsKeptAfterSaveNewAreNoTypedWork();
    void lookupsAddIsNoTypedWork();
    void noCloseWhileASaveWaits_data();
    void noCloseWhileASaveWaits();
    void billBeingSavedStaysOnScreen();

private:
    bool openMainWindow();
    // The window of kind, shown, read and ready for input.
    QWidget *open(Kind kind);
    BillFrame *billTab();
    // The field that takes the typing in the window of kind.
    QLineEdit *field(Kind kind, QWidget *window) const;
    // The answers to the questions path asks before the window's own.
    void answerPathQuestions(Path path);
    void closeBy(Path path, QWidget *window, QWidget *focused);
    // Waits until every question is answered and the close decided.
    bool closeDecided();
    // A stock-in bill in its tab with two lines and a store, ready to be saved.
    BillFrame *billToSave();
    // Starts the save of the bill or the editor while the server is stopped; true once it waits.
    bool startStalledSave(Kind kind, QWidget *window);

    WindowManager manager_;
    DemoServer server_;
    LoggedInClient client_;
    std::unique_ptr<TFrm_WaitLoading1> wait_;
    std::unique_ptr<TFrm_Main> main_;
    std::unique_ptr<QWidget> window_;   // a window of its own (not a tab)
    std::unique_ptr<ModalDriver> driver_;
    QStringList seen_;
    int billId_ = 0;
};

void TestKitCloseGuard::initTestCase()
{
    QVERIFY2(manager_.prepare(), qPrintable(manager_.error()));
    InitStartValues();
    InitGlobalTexts();
    QVERIFY2(server_.start(), qPrintable(server_.error()));
    QVERIFY2(client_.startWith(server_.port()), qPrintable(client_.error()));
    SrvConnected = true;
    LeaveMin = 0;
    RegisterLookups();
    TFrm_Main::RegisterTabWindow(QStringLiteral("B_C_NewRKClick"),
                                 [](QWidget *owner) { return new TFrm_AA_ModalAdd1(owner); });
    TFrm_Main::RegisterHomePage([](QWidget *) { return new QWidget; });
    wait_ = std::make_unique<TFrm_WaitLoading1>();
    Frm_WaitLoading1 = wait_.get();
    billId_ = ChangeableBill();
    QVERIFY(billId_ > 0);
}

void TestKitCloseGuard::init()
{
    QVERIFY(client_.logIn(DemoAdministrator));   // an exit of the test before logged out
    seen_.clear();
    driver_ = std::make_unique<ModalDriver>();
}

void TestKitCloseGuard::cleanup()
{
    HttpClient::setStandardResponseTimeout(HttpClient::DefaultResponseTimeoutMs);
    server_.resume();
    QVERIFY2(driver_->unexpected.isEmpty(), qPrintable(driver_->unexpected.join(u'|')));
    window_.reset();
    main_.reset();
    Frm_Main = nullptr;
    driver_.reset();
}

bool TestKitCloseGuard::openMainWindow()
{
    return ShowMainWindow(main_);
}

// A new stock-in bill in its tab, numbered and with its (no) lines read.
BillFrame *TestKitCloseGuard::billTab()
{
    if (!openMainWindow())
        return nullptr;
    main_->RunCommand(QStringLiteral("B_C_NewRKClick"));
    auto *tab = main_->findChild<TFrm_AA_ModalAdd1 *>();
    auto *frame = tab ? static_cast<BillFrame *>(tab->Frame()) : nullptr;
    if (!frame || !QTest::qWaitFor([&] { return frame->isEnabled() && frame->Grid()->rowCount() == 0
                                                 && !child<QLineEdit>(frame, "Edit1")->text().isEmpty(); }, 10000))
        return nullptr;
    return frame;
}

QWidget *TestKitCloseGuard::open(Kind kind)
{
    switch (kind) {
    case Kind::Editor: {
        return ShowNewRecord<TFrm_Clt_DepartmentEdit1>(window_);
    }
    case Kind::Dialog: {
        window_ = std::make_unique<TFrm_Clt_UserChangePWD>();
        window_->show();
        return QTest::qWaitForWindowExposed(window_.get()) ? window_.get() : nullptr;
    }
    case Kind::BillTab:
        return billTab() ? main_->findChild<TFrm_AA_ModalAdd1 *>() : nullptr;
    case Kind::BillWindow: {
        auto *bill = new TFrm_AA_ModalEdit1;
        window_.reset(bill);
        bill->BillId = billId_;
        bill->BillType = 0;
        bill->show();
        auto *frame = static_cast<BillFrame *>(bill->Frame());
        const bool ready = frame && QTest::qWaitFor([&] {
            return frame->isEnabled() && frame->Grid()->rowCount() > 0 && child<QPushButton>(frame, "BitBtn1")->isEnabled();
        }, 10000);
        return ready ? bill : nullptr;
    }
    }
    return nullptr;
}

QLineEdit *TestKitCloseGuard::field(Kind kind, QWidget *window) const
{
    switch (kind) {
    case Kind::Editor:
        return static_cast<TFrm_Clt_DepartmentEdit1 *>(window)->Edit1;
    case Kind::Dialog:
        return static_cast<TFrm_Clt_UserChangePWD *>(window)->MaskEdit1;
    case Kind::BillTab:
    case Kind::BillWindow:
        return child<QLineEdit>(window, "Edit2");   // the bill's remark
    }
    return nullptr;
}

void TestKitCloseGuard::answerPathQuestions(Path path)
{
    for (int i = 0; i < PathQuestions(path).size(); ++i)
        driver_->answerMessage(QStringLiteral("是"), &seen_);
}

void TestKitCloseGuard::closeBy(Path path, QWidget *window, QWidget *focused)
{
    switch (path) {
    case Path::Esc:
        QTest::keyClick(focused, Qt::Key_Escape);
        return;
    case Path::CloseBox:
        QVERIFY(X11PressCloseBox(window));
        return;
    case Path::TabClose: {
        auto *tabs = main_->findChild<QTabBar *>();
        QCOMPARE(tabs->tabText(tabs->currentIndex()), window->windowTitle());
        QWidget *button = tabs->tabButton(tabs->currentIndex(), QTabBar::RightSide);
        if (!button)
            button = tabs->tabButton(tabs->currentIndex(), QTabBar::LeftSide);
        QVERIFY(button && button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        return;
    }
    case Path::CloseAll:
        main_->RunCommand(QStringLiteral("dxBarLargeButton4Click"));
        return;
    case Path::Exit:
        main_->close();
        return;
    }
}

bool TestKitCloseGuard::closeDecided()
{
    return QTest::qWaitFor([&] { return driver_->pending() == 0 && !QApplication::activeModalWidget(); }, 10000);
}

void TestKitCloseGuard::closeAsksOnlyWithTypedWork_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<Path>("path");
    QTest::addColumn<bool>("typed");
    QTest::addColumn<QString>("answer");   // to the window's question
    const struct {
        const char *name;
        Kind kind;
        QList<Path> paths;
    } windows[] = {
        {"record editor", Kind::Editor, {Path::Esc, Path::CloseBox}},
        {"password dialog", Kind::Dialog, {Path::Esc, Path::CloseBox}},
        {"bill tab", Kind::BillTab, {Path::Esc, Path::TabClose, Path::CloseAll, Path::Exit}},
        {"修改单据", Kind::BillWindow, {Path::Esc, Path::CloseBox}},
    };
    const char *pathNames[] = {"Esc", "close box", "tab close", "全部关闭", "exit"};
    for (const auto &w : windows)
        for (const Path path : w.paths) {
            const QString row = QStringLiteral("%1, %2, ").arg(QString::fromUtf8(w.name), QLatin1String(pathNames[int(path)]));
            QTest::newRow(qPrintable(row + "nothing typed")) << w.kind << path << false << QString();
            QTest::newRow(qPrintable(row + "typed, kept")) << w.kind << path << true << QStringLiteral("否");
            QTest::newRow(qPrintable(row + "typed, dropped")) << w.kind << path << true << QStringLiteral("是");
        }
}

// Asks with typed work, says nothing without; "否" keeps the window with what was typed. The
// exit goes on once every window has closed, and stops at one that stays.
void TestKitCloseGuard::closeAsksOnlyWithTypedWork()
{
    QFETCH(Kind, kind);
    QFETCH(Path, path);
    QFETCH(bool, typed);
    QFETCH(QString, answer);
    QWidget *window = open(kind);
    QVERIFY(window);
    QLineEdit *typing = field(kind, window);
    if (typed)
        typing->setText(typing->text() + QStringLiteral("改"));
    std::unique_ptr<QSignalSpy> ended;
    if (path == Path::Exit)
        ended = std::make_unique<QSignalSpy>(main_.get(), &TFrm_Main::ClientEnded);
    const QPointer<QWidget> watched(window);
    answerPathQuestions(path);
    if (typed)
        driver_->answerMessage(answer, &seen_);
    closeBy(path, window, typing);
    QStringList expected = PathQuestions(path);
    if (typed)
        expected << GuardQuestion(kind);
    QTRY_COMPARE(seen_, expected);
    QVERIFY(closeDecided());
    const bool closes = !typed || answer == QStringLiteral("是");
    QTRY_COMPARE(!watched || !watched->isVisible(), closes);
    if (!closes)
        QVERIFY(typing->text().endsWith(QStringLiteral("改")));
    if (!ended)
        return;
    QTRY_COMPARE(ended->count(), closes ? 1 : 0);
    if (closes)
        ClearApplicationExit();
}

void TestKitCloseGuard::dropDownOpenedIsNoTypedWork_data()
{
    QTest::addColumn<bool>("picked");
    QTest::newRow("opened and left") << false;
    QTest::newRow("another department picked") << true;
}

// The department drop-down of a new staff member: its panel, moved into the window's drop-down,
// is no input of the window; a pick is.
void TestKitCloseGuard::dropDownOpenedIsNoTypedWork()
{
    QFETCH(bool, picked);
    auto *editor = ShowNewRecord(window_, &TFrm_AA_StaffEdit1::RightsLoaded);
    QVERIFY(editor);
    auto *panel = DropDown<TFrm_AA_OneQuery>(editor->Box_Department);
    QVERIFY(panel);
    QVERIFY(panel->FDM_Pop().rowCount() >= 2);
    if (picked) {
        panel->Grid()->setCurrentRow(panel->FDM_Pop().rowCount() - 1);
        panel->Pick();
        QVERIFY(!editor->Box_Department->text().isEmpty());
        driver_->answerMessage(QStringLiteral("是"), &seen_);
    } else {
        panel->Leave();
    }
    QVERIFY(!editor->Box_Department->isPopupVisible());
    QTest::keyClick(editor->Edit1, Qt::Key_Escape);
    QVERIFY(closeDecided());
    QCOMPARE(seen_, picked ? QStringList{DiscardChangesQuestion} : QStringList());
    QVERIFY(!editor->isVisible());
}

// After "保存新增" the form is a new one with the rights as they were ticked: nothing to lose.
void TestKitCloseGuard::rightsKeptAfterSaveNewAreNoTypedWork()
{
    auto *editor = ShowNewRecord(window_, &TFrm_AA_StaffEdit1::RightsLoaded);
    QVERIFY(editor);
    QVERIFY(editor->RightsTabShown());
    editor->Edit1->setText(QStringLiteral("权限新人"));
    editor->StringGrid1->SetAllRights(true);
    QSignalSpy saved(editor, &RecordEditor::SaveFinished);
    child<QPushButton>(editor, "BitBtn1")->click();
    QVERIFY(saved.wait(10000));
    QCOMPARE(saved.first().at(0).toBool(), true);
    QVERIFY(editor->Edit1->text().isEmpty());
    QVERIFY(editor->StringGrid1->Rights().Ticked(1, 2));
    QTest::keyClick(editor->Edit1, Qt::Key_Escape);
    QVERIFY(closeDecided());
    QCOMPARE(seen_, QStringList());
    QVERIFY(!editor->isVisible());
}

// "新增" in a sample's 材质 drop-down adds a dictionary entry: the sample itself is unchanged.
void TestKitCloseGuard::lookupsAddIsNoTypedWork()
{
    auto *editor = ShowNewRecord(window_, &TFrm_AA_GoodsEdit1::MaterialsLoaded);
    QVERIFY(editor);
    PopupEdit *texture = editor->Box(QStringLiteral("textureid"));
    const QString shown = texture->text();
    auto *panel = DropDown<TFrm_AA_OneQuery>(texture);
    QVERIFY(panel);
    const int entries = panel->FDM_Pop().rowCount();
    driver_->expect([](RecordEditor *entry) {
        QSignalSpy entryLoaded(entry, &RecordEditor::RecordLoaded);
        QTRY_VERIFY(entry->isEnabled() && entry->findChild<QLineEdit *>(QStringLiteral("Edit1")));
        child<QLineEdit>(entry, "Edit1")->setText(QStringLiteral("天丝"));
        child<QPushButton>(entry, "BitBtn2")->click();
    });
    panel->Add();
    QTRY_COMPARE(panel->FDM_Pop().rowCount(), entries + 1);
    panel->Leave();
    QCOMPARE(texture->text(), shown);
    QTest::keyClick(editor->Edit(1), Qt::Key_Escape);
    QVERIFY(closeDecided());
    QCOMPARE(seen_, QStringList());
    QVERIFY(!editor->isVisible());
}

BillFrame *TestKitCloseGuard::billToSave()
{
    BillFrame *frame = billTab();
    if (!frame)
        return nullptr;
    child<PopupEdit>(frame, "Box_Store")->setValue(1, QStringLiteral("样品一号仓"));
    for (const char *code : {"69100001", "69100002"}) {
        QSignalSpy handled(frame, &BillFrame::BarcodeHandled);
        child<QLineEdit>(frame, "Edit6")->setText(QString::fromLatin1(code));
        frame->Edit6Enter();
        if (!handled.wait(10000))
            return nullptr;
    }
    return frame->Grid()->rowCount() == 2 ? frame : nullptr;
}

bool TestKitCloseGuard::startStalledSave(Kind kind, QWidget *window)
{
    static int saves = 0;
    QWidget *form = window;
    server_.pause();
    if (kind == Kind::Editor) {
        static_cast<TFrm_Clt_DepartmentEdit1 *>(window)->Edit1->setText(QStringLiteral("等待部门") + QString::number(++saves));
        child<QPushButton>(window, "BitBtn2")->click();
    } else {
        auto *frame = window->findChild<BillFrame *>();
        form = frame;
        driver_->answerMessage(QStringLiteral("否"), &seen_);
        frame->BitBtn1Click();
    }
    return QTest::qWaitFor([&] { return !form->isEnabled() && Frm_WaitLoading1->isVisible()
                                        && Frm_WaitLoading1->message() == WaitSaveText; }, 5000);
}

void TestKitCloseGuard::noCloseWhileASaveWaits_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<Path>("path");
    QTest::newRow("record editor, close box") << Kind::Editor << Path::CloseBox;
    QTest::newRow("bill tab, tab close") << Kind::BillTab << Path::TabClose;
    QTest::newRow("bill tab, 全部关闭") << Kind::BillTab << Path::CloseAll;
    QTest::newRow("bill tab, exit") << Kind::BillTab << Path::Exit;
}

// The server stopped during the save: the window stays, nothing is asked and the wait box says
// why at once; once the server answers, the save is told as usual. (Esc reaches no form that waits: it is disabled.)
void TestKitCloseGuard::noCloseWhileASaveWaits()
{
    QFETCH(Kind, kind);
    QFETCH(Path, path);
    HttpClient::setStandardResponseTimeout(1500);   // the window's clients are made with it
    QWidget *window = kind == Kind::Editor ? open(kind) : (billToSave() ? main_->findChild<TFrm_AA_ModalAdd1 *>() : nullptr);
    QVERIFY(window);
    const QPointer<QWidget> watched(window);
    QVERIFY(startStalledSave(kind, window));
    closeBy(path, window, window);   // refused at once: not even "全部关闭" or the exit asks first
    QVERIFY(closeDecided());
    QTRY_COMPARE(Frm_WaitLoading1->message(), CloseAfterAnswerText);
    server_.resume();
    QVERIFY(watched && watched->isVisible());
    QCOMPARE(seen_, kind == Kind::BillTab ? QStringList{AuditQuestion} : QStringList());
    if (kind == Kind::Editor) {
        QTRY_VERIFY_WITH_TIMEOUT(!watched->isVisible(), 10000);   // 保存退出, answered
        QCOMPARE(static_cast<QDialog *>(window)->result(), int(QDialog::Accepted));
    } else {
        auto *frame = window->findChild<BillFrame *>();
        QTRY_VERIFY_WITH_TIMEOUT(frame->isEnabled() && frame->Grid()->rowCount() == 0, 10000);   // saved: the next bill
        QVERIFY(watched->isVisible());
    }
}

// While the save waits the grid and its footer show the lines being saved.
void TestKitCloseGuard::billBeingSavedStaysOnScreen()
{
    HttpClient::setStandardResponseTimeout(3000);
    BillFrame *frame = billToSave();
    QVERIFY(frame);
    GridView *grid = frame->Grid();
    const QString firstCell = grid->model()->displayText(0, 0);
    const QStringList footer = {grid->footerText(0), grid->footerText(6), grid->footerText(8)};
    QVERIFY(!firstCell.isEmpty() && !footer.contains(QString()));
    QSignalSpy saved(frame, &BillFrame::SaveFinished);
    QVERIFY(startStalledSave(Kind::BillTab, frame->window()));
    QCOMPARE(grid->rowCount(), 2);
    QCOMPARE(grid->model()->displayText(0, 0), firstCell);
    QCOMPARE((QStringList{grid->footerText(0), grid->footerText(6), grid->footerText(8)}), footer);
    QVERIFY(!grid->isEnabled());   // read-only until the answer
    server_.resume();
    QVERIFY(saved.wait(10000));
    QCOMPARE(saved.first().at(0).toString(), QString());
}

QTEST_MAIN(TestKitCloseGuard)
#include "tst_kit_close_guard.moc"
