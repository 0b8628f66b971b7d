/*
 * Checks Ribbon: tabs hold RibbonGroups, groups make tool buttons for QActions, and each button
 * takes its text, enabled state, visibility and triggers from its action. init gives every test a
 * new ribbon, and new actions owned by a new owner object. The tests cover large and small button
 * layout, switching tabs, a drop-down action whose enabled state follows the entries of its menu,
 * and the application menu button.
 */
#include "Ribbon.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>
#include <QtTest>

// Ribbon commands are the main window's actions: the buttons follow them.
class TestWidgetsRibbon : public QObject {
    Q_OBJECT

    std::unique_ptr<Ribbon> ribbon;
    // The actions made by action() are children of owner, so replacing owner in init deletes the
    // previous test's actions.
    std::unique_ptr<QObject> owner;

    QAction *action(const QString &text) { return new QAction(text, owner.get()); }

private slots:
    void init() {
        owner = std::make_unique<QObject>();
        ribbon = std::make_unique<Ribbon>();
        // The fixed size gives the layout tests room for more than one column of buttons.
        ribbon->resize(900, 140);
    }

    void buttonsTriggerTheirActions() {
        int tab = ribbon->addTab("基础资料");
        RibbonGroup *group = ribbon->addGroup(tab, "样品");
        QAction *goods = action("样品目录");
        QToolButton *button = group->addLargeAction(goods);
        ribbon->show();
        QVERIFY(QTest::qWaitForWindowExposed(ribbon.get()));
        QSignalSpy triggered(goods, &QAction::triggered);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(triggered.count(), 1);
        // buttonFor maps an action back to the button that was made for it.
        QCOMPARE(ribbon->buttonFor(goods), button);
        QCOMPARE(button->text(), QStringLiteral("样品目录"));
    }

    void disabledOrHiddenActionsShowOnTheirButtons() {
        RibbonGroup *group = ribbon->addGroup(ribbon->addTab("系统"), "工具");
        QAction *backup = action("备份数据");
        QToolButton *button = group->addSmallAction(backup);
        ribbon->show();
        // A disabled action disables its button, and a click on that button does not trigger the
        // action. Hiding the action hides the button.
        backup->setEnabled(false);
        QVERIFY(!button->isEnabled());
        QSignalSpy triggered(backup, &QAction::triggered);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(triggered.count(), 0);
        backup->setEnabled(true);
        QVERIFY(button->isEnabled());
        backup->setVisible(false);
        QVERIFY(!button->isVisible());
    }

    void smallButtonsStackThreeToAColumn() {
        RibbonGroup *group = ribbon->addGroup(ribbon->addTab("窗口"), "排列");
        QList<QToolButton *> buttons;
        // Four small buttons fill one column of three and start a second column; the large button
        // comes after both columns.
        for (const char *text : {"层叠", "平铺", "排列", "全部关闭"})
            buttons << group->addSmallAction(action(text));
        QToolButton *large = group->addLargeAction(action("最小化"));
        ribbon->show();
        QVERIFY(QTest::qWaitForWindowExposed(ribbon.get()));
        QCOMPARE(buttons[1]->x(), buttons[0]->x());
        QCOMPARE(buttons[2]->x(), buttons[0]->x());
        QVERIFY(buttons[1]->y() > buttons[0]->y() && buttons[2]->y() > buttons[1]->y());
        QVERIFY(buttons[3]->x() > buttons[0]->x());
        QVERIFY(large->x() > buttons[3]->x());
        // Small buttons put their text beside the icon, and large buttons put it under the icon.
        QCOMPARE(buttons[0]->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        QCOMPARE(large->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    }

    void tabsSwitchPages() {
        int first = ribbon->addTab("开始");
        int second = ribbon->addTab("库存");
        QToolButton *a = ribbon->addGroup(first, "甲")->addLargeAction(action("一"));
        QToolButton *b = ribbon->addGroup(second, "乙")->addLargeAction(action("二"));
        ribbon->addGroup(second, "丙");
        ribbon->show();
        QCOMPARE(ribbon->tabCount(), 2);
        QCOMPARE(ribbon->tabCaption(1), QStringLiteral("库存"));
        QCOMPARE(ribbon->groups(second).size(), 2);
        QCOMPARE(ribbon->groups(second)[1]->caption(), QStringLiteral("丙"));
        // The first tab added is the one shown, so only its button is visible.
        QVERIFY(a->isVisible() && !b->isVisible());
        QSignalSpy changed(ribbon.get(), &Ribbon::currentTabChanged);
        ribbon->setCurrentTab(second);
        QCOMPARE(changed.count(), 1);
        QVERIFY(!a->isVisible() && b->isVisible());
        // There are only tabs 0 and 1, so adding a group to tab 5 gives nullptr.
        QVERIFY(ribbon->addGroup(5, "无") == nullptr);
    }

    // A drop-down is disabled while all its entries are, and follows them.
    void dropDownFollowsItsEntries() {
        QWidget window;   // holds the menu, as the main window does
        auto *menuOwner = new QWidget(&window);
        QMenu &menu = *new QMenu(menuOwner);
        QAction *info = menu.addAction("样品资料");
        QAction *pictures = menu.addAction("样品图文");
        info->setEnabled(false);
        pictures->setEnabled(false);
        QAction *dropDown = action("导入样品");
        dropDown->setMenu(&menu);
        QToolButton *button = ribbon->addGroup(ribbon->addTab("基础数据"), "样品")->addLargeAction(dropDown);
        ribbon->show();
        QVERIFY(!button->isEnabled());
        // The window that holds the menu is disabled during a wait and enabled again.
        window.setEnabled(false);
        window.setEnabled(true);
        // Enabling the window again must not enable the button while every entry is still
        // disabled.
        QVERIFY(!button->isEnabled());
        pictures->setEnabled(true);
        QVERIFY(button->isEnabled());
        pictures->setEnabled(false);
        QVERIFY(!button->isEnabled());
        // Adding an enabled entry enables the button, and removing it disables the button again.
        // QTRY waits, because the update may come later.
        QAction *later = menu.addAction("样品附件");
        QTRY_VERIFY(button->isEnabled());
        menu.removeAction(later);
        QTRY_VERIFY(!button->isEnabled());
    }

    void applicationMenu() {
        // The application button stays hidden until a menu is set. It then shows the menu's title,
        // offers the menu's actions, and hides again when the menu is set to nullptr.
        QVERIFY(!ribbon->applicationButton()->isVisibleTo(ribbon.get()));
        QMenu menu("系统");
        QAction *quit = menu.addAction("退出系统");
        ribbon->setApplicationMenu(&menu);
        QVERIFY(ribbon->applicationButton()->isVisibleTo(ribbon.get()));
        QCOMPARE(ribbon->applicationButton()->text(), QStringLiteral("系统"));
        QCOMPARE(ribbon->applicationButton()->menu()->actions().first(), quit);
        ribbon->setApplicationMenu(nullptr);
        QVERIFY(!ribbon->applicationButton()->isVisibleTo(ribbon.get()));
    }
};

QTEST_MAIN(TestWidgetsRibbon)
#include "tst_Ribbon.moc"
