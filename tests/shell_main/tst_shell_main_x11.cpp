// The main window on a real X server, with and without a window manager: tiling, cascading
// and arranging children too large for the workspace keep it on the screen, and a dialog that
// sizes itself on show is centred over it.
#include "ApplicationLook.h"
#include "Clt_CallboardQuery1.h"
#include "Clt_DM2.h"
#include "LoggedInClient.h"
#include "LoginState.h"
#include "Main.h"
#include "MainLogic.h"
#include "Requests.h"
#include "ModalDriver.h"
#include "TextHelpers.h"
#include "WaitLoading1.h"
#include "WindowManager.h"
#include "X11Geometry.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace {

// Tab windows as large as the real lists and bills: together they never fit 1600 x 900.
const char *const ChildCommands[] = {"dxBarLargeButton18Click", "B_B_GoodsListClick", "B_B_CustomerListClick",
                                     "B_B_StaffListClick"};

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

} // namespace

class TestShellMainX11 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void arrangingKeepsTheMainWindowOnTheScreen_data();
    void arrangingKeepsTheMainWindowOnTheScreen();
    void noticeViewerIsCentredAfterSizing();

private:
    bool openMainWindow();
    bool mainWindowOnScreen() const;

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
    main_ = std::make_unique<TFrm_Main>();
    Frm_Main = main_.get();
    QSignalSpy loaded(main_.get(), &TFrm_Main::MainLoadFinished);
    main_->setGeometry(main_->screen()->availableGeometry());
    main_->showMaximized();
    return QTest::qWaitForWindowExposed(main_.get()) && loaded.wait(30000);
}

bool TestShellMainX11::mainWindowOnScreen() const
{
    const QRect area = main_->screen()->availableGeometry();
    const QRect frame = main_->frameGeometry();
    const QRect inside = X11LogicalGeometry(main_.get());
    return area.contains(frame) && area.contains(inside);
}

void TestShellMainX11::arrangingKeepsTheMainWindowOnTheScreen_data()
{
    QTest::addColumn<int>("children");
    QTest::newRow("home and update log") << 2;
    QTest::newRow("five children") << 5;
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
    bool scrolled = false;
    for (const auto &step : steps) {
        main_->RunCommand(QString::fromLatin1(step.command));
        QTRY_VERIFY2(mainWindowOnScreen(), qPrintable(QStringLiteral("after %1 the frame is at %2")
                                                          .arg(QLatin1String(step.name), Where(main_->frameGeometry()))));
        // Tiled children that do not fit scroll in the workspace.
        scrolled = scrolled || area->horizontalScrollBar()->maximum() > 0 || area->verticalScrollBar()->maximum() > 0;
    }
    QVERIFY(scrolled);
    // The window can give back its width once a child has gone.
    area->subWindowList().last()->close();
    QTRY_COMPARE(area->subWindowList().size(), children - 1);
    QTRY_VERIFY(mainWindowOnScreen());
    QVERIFY(main_->minimumSizeHint().width() <= main_->screen()->availableGeometry().width());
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

QTEST_MAIN(TestShellMainX11)
#include "tst_shell_main_x11.moc"
