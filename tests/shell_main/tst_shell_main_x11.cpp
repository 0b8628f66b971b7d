// The main window on a real X server, with and without a window manager: tiling, cascading
// and arranging children too large for the workspace keep it on the screen, the active tab's
// window in view and the home page whole, and a dialog that sizes itself on show is centred
// over it.
#include "About.h"
#include "ApplicationLook.h"
#include "Clt_CallboardQuery1.h"
#include "Clt_DM2.h"
#include "Clt_DepartmentEdit1.h"
#include "Clt_LoginUser.h"
#include "Clt_StaffEdit1.h"
#include "LoggedInClient.h"
#include "LoginState.h"
#include "Main.h"
#include "MainLogic.h"
#include "Messages.h"
#include "PopupEdit.h"
#include "Requests.h"
#include "ModalDriver.h"
#include "ShownMainWindow.h"
#include "TextHelpers.h"
#include "WaitLoading1.h"
#include "WindowHelpers.h"
#include "WindowManager.h"
#include "X11Geometry.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QMdiArea>
#include <QRegularExpression>
#include <QMdiSubWindow>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

namespace {

// Tab windows as large as the real lists and bills: together they never fit 1600 x 900.
const char *const ChildCommands[] = {"dxBarLargeButton18Click", "B_B_GoodsListClick", "B_B_CustomerListClick",
                                     "B_B_StaffListClick",      "B_C_StockListClick", "B_C_QueryBJClick",
                                     "B_C_NewRKClick",          "B_C_QueryRKClick",   "B_C_NewCKClick"};

QWidget *LargeWindow(const QString &caption)
{
    auto *window = new QWidget;
    window->setWindowTitle(caption);
    window->setMinimumSize(900, 620);
    return window;
}

QString Where(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The numbers of a property xprop prints as "NAME = a, b, c".
QList<uint> PropertyNumbers(const QString &printed)
{
    QList<uint> numbers;
    const QString values = printed.section(QLatin1Char('='), 1);
    for (const QString &value : values.split(QLatin1Char(','), Qt::SkipEmptyParts))
        numbers << value.trimmed().toUInt(nullptr, 0);
    return numbers;
}

// "program specified minimum size: 844 by 521" and its maximum, as the window system has them.
QString SizeHint(const QString &hints, const char *which)
{
    const QRegularExpression pattern(QStringLiteral("program specified %1 size: (\\d+ by \\d+)").arg(QLatin1String(which)));
    return pattern.match(hints).captured(1);
}

} // namespace

class TestShellMainX11 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void arrangingKeepsTheMainWindowOnTheScreen_data();
    void arrangingKeepsTheMainWindowOnTheScreen();
    void windowCommandsKeepTheActiveWindowAndTheHomePage();
    void windowOpenedAfterAWindowCommandIsMaximised_data();
    void windowOpenedAfterAWindowCommandIsMaximised();
    void closeAllLeavesTheHomePageMaximised();
    void homeTabShowsTheTiledHomePage();
    void arrangedWindowsLieInsideTheWorkspace_data();
    void arrangedWindowsLieInsideTheWorkspace();
    void minimisedWindowComesBackMaximised();
    void noticeViewerIsCentredAfterSizing();
    void fixedEditorsOfferNoResizing();
    void maximisedDialogCoversTheScreen();
    void modalWorkWindowOffersMaximise();
    void dialogsStandOverTheirOwnersOnceMapped_data();
    void dialogsStandOverTheirOwnersOnceMapped();

private:
    bool openMainWindow();
    bool mainWindowOnScreen() const;
    QString fillsTheClientArea(const QMdiSubWindow *child) const;
    QMdiSubWindow *ChildOf(const QString &caption) const;

    WindowManager manager_;
    LoggedInClient client_;
    std::unique_ptr<TFrm_WaitLoading1> wait_;
    std::unique_ptr<TFrm_Main> main_;
};

void TestShellMainX11::initTestCase()
{
    QVERIFY2(manager_.prepare(), qPrintable(manager_.error()));
    InitStartValues();
    InitGlobalTexts();
    ApplyApplicationLook();
    QVERIFY2(client_.start(), qPrintable(client_.error()));
    SrvConnected = true;
    LeaveMin = 0;
    Clt_DM1 = new TClt_DM1(qApp);
    for (const char *id : ChildCommands) {
        const QString caption = FindMainCommand(QString::fromLatin1(id))->tabCaption;
        TFrm_Main::RegisterTabWindow(QString::fromLatin1(id), [caption](QWidget *) { return LargeWindow(caption); });
    }
    TFrm_Main::RegisterHomePage([](QWidget *) { return LargeWindow(QString()); });
    wait_ = std::make_unique<TFrm_WaitLoading1>();
    Frm_WaitLoading1 = wait_.get();
}

void TestShellMainX11::init()
{
    QVERIFY(openMainWindow());
}

void TestShellMainX11::cleanup()
{
    main_.reset();
    Frm_Main = nullptr;
}

// As the client shows it: maximised, or covering the desktop without a window manager.
bool TestShellMainX11::openMainWindow()
{
    return ShowMainWindow(main_);
}

bool TestShellMainX11::mainWindowOnScreen() const
{
    const QRect area = main_->screen()->availableGeometry();
    const QRect frame = main_->frameGeometry();
    const QRect inside = X11LogicalGeometry(main_.get());
    return area.contains(frame) && area.contains(inside);
}

// Empty when child is maximised over the whole client area, and that area lies inside the main
// window as the X server has it.
QString TestShellMainX11::fillsTheClientArea(const QMdiSubWindow *child) const
{
    const QMdiArea *area = main_->MdiArea();
    if (!child)
        return QStringLiteral("no window");
    if (!child->isMaximized() || child->geometry() != area->viewport()->rect())
        return QStringLiteral("%1 at %2 in %3").arg(child->windowTitle(), Where(child->geometry()), Where(area->viewport()->rect()));
    if (area->horizontalScrollBar()->maximum() > 0 || area->verticalScrollBar()->maximum() > 0)
        return QStringLiteral("the workspace scrolls");
    const QRect shown(area->viewport()->mapToGlobal(QPoint()), area->viewport()->size());
    const QRect main = X11LogicalGeometry(main_.get());
    if (!main.contains(shown))
        return QStringLiteral("the client area %1 is not inside the main window %2").arg(Where(shown), Where(main));
    return QString();
}

QMdiSubWindow *TestShellMainX11::ChildOf(const QString &caption) const
{
    for (QMdiSubWindow *child : main_->MdiArea()->subWindowList())
        if (child->widget() && child->widget()->windowTitle() == caption)
            return child;
    return nullptr;
}

void TestShellMainX11::arrangingKeepsTheMainWindowOnTheScreen_data()
{
    QTest::addColumn<int>("children");
    QTest::newRow("home and update log") << 2;
    QTest::newRow("five children") << 5;
    QTest::newRow("ten children") << 10;
}

void TestShellMainX11::arrangingKeepsTheMainWindowOnTheScreen()
{
    QFETCH(int, children);
    ModalDriver driver;
    for (int i = 0; i + 1 < children; ++i)
        main_->RunCommand(QString::fromLatin1(ChildCommands[i]));
    QMdiArea *area = main_->MdiArea();
    QTRY_COMPARE(area->subWindowList().size(), children);
    const struct {
        const char *command;
        const char *name;
    } steps[] = {{"dxBarLargeButton2Click", "tile"}, {"dxBarLargeButton1Click", "cascade"},
                 {"dxBarLargeButton2Click", "tile again"}, {"dxBarLargeButton5Click", "minimise all"},
                 {"dxBarLargeButton3Click", "arrange icons"}};
    for (const auto &step : steps) {
        main_->RunCommand(QString::fromLatin1(step.command));
        QTRY_VERIFY2(mainWindowOnScreen(), qPrintable(QStringLiteral("after %1 the frame is at %2")
                                                          .arg(QLatin1String(step.name), Where(main_->frameGeometry()))));
        // Children that do not fit at their minimum get less: the workspace never scrolls.
        QVERIFY2(area->horizontalScrollBar()->maximum() == 0 && area->verticalScrollBar()->maximum() == 0, step.name);
    }
    // The window can give back its width once a child has gone.
    area->subWindowList().last()->close();
    QTRY_COMPARE(area->subWindowList().size(), children - 1);
    QTRY_VERIFY(mainWindowOnScreen());
    QVERIFY(main_->minimumSizeHint().width() <= main_->screen()->availableGeometry().width());
    QVERIFY(driver.unexpected.isEmpty());
}

// Ten children: each window command leaves the active tab's window whole in the workspace and in
// front, no open child below its minimum or hidden under another one, and "全部最小化" the home
// page filling the workspace.
void TestShellMainX11::windowCommandsKeepTheActiveWindowAndTheHomePage()
{
    ModalDriver driver;
    for (const char *command : ChildCommands)
        main_->RunCommand(QString::fromLatin1(command));
    QMdiArea *area = main_->MdiArea();
    QTRY_COMPARE(area->subWindowList().size(), 10);
    const auto activeChildInView = [&](const char *step) -> QString {
        const QMdiSubWindow *active = area->activeSubWindow();
        if (!active || active->widget()->windowTitle() != main_->CurrentTabCaption())
            return QStringLiteral("%1: the active window is not the active tab's").arg(QLatin1String(step));
        // Whole, or as much of it from its top-left corner as the workspace holds.
        const QRect view = area->viewport()->rect();
        if (view.intersected(active->geometry()).size() != active->size().boundedTo(view.size()))
            return QStringLiteral("%1: %2 not within %3").arg(QLatin1String(step), Where(active->geometry()), Where(view));
        const QWidget *atCentre = area->viewport()->childAt(active->geometry().center());
        if (!atCentre || (atCentre != active && !active->isAncestorOf(atCentre)))
            return QStringLiteral("%1: the active window is covered").arg(QLatin1String(step));
        return QString();
    };
    for (const char *step : {"dxBarLargeButton2Click", "dxBarLargeButton1Click"}) {
        main_->RunCommand(QString::fromLatin1(step));
        QTRY_VERIFY2(mainWindowOnScreen(), step);
        const QString problem = activeChildInView(step);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const QList<QMdiSubWindow *> children = area->subWindowList();
        for (const QMdiSubWindow *child : children) {
            QVERIFY2(child->isVisible() && !child->isMinimized(), qPrintable(child->windowTitle()));
            QVERIFY2(area->viewport()->rect().contains(child->geometry()), qPrintable(Where(child->geometry())));
        }
        if (QByteArray(step) == "dxBarLargeButton2Click") {   // tiles lie side by side
            for (qsizetype i = 0; i < children.size(); ++i)
                for (qsizetype j = 0; j < i; ++j)
                    QVERIFY(!children[i]->geometry().intersects(children[j]->geometry()));
        }
        QVERIFY(!area->verticalScrollBar()->isVisible() && !area->horizontalScrollBar()->isVisible());
    }
    // The home page's tab, then the window commands: it stays the one in view.
    const QString homeCaption = QString::fromUtf8(HomeTabCaption);
    main_->SwitchTab(1, homeCaption);
    main_->ActivateChildByCaption(homeCaption);
    main_->RunCommand(QStringLiteral("dxBarLargeButton2Click"));
    QCOMPARE(main_->CurrentTabCaption(), homeCaption);
    QVERIFY2(activeChildInView("tile from home").isEmpty(), qPrintable(activeChildInView("tile from home")));

    main_->RunCommand(QStringLiteral("dxBarLargeButton5Click"));   // 全部最小化
    QTRY_VERIFY(mainWindowOnScreen());
    QMdiSubWindow *home = area->activeSubWindow();
    QVERIFY(home && home->widget()->windowTitle() == homeCaption);
    QVERIFY(home->isMaximized());
    QCOMPARE(home->geometry(), area->viewport()->rect());
    QCOMPARE(main_->CurrentTabCaption(), homeCaption);
    for (const QMdiSubWindow *child : area->subWindowList())
        QVERIFY(child == home || child->isMinimized());
    QCOMPARE(area->horizontalScrollBar()->value(), 0);
    QCOMPARE(area->verticalScrollBar()->value(), 0);
    QVERIFY(driver.unexpected.isEmpty());
}

void TestShellMainX11::windowOpenedAfterAWindowCommandIsMaximised_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("平铺") << QStringLiteral("dxBarLargeButton2Click");
    QTest::newRow("层叠") << QStringLiteral("dxBarLargeButton1Click");
    QTest::newRow("全部关闭") << QStringLiteral("dxBarLargeButton4Click");
    QTest::newRow("全部最小化") << QStringLiteral("dxBarLargeButton5Click");
}

// Three windows, a window command, then a new window: it fills the client area, as the first
// windows did before any command.
void TestShellMainX11::windowOpenedAfterAWindowCommandIsMaximised()
{
    QFETCH(QString, command);
    ModalDriver driver;
    QStringList seen;
    for (int i = 0; i < 3; ++i)
        main_->RunCommand(QString::fromLatin1(ChildCommands[i]));
    QMdiArea *area = main_->MdiArea();
    QTRY_COMPARE(area->subWindowList().size(), 4);
    QVERIFY(fillsTheClientArea(area->activeSubWindow()).isEmpty());
    if (command == QLatin1String("dxBarLargeButton4Click"))
        driver.answerMessage(QStringLiteral("是"), &seen);
    main_->RunCommand(command);
    QTRY_VERIFY(mainWindowOnScreen());
    main_->RunCommand(QString::fromLatin1(ChildCommands[5]));
    const QString caption = FindMainCommand(QString::fromLatin1(ChildCommands[5]))->tabCaption;
    QMdiSubWindow *opened = area->activeSubWindow();
    QVERIFY(opened && opened->widget()->windowTitle() == caption);
    QCOMPARE(main_->CurrentTabCaption(), caption);
    const QString problem = fillsTheClientArea(opened);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(driver.unexpected.isEmpty());
}

// After tile or cascade, "全部关闭" leaves the home page over the whole client area, and so it
// stays after a change of operator.
void TestShellMainX11::closeAllLeavesTheHomePageMaximised()
{
    ModalDriver driver;
    QStringList seen;
    for (int i = 0; i < 3; ++i)
        main_->RunCommand(QString::fromLatin1(ChildCommands[i]));
    QMdiArea *area = main_->MdiArea();
    for (const char *arrange : {"dxBarLargeButton1Click", "dxBarLargeButton2Click"}) {
        main_->RunCommand(QString::fromLatin1(arrange));
        driver.answerMessage(QStringLiteral("是"), &seen);
        main_->RunCommand(QStringLiteral("dxBarLargeButton4Click"));
        QTRY_COMPARE(main_->TabCaptions(), QStringList{QString::fromUtf8(HomeTabCaption)});
        const QString problem = fillsTheClientArea(area->activeSubWindow());
        QVERIFY2(problem.isEmpty(), qPrintable(QLatin1String(arrange) + QLatin1Char(' ') + problem));
        main_->RunCommand(QString::fromLatin1(ChildCommands[1]));
    }
    driver.answerMessage(QStringLiteral("是"), &seen);
    main_->RunCommand(QStringLiteral("dxBarLargeButton4Click"));
    QTRY_COMPARE(main_->TabCaptions(), QStringList{QString::fromUtf8(HomeTabCaption)});
    driver.expect([&](TFrm_Clt_LoginUser *modal) {
        modal->findChild<PopupEdit *>("Box_LoginUser")->setValue(DemoAdministrator.id, QString::fromUtf8(DemoAdministrator.name));
        modal->findChild<QLineEdit *>("MaskEdit1")->setText(QStringLiteral("demo"));
        modal->findChild<QPushButton *>("BitBtn1")->click();
    });
    QSignalSpy reloaded(main_.get(), &TFrm_Main::MainLoadFinished);
    main_->RunCommand(QStringLiteral("B_S_ChangeOPClick"));
    QVERIFY(reloaded.wait(30000));
    QTRY_VERIFY(mainWindowOnScreen());
    const QString problem = fillsTheClientArea(area->activeSubWindow());
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(driver.unexpected.isEmpty());
}

// Ten tiled windows, the last one active: the home page's tab brings the home page to the front,
// whole.
void TestShellMainX11::homeTabShowsTheTiledHomePage()
{
    ModalDriver driver;
    for (const char *command : ChildCommands)
        main_->RunCommand(QString::fromLatin1(command));
    QMdiArea *area = main_->MdiArea();
    QTRY_COMPARE(area->subWindowList().size(), 10);
    main_->RunCommand(QStringLiteral("dxBarLargeButton2Click"));
    const QString homeCaption = QString::fromUtf8(HomeTabCaption);
    QMdiSubWindow *home = area->subWindowList(QMdiArea::CreationOrder).first();
    QVERIFY(area->activeSubWindow() != home);
    auto *tabs = main_->findChild<QTabBar *>(QStringLiteral("cxPageControl1"));
    tabs->setCurrentIndex(int(main_->TabCaptions().indexOf(homeCaption)));
    QCOMPARE(area->activeSubWindow(), home);
    const QRect view = area->viewport()->rect();
    QVERIFY2(view.contains(home->geometry()), qPrintable(Where(home->geometry()) + QLatin1String(" in ") + Where(view)));
    const QWidget *atCentre = area->viewport()->childAt(home->geometry().center());
    QVERIFY(atCentre && (atCentre == home || home->isAncestorOf(atCentre)));
    QVERIFY(driver.unexpected.isEmpty());
}

// "平铺" and "层叠" with eight windows on a 1366 x 768 screen and four on 1600 x 900: every
// window's frame lies inside the workspace, which shows no scroll bar; the tiles do not overlap.
void TestShellMainX11::arrangedWindowsLieInsideTheWorkspace_data()
{
    QTest::addColumn<QSize>("mainFrame");   // empty: maximised on the 1600 x 900 screen
    QTest::addColumn<int>("children");
    QTest::newRow("eight at 1366 x 768") << QSize(1366, 768) << 8;
    QTest::newRow("four at 1600 x 900") << QSize() << 4;
}

void TestShellMainX11::arrangedWindowsLieInsideTheWorkspace()
{
    QFETCH(QSize, mainFrame);
    QFETCH(int, children);
    QMdiArea *area = main_->MdiArea();
    if (mainFrame.isValid()) {
        // As maximised on that screen: its frame over the whole of it.
        main_->showNormal();
        QTRY_VERIFY(!main_->isMaximized());
        const QSize frame = main_->frameGeometry().size() - main_->geometry().size();
        main_->resize(mainFrame - frame);
        QTRY_VERIFY2(qAbs(main_->frameGeometry().width() - mainFrame.width()) <= 2
                         && qAbs(main_->frameGeometry().height() - mainFrame.height()) <= 2,
                     qPrintable(Where(main_->frameGeometry())));
    }
    ModalDriver driver;
    for (int i = 0; i + 1 < children; ++i)
        main_->RunCommand(QString::fromLatin1(ChildCommands[i]));
    QTRY_COMPARE(area->subWindowList().size(), children);
    for (const char *command : {"dxBarLargeButton2Click", "dxBarLargeButton1Click"}) {
        main_->RunCommand(QString::fromLatin1(command));
        const QList<QMdiSubWindow *> windows = area->subWindowList(QMdiArea::CreationOrder);
        // The arrangement may take its last size from events still queued on a busy machine.
        const auto allInside = [&] {
            return std::all_of(windows.begin(), windows.end(), [area](const QMdiSubWindow *w) {
                return area->viewport()->rect().contains(w->frameGeometry());
            });
        };
        QTest::qWaitFor(allInside, 5000);
        const QRect view = area->viewport()->rect();
        for (qsizetype i = 0; i < windows.size(); ++i) {
            QVERIFY2(!windows[i]->isMinimized() && !windows[i]->isMaximized(), command);
            QVERIFY2(view.contains(windows[i]->frameGeometry()),
                     qPrintable(QStringLiteral("%1: %2 not in %3").arg(QLatin1String(command), Where(windows[i]->frameGeometry()), Where(view))));
            if (QByteArray(command) == "dxBarLargeButton2Click")
                for (qsizetype j = 0; j < i; ++j)
                    QVERIFY(!windows[i]->geometry().intersects(windows[j]->geometry()));
            // A staircase: each window's title bar shows, the active one in front of all.
            const QPoint titleBar = windows[i]->geometry().topLeft() + QPoint(12, 4);
            const QWidget *there = area->viewport()->childAt(titleBar);
            QVERIFY2(there == windows[i] || windows[i]->isAncestorOf(there), qPrintable(windows[i]->windowTitle()));
        }
        QVERIFY2(!area->verticalScrollBar()->isVisible() && !area->horizontalScrollBar()->isVisible(), command);
        QCOMPARE(area->verticalScrollBar()->maximum(), 0);
        QCOMPARE(area->horizontalScrollBar()->maximum(), 0);
    }
    QVERIFY(driver.unexpected.isEmpty());
}

// "全部最小化", then a window's tab picked: that window comes back maximised over the whole client
// area, and the workspace does not scroll; so does the home page when its tab is picked again.
void TestShellMainX11::minimisedWindowComesBackMaximised()
{
    ModalDriver driver;
    main_->RunCommand(QStringLiteral("B_B_GoodsListClick"));
    QMdiArea *area = main_->MdiArea();
    QTRY_COMPARE(area->subWindowList().size(), 2);
    main_->RunCommand(QStringLiteral("dxBarLargeButton5Click"));   // 全部最小化
    const QString caption = FindMainCommand(QStringLiteral("B_B_GoodsListClick"))->tabCaption;
    QMdiSubWindow *samples = ChildOf(caption);
    QTRY_VERIFY(samples && samples->isMinimized());
    auto *tabs = main_->findChild<QTabBar *>(QStringLiteral("cxPageControl1"));
    tabs->setCurrentIndex(int(main_->TabCaptions().indexOf(caption)));
    QTRY_VERIFY2(fillsTheClientArea(area->activeSubWindow()).isEmpty(),
                 qPrintable(fillsTheClientArea(area->activeSubWindow())));
    QCOMPARE(area->activeSubWindow(), samples);
    QMdiSubWindow *home = ChildOf(QString::fromUtf8(HomeTabCaption));
    // And back to the home page: maximised, in front.
    tabs->setCurrentIndex(int(main_->TabCaptions().indexOf(QString::fromUtf8(HomeTabCaption))));
    QTRY_VERIFY(fillsTheClientArea(area->activeSubWindow()).isEmpty());
    QCOMPARE(area->activeSubWindow(), home);
    QVERIFY(driver.unexpected.isEmpty());
}

// The viewer sizes itself to three quarters of the workspace when it is shown.
void TestShellMainX11::noticeViewerIsCentredAfterSizing()
{
    ModalDriver driver;
    const QSize fitted(MainClientWidth / 4 * 3, MainClientHeight / 4 * 3);
    QRect shown;
    bool settled = false;
    driver.expect([&](QWidget *viewer) {
        // Read once the viewer has its size and the window manager has settled it.
        settled = QTest::qWaitFor([&] { return viewer->size() == fitted; }) && X11SettledGeometry(viewer).isValid();
        QRect last = X11SettledGeometry(viewer);
        shown = last;
        viewer->close();
    });
    TFrm_Clt_CallboardQuery1 viewer(main_.get());
    viewer.exec();
    QVERIFY2(settled, qPrintable(Where(shown)));
    // Insides compared, as the X server has them: the two frames differ (the maximised main
    // window has no borders, a dialog has), by less than a title bar.
    const QRect over = X11LogicalGeometry(main_.get());
    const QPoint offset = shown.center() - over.center();
    QVERIFY2(qAbs(offset.x()) <= 2 && qAbs(offset.y()) <= 20,
             qPrintable(QStringLiteral("viewer %1 over %2").arg(Where(shown), Where(over))));
    QVERIFY(X11LogicalGeometry(main_.get()).contains(shown));
}

// The record editors keep the size their form gives them: the window system is told so, and
// the window manager offers neither maximise nor minimise, nor a resize.
void TestShellMainX11::fixedEditorsOfferNoResizing()
{
    TFrm_Clt_DepartmentEdit1 department(0, nullptr, main_.get());
    TFrm_AA_StaffEdit1 staff(0, nullptr, main_.get());
    for (QDialog *editor : std::initializer_list<QDialog *>{&department, &staff}) {
        editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(editor));
        QVERIFY(X11SettledGeometry(editor).isValid());
        QCOMPARE(editor->minimumSize(), editor->maximumSize());
        const QString hints = X11Property(editor->winId(), "WM_NORMAL_HINTS");
        QVERIFY2(!SizeHint(hints, "minimum").isEmpty() && SizeHint(hints, "minimum") == SizeHint(hints, "maximum"),
                 qPrintable(hints));
        // Motif hints: flags, functions, decorations. Neither the functions nor the buttons of
        // the title bar (the decorations) hold minimise (8, 32) or maximise (16, 64).
        const QList<uint> motif = PropertyNumbers(X11Property(editor->winId(), "_MOTIF_WM_HINTS"));
        QVERIFY(motif.size() >= 3 && (motif[0] & 1) && (motif[0] & 2));
        const uint functions = motif[1], decorations = motif[2];
        QVERIFY2(!(functions & (1 | 8 | 16)) && !(decorations & (1 | 32 | 64)),
                 qPrintable(QStringLiteral("%1 %2").arg(functions, 0, 16).arg(decorations, 0, 16)));
        if (manager_.isRunning())   // openbox neither minimises, maximises nor resizes it
            QCOMPARE(X11ActionsOffered(editor), QStringList());
        editor->close();
    }
    // A dialog of fixed size from the start, as the about box.
    TFrm_About about(main_.get());
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    if (manager_.isRunning())
        QCOMPARE(X11ActionsOffered(&about), QStringList());
}

// A maximised dialog (the sample picker's way) fills the available area, with a window manager
// or without one: its inside reaches the area's left, right and bottom edges.
void TestShellMainX11::maximisedDialogCoversTheScreen()
{
    QDialog dialog(main_.get());
    dialog.resize(400, 300);
    MaximiseWindow(&dialog);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QRect inside = X11SettledGeometry(&dialog);
    const QRect area = dialog.screen()->availableGeometry();
    const auto near = [](int a, int b) { return qAbs(a - b) <= 2; };
    QVERIFY2(near(inside.left(), area.left()) && near(inside.right(), area.right())
                 && near(inside.bottom(), area.bottom()) && inside.top() < area.top() + 60,
             qPrintable(QStringLiteral("%1,%2 %3x%4").arg(inside.x()).arg(inside.y()).arg(inside.width()).arg(inside.height())));
    QVERIFY(dialog.isMaximized());
}

// A modal work window that asks for maximise (the report designer's flags) keeps it under openbox,
// beside its resizing frame; a plain modal dialog offers neither minimise nor maximise.
void TestShellMainX11::modalWorkWindowOffersMaximise()
{
    if (!manager_.isRunning())
        QSKIP("the buttons of a title bar are the window manager's");
    ModalDriver driver;
    QStringList work, plain;
    for (QStringList *offered : {&work, &plain}) {
        QDialog dialog(main_.get());
        if (offered == &work)
            dialog.setWindowFlag(Qt::WindowMaximizeButtonHint);
        dialog.resize(640, 480);
        driver.expect([offered](QWidget *modal) {
            *offered = X11ActionsOffered(modal);
            modal->close();
        });
        dialog.exec();
    }
    QVERIFY2(work.contains(QStringLiteral("MAXIMIZE")) && work.contains(QStringLiteral("RESIZE")), qPrintable(work.join(u',')));
    QVERIFY2(!plain.contains(QStringLiteral("MAXIMIZE")) && !plain.contains(QStringLiteral("MINIMIZE")),
             qPrintable(plain.join(u',')));
    QVERIFY(driver.unexpected.isEmpty());
}

void TestShellMainX11::dialogsStandOverTheirOwnersOnceMapped_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("tip") << 0;
    QTest::newRow("question with cancel") << 1;
    QTest::newRow("editor from a drop-down that has gone") << 2;
}

// An owner far from the screen's centre: what it opens stands over it, as the X server shows
// both, once the window manager (if any) has placed them; a message box offers no resizing.
void TestShellMainX11::dialogsStandOverTheirOwnersOnceMapped()
{
    QFETCH(int, kind);
    TFrm_Clt_DepartmentEdit1 owner(0, nullptr);   // no owner of its own: it stays where it is put
    owner.move(main_->screen()->availableGeometry().topLeft() + QPoint(40, 60));
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    const QRect over = X11SettledGeometry(&owner);
    QVERIFY(over.isValid());
    ModalDriver driver;
    QRect shown;
    QStringList offered;
    driver.expect([&](QWidget *modal) {
        shown = X11SettledGeometry(modal);
        if (manager_.isRunning())
            offered = X11ActionsOffered(modal);
        modal->close();
    });
    if (kind == 0) {
        ShowTip(QStringLiteral("保存成功！"), &owner);
    } else if (kind == 1) {
        AskYesNoCancel(QStringLiteral("当前数据已更改，是否保存？"), &owner);
    } else {
        auto *dropDown = new QWidget(&owner, Qt::Popup);   // never shown again, as a lookup's panel
        auto *panel = new QWidget(dropDown);
        QDialog editor(panel);
        editor.resize(300, 200);
        editor.exec();
    }
    QVERIFY(driver.pending() == 0);
    const QPoint offset = shown.center() - over.center();
    QVERIFY2(shown.isValid() && qAbs(offset.x()) <= 2 && qAbs(offset.y()) <= 30,
             qPrintable(QStringLiteral("%1 over %2").arg(Where(shown), Where(over))));
    if (kind < 2)   // the message boxes have a close box alone
        QCOMPARE(offered, QStringList());
}

QTEST_MAIN(TestShellMainX11)
#include "tst_shell_main_x11.moc"
