/*
 * Checks the widget helpers on real widgets. EnsureMinFormSize and FitFormToMainWindow resize a
 * form, and PopupBelow shows a menu under its control.
 */
#include "LoginState.h"
#include "WindowHelpers.h"

#include <QMenu>
#include <QPushButton>
#include <QTest>

class TestShellWindowHelpers : public QObject {
    Q_OBJECT
private slots:
    void minimumSize_data();
    void minimumSize();
    void fitsToTheMainWindow();
    void menuOpensBelowItsControl();
};

void TestShellWindowHelpers::minimumSize_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("result");
    QTest::newRow("large enough") << QSize(900, 600) << QSize(900, 600);
    QTest::newRow("both too small") << QSize(800, 450) << QSize(835, 500);
    QTest::newRow("only too narrow") << QSize(834, 700) << QSize(835, 700);
}

void TestShellWindowHelpers::minimumSize()
{
    QFETCH(QSize, size);
    QFETCH(QSize, result);
    QWidget form;
    form.resize(size);
    EnsureMinFormSize(&form);
    QCOMPARE(form.size(), result);
}

void TestShellWindowHelpers::fitsToTheMainWindow()
{
    // FitFormToMainWindow sizes the form from these globals, not from its own size. So 200 by 100
    // becomes three quarters of 1001 by 600, rounded down to 750 by 450.
    MainClientWidth = 1001;
    MainClientHeight = 600;
    QWidget form;
    form.resize(200, 100);
    FitFormToMainWindow(&form);
    QCOMPARE(form.size(), QSize(750, 450));
}

void TestShellWindowHelpers::menuOpensBelowItsControl()
{
    QWidget window;
    window.setGeometry(40, 30, 400, 300);
    QPushButton control(QStringLiteral("更多"), &window);
    control.setGeometry(60, 20, 80, 24);
    // The window must be shown and exposed before mapToGlobal gives screen positions.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QMenu menu;
    menu.addAction(QStringLiteral("刷新"));
    PopupBelow(&control, &menu);
    QVERIFY(menu.isVisible());
    // The menu's top-left corner sits at the control's bottom-left corner, 24 pixels down because
    // that is the control's height.
    QCOMPARE(menu.pos(), control.mapToGlobal(QPoint(0, 24)));
}

QTEST_MAIN(TestShellWindowHelpers)
#include "tst_WindowHelpers.moc"
