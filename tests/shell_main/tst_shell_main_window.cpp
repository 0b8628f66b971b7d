// The main window against a real demo server: status bar and home tab, rights of commands,
// tabs, the idle lock, a change of operator; and its shut-down against a capturing server.
#include "CaptureServer.h"
#include "Clt_ConCfg.h"
#include "Clt_DM2.h"
#include "Clt_LoginUser.h"
#include "LocalStore.h"
#include "LoggedInClient.h"
#include "LoginState.h"
#include "LunarCalendar.h"
#include "Main.h"
#include "MainLogic.h"
#include "ModalDriver.h"
#include "Services.h"
#include "PopupEdit.h"
#include "Requests.h"
#include "Ribbon.h"
#include "TextHelpers.h"
#include "WaitLoading1.h"
#include "Worker.h"

#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QTest>

#include <memory>

namespace {

// A tab window of the test: a plain widget with the command's caption.
class TabWindows {
public:
    // Each call bumps the count for the caption, so a case can tell whether a second RunCommand
    // built a new window or reused the open tab. The widget is returned without a parent and this
    // class keeps no pointer to it.
    QWidget *make(const QString &caption)
    {
        ++created[caption];
        auto *window = new QWidget;
        window->setWindowTitle(caption);
        return window;
    }
    // Caption to number of windows made. cleanup clears it, so each case starts from zero.
    QHash<QString, int> created;
};

// The tab factories registered in initTestCase capture only a caption, not the test object. This
// function-local static gives all of them, and every case, one shared counter.
TabWindows &Windows()
{
    static TabWindows windows;
    return windows;
}

// The client's end leaves the application told to exit, which ends every later event loop at
// once; one turn of the application's own loop clears that for the next case.
void ClearApplicationExit()
{
    // The zero-delay exit is posted before exec starts, so it runs on the loop's first turn. exec
    // then returns instead of blocking; posting it after exec would never be reached.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

// True when window, as it draws itself, is one plain colour: nothing of its content can be read.
bool ShowsNothing(QWidget *window)
{
    // grab draws the window with all its children. Every pixel is compared with the top-left one,
    // and the first pixel that differs returns false.
    const QImage shown = window->grab().toImage();
    const QRgb first = shown.pixel(0, 0);
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, y) != first)
                return false;
    return true;
}

// The command is looked up and dereferenced without a check, so commandId must be in the main
// command table. The result is the exact refusal text the window shows, so cases need not spell it
// out.
QString RefusalOf(const char *commandId)
{
    return CommandRefusalText(*FindMainCommand(QString::fromLatin1(commandId)));
}

} // namespace

// One logged-in client and one wait box serve the whole run. Each case builds its own main window
// through openMainWindow, and cleanup destroys it.
class TestShellMainWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void statusBarAndHomeTab();
    void clickOnTheFolderPanelOpensTheFolder();
    void unregisteredCommandsAreDisabled();
    void everyRibbonButtonHasAPicture();
    void commandRefusedForLackOfRight();
    void openingATabTwiceActivatesIt();
    void tabCloseButtonAndSelfClosingWindow();
    void maximisedChildrenHaveNoTitleBar();
    void oneChildRuleBeforeAChangeOfOperator();
    void idleLockAfterTheMinutesSet();
    void changeOfOperatorChangesTheRights();
    void newerServerAfterAChangeOfServerEndsTheClient();
    void closeAnsweredNoKeepsTheClient();
    void shutDownSendsLogoutAndRemovesTempFolders();

private:
    // Creates and shows the main window and waits for its start worker.
    TFrm_Main *openMainWindow();
    // Looked up by object name on every call because main_ is a new window in each case. Callers
    // must open a window first.
    QTabBar *tabBar() const { return main_->findChild<QTabBar *>("cxPageControl1"); }

    // Logs in as op with no idle lock; the cases that test the lock set their own minutes.
    bool logIn(const DemoOperator &op);

    // Started once in initTestCase. logIn reuses it to switch to each case's operator.
    LoggedInClient client_;
    // Owns the window that the global Frm_Main points at. cleanup resets both together.
    std::unique_ptr<TFrm_Main> main_;
    // Owned for the whole run. The global Frm_WaitLoading1 points at it from initTestCase on.
    std::unique_ptr<TFrm_WaitLoading1> wait_;
};

void TestShellMainWindow::initTestCase()
{
    // The start values and global texts are set up before anything else reads the globals.
    InitStartValues();
    InitGlobalTexts();
    // If the demo client cannot start, the suite stops here with the client's own error text.
    QVERIFY2(client_.start(), qPrintable(client_.error()));
    // Marks the server as connected at the client's own build, so the version checks pass. The
    // newer-server case puts SrvBuild back to this value after changing it.
    SrvConnected = true;
    SrvBuild = ClientBuild;
    // Parented to qApp so it lives until the application ends. Cases that shut the client down
    // delete it and create a new one.
    Clt_DM1 = new TClt_DM1(qApp);
    // Only these two commands get tab windows. Every other command stays unregistered, which
    // unregisteredCommandsAreDisabled relies on.
    for (const char *id : {"B_B_GoodsListClick", "B_B_CustomerListClick"}) {
        const QString caption = FindMainCommand(id)->tabCaption;
        // The caption is copied from the command table, so each window carries the same title its
        // tab shows; openingATabTwiceActivatesIt compares the two.
        TFrm_Main::RegisterTabWindow(id, [caption](QWidget *) { return Windows().make(caption); });
    }
    wait_ = std::make_unique<TFrm_WaitLoading1>();
    Frm_WaitLoading1 = wait_.get();
    // Quitting goes to whichever main window is current. The null check covers the time between
    // cases, when cleanup has cleared Frm_Main.
    Services().shell.QuitClient.set([] {
        if (Frm_Main)
            Frm_Main->QuitClient();
    });
}

bool TestShellMainWindow::logIn(const DemoOperator &op)
{
    // On failure this warns and returns false, so the caller's QVERIFY fails with the client's
    // error in the log.
    if (!client_.logIn(op)) {
        qWarning("%s", qPrintable(client_.error()));
        return false;
    }
    // Set after the login rather than before, so this is the value the main window sees when it
    // starts.
    LeaveMin = 0;
    return true;
}

void TestShellMainWindow::cleanup()
{
    // The window is destroyed first and then the global cleared, so Frm_Main never points at a
    // freed window while the next case begins.
    main_.reset();
    Frm_Main = nullptr;
    Windows().created.clear();
}

TFrm_Main *TestShellMainWindow::openMainWindow()
{
    // The global points at the new window before it is shown. The spy is attached before show, so
    // a MainLoadFinished emitted during show is not missed.
    main_ = std::make_unique<TFrm_Main>();
    Frm_Main = main_.get();
    QSignalSpy loaded(main_.get(), &TFrm_Main::MainLoadFinished);
    main_->show();
    // After 30 seconds without the signal this returns null, and each caller's QVERIFY(main)
    // fails.
    if (!loaded.wait(30000))
        return nullptr;
    return main_.get();
}

void TestShellMainWindow::statusBarAndHomeTab()
{
    QVERIFY(logIn(DemoAdministrator));
    TFrm_Main *main = openMainWindow();
    QVERIFY(main);
    QCOMPARE(main->StatusText(0), QString("就绪"));
    QCOMPARE(main->StatusText(1), "安装目录：" + ExeDir);
    QCOMPARE(main->StatusText(2), TodayStatusText(QDate::currentDate()));
    QCOMPARE(main->StatusText(3), QString("演示账套"));
    QCOMPARE(main->StatusText(4), "管理员(" + RightName + ")");
    QCOMPARE(main->windowTitle(), QString("星禾样品管理软件客户端5.1"));
    QCOMPARE(main->TabCaptions(), QStringList{"导航窗口"});
    // Only the home window exists right after start.
    QCOMPARE(main->MdiArea()->subWindowList().size(), 1);
    // The idle timer runs even with LeaveMin at 0; idleLockAfterTheMinutesSet shows that a tick
    // then does not lock.
    QVERIFY(main->LockTM->isActive());
    QVERIFY(main->isEnabled());
    // The demo account set's settings and the dictionaries' default rows.
    QVERIFY(CfgPrintPreview);
    QCOMPARE(CfgPrintPicFlag, 2);
    QCOMPARE(DefTextureName, QString("纯棉"));
    QCOMPARE(DefStoreName, QString("样品一号仓"));
    QCOMPARE(DefInTypeName, QString("采购入库"));
    QCOMPARE(DefOutTypeName, QString("借样出库"));
    QVERIFY(DefInTypeId > 0);
    // The home tab has no close button and cannot be closed, neither by its tab nor by its window.
    emit tabBar()->tabCloseRequested(0);
    QMdiSubWindow *home = main->MdiArea()->subWindowList().first();
    QVERIFY(!home->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    // close returns false because the home window ignores its close event.
    QVERIFY(!home->close());
    main->MdiArea()->closeActiveSubWindow();   // Ctrl+F4
    // Gives any deferred close a chance to run before the tabs and windows are counted.
    QTest::qWait(50);
    QCOMPARE(main->TabCaptions(), QStringList{"导航窗口"});
    QCOMPARE(main->MdiArea()->subWindowList().size(), 1);
}

void TestShellMainWindow::clickOnTheFolderPanelOpensTheFolder()
{
    // Static so the capture-less lambda can reach it. The action stays registered for the cases
    // that follow.
    static int opened = 0;
    TFrm_Main::RegisterAction("dxBarLargeButton12Click", [](TFrm_Main *) { ++opened; });
    QVERIFY(logIn(DemoAdministrator));
    TFrm_Main *main = openMainWindow();
    QVERIFY(main);
    auto panel = [main](int i) { return main->findChild<QLabel *>(QStringLiteral("StatusPanel%1").arg(i)); };
    // A left click on the date panel and a right click on the folder panel must leave the count at
    // 0; only a left click on panel 1 opens the folder.
    QTest::mouseClick(panel(2), Qt::LeftButton);
    QTest::mouseClick(panel(1), Qt::RightButton);
    QCOMPARE(opened, 0);
    QTest::mouseClick(panel(1), Qt::LeftButton);
    QCOMPARE(opened, 1);
    // A double click (press, release, double-click event, release) opens it once.
    QTest::mouseClick(panel(1), Qt::LeftButton);
    QTest::mouseDClick(panel(1), Qt::LeftButton);
    QTest::mouseRelease(panel(1), Qt::LeftButton);
    QCOMPARE(opened, 2);
}

void TestShellMainWindow::unregisteredCommandsAreDisabled()
{
    QVERIFY(logIn(DemoAdministrator));
    TFrm_Main *main = openMainWindow();
    QVERIFY(main);
    // Each command is both shown disabled and, when run anyway, does nothing. The tab list still
    // holding only the home tab proves this.
    for (const char *id : {"B_C_StockListClick", "B_B_BaseListClick", "dxBarLargeButton7Click", "B_S_InputDataClick"}) {
        QVERIFY2(!main->CommandEnabled(id), id);
        main->RunCommand(id);
    }
    // Registered commands stay enabled for the administrator, both tab and action ones.
    QVERIFY(main->CommandEnabled("B_B_GoodsListClick"));
    QVERIFY(main->CommandEnabled("dxBarLargeButton4Click"));
    QVERIFY(main->CommandEnabled("B_S_LockClick"));
    QCOMPARE(main->TabCaptions(), QStringList{"导航窗口"});
}

void TestShellMainWindow::everyRibbonButtonHasAPicture()
{
    QVERIFY(logIn(DemoAdministrator));
    TFrm_Main *main = openMainWindow();
    QVERIFY(main);
    // Checks every command in the table, whether it opens a tab or runs an action.
    for (const MainCommand &command : MainCommands())
        QVERIFY2(!main->CommandAction(command.id)->icon().isNull(), qPrintable(command.id));
    const auto *ribbon = main->findChild<Ribbon *>("dxRibbon1");
    QVERIFY(ribbon);
    int buttons = 0;
    for (const QToolButton *button : ribbon->findChildren<QToolButton *>()) {
        // Without this skip, buttons that have no action would be checked against an icon they
        // never get.
        if (!button->defaultAction())
            continue;   // the application button and the tabs' scroll arrows
        ++buttons;
        QVERIFY2(!button->icon().isNull(), qPrintable(button->text()));
    }
    // Guards against a ribbon whose buttons all lack an action, which would make the loop above
    // pass without checking anything.
    QVERIFY(buttons > 0);
}

void TestShellMainWindow::commandRefusedForLackOfRight()
{
    // The store keeper lacks the browse right for the customer list but holds the one for samples.
    QVERIFY(logIn(DemoStoreKeeper));
    TFrm_Main *main = openMainWindow();
    QVERIFY(main);
    QStringList seen;
    ModalDriver driver;
    driver.answerMessage("确定", &seen);
    main->RunCommand("B_B_CustomerListClick");
    QCOMPARE(seen, QStringList{RefusalOf("B_B_CustomerListClick")});
    QCOMPARE(seen.first(), QString("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->客户目录中添加【浏览】权限！"));
    // The factory was never called, so the refusal comes before any window is built.
    QCOMPARE(Windows().created.value("客户目录"), 0);
    QCOMPARE(main->TabCaptions(), QStringList{"导航窗口"});
    main->RunCommand("B_B_GoodsListClick");   // 0100902 is his
    QCOMPARE(main->TabCaptions(), (QStringList{"导航窗口", "样品目录"}));
}

void TestShellMainWindow::openingATabTwiceActivatesIt()
{
    QVERIFY(logIn(DemoAdministrator));
    TFrm_Main *main = openMainWindow();
    QVERIFY(main);
    main->RunCommand("B_B_GoodsListClick");
    QCOMPARE(main->CurrentTabCaption(), QString("样品目录"));
    tabBar()->setCurrentIndex(0);
    QCOMPARE(main->MdiArea()->currentSubWindow()->widget()->windowTitle(), QString("导航窗口"));
    // Running the command again with the samples tab already open must not build a window. The
    // count stays 1, there are still 2 sub-windows, and the tab is brought back to the front.
    main->RunCommand("B_B_GoodsListClick");
    QCOMPARE(Windows().created.value("样品目录"), 1);
    QCOMPARE(main->TabCaptions(), (QStringList{"导航窗口", "样品目录"}));
    QCOMPARE(main->MdiArea()->subWindowList().size(), 2);
    QCOMPARE(main->CurrentTabCaption(), QString("样品目录"));
    QCOMPARE(main->MdiArea()->currentSubWindow()->widget()->windowTitle(), QString("样品目录"));
    // A minimised window whose tab is picked comes back maximised.
    main->RunCommand("dxBarLargeButton5Click");   // 全部最小化
    QCOMPARE(main->CurrentTabCaption(), QString("导航窗口"));
    QMdiSubWindow *samples = main->MdiArea()->subWindowList().at(1);
    QVERIFY(samples->isMinimized());
    // Picking the minimised window's tab brings it back maximised, not just active.
    tabBar()->setCurrentIndex(1);
    QVERIFY(samples->isMaximized());
}

void TestShellMainWindow::tabCloseButtonAndSelfClosingWindow()
{
    QVERIFY(logIn(DemoAdministrator));
    TFrm_Main *main = openMainWindow();
    QVERIFY(main);
    main->RunCommand("B_B_GoodsListClick");
    main->RunCommand("B_B_CustomerListClick");
    QCOMPARE(main->TabCaptions(), (QStringList{"导航窗口", "样品目录", "客户目录"}));
    // Closing by index 2 removes the customer tab. QTRY waits because the window may close after
    // the signal returns.
    emit tabBar()->tabCloseRequested(2);
    QTRY_COMPARE(main->TabCaptions(), (QStringList{"导航窗口", "样品目录"}));
    QCOMPARE(main->MdiArea()->subWindowList().size(), 2);
    // Closing the inner widget, not its sub-window, must still remove the tab and the sub-window.
    main->MdiArea()->subWindowList().at(1)->widget()->close();   // the window closes itself
    QTRY_COMPARE(main->TabCaptions(), QStringList{"导航窗口"});
    QTRY_COMPARE(main->MdiArea()->subWindowList().size(), 1);
    // "全部关闭" answered No closes nothing, Yes everything but the home tab.
    main->RunCommand("B_B_GoodsListClick");
    main->RunCommand("B_B_CustomerListClick");
    QStringList seen;
    ModalDriver driver;
    // Answers are queued in order. The first "否" must leave all 3 sub-windows; the second "是"
    // closes all but the home window.
    driver.answerMessage("否", &seen);
    main->RunCommand("dxBarLargeButton4Click");
    QCOMPARE(main->MdiArea()->subWindowList().size(), 3);
    driver.answerMessage("是", &seen);
    main->RunCommand("dxBarLargeButton4Click");
    QTRY_COMPARE(main->TabCaptions(), QStringList{"导航窗口"});
    QCOMPARE(seen, (QStringList{"是否确定全部关闭当前子窗口？", "是否确定全部关闭当前子窗口？"}));
}

// The tab strip is the way between the windows: a maximised child fills the client area with
// no title bar; once cascaded it has its title bar back.
void TestShellMainWindow::maximisedChildrenHaveNoTitleBar()
{
    QVERIFY(logIn(DemoAdministrator));
    TFrm_Main *main = openMainWindow();
    QVERIFY(main);
    main->RunCommand("B_B_GoodsListClick");
    const QList<QMdiSubWindow *> children = main->MdiArea()->subWindowList(QMdiArea::CreationOrder);
    QCOMPARE(children.size(), 2);
    // Without a title bar, the widget fills the sub-window from its origin and the sub-window
    // fills the viewport exactly.
    const auto maximisedWithoutTitleBar = [main](const QMdiSubWindow *child) {
        return child->isMaximized() && child->widget()->geometry() == child->rect()
            && child->size() == main->MdiArea()->viewport()->size();
    };
    QCOMPARE(main->MdiArea()->activeSubWindow(), children.at(1));
    QVERIFY(maximisedWithoutTitleBar(children.at(1)));
    tabBar()->setCurrentIndex(0);   // the active window is the maximised one
    QCOMPARE(main->MdiArea()->activeSubWindow(), children.at(0));
    QVERIFY(maximisedWithoutTitleBar(children.at(0)));
    main->RunCommand("dxBarLargeButton1Click");   // 层叠
    for (const QMdiSubWindow *child : children) {
        QVERIFY(!child->isMaximized());
        // After cascading, a positive top offset means a title bar sits above the content again.
        QVERIFY(child->widget()->geometry().top() > 0);
    }
    QVERIFY(!children.at(0)->windowFlags().testFlag(Qt::WindowCloseButtonHint));   // the home tab stays
    QVERIFY(children.at(1)->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    // Maximising again after the cascade drops the title bar once more.
    children.at(1)->showMaximized();
    QVERIFY(maximisedWithoutTitleBar(children.at(1)));
}

void TestShellMainWindow::oneChildRuleBeforeAChangeOfOperator()
{
    QVERIFY(logIn(DemoAdministrator));
    TFrm_Main *main = openMainWindow();
    QVERIFY(main);
    main->RunCommand("B_B_GoodsListClick");
    QStringList seen;
    ModalDriver driver;
    // One answer is queued for each of the three commands. Each one is refused with the same text
    // while the samples tab is open.
    for (int i = 0; i < 3; ++i)
        driver.answerMessage("确定", &seen);
    main->RunCommand("B_S_ChangeOPClick");
    main->RunCommand("B_S_ChangeActClick");
    main->RunCommand("B_S_ConCfgClick");
    QCOMPARE(seen, QStringList(3, "请先关闭除【导航窗口】外的所有子窗口！"));
    QVERIFY(driver.unexpected.isEmpty());
    // The idle timer is still running after the three refusals.
    QVERIFY(main->LockTM->isActive());
}

// The idle lock with a dialog open over the main window (a notice being entered): while the login
// dialog is up, neither window shows anything of its content; after the login both show it again,
// the dialog still open with what was typed in it.
void TestShellMainWindow::idleLockAfterTheMinutesSet()
{
    QVERIFY(logIn(DemoSalesman));
    TFrm_Main *main = openMainWindow();
    QVERIFY(main);
    // Starts at 100 minutes idle. The clock is read through this lambda, so the case sets idle
    // time without waiting.
    qint64 idle = 100LL * 60 * 1000;
    main->SetIdleClock([&idle] { return idle; });
    ModalDriver driver;
    // With LeaveMin at 0, a tick does not lock even after 100 idle minutes.
    LeaveMin = 0;
    main->LockTMTimer();
    // At 5 minutes, 299999 ms idle is 1 ms short, so the tick must not lock. The 300000 ms set
    // below does lock, so the lock starts at exactly LeaveMin minutes.
    LeaveMin = 5;
    idle = 5 * 60 * 1000 - 1;
    main->LockTMTimer();
    // Leaves time for a login dialog to appear; the driver must have seen none.
    QTest::qWait(100);
    QVERIFY(driver.unexpected.isEmpty());

    QDialog notice(main);
    notice.setWindowTitle(QStringLiteral("内部公告"));
    notice.setModal(true);
    auto *title = new QLineEdit(&notice);
    title->setText(QStringLiteral("明天盘点"));
    auto *layout = new QVBoxLayout(&notice);
    layout->addWidget(new QLabel(QStringLiteral("标题："), &notice));
    layout->addWidget(title);
    notice.resize(400, 300);
    // The notice itself comes through the driver as a modal. This expectation takes it and leaves
    // it open.
    driver.expect([](QWidget *) {});   // the notice stays open
    notice.show();
    QTRY_VERIFY(notice.isVisible());
    // Before the lock, both windows draw content, so the checks taken during the lock are not true
    // by default.
    QVERIFY(!ShowsNothing(&notice) && !ShowsNothing(main));

    bool contentHidden = false, timerStopped = false;
    int mode = 0;
    driver.expect([&](QWidget *modal) {
        // Read inside the login dialog, while the lock is in force.
        mode = LoginMode;
        contentHidden = ShowsNothing(main) && ShowsNothing(&notice) && notice.isVisible();
        timerStopped = !main->LockTM->isActive();
        // Idle is reset before the login is confirmed, so the first tick after the reload does not
        // lock again at once.
        idle = 0;
        modal->findChild<QLineEdit *>("MaskEdit1")->setText("demo");
        modal->findChild<QPushButton *>("BitBtn1")->click();
    });
    // After the login the notice is shown again and comes through the driver a second time.
    driver.expect([](QWidget *) {});   // the notice, in front again
    QSignalSpy reloaded(main, &TFrm_Main::MainLoadFinished);
    idle = 5 * 60 * 1000;
    main->LockTM->setInterval(20);   // the tick itself, without ten seconds of waiting
    QVERIFY(reloaded.wait(30000));
    // Both expectations were used: the lock's login dialog and the notice reappearing.
    QCOMPARE(driver.pending(), 0);
    QCOMPARE(mode, 3);
    QVERIFY(contentHidden);
    QVERIFY(timerStopped);
    // The covers go once the lock's command has ended, which may be after the reload.
    QTRY_VERIFY(!ShowsNothing(main));
    QTRY_VERIFY(notice.isVisible() && !ShowsNothing(&notice));
    QCOMPARE(title->text(), QStringLiteral("明天盘点"));
    QVERIFY(main->LockTM->isActive());
    // The flag is 1 after the reload that followed the lock.
    QCOMPARE(main->ReloadFlag, 1);
    QCOMPARE(main->TabCaptions(), QStringList{"导航窗口"});
    QVERIFY(driver.unexpected.isEmpty());
}

void TestShellMainWindow::changeOfOperatorChangesTheRights()
{
    QVERIFY(logIn(DemoSalesman));
    TFrm_Main *main = openMainWindow();
    QVERIFY(main);
    main->RunCommand("B_B_CustomerListClick");
    QCOMPARE(Windows().created.value("客户目录"), 1);
    // The customer tab is closed so that only the home window is open and the change of operator
    // is not refused.
    main->MdiArea()->subWindowList().at(1)->close();
    QTRY_COMPARE(main->TabCaptions(), QStringList{"导航窗口"});

    ModalDriver driver;
    // The login dialog picks the store keeper in place of the salesman and confirms with the demo
    // password.
    driver.expect([&](TFrm_Clt_LoginUser *modal) {
        modal->findChild<PopupEdit *>("Box_LoginUser")->setValue(DemoStoreKeeper.id, QString::fromUtf8(DemoStoreKeeper.name));
        modal->findChild<QLineEdit *>("MaskEdit1")->setText("demo");
        modal->findChild<QPushButton *>("BitBtn1")->click();
    });
    QSignalSpy reloaded(main, &TFrm_Main::MainLoadFinished);
    main->RunCommand("B_S_ChangeOPClick");
    QVERIFY(reloaded.wait(30000));
    QCOMPARE(OpName, QString("李仓管"));
    QCOMPARE(main->StatusText(4), "李仓管(" + RightName + ")");
    // After the change, the loaded rights no longer hold the code for the customer list.
    QVERIFY(!RightDetail.contains("0100602"));

    QStringList seen;
    driver.answerMessage("确定", &seen);
    main->RunCommand("B_B_CustomerListClick");
    QCOMPARE(seen, QStringList{RefusalOf("B_B_CustomerListClick")});
    // The refusal left the count at 1, so the store keeper's refusal built no window.
    QCOMPARE(Windows().created.value("客户目录"), 1);
}

// The new server passes the connection test but runs a newer build: nobody may log in to it.
void TestShellMainWindow::newerServerAfterAChangeOfServerEndsTheClient()
{
    QVERIFY(logIn(DemoAdministrator));
    TFrm_Main *main = openMainWindow();
    QVERIFY(main);
    CaptureServer newer;
    // The link test gets a newer server build. Any other request gets an empty result.
    newer.setResponder([](const CapturedRequest &request) -> std::optional<QByteArray> {
        if (request.target.endsWith("/AA_LinkSrv/"))
            return CaptureServer::httpResponse(200, R"({"result":[{"linkstatus":"ok","srv_status":"1","srv_pwd":"1",)"
                                                    R"("srv_version":"2022031402","srv_sys_dbver":"13","srv_act_dbver":"13"}]})");
        return CaptureServer::httpResponse(200, R"({"result":[{}]})");
    });
    QStringList seen;
    ModalDriver driver;
    // The modals come in this order: the confirmation, the server dialog filled with the new port,
    // then the version message.
    driver.answerMessage("是", &seen);
    driver.expect([&](TFrm_Clt_ConCfg *modal) {
        seen << modal->metaObject()->className();
        modal->findChild<QLineEdit *>("Edit1")->setText("127.0.0.1");
        modal->findChild<QLineEdit *>("Edit2")->setText(QString::number(newer.port()));
        modal->findChild<QPushButton *>("BitBtn1")->click();
    });
    driver.answerMessage("确定", &seen);
    QSignalSpy ended(main, &TFrm_Main::ClientEnded);
    main->RunCommand("B_S_ConCfgClick");
    QVERIFY(ended.wait(30000));
    QCOMPARE(seen, (QStringList{"是否确定更改服务器配置？更换前将自动关闭当前账套！", "TFrm_Clt_ConCfg",
                                "服务器版本高于您当前使用的客户端版本，请升级客户端后再登陆！"}));
    QVERIFY(driver.unexpected.isEmpty());
    // The client's end told the application to exit, which would end the event loops of later
    // cases.
    ClearApplicationExit();
    // Restore what the shut-down closed and the server the other cases use.
    BaseUrl = ServerBaseUrl("127.0.0.1", client_.port());
    SrvBuild = ClientBuild;
    delete Clt_DM1;
    Clt_DM1 = new TClt_DM1(qApp);
}

void TestShellMainWindow::closeAnsweredNoKeepsTheClient()
{
    QVERIFY(logIn(DemoAdministrator));
    TFrm_Main *main = openMainWindow();
    QVERIFY(main);
    QStringList seen;
    ModalDriver driver;
    // Answering "否" must leave the window shown and the idle timer running.
    driver.answerMessage("否", &seen);
    QSignalSpy ended(main, &TFrm_Main::ClientEnded);
    main->close();
    QCOMPARE(seen, QStringList{"是否确定退出系统？"});
    QVERIFY(main->isVisible());
    QVERIFY(main->LockTM->isActive());
    QVERIFY(WaitForWorkers(WorkerExitLimit));   // an exit, had one started, would be over now
    QCOMPARE(ended.count(), 0);
}

// Against a capturing server: the exact log-out record, then the temporary folders are gone.
void TestShellMainWindow::shutDownSendsLogoutAndRemovesTempFolders()
{
    CaptureServer capture;
    // Every request gets an empty result, so nothing in the shut-down fails.
    capture.answerAll(R"({"result":[{}]})");
    // No logIn here. Account, operator and server address are set directly so the log-out body can
    // be predicted, with account 1 and operator 2.
    BaseUrl = capture.url() + "/ROVAro/5.1/TServerMethods1/";
    AccountId = 1;
    OpId = 2;
    OpName = "张业务";
    TFrm_Main *main = openMainWindow();
    QVERIFY(main);
    QDir exe(ExeDir);
    QVERIFY(exe.mkpath("Tmp/sub/deeper"));
    QVERIFY(exe.mkpath("PrintPic"));
    // Print holds a file the shut-down must keep, unlike Tmp and PrintPic.
    QVERIFY(exe.mkpath("Print"));
    for (const char *name : {"Tmp/a.jpg", "Tmp/sub/deeper/b.pdf", "PrintPic/c.jpg", "Print/keep.fr3"}) {
        QFile file(exe.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // Requests made while the window opened are dropped, so only the shut-down's traffic is
    // counted.
    capture.clearRequests();

    QStringList seen;
    ModalDriver driver;
    driver.answerMessage("是", &seen);
    QSignalSpy ended(main, &TFrm_Main::ClientEnded);
    main->close();
    QVERIFY(ended.wait(30000));
    QCOMPARE(seen, QStringList{"是否确定退出系统？"});

    const std::vector<CapturedRequest> requests = capture.requests();
    // Exactly one request, the log-out, reaches the server during the shut-down.
    QCOMPARE(requests.size(), size_t(1));
    const CapturedRequest &logout = requests.front();
    QCOMPARE(logout.target, QByteArray("/ROVAro/5.1/TServerMethods1/XT_LoginUser/"));
    QCOMPARE(logout.header("LoginGuid"), LoginGuid.toUtf8());
    // The log-out has loginstatus -1, with the old and new operator both 2 and an empty password.
    QCOMPARE(logout.body, "{\"loginflag\":\"0\",\"accountid\":\"1\",\"loginguid\":\"" + LoginGuid.toUtf8()
                              + "\",\"loginstatus\":\"-1\",\"oldopid\":\"2\",\"newopid\":\"2\",\"pwd\":\"\","
                                "\"loginclt\":\"" + ClientIp.toUtf8() + "\",\"loginmachine\":\"PC@test\"}");
    QVERIFY(!exe.exists("Tmp"));
    QVERIFY(!exe.exists("PrintPic"));
    QVERIFY(exe.exists("Print/keep.fr3"));
    // The shut-down also closes the data module's print connection.
    QVERIFY(!Clt_DM1->Con_Print.isOpen());
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TestShellMainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shell_main_window.moc"
