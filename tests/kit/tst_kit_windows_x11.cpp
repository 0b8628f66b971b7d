// The frames of the client's modal dialogs on a real X server, with and without a window
// manager, against a real "appserver --demo": none can be minimised on its own, those of a
// fixed border can neither be maximised nor resized, the resizable ones stay resizable, and the
// window manager's frame holds the dialog's painted area and nothing beside it.
#include "AA_BaseList.h"
#include "AA_GoodsSelect1.h"
#include "AA_StaffList.h"
#include "ApplicationLook.h"
#include "Clt_GridCfg.h"
#include "Clt_OpLog.h"
#include "Clt_PicFile1.h"
#include "Clt_SysCfg.h"
#include "Clt_TreeEdit1.h"
#include "Clt_CompanyList.h"
#include "Clt_UserChangePWD.h"
#include "GridView.h"
#include "LoggedInClient.h"
#include "LoginState.h"
#include "LookupsRegistration.h"
#include "Main.h"
#include "MemTable.h"
#include "ModalDriver.h"
#include "PR_PrintCfgEdit1.h"
#include "ST_InOutDetail1.h"
#include "ShownMainWindow.h"
#include "WaitLoading1.h"
#include "WindowHelpers.h"
#include "WindowManager.h"
#include "X11FakeFrame.h"
#include "X11Geometry.h"

#include <QScreen>
#include <QScrollBar>
#include <QHeaderView>
#include <QMenu>
#include <QProcess>
#include <QTableView>
#include <QTreeWidget>
#include <QtTest>

namespace {

using DialogFactory = std::function<QDialog *(QWidget *owner)>;

QString Where(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The numbers of a property xprop prints as "NAME = a, b, c".
QList<uint> PropertyNumbers(const QString &printed)
{
    QList<uint> numbers;
    for (const QString &value : printed.section(QLatin1Char('='), 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
        numbers << value.trimmed().toUInt(nullptr, 0);
    return numbers;
}

// The rows of screen, a grab of the screen at a window's inside, that differ from painted, the
// window's own painting: where the screen shows something else than the window.
int RowsNotPainted(const QImage &screen, const QImage &painted)
{
    int rows = 0;
    for (int y = 0; y < screen.height(); ++y) {
        int differing = 0;
        for (int x = 0; x < screen.width(); ++x)
            if (y >= painted.height() || x >= painted.width() || screen.pixel(x, y) != painted.pixel(x, y))
                ++differing;
        if (differing > screen.width() / 4)
            ++rows;
    }
    return rows;
}

// The menu as it shows: its visible entries, "—" for a separator between two of them (a menu
// shows no separator at its ends or beside another).
// What differs between the window's inside on the X server and the area it paints, in device
// pixels, which the X server counts; empty when they agree.
QString paintedAreaProblem(const QWidget *window)
{
    const QRect inside = X11AbsoluteGeometry(window->winId());
    const QSize painted = window->size() * window->devicePixelRatio();
    if (qAbs(inside.width() - painted.width()) <= 1 && qAbs(inside.height() - painted.height()) <= 1)
        return QString();
    return QStringLiteral("the X server has %1, %2 paints %3x%4")
        .arg(Where(inside), window->windowTitle())
        .arg(painted.width())
        .arg(painted.height());
}

QStringList shownEntries(const QMenu *menu)
{
    QStringList entries;
    for (const QAction *action : menu->actions()) {
        if (!action->isVisible())
            continue;
        if (!action->isSeparator())
            entries << action->text();
        else if (!entries.isEmpty() && entries.last() != QStringLiteral("—"))
            entries << QStringLiteral("—");
    }
    if (!entries.isEmpty() && entries.last() == QStringLiteral("—"))
        entries.removeLast();
    return entries;
}

template <class List>
bool showLoaded(List &list)
{
    QSignalSpy rows(&list, &ListWindow::RowsLoadFinished);
    QSignalSpy tree(&list, &List::TreeLoaded);
    list.show();
    return rows.wait(20000) && (tree.count() > 0 || tree.wait(20000));
}

} // namespace

class TestKitWindowsX11 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void modalDialogsCannotBeMinimised_data();
    void modalDialogsCannotBeMinimised();
    void dictionaryShowsEveryColumn();
    void samplePickerCoversTheAreaAndCannotBeMinimised();
    void aDialogOverOneOfItsSizeCoversIt();
    void aDialogStandsByTheFrameTheManagerAnnounces();
    void treeMenuStaysOpenOnARightClick();
    void gridMenusEndWithTheColumnConfiguration();

private:
    QString frameProblem(QDialog *modal, bool fixed);
    static QString dictionaryProblem(TFrm_AA_BaseList &dictionary);
    QString coverProblem(QWidget *modal, QSignalSpy &rows);

    WindowManager manager_;
    LoggedInClient client_;
    std::unique_ptr<TFrm_WaitLoading1> wait_;
    std::unique_ptr<TFrm_Main> main_;
    std::unique_ptr<ModalDriver> driver_;
    MemTable styles_;
};

void TestKitWindowsX11::initTestCase()
{
    QVERIFY2(manager_.prepare(), qPrintable(manager_.error()));
    InitStartValues();
    InitGlobalTexts();
    ApplyApplicationLook();   // as the client starts: its dialogs placed and framed
    QVERIFY2(client_.start(), qPrintable(client_.error()));
    SrvConnected = true;
    LeaveMin = 0;
    RegisterLookups();
    TFrm_Main::RegisterHomePage([](QWidget *) { return new QWidget; });
    wait_ = std::make_unique<TFrm_WaitLoading1>();
    Frm_WaitLoading1 = wait_.get();
}

void TestKitWindowsX11::init()
{
    QVERIFY(client_.logIn(DemoAdministrator));
    QVERIFY(ShowMainWindow(main_));
    driver_ = std::make_unique<ModalDriver>();
}

void TestKitWindowsX11::cleanup()
{
    QVERIFY2(driver_->unexpected.isEmpty(), qPrintable(driver_->unexpected.join(u'|')));
    driver_.reset();
    main_.reset();
    Frm_Main = nullptr;
}

void TestKitWindowsX11::modalDialogsCannotBeMinimised_data()
{
    QTest::addColumn<DialogFactory>("open");
    QTest::addColumn<bool>("fixed");
    QTest::newRow("分类资料") << DialogFactory([](QWidget *owner) { return new TFrm_Clt_TreeEdit1(owner); }) << true;
    QTest::newRow("表格列配置") << DialogFactory([](QWidget *owner) {
        auto *dialog = new TFrm_Clt_GridCfg(owner);
        dialog->SetGridName(QStringLiteral("员工目录主项"));
        return dialog;
    }) << true;
    QTest::newRow("打印资料") << DialogFactory([this](QWidget *owner) {
        return new TFrm_PR_PrintCfgEdit1(owner, 0, PrintKinds().front(), QString(), styles_);
    }) << true;
    QTest::newRow("更改登陆密码") << DialogFactory([](QWidget *owner) { return new TFrm_Clt_UserChangePWD(owner); })
                                  << true;
    QTest::newRow("操作日志") << DialogFactory([](QWidget *owner) {
        auto *log = new TFrm_Clt_OpLog(owner);
        log->LogRecordId = 1;
        log->LogFlag = 1;
        return log;
    }) << false;
    QTest::newRow("出入库明细") << DialogFactory([](QWidget *owner) {
        auto *movements = new TFrm_ST_InOutDetail1(owner);
        movements->MovementCondition = QStringLiteral(" goodsid=1");
        return movements;
    }) << false;
    QTest::newRow("图文管理") << DialogFactory([](QWidget *owner) {
        auto *browser = new TFrm_Clt_PicFile1(owner);
        browser->ReferBillType = 0;
        browser->ReferMasterId = 1;
        browser->ReferDetailId = 1;
        return browser;
    }) << false;
    QTest::newRow("系统设置") << DialogFactory([](QWidget *owner) { return new TFrm_Clt_SysCfg(owner); }) << false;
}

// Each dialog shown modally over the main window, as the client opens it.
void TestKitWindowsX11::modalDialogsCannotBeMinimised()
{
    QFETCH(DialogFactory, open);
    QFETCH(bool, fixed);
    std::unique_ptr<QDialog> dialog(open(main_.get()));
    QString problem = QStringLiteral("never shown");
    driver_->expect([&](QDialog *modal) {
        problem = frameProblem(modal, fixed);
        modal->close();
    });
    dialog->exec();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

// What is wrong with the frame of modal, once it is mapped and settled; empty when nothing.
QString TestKitWindowsX11::frameProblem(QDialog *modal, bool fixed)
{
    // Settled twice: the loads that start on show may still size the dialog.
    if (!X11SettledGeometry(modal).isValid() || !QTest::qWaitFor([&] { return modal->isEnabled(); }, 20000))
        return QStringLiteral("not settled");
    if (const QString unpainted = paintedAreaProblem(modal); !unpainted.isEmpty())
        return unpainted;
    // Motif hints: flags, functions, decorations; neither minimise (8, 32) nor all (1).
    const QList<uint> motif = PropertyNumbers(X11Property(modal->winId(), "_MOTIF_WM_HINTS"));
    if (motif.size() < 3 || !(motif[0] & 1) || (motif[1] & (1 | 8)) || (motif[2] & (1 | 32)))
        return QStringLiteral("Motif hints offer minimising: ") + X11Property(modal->winId(), "_MOTIF_WM_HINTS");
    if (fixed && modal->minimumSize() != modal->maximumSize())
        return QStringLiteral("not of fixed size");
    if (manager_.isRunning()) {
        const QStringList offered = X11ActionsOffered(modal);
        const QStringList expected = fixed ? QStringList() : QStringList{QStringLiteral("RESIZE")};
        if (offered != expected)
            return QStringLiteral("the window manager offers ") + offered.join(u',');
    }
    // The frame holds the dialog and its borders only: the screen shows the dialog's painting
    // down to the frame's bottom border.
    const QRect inside = X11AbsoluteGeometry(modal->winId());
    const QRect frame = X11FrameGeometry(modal->winId());
    const QList<uint> extents = PropertyNumbers(X11Property(modal->winId(), "_NET_FRAME_EXTENTS"));
    const int bottomBorder = extents.size() == 4 ? int(extents[3]) : 0;
    const int below = frame.bottom() - bottomBorder - inside.bottom();
    if (below != 0)
        return QStringLiteral("%1 rows between the dialog %2 and the frame %3's bottom border")
            .arg(below)
            .arg(Where(inside), Where(frame));
    // Polled: a read that started on show repaints the dialog meanwhile.
    const QRect shown = X11LogicalGeometry(modal);
    int rows = 0;
    const bool whole = QTest::qWaitFor([&] {
        const QImage screen = modal->screen()->grabWindow(0, shown.x(), shown.y(), shown.width(), shown.height()).toImage();
        const QImage own = modal->grab().toImage().convertToFormat(screen.format());
        rows = RowsNotPainted(screen.copy(0, screen.height() - 20, screen.width(), 20),
                              own.copy(0, own.height() - 20, own.width(), 20));
        return rows == 0;
    }, 5000);
    if (!whole)
        return QStringLiteral("%1 of the bottom 20 rows on the screen are not the dialog's").arg(rows);
    return QString();
}

// 系统字典 at its own size: the grid shows its four columns, 停用标志 the last, without a sideways
// scroll; the tree beside it takes the lesser part; it cannot be minimised.
void TestKitWindowsX11::dictionaryShowsEveryColumn()
{
    QString problem = QStringLiteral("never shown");
    driver_->expect([&](TFrm_AA_BaseList *dictionary) {
        problem = dictionaryProblem(*dictionary);
        dictionary->close();
    });
    TFrm_AA_BaseList::ShowModal(main_.get());
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

QString TestKitWindowsX11::dictionaryProblem(TFrm_AA_BaseList &dictionary)
{
    if (!X11SettledGeometry(&dictionary).isValid()
        || !QTest::qWaitFor([&] { return dictionary.RowsLoaded() && dictionary.Rows().rowCount() > 0; }, 20000))
        return QStringLiteral("not loaded");
    const QTableView *view = dictionary.Grid()->view();
    const QHeaderView *header = view->horizontalHeader();
    const int last = header->count() - 1;
    if (view->model()->headerData(last, Qt::Horizontal).toString() != QStringLiteral("停用标志"))
        return QStringLiteral("the last column is ") + view->model()->headerData(last, Qt::Horizontal).toString();
    if (view->horizontalScrollBar()->maximum() > 0)
        return QStringLiteral("the grid scrolls sideways");
    const int end = header->sectionViewportPosition(last) + header->sectionSize(last);
    if (end > view->viewport()->width())
        return QStringLiteral("停用标志 ends at %1 of %2").arg(end).arg(view->viewport()->width());
    const int tree = dictionary.TreeView1()->width();
    if (tree >= dictionary.Grid()->width())
        return QStringLiteral("the tree takes %1, the grid %2").arg(tree).arg(dictionary.Grid()->width());
    // A modal list window, not a dialog class: resizable, but not to be minimised either.
    if (WindowManagerOnScreen() && X11ActionsOffered(&dictionary) != QStringList{QStringLiteral("RESIZE")})
        return QStringLiteral("the window manager offers ") + X11ActionsOffered(&dictionary).join(u',');
    return QString();
}

// The sample picker covers the available area, frame included, once mapped and once its rows
// are in, and the window manager offers no minimising (which would take the client with it).
void TestKitWindowsX11::samplePickerCoversTheAreaAndCannotBeMinimised()
{
    TFrm_AA_GoodsSelect1 picker(main_.get());
    QSignalSpy rows(&picker, &TFrm_AA_GoodsSelect1::RowsLoaded);
    QString problem = QStringLiteral("never shown");
    driver_->expect([&](QWidget *modal) {
        problem = coverProblem(modal, rows);
        modal->close();
    });
    picker.exec();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

QString TestKitWindowsX11::coverProblem(QWidget *modal, QSignalSpy &rows)
{
    if (!X11SettledGeometry(modal).isValid() || (rows.isEmpty() && !rows.wait(20000)))
        return QStringLiteral("not loaded");
    if (manager_.isRunning() && X11ActionsOffered(modal).contains(QStringLiteral("MINIMIZE")))
        return QStringLiteral("the window manager offers ") + X11ActionsOffered(modal).join(u',');
    // In device pixels, which the X server counts.
    const QRect area(modal->screen()->availableGeometry().topLeft() * modal->devicePixelRatio(),
                     modal->screen()->availableGeometry().size() * modal->devicePixelRatio());
    QRect frame;
    if (!QTest::qWaitFor([&] { return (frame = X11FrameGeometry(modal->winId())) == area; }))
        return QStringLiteral("the frame is %1, the area %2").arg(Where(frame), Where(area));
    return paintedAreaProblem(modal);
}

// The toolkit may read a window's frame from the window tree while the manager still holds the
// window at the frame's corner, and keep that reading: the whole frame on the right and bottom.
// A dialog of the area's size placed by it stood a title bar above the screen. The frame the
// manager announces is the one it is placed by.
void TestKitWindowsX11::aDialogStandsByTheFrameTheManagerAnnounces()
{
    if (manager_.isRunning())
        QSKIP("the suite frames the dialog itself, as a window manager would");
    const QMargins sides(1, 20, 1, 5);
    const QRect area = main_->screen()->availableGeometry();
    QDialog dialog(main_.get());
    dialog.resize(area.size().shrunkBy(sides));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    X11FakeFrame frame(&dialog, sides);
    QVERIFY(frame.isValid());
    const auto toolkitFrame = [&] {
        const QRect outside = dialog.frameGeometry();
        const QRect inside = dialog.geometry();
        return QMargins(inside.left() - outside.left(), inside.top() - outside.top(), outside.right() - inside.right(),
                        outside.bottom() - inside.bottom());
    };
    QVERIFY2(QTest::qWaitFor([&] { return toolkitFrame() == QMargins(0, 0, 2, 25); }),
             "the toolkit did not take the frame from the window tree");
    frame.announce();
    CentreWindow(&dialog);
    const QRect framed = dialog.geometry().marginsAdded(sides);
    QVERIFY2(framed == area, qPrintable(QStringLiteral("the frame is %1, the area %2").arg(Where(framed), Where(area))));
}

// 操作日志 opened from 图文管理, both sized to the main window: its frame lies on the other's, so
// that no strip of the window behind shows beside it.
void TestKitWindowsX11::aDialogOverOneOfItsSizeCoversIt()
{
    TFrm_Clt_PicFile1 browser(main_.get());
    browser.ReferBillType = 0;
    browser.ReferMasterId = 1;
    browser.ReferDetailId = 1;
    QString problem = QStringLiteral("never shown");
    driver_->expect([&](QWidget *outer) {
        if (!X11SettledGeometry(outer).isValid() || !QTest::qWaitFor([&] { return outer->isEnabled(); }, 20000)) {
            problem = QStringLiteral("the browser did not settle");
            outer->close();
            return;
        }
        TFrm_Clt_OpLog log(outer);
        log.LogRecordId = 1;
        log.LogFlag = 1;
        driver_->expect([&](QWidget *inner) {
            const QRect under = X11FrameGeometry(outer->winId());
            QRect over;
            const bool covers = QTest::qWaitFor([&] {
                return X11SettledGeometry(inner).isValid() && (over = X11FrameGeometry(inner->winId())) == under;
            });
            problem = covers ? QString() : QStringLiteral("the log's frame %1 over the browser's %2").arg(Where(over), Where(under));
            inner->close();
        });
        log.exec();
        outer->close();
    });
    browser.exec();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

// A right-click on a department, as the X server delivers it: the tree menu opens and stays
// open; the department's rows are read once it has closed.
void TestKitWindowsX11::treeMenuStaysOpenOnARightClick()
{
    TFrm_AA_StaffList staff;
    QVERIFY(showLoaded(staff));
    QVERIFY(X11SettledGeometry(&staff).isValid());
    QTRY_VERIFY(staff.isEnabled());
    QTreeWidgetItem *root = staff.TreeView1()->topLevelItem(0);
    QVERIFY(root && root->childCount() > 0);
    QTreeWidgetItem *department = root->child(0);
    const QPoint at = staff.TreeView1()->viewport()->mapToGlobal(staff.TreeView1()->visualItemRect(department).center())
        * staff.devicePixelRatio();   // the X server's pixels
    QSignalSpy rows(&staff, &ListWindow::RowsLoadFinished);
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--sync"),
                                                           QString::number(at.x()), QString::number(at.y()),
                                                           QStringLiteral("click"), QStringLiteral("3")}),
             0);
    auto *menu = child<QMenu>(&staff, "TreePop1");
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(staff.TreeView1()->currentItem(), department);
    // Nothing closes it meanwhile: no read's wait box while it is open.
    QVERIFY(!QTest::qWaitFor([&] { return !menu->isVisible() || !rows.isEmpty(); }, 500));
    QTest::keyClick(menu, Qt::Key_Escape);
    QTRY_VERIFY(!menu->isVisible());
    QVERIFY(rows.wait(20000));   // the department's rows
    QCOMPARE(rows.count(), 1);
}

// The grid menus once the lists have read their configuration (which shows "表格列配置").
void TestKitWindowsX11::gridMenusEndWithTheColumnConfiguration()
{
    const QString separator = QStringLiteral("—");
    TFrm_AA_StaffList staff;
    QVERIFY(showLoaded(staff));
    QCOMPARE(shownEntries(child<QMenu>(&staff, "AutoResfreshPop1")),
             (QStringList{"刷新", separator, "图文管理", "重置密码", separator, "导出数据", separator, "表格列配置"}));
    TFrm_Clt_CompanyList customers;
    QVERIFY(showLoaded(customers));
    QCOMPARE(shownEntries(child<QMenu>(&customers, "AutoResfreshPop1")),
             (QStringList{"刷新", separator, "更新客户类别", separator, "导出数据", separator, "表格列配置"}));
}

QTEST_MAIN(TestKitWindowsX11)
#include "tst_kit_windows_x11.moc"
