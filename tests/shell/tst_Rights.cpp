/*
 * Checks the login-right helpers and the two form-size helpers, mostly as data tables. Each right
 * case writes the RightName and RightDetail globals and then calls HasRight, HasAdminRight or a
 * refusal-text helper, so the result depends only on those globals and the arguments. The size
 * cases pin the 835 by 500 minimum and the share of the main client area that a form gets.
 */
#include "LoginState.h"
#include "Rights.h"

#include <QTest>

class TestShellRights : public QObject {
    Q_OBJECT
private slots:
    void hasRight_data();
    void hasRight();
    void refusalTexts();
    void minFormSize_data();
    void minFormSize();
    void mainWindowFitSize();
};

void TestShellRights::hasRight_data()
{
    QTest::addColumn<QString>("rightName");
    QTest::addColumn<QString>("rightDetail");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("granted");
    // With no role and no detail, nothing is granted, not even a code that later rows grant.
    QTest::newRow("empty login state") << "" << "" << "0100902" << false;
    // A role name that holds the administrator text grants any code without looking at the detail.
    // A longer name that still holds the text passes, but a blank inside the text loses it.
    QTest::newRow("administrator") << "管理员权限" << "" << "0100902" << true;
    QTest::newRow("longer administrator role") << "系统管理员权限组" << "" << "0102603" << true;
    QTest::newRow("similar role") << "管理员 权限" << "" << "0102603" << false;
    QTest::newRow("code held") << "业务员" << "0100902,0100903" << "0100903" << true;
    QTest::newRow("other action only") << "业务员" << "0100903" << "0100902" << false;
    // An empty code is refused even when the detail holds codes, so the empty string never counts
    // as found.
    QTest::newRow("empty code") << "业务员" << "0100902" << "" << false;
    QTest::newRow("codes without separator") << "业务员" << "01009010100902" << "0100902" << true;
    // "0101009" stands across the border of 0100901 and 0100902; it is not held.
    QTest::newRow("not across two codes") << "业务员" << "01009010100902" << "0101009" << false;
    // Separators belong to no code, so text that spans one is not held.
    QTest::newRow("not across a separator") << "业务员" << "0100901,0100902" << "901,010" << false;
    // Codes match only whole: a prefix of a held seven-character code is not enough.
    QTest::newRow("part of a code") << "业务员" << "0100902" << "01009" << false;
}

void TestShellRights::hasRight()
{
    QFETCH(QString, rightName);
    QFETCH(QString, rightDetail);
    QFETCH(QString, code);
    QFETCH(bool, granted);
    // HasRight reads these globals, so both must be set before the call, and each row overwrites
    // them.
    RightName = rightName;
    RightDetail = rightDetail;
    QCOMPARE(HasRight(code), granted);
}

void TestShellRights::refusalTexts()
{
    // The menu path value only picks the first segment of the suggested path. The form name and
    // the action fill in the rest, with the action in 【】.
    QCOMPARE(RightRefusalText(RightMenuPath::StaffDirectory, "样品目录", "浏览"),
             QString::fromUtf8("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->样品目录中添加【浏览】权限！"));
    QCOMPARE(RightRefusalText(RightMenuPath::BaseData, "客户目录", "删除"),
             QString::fromUtf8("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->客户目录中添加【删除】权限！"));
    QCOMPARE(AdminOnlyRefusalText(), QString::fromUtf8("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：增加管理员权限！"));

    // Only RightName is set here, so both checks turn on the role name.
    RightName = QString::fromUtf8("业务员");
    QVERIFY(!HasAdminRight());
    RightName = QString::fromUtf8("管理员权限");
    QVERIFY(HasAdminRight());
}

void TestShellRights::minFormSize_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("result");
    // MinFormSize raises each side to its minimum on its own and never shrinks a side. For
    // example, 800 by 450 becomes 835 by 500, and 834 by 700 only gains width.
    QTest::newRow("large enough") << QSize(900, 600) << QSize(900, 600);
    QTest::newRow("both too small") << QSize(800, 450) << QSize(835, 500);
    QTest::newRow("only too narrow") << QSize(834, 700) << QSize(835, 700);
    QTest::newRow("only too low") << QSize(1200, 499) << QSize(1200, 500);
    QTest::newRow("exactly the minimum") << QSize(835, 500) << QSize(835, 500);
}

void TestShellRights::minFormSize()
{
    QFETCH(QSize, size);
    QFETCH(QSize, result);
    QCOMPARE(MinFormSize(size), result);
}

void TestShellRights::mainWindowFitSize()
{
    // The expected sides are three whole quarters: 1003 / 4 = 250 gives 750 rather than 752, while
    // 1004 / 4 = 251 gives 753.
    QCOMPARE(MainWindowFitSize(1001, 600), QSize(750, 450));
    QCOMPARE(MainWindowFitSize(1003, 603), QSize(750, 450));
    QCOMPARE(MainWindowFitSize(1004, 604), QSize(753, 453));
    QCOMPARE(MainWindowFitSize(0, 0), QSize(0, 0));
}

QTEST_APPLESS_MAIN(TestShellRights)
#include "tst_Rights.moc"
