// The login and connection windows on a real X server, with and without a window manager:
// where their pop-ups, tips and dialogs land, read back from the X server itself.
#include "ApplicationLook.h"
#include "ClientFolder.h"
#include "Clt_ConCfg.h"
#include "Clt_LoginUser.h"
#include "DemoServer.h"
#include "GridView.h"
#include "LoginState.h"
#include "ModalDriver.h"
#include "PopupEdit.h"
#include "WindowManager.h"
#include "X11Geometry.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

namespace {

PopupEdit *accountBox(QWidget *dialog) { return child<PopupEdit>(dialog, "Box_LoginAct"); }
PopupEdit *operatorBox(QWidget *dialog) { return child<PopupEdit>(dialog, "Box_LoginUser"); }

QRect availableArea(const QWidget *window)
{
    return window->screen()->availableGeometry();
}

// Shows window and waits until the X server has it in its place (a window manager may move
// it once more after mapping it).
bool showOnScreen(QWidget *window)
{
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        return false;
    window->activateWindow();   // without a window manager nobody else gives it the keyboard
    return X11SettledGeometry(window).isValid();
}

// Where the X server shows the point local of widget.
QPoint onScreen(QWidget *widget, const QPoint &local)
{
    return X11LogicalGeometry(widget->window()).topLeft() + widget->mapTo(widget->window(), local);
}

} // namespace

class TestShellUiX11 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void loginDialogStandsCentred();
    void pickersOpenBelowTheirBoxes_data();
    void pickersOpenBelowTheirBoxes();
    void tipsStandOverTheirDialogCaptionedAlone();
    void addressFieldOpensWithTheCaretAfterItsText();

private:
    WindowManager manager;
    DemoServer server;
    std::unique_ptr<ClientFolder> folder;
};

void TestShellUiX11::initTestCase()
{
    QVERIFY2(manager.prepare(), qPrintable(manager.error()));
    QVERIFY2(server.start(), qPrintable(server.error()));
    InitStartValues();
    InitGlobalTexts();
    ApplyApplicationLook();
}

void TestShellUiX11::init()
{
    folder = std::make_unique<ClientFolder>();
    QVERIFY(folder->isReady());
    InitStartValues();
    InitGlobalTexts();
    BaseUrl = QStringLiteral("http://127.0.0.1:%1/ROVAro/5.1/TServerMethods1/").arg(server.port());
    LoginMode = 1;
}

// Also at 150 %, where the toolkit's own guess of a frame put it against the top edge.
void TestShellUiX11::loginDialogStandsCentred()
{
    TFrm_Clt_LoginUser dialog;
    QVERIFY(showOnScreen(&dialog));
    const QRect shown = X11LogicalGeometry(&dialog);
    const QPoint offset = shown.center() - availableArea(&dialog).center();
    QVERIFY2(qAbs(offset.x()) <= 2 && qAbs(offset.y()) <= 2,
             qPrintable(QStringLiteral("dialog at %1,%2").arg(shown.x()).arg(shown.y())));
}

void TestShellUiX11::pickersOpenBelowTheirBoxes_data()
{
    QTest::addColumn<bool>("operators");
    QTest::newRow("account sets") << false;
    QTest::newRow("operators") << true;
}

void TestShellUiX11::pickersOpenBelowTheirBoxes()
{
    QFETCH(bool, operators);
    ModalDriver driver;
    TFrm_Clt_LoginUser dialog;
    QVERIFY(showOnScreen(&dialog));
    accountBox(&dialog)->setValue(1, QStringLiteral("演示账套"));
    PopupEdit *box = operators ? operatorBox(&dialog) : accountBox(&dialog);
    QTest::keyClick(box, Qt::Key_Down);
    QWidget *popup = box->popupWidget()->window();
    QVERIFY(QTest::qWaitForWindowExposed(popup));
    QVERIFY(X11SettledGeometry(popup).isValid());
    const auto *picker = static_cast<GridPicker *>(box->popupWidget());
    QTRY_VERIFY(!picker->searchEdit()->isReadOnly());   // loaded
    const QRect shown = X11LogicalGeometry(popup);
    const QPoint below = onScreen(box, QPoint(0, box->height()));
    QCOMPARE(shown.top(), below.y());
    // Left-aligned with its box unless that would take it off the screen's right edge.
    const QRect area = availableArea(&dialog);
    QCOMPARE(shown.left(), std::min(below.x(), area.x() + area.width() - shown.width()));
    QVERIFY(driver.unexpected.isEmpty());
}

void TestShellUiX11::tipsStandOverTheirDialogCaptionedAlone()
{
    ModalDriver driver;
    QRect tip;
    QString caption;
    driver.expect([&](QWidget *modal) {
        tip = X11SettledGeometry(modal);
        caption = X11WindowName(modal->winId());
        modal->close();
    });
    TFrm_Clt_LoginUser dialog;
    QVERIFY(showOnScreen(&dialog));
    child<QPushButton>(&dialog, "BitBtn1")->click();   // no account set: "账套不能为空，请重新选择！"
    QTRY_VERIFY(driver.pending() == 0);
    const QRect over = X11LogicalGeometry(&dialog);
    QVERIFY2(over.contains(tip), qPrintable(QStringLiteral("tip at %1,%2").arg(tip.x()).arg(tip.y())));
    const QPoint offset = tip.center() - over.center();
    QVERIFY(qAbs(offset.x()) <= 2 && qAbs(offset.y()) <= 30);   // up to half a title bar
    QCOMPARE(caption, QStringLiteral("提示"));
}

void TestShellUiX11::addressFieldOpensWithTheCaretAfterItsText()
{
    ConCfgMode = 1;
    SrvName = QStringLiteral("192.168.10.20");
    TFrm_Clt_ConCfg dialog;
    QVERIFY(showOnScreen(&dialog));
    auto *address = child<QLineEdit>(&dialog, "Edit1");
    QTRY_VERIFY(address->hasFocus());
    QCOMPARE(address->text(), SrvName);
    QVERIFY(!address->hasSelectedText());
    QCOMPARE(address->cursorPosition(), int(SrvName.size()));
}

QTEST_MAIN(TestShellUiX11)
#include "tst_shell_ui_x11.moc"
