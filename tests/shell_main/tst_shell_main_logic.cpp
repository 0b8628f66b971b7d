// The main window's rules without a screen: lunar dates, the command table and its rights,
// the caption and status bar, the account settings, the idle lock and the temporary folders.
#include "LoginState.h"
#include "LunarCalendar.h"
#include "MainLogic.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <numeric>

// A data-driven QtTest suite: each slot ending in _data fills a table of named columns, and the
// slot of the same name without the suffix runs once per row, fetching those columns by name.
class TestShellMainLogic : public QObject {
    Q_OBJECT
private slots:
    void lunarDateText_data();
    void lunarDateText();
    void statusTextOfToday();
    void outsideTheYearTable_data();
    void outsideTheYearTable();
    void consecutiveConversionsAreIndependent();

    void everyLaidOutCommandExistsOnce();
    void rightsOfCommands_data();
    void rightsOfCommands();
    void refusedCommand_data();
    void refusedCommand();
    void administratorCommands();
    void commandsWithoutRightsNeedNoLogin();
    void tabCommandsSetTheirMode_data();
    void tabCommandsSetTheirMode();

    void caption_data();
    void caption();
    void accountSettingsLastRowWins();
    void badAccountSettingSkipsOnlyItself();
    void idleLockDue_data();
    void idleLockDue();
    void buildComparison();
    void tempFoldersRemovedWithoutFollowingLinks();

    void tileCells_data();
    void tileCells();
    void cascadeCellsStayInside();

private:
    // RightName and RightDetail are globals that keep their values from one test to the next, and
    // they change what CommandAllowed returns. Every test that checks rights therefore sets them
    // first, instead of relying on what an earlier test left behind.
    static void loginAs(const QString &rightName, const QString &rightDetail)
    {
        RightName = rightName;
        RightDetail = rightDetail;
    }
};

void TestShellMainLogic::lunarDateText_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("text");
    // The rows sit on both sides of the lunar new year of 2023, of the leap second month of 2023,
    // of 29 February 2024, and of the leap eleventh month of 2033. That way the month counting is
    // checked before and after each leap.
    QTest::newRow("2022-03-14") << QDate(2022, 3, 14) << "壬寅年(虎) 二月十二";
    QTest::newRow("eve of new year 2023") << QDate(2023, 1, 21) << "壬寅年(虎) 腊月三十";
    QTest::newRow("new year 2023") << QDate(2023, 1, 22) << "癸卯年(兔) 正月初一";
    QTest::newRow("month before the leap") << QDate(2023, 2, 20) << "癸卯年(兔) 二月初一";
    QTest::newRow("leap second month") << QDate(2023, 3, 22) << "癸卯年(兔) 闰二月初一";
    QTest::newRow("after the leap") << QDate(2023, 4, 20) << "癸卯年(兔) 三月初一";
    // The twentieth day is written 二十, while the twenty-first, in the next row, switches to 廿.
    QTest::newRow("29 February") << QDate(2024, 2, 29) << "甲辰年(龙) 正月二十";
    QTest::newRow("1 March of a leap year") << QDate(2024, 3, 1) << "甲辰年(龙) 正月廿一";
    QTest::newRow("leap eleventh month 2033") << QDate(2033, 12, 22) << "癸丑年(牛) 闰冬月初一";
    QTest::newRow("after a late leap, counted back") << QDate(2034, 1, 20) << "癸丑年(牛) 腊月初一";
    // 1901-02-19 is the earliest date converted. The first row of outsideTheYearTable shows that
    // the day before it is refused.
    QTest::newRow("first day of the table") << QDate(1901, 2, 19) << "辛丑年(牛) 正月初一";
    QTest::newRow("1949-10-01") << QDate(1949, 10, 1) << "己丑年(牛) 八月初十";
    QTest::newRow("new year 2000") << QDate(2000, 2, 5) << "庚辰年(龙) 正月初一";
    QTest::newRow("new year 2020") << QDate(2020, 1, 25) << "庚子年(鼠) 正月初一";
}

void TestShellMainLogic::lunarDateText()
{
    QFETCH(QDate, date);
    QFETCH(QString, text);
    QCOMPARE(LunarDateText(date), text);
}

void TestShellMainLogic::statusTextOfToday()
{
    // The status text is 今天是： followed by the yyyy-MM-dd date, the weekday and the lunar text,
    // separated by single spaces.
    QCOMPARE(TodayStatusText(QDate(2022, 3, 14)), QString("今天是：2022-03-14 星期一 壬寅年(虎) 二月十二"));
    // Sunday is written 星期天, not 星期日.
    QCOMPARE(WeekdayText(QDate(2022, 3, 13)), QString("星期天"));
    QCOMPARE(WeekdayText(QDate(2022, 3, 19)), QString("星期六"));
}

void TestShellMainLogic::outsideTheYearTable_data()
{
    QTest::addColumn<QDate>("date");
    // These dates lie outside the conversion's year range: one is a day before the first lunar new
    // year in lunarDateText_data, one is in 1900 and one is in 2100.
    QTest::newRow("before the first new year") << QDate(1901, 2, 18);
    QTest::newRow("1900") << QDate(1900, 6, 1);
    QTest::newRow("2100") << QDate(2100, 1, 1);
}

void TestShellMainLogic::outsideTheYearTable()
{
    QFETCH(QDate, date);
    // Outside the range, valid is false and the lunar text is empty.
    QVERIFY(!SolarToLunar(date.year(), date.month(), date.day()).valid);
    QCOMPARE(LunarDateText(date), QString());
    // The status text then ends at the weekday; the space that would precede the lunar part is
    // dropped as well.
    QCOMPARE(TodayStatusText(date), "今天是：" + date.toString("yyyy-MM-dd") + " " + WeekdayText(date));
}

void TestShellMainLogic::consecutiveConversionsAreIndependent()
{
    // The leap date is converted first so that a leap flag left over from the first call would
    // show up in the second.
    const LunarDate leap = SolarToLunar(2023, 3, 22);
    const LunarDate plain = SolarToLunar(2022, 3, 14);
    QVERIFY(leap.leap);
    QVERIFY(!plain.leap);
    // 2022-03-14 gives year 2022, month 2, day 12, the numbers behind 二月十二 in lunarDateText_data.
    QCOMPARE(plain.year, 2022);
    QCOMPARE(plain.month, 2);
    QCOMPARE(plain.day, 12);
}

void TestShellMainLogic::everyLaidOutCommandExistsOnce()
{
    // Every command id placed anywhere in the application menu or the ribbon is gathered into one
    // list.
    QStringList laidOut = ApplicationMenuLayout();
    // The menu layout holds empty entries, which are not command ids, so they are dropped before
    // the check.
    laidOut.removeAll(QString());
    for (const RibbonTabLayout &tab : RibbonLayout())
        for (const auto &group : tab.groups)
            for (const RibbonItemLayout &item : group)
                laidOut += item.commandId.isEmpty() ? item.dropDownIds : QStringList{item.commandId};
    QSet<QString> seen;
    // Each laid-out id must resolve through FindMainCommand and may appear only once across the
    // menu and the ribbon together.
    for (const QString &id : laidOut) {
        QVERIFY2(FindMainCommand(id), qPrintable(id));
        QVERIFY2(!seen.contains(id), qPrintable(id));
        seen.insert(id);
    }
    // In the other direction, every command in the table must be laid out somewhere, so the table
    // and the layout match one to one.
    for (const MainCommand &command : MainCommands())
        QVERIFY2(seen.contains(command.id), qPrintable(command.id));
    QStringList tabs;
    for (const RibbonTabLayout &tab : RibbonLayout())
        tabs << tab.caption;
    QCOMPARE(tabs, (QStringList{"基础数据", "仓库业务", "办公", "工具", "窗口", "帮助"}));
}

void TestShellMainLogic::rightsOfCommands_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("action");
    // Each row gives a command id, its text, its seven-digit right code, and the module and action
    // named in its refusal text. In these rows a code ending in 02 goes with 浏览 and one ending in
    // 03 with 新增. The module can differ from the command's text, as 导入样品资料 does.
    const struct { const char *id, *text, *code, *module, *action; } rows[] = {
        {"B_B_BaseListClick", "系统字典", "0100102", "系统字典", "浏览"},
        {"B_B_DepartmentListClick", "部门目录", "0100202", "部门目录", "浏览"},
        {"B_B_StaffListClick", "员工目录", "0100302", "员工目录", "浏览"},
        {"B_B_CustomerTypeClick", "客户分类", "0100502", "客户分类", "浏览"},
        {"B_B_CustomerListClick", "客户目录", "0100602", "客户目录", "浏览"},
        {"B_B_CustomerInputClick", "导入客户", "0100703", "导入客户", "新增"},
        {"B_B_GoodsTypeClick", "样品分类", "0100802", "样品分类", "浏览"},
        {"B_B_GoodsListClick", "样品目录", "0100902", "样品目录", "浏览"},
        {"B_B_Input_GoodsInfoClick", "样品资料", "0101103", "导入样品资料", "新增"},
        {"B_B_Input_GoodsPic1Click", "样品图文", "0101203", "导入样品图文", "新增"},
        {"B_C_StockListClick", "库存查询", "0101302", "库存查询", "浏览"},
        {"B_C_NewBJClick", "报价开单", "0101402", "报价开单", "浏览"},
        {"B_C_QueryBJClick", "报价查询", "0101502", "报价查询", "浏览"},
        {"B_C_NewRKClick", "入库开单", "0101602", "入库开单", "浏览"},
        {"B_C_QueryRKClick", "入库查询", "0101702", "入库查询", "浏览"},
        {"B_C_NewCKClick", "出库开单", "0101802", "出库开单", "浏览"},
        {"B_C_QueryCKClick", "出库查询", "0101902", "出库查询", "浏览"},
        {"dxBarLargeButton14Click", "记事本", "0102002", "记事本", "浏览"},
        {"dxBarLargeButton15Click", "内部公告", "0102102", "内部公告", "浏览"},
        {"dxBarLargeButton17Click", "打印配置", "0102202", "打印配置", "浏览"},
        {"dxBarLargeButton11Click", "备份数据", "0102303", "备份数据", "新增"},
    };
    for (const auto &row : rows)
        QTest::newRow(row.id) << row.id << row.text << row.code << row.module << row.action;
}

void TestShellMainLogic::rightsOfCommands()
{
    QFETCH(QString, id);
    QFETCH(QString, text);
    QFETCH(QString, code);
    QFETCH(QString, module);
    QFETCH(QString, action);
    const MainCommand *command = FindMainCommand(id);
    QVERIFY(command);
    QCOMPARE(command->text, text);
    QCOMPARE(command->rightCode, code);
    // A 业务员 whose right detail holds exactly the command's code is allowed.
    loginAs("业务员", code);
    QVERIFY(CommandAllowed(*command));
    // An unrelated code such as 0100001 refuses the command. The refusal text then names the
    // module and the action, with \r\n between its parts.
    loginAs("业务员", "0100001");
    QVERIFY(!CommandAllowed(*command));
    QCOMPARE(CommandRefusalText(*command),
             "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->" + module + "中添加【"
                 + action + "】权限！");
}

void TestShellMainLogic::refusedCommand_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("rightDetail");
    QTest::addColumn<bool>("allowed");
    // Rights match by whole code within the comma-separated list. The customer list's add code
    // 0100603 does not grant the import's 0100703, and the sample list's add code 0100903 does not
    // grant its browse code 0100902. A code still counts when it appears second in the list.
    QTest::newRow("tree without 0100802") << "B_B_GoodsTypeClick" << "0100902,0100903" << false;
    QTest::newRow("customer import with the customer list's code") << "B_B_CustomerInputClick" << "0100603" << false;
    QTest::newRow("sample list with only its add code") << "B_B_GoodsListClick" << "0100903" << false;
    QTest::newRow("sample list granted") << "B_B_GoodsListClick" << "0100102,0100902" << true;
}

void TestShellMainLogic::refusedCommand()
{
    QFETCH(QString, id);
    QFETCH(QString, rightDetail);
    QFETCH(bool, allowed);
    loginAs("业务员", rightDetail);
    QCOMPARE(CommandAllowed(*FindMainCommand(id)), allowed);
}

void TestShellMainLogic::administratorCommands()
{
    // The two administrator commands refuse a 业务员 and give a different suggestion text. They allow
    // the 系统管理员权限组 right name even when the right detail is empty.
    for (const char *id : {"B_S_SysSetClick", "B_S_SysLogClick"}) {
        const MainCommand *command = FindMainCommand(id);
        loginAs("业务员", "0100102,0100902");
        QVERIFY(!CommandAllowed(*command));
        QCOMPARE(CommandRefusalText(*command), QString("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：增加管理员权限！"));
        loginAs("系统管理员权限组", QString());
        QVERIFY(CommandAllowed(*command));
    }
}

void TestShellMainLogic::commandsWithoutRightsNeedNoLogin()
{
    // With no right name and no detail at all, these six commands are still allowed, while a
    // command that has a right code is refused.
    loginAs(QString(), QString());
    for (const char *id : {"dxBarLargeButton19Click", "B_M_AboutClick", "dxBarLargeButton1Click", "B_S_LockClick",
                           "B_S_EditMyPWDClick", "B_B_Close1Click"})
        QVERIFY2(CommandAllowed(*FindMainCommand(id)), id);
    QVERIFY(!CommandAllowed(*FindMainCommand("B_B_GoodsListClick")));
}

void TestShellMainLogic::tabCommandsSetTheirMode_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("value");
    // Bill commands share one mode, NewBillKind, with modeValue 0 for stock-in, 1 for stock-out
    // and 2 for quotations. Query commands use InOutQueryMode with the same 0 and 1. The sample
    // list opens a tab but sets ModeGlobal::None.
    const auto bill = int(ModeGlobal::NewBillKind), query = int(ModeGlobal::InOutQueryMode);
    QTest::newRow("stock-in bill") << "B_C_NewRKClick" << "入库开单" << bill << 0;
    QTest::newRow("stock-out bill") << "B_C_NewCKClick" << "出库开单" << bill << 1;
    QTest::newRow("quotation") << "B_C_NewBJClick" << "报价开单" << bill << 2;
    QTest::newRow("stock-in query") << "B_C_QueryRKClick" << "入库查询" << query << 0;
    QTest::newRow("stock-out query") << "B_C_QueryCKClick" << "出库查询" << query << 1;
    QTest::newRow("sample list") << "B_B_GoodsListClick" << "样品目录" << int(ModeGlobal::None) << 0;
}

void TestShellMainLogic::tabCommandsSetTheirMode()
{
    QFETCH(QString, id);
    QFETCH(QString, caption);
    QFETCH(int, mode);
    QFETCH(int, value);
    const MainCommand *command = FindMainCommand(id);
    QCOMPARE(command->kind, CommandKind::Tab);
    QCOMPARE(command->tabCaption, caption);
    QCOMPARE(int(command->mode), mode);
    QCOMPARE(command->modeValue, value);
}

void TestShellMainLogic::caption_data()
{
    QTest::addColumn<QString>("softName");
    QTest::addColumn<QString>("caption");
    // An empty or all-blank soft name falls back to the product name with the version 5.1
    // appended. A name that is not blank is kept exactly as given, blanks included, and gets no
    // version.
    QTest::newRow("empty") << "" << "星禾样品管理软件客户端5.1";
    QTest::newRow("three blanks") << "   " << "星禾样品管理软件客户端5.1";
    QTest::newRow("own name with blanks kept") << " 样品库 " << " 样品库 ";
}

void TestShellMainLogic::caption()
{
    QFETCH(QString, softName);
    QFETCH(QString, caption);
    QCOMPARE(MainCaption(softName, "星禾样品管理软件客户端", 5.1), caption);
}

void TestShellMainLogic::accountSettingsLastRowWins()
{
    // Each call overwrites its field, so when a key repeats, the last row applied wins:
    // printpreview 1 and then 0 leaves it false.
    AccountSettings settings;
    QVERIFY(ApplyAccountSetting(settings, "printpreview", "1"));
    QVERIFY(settings.printPreview);
    QVERIFY(ApplyAccountSetting(settings, "printpreview", "0"));
    QVERIFY(!settings.printPreview);
    QVERIFY(ApplyAccountSetting(settings, "printpicflag", "2"));
    QCOMPARE(settings.printPicFlag, 2);
    QVERIFY(ApplyAccountSetting(settings, "softname", " 样品库 "));
    QCOMPARE(settings.softName, QString(" 样品库 "));
    // A value that is not a number for pagesize_p, and a key this code does not use, both still
    // return true.
    QVERIFY(ApplyAccountSetting(settings, "pagesize_p", "not a number"));
    QVERIFY(ApplyAccountSetting(settings, "somethingelse", "x"));
}

void TestShellMainLogic::badAccountSettingSkipsOnlyItself()
{
    AccountSettings settings;
    settings.printPreview = true;
    // Three rows hold values that cannot be read: yes for a flag, an empty printpicflag and 1x for
    // useaccountname. Those rows are rejected and leave their fields as they were, for example
    // printPreview stays true from the line above. The rows around them are still applied.
    const QList<std::pair<QString, QString>> rows = {
        {"printpreview", "yes"}, {"hidezerostock", "1"}, {"printpicflag", ""}, {"defaultprint", "7"},
        {"useaccountname", "1x"}, {"softname", "样品库"},
    };
    QStringList rejected;
    for (const auto &[key, value] : rows)
        if (!ApplyAccountSetting(settings, key, value))
            rejected << key;
    QCOMPARE(rejected, (QStringList{"printpreview", "printpicflag", "useaccountname"}));
    QVERIFY(settings.printPreview);
    QVERIFY(settings.hideZeroStock);
    QVERIFY(settings.defaultPrint);
    QVERIFY(!settings.useAccountName);
    QCOMPARE(settings.printPicFlag, 0);
    QCOMPARE(settings.softName, QString("样品库"));
}

void TestShellMainLogic::idleLockDue_data()
{
    QTest::addColumn<int>("leaveMin");
    QTest::addColumn<qint64>("idleMs");
    QTest::addColumn<bool>("due");
    // A leave time of 0 or below never locks, however long the idle time.
    QTest::newRow("never with 0") << 0 << qint64(1) << false;
    QTest::newRow("never with 0, long idle") << 0 << qint64(100LL * 24 * 3600 * 1000) << false;
    QTest::newRow("never below 0") << -3 << qint64(100LL * 24 * 3600 * 1000) << false;
    // With 5 minutes the threshold is 300000 ms, and it is inclusive: 299999 ms is not due, 300000
    // ms is.
    QTest::newRow("a millisecond short") << 5 << qint64(5 * 60 * 1000 - 1) << false;
    QTest::newRow("exactly") << 5 << qint64(5 * 60 * 1000) << true;
    QTest::newRow("later") << 5 << qint64(5 * 60 * 1000 + 9999) << true;
}

void TestShellMainLogic::idleLockDue()
{
    QFETCH(int, leaveMin);
    QFETCH(qint64, idleMs);
    QFETCH(bool, due);
    QCOMPARE(IdleLockDue(leaveMin, idleMs), due);
}

void TestShellMainLogic::buildComparison()
{
    // The first argument is the client's build and the second the server's, as the ServerNewer
    // result for a larger second value shows.
    QCOMPARE(CompareBuilds(2022031401, 2022031401), BuildOrder::Equal);
    QCOMPARE(CompareBuilds(2022031401, 2022031402), BuildOrder::ServerNewer);
    QCOMPARE(CompareBuilds(2022031401, 2021010101), BuildOrder::ClientNewer);
}

namespace {
// QVERIFY in a void helper returns only from the helper. A failure is still recorded against the
// calling test.
void WriteFile(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
}
} // namespace

void TestShellMainLogic::tempFoldersRemovedWithoutFollowingLinks()
{
    // The tree includes nested folders, a hidden file, a Print folder that must survive, and a
    // symbolic link from Tmp to a file outside the program folder.
    QTemporaryDir exe;
    QTemporaryDir outside;
    QDir dir(exe.path());
    QVERIFY(dir.mkpath("Tmp/sub/deeper"));
    QVERIFY(dir.mkpath("PrintPic"));
    QVERIFY(dir.mkpath("Print"));
    WriteFile(exe.filePath("Tmp/a.txt"));
    WriteFile(exe.filePath("Tmp/.hidden"));
    WriteFile(exe.filePath("Tmp/sub/b.txt"));
    WriteFile(exe.filePath("Tmp/sub/deeper/c.txt"));
    WriteFile(exe.filePath("PrintPic/p.jpg"));
    WriteFile(exe.filePath("Print/keep.fr3"));
    WriteFile(outside.filePath("precious.txt"));
    QVERIFY(QFile::link(outside.path(), exe.filePath("Tmp/link-to-outside")));

    // Both Tmp and PrintPic go away entirely, hidden file included, while Print is left untouched.
    // The file behind the link survives, so the link is removed without its target being entered.
    // The call returns an empty list here.
    QCOMPARE(DeleteTempFolders(exe.path()), QStringList());
    QVERIFY(!dir.exists("Tmp"));
    QVERIFY(!dir.exists("PrintPic"));
    QVERIFY(QFile::exists(exe.filePath("Print/keep.fr3")));
    QVERIFY(QFile::exists(outside.filePath("precious.txt")));
    // Running it again once the folders are gone, or giving DeleteFolderContents an empty path,
    // still returns an empty list.
    QCOMPARE(DeleteTempFolders(exe.path()), QStringList());
    QCOMPARE(DeleteFolderContents(QString()), QStringList());
}

void TestShellMainLogic::tileCells_data()
{
    QTest::addColumn<QList<QSize>>("minimums");
    QTest::addColumn<QSize>("area");
    QTest::addColumn<QList<int>>("widths");    // of the columns
    QTest::addColumn<QList<int>>("heights");   // of the rows
    QTest::addColumn<bool>("fits");            // every cell holds its window's minimum
    // Worked examples with a bill minimum of 835×500: two bills need 1670 in width, so at 1700
    // they sit side by side at 850 each, and at 1600 they stack at 500 each. Nine lists at 400×250
    // in 1600×800 get 1600/3 = 533 by 800/3 = 266, truncated.
    const QSize bill(835, 500), list(400, 250);
    QTest::newRow("one fills the area") << QList<QSize>{bill} << QSize(1600, 800) << QList<int>{1600}
                                        << QList<int>{800} << true;
    QTest::newRow("two side by side") << QList<QSize>(2, bill) << QSize(1700, 800) << QList<int>{850, 850}
                                      << QList<int>{800} << true;
    QTest::newRow("two too wide together: one above the other")
        << QList<QSize>(2, bill) << QSize(1600, 1000) << QList<int>{1600} << QList<int>{500, 500} << true;
    QTest::newRow("nine lists share the area three by three")
        << QList<QSize>(9, list) << QSize(1600, 800) << QList<int>{533, 533, 533} << QList<int>{266, 266, 266} << true;
    // The home page's cell keeps 835×500, and the other columns and rows share what is left:
    // 1600−835 = 765 in width and 800−500 = 300 in height.
    QTest::newRow("the home page's column and row keep its minimum, the others share the rest")
        << (QList<QSize>{bill} + QList<QSize>(3, list)) << QSize(1600, 800) << QList<int>{835, 765}
        << QList<int>{500, 300} << true;
    // When the bills cannot fit, cells fall below the minimum. For example 1366/4 gives 341 and
    // 560/2 gives 280.
    QTest::newRow("eight bills cannot fit 1366 x 560: four by two, below their minimum")
        << QList<QSize>(8, bill) << QSize(1366, 560) << QList<int>(4, 341) << QList<int>{280, 280} << false;
    QTest::newRow("four bills cannot fit 1600 x 690: three columns, the fourth below")
        << QList<QSize>(4, bill) << QSize(1600, 690) << QList<int>(3, 533) << QList<int>{345, 345} << false;
    QTest::newRow("ten bills cannot fit 1600 x 800: cells of the bills' shape")
        << QList<QSize>(10, bill) << QSize(1600, 800) << QList<int>(4, 400) << QList<int>{266, 266, 266} << false;
    // Three columns of 1133 and four rows of 525 both clear 835×500, and the extra cells of that
    // grid stay empty.
    QTest::newRow("ten bills on a wide screen: the fitting grid nearest a square")
        << QList<QSize>(10, bill) << QSize(3400, 2100) << QList<int>{1133, 1133, 1133}
        << QList<int>{525, 525, 525, 525} << true;
}

// Tiles share the area out in a grid, row by row, inside it; none overlaps another, and where
// the grid fits none is smaller than its window's minimum.
void TestShellMainLogic::tileCells()
{
    QFETCH(QList<QSize>, minimums);
    QFETCH(QSize, area);
    QFETCH(QList<int>, widths);
    QFETCH(QList<int>, heights);
    QFETCH(bool, fits);
    const QList<QRect> cells = TileCells(minimums, area);
    QCOMPARE(cells.size(), minimums.size());
    const qsizetype columns = widths.size();
    for (qsizetype i = 0; i < cells.size(); ++i) {
        // Cells fill row by row. With nine lists, cell 4 lands in column 1, row 1, at (533, 266),
        // sized 533×266.
        const qsizetype column = i % columns, row = i / columns;
        const int left = std::accumulate(widths.begin(), widths.begin() + column, 0);
        const int top = std::accumulate(heights.begin(), heights.begin() + row, 0);
        QCOMPARE(cells[i], QRect(left, top, widths[column], heights[row]));
        // Because widths are truncated, a remainder such as 1600 − 3×533 = 1 stays unused, so
        // every cell still lies inside the area.
        QVERIFY(QRect(QPoint(), area).contains(cells[i]));
        if (fits)
            QVERIFY(cells[i].width() >= minimums[i].width() && cells[i].height() >= minimums[i].height());
        for (qsizetype j = 0; j < i; ++j)
            QVERIFY(!cells[i].intersects(cells[j]));
    }
    // No windows gives no cells.
    QVERIFY(TileCells({}, area).isEmpty());
}

// The staircase keeps every window inside the area: its steps shrink when many windows would
// leave the last one less than half of it.
void TestShellMainLogic::cascadeCellsStayInside()
{
    // With a step of 20, each window's size is the area minus the two 20-pixel steps (1560×760),
    // so the last window at (40,40) ends exactly at the area's corner. With 8 windows at a step of
    // 22, 7 steps make 154, leaving 1212×406.
    const QList<QRect> few = CascadeCells(3, QSize(1600, 800), 20);
    QCOMPARE(few, (QList<QRect>{{0, 0, 1560, 760}, {20, 20, 1560, 760}, {40, 40, 1560, 760}}));
    const QList<QRect> eight = CascadeCells(8, QSize(1366, 560), 22);
    QCOMPARE(eight.first(), QRect(0, 0, 1212, 406));
    QCOMPARE(eight.last(), QRect(154, 154, 1212, 406));
    // Thirty windows at a step of 20 would leave only 600−580 = 20 in height. The steps shrink to
    // 17 across and 10 down instead: 29 steps give (493, 290) and a 507×310 window, at least half
    // of 1000×600.
    const QList<QRect> many = CascadeCells(30, QSize(1000, 600), 20);
    QCOMPARE(many.size(), 30);
    QCOMPARE(many[1].topLeft(), QPoint(17, 10));
    QCOMPARE(many.last(), QRect(493, 290, 507, 310));
    // A single window fills the whole area.
    QCOMPARE(CascadeCells(1, QSize(1000, 600), 20), QList<QRect>{QRect(0, 0, 1000, 600)});
}

QTEST_GUILESS_MAIN(TestShellMainLogic)
#include "tst_shell_main_logic.moc"
