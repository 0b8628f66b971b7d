// The login and connection windows on a real X server, with and without a window manager:
// where their pop-ups, tips and dialogs land, read back from the X server.
#include "ClientFolder.h"
#include "Clt_ConCfg.h"
#include "Clt_LoginUser.h"
#include "DemoServer.h"
#include "GridView.h"
#include "LoginState.h"
#include "Messages.h"
#include "ModalDriver.h"
#include "PopupEdit.h"
#include "WindowManager.h"
#include "X11Geometry.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QtTest>

namespace {

PopupEdit *accountBox(QWidget *dialog) { return child<PopupEdit>(dialog, "Box_LoginAct"); }
PopupEdit *operatorBox(QWidget *dialog) { return child<PopupEdit>(dialog, "Box_LoginUser"); }
GridPicker *pickerOf(PopupEdit *box) { return static_cast<GridPicker *>(box->popupWidget()); }

// Where the X server shows the box's bottom-left corner.
QPoint onScreenBelow(QWidget *box)
{
    const QRect window = X11LogicalGeometry(box->window());
    return window.topLeft() + box->mapTo(box->window(), QPoint(0, box->height()));
}

} // namespace

class TestShellUiX11 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void pickersOpenBelowTheirBoxes();

private:
    WindowManager manager;
    DemoServer server;
    std::unique_ptr<ClientFolder> folder;
};

void TestShellUiX11::initTestCase()
{
    QVERIFY2(manager.prepare(), qPrintable(manager.error()));
    QVERIFY2(server.start(), qPrintable(server.error()));
}

void TestShellUiX11::init()
{
    folder = std::make_unique<ClientFolder>();
    QVERIFY(folder->isReady());
    InitStartValues();
    InitGlobalTexts();
    BaseUrl = QStringLiteral("http://127.0.0.1:%1/ROVAro/5.1/TServerMethods1/").arg(server.port());
}

void TestShellUiX11::pickersOpenBelowTheirBoxes()
{
    ModalDriver driver;
    LoginMode = 1;
    TFrm_Clt_LoginUser dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    for (PopupEdit *box : {accountBox(&dialog), operatorBox(&dialog)}) {
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
        QTest::keyClick(box, Qt::Key_Down);
        GridPicker *picker = pickerOf(box);
        QTRY_VERIFY(!picker->searchEdit()->isReadOnly());
        QWidget *popup = picker->window();
        QVERIFY(QTest::qWaitForWindowExposed(popup));
        qDebug() << "qt dialog" << dialog.geometry() << "x" << X11LogicalGeometry(&dialog) << "popup qt" << popup->geometry() << "x" << X11LogicalGeometry(popup);
        QTRY_COMPARE(X11LogicalGeometry(popup).topLeft(), onScreenBelow(box));
        QTest::keyClick(picker->searchEdit(), Qt::Key_Return, Qt::ControlModifier);
        QTRY_VERIFY(!box->isPopupVisible());
    }
    QVERIFY(driver.unexpected.isEmpty());
}

QTEST_MAIN(TestShellUiX11)
#include "tst_shell_ui_x11.moc"
