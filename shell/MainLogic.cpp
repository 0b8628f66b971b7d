/*
 * Holds the main window's screen-free rules: the command table and its rights test, the ribbon and
 * application-menu layouts, the caption, account-setting rows, the idle-lock test, the build
 * comparison, the tile and cascade geometry, and the removal of temporary folders. The command
 * table and the layouts are function-local statics, built on first call and then shared, so
 * references and pointers into them stay valid for the rest of the run. The layouts name commands
 * only by id; the window resolves each id through FindMainCommand. Tiling runs TileColumns to
 * choose a grid, GridLeast to find each column's and row's least size, ShareOut to divide the
 * area, and Starts to turn the sizes into offsets.
 */
#include "MainLogic.h"

#include "Rights.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <numeric>

namespace {

// The text serves as both the button text and the tab caption. It is copied into c.text before it
// is moved into tabCaption; swapping those two steps would leave one of them empty.
MainCommand Tab(QString id, QString text, QString icon, QString code, QString module, QString action,
                ModeGlobal mode = ModeGlobal::None, int modeValue = 0)
{
    MainCommand c;
    c.id = std::move(id);
    c.text = text;
    c.icon = std::move(icon);
    c.kind = CommandKind::Tab;
    c.rightCode = std::move(code);
    c.moduleWord = std::move(module);
    c.actionWord = std::move(action);
    c.tabCaption = std::move(text);
    c.mode = mode;
    c.modeValue = modeValue;
    return c;
}

MainCommand Modal(QString id, QString text, QString icon, QString code = {}, QString module = {},
                  QString action = {})
{
    MainCommand c;
    c.id = std::move(id);
    c.text = std::move(text);
    c.icon = std::move(icon);
    c.kind = CommandKind::Modal;
    c.rightCode = std::move(code);
    c.moduleWord = std::move(module);
    c.actionWord = std::move(action);
    return c;
}

// An import is a modal dialog whose refusal text uses the action word "新增", and it switches the
// idle lock off while it is open.
MainCommand Import(QString id, QString text, QString icon, QString code, QString module)
{
    MainCommand c = Modal(std::move(id), std::move(text), std::move(icon), std::move(code), std::move(module), "新增");
    c.pausesIdleLock = true;
    return c;
}

// Takes the command by value and returns it flagged. CommandAllowed then tests HasAdminRight and
// ignores rightCode.
MainCommand Administrator(MainCommand c)
{
    c.administrator = true;
    return c;
}

// Used for Action and Shell commands. It sets no tab caption and no mode global.
MainCommand Plain(QString id, QString text, QString icon, CommandKind kind, QString code = {},
                  QString module = {}, QString action = {})
{
    MainCommand c;
    c.id = std::move(id);
    c.text = std::move(text);
    c.icon = std::move(icon);
    c.kind = kind;
    c.rightCode = std::move(code);
    c.moduleWord = std::move(module);
    c.actionWord = std::move(action);
    return c;
}

// Ids must be unique, because FindMainCommand returns the first match. The two exit commands share
// their text but not their id. The bill commands set NewBillKind to 2, 0 or 1, and the query
// commands set InOutQueryMode to 0 or 1, before their window is created.
QList<MainCommand> BuildCommands()
{
    using K = CommandKind;
    return {
        Modal("B_B_BaseListClick", "系统字典", "dictionary", "0100102", "系统字典", "浏览"),
        Modal("B_B_DepartmentListClick", "部门目录", "department", "0100202", "部门目录", "浏览"),
        Tab("B_B_StaffListClick", "员工目录", "staff", "0100302", "员工目录", "浏览"),
        Modal("B_B_CustomerTypeClick", "客户分类", "customertype", "0100502", "客户分类", "浏览"),
        Tab("B_B_CustomerListClick", "客户目录", "khml", "0100602", "客户目录", "浏览"),
        Import("B_B_CustomerInputClick", "导入客户", "import-customer", "0100703", "导入客户"),
        Modal("B_B_GoodsTypeClick", "样品分类", "sampletype", "0100802", "样品分类", "浏览"),
        Tab("B_B_GoodsListClick", "样品目录", "ypml", "0100902", "样品目录", "浏览"),
        Import("B_B_Input_GoodsInfoClick", "样品资料", "import-info", "0101103", "导入样品资料"),
        Import("B_B_Input_GoodsPic1Click", "样品图文", "import-pictures", "0101203", "导入样品图文"),
        Plain("B_B_Close1Click", "退出系统", "exit", K::Shell),
        Tab("B_C_StockListClick", "库存查询", "kccx", "0101302", "库存查询", "浏览"),
        Tab("B_C_NewBJClick", "报价开单", "bjkd", "0101402", "报价开单", "浏览", ModeGlobal::NewBillKind, 2),
        Tab("B_C_QueryBJClick", "报价查询", "bjcx", "0101502", "报价查询", "浏览"),
        Tab("B_C_NewRKClick", "入库开单", "rkkd", "0101602", "入库开单", "浏览", ModeGlobal::NewBillKind, 0),
        Tab("B_C_QueryRKClick", "入库查询", "rkcx", "0101702", "入库查询", "浏览", ModeGlobal::InOutQueryMode, 0),
        Tab("B_C_NewCKClick", "出库开单", "ckkd", "0101802", "出库开单", "浏览", ModeGlobal::NewBillKind, 1),
        Tab("B_C_QueryCKClick", "出库查询", "ckcx", "0101902", "出库查询", "浏览", ModeGlobal::InOutQueryMode, 1),
        Modal("dxBarLargeButton14Click", "记事本", "notes", "0102002", "记事本", "浏览"),
        Modal("dxBarLargeButton15Click", "内部公告", "notice", "0102102", "内部公告", "浏览"),
        Modal("dxBarLargeButton17Click", "打印配置", "printcfg", "0102202", "打印配置", "浏览"),
        Modal("dxBarLargeButton19Click", "我的设置", "mysettings"),
        Plain("dxBarLargeButton11Click", "备份数据", "backup", K::Action, "0102303", "备份数据", "新增"),
        Plain("dxBarLargeButton7Click", "刷新视图", "refresh-view", K::Action),
        Plain("dxBarLargeButton8Click", "刷新主键值", "refresh-keys", K::Action),
        Plain("dxBarLargeButton9Click", "刷新首拼码", "refresh-pinyin", K::Action),
        Plain("dxBarLargeButton10Click", "刷新电脑时间", "refresh-clock", K::Action),
        Plain("dxBarLargeButton12Click", "安装目录", "folder", K::Action),
        Plain("dxBarLargeButton13Click", "计算器", "calculator", K::Action),
        Plain("dxBarLargeButton1Click", "层叠", "cascade", K::Shell),
        Plain("dxBarLargeButton2Click", "平铺", "tile", K::Shell),
        Plain("dxBarLargeButton3Click", "排列图标", "arrange", K::Shell),
        Plain("dxBarLargeButton4Click", "全部关闭", "closeall", K::Shell),
        Plain("dxBarLargeButton5Click", "全部最小化", "minimiseall", K::Shell),
        Modal("B_M_UpdateClick", "在线升级", "update"),
        Tab("dxBarLargeButton18Click", "升级日志", "updatelog", {}, {}, {}),
        Plain("B_M_URLClick", "官方网站", "website", K::Action),
        Modal("B_M_AboutClick", "关于我们", "about"),
        Administrator(Modal("B_S_SysSetClick", "系统设置", "syssettings")),
        Plain("B_S_InputDataClick", "数据导入", "dataimport", K::Action),
        Administrator(Tab("B_S_SysLogClick", "系统日志", "syslog", {}, {}, {})),
        Plain("B_S_ConCfgClick", "服务器配置", "server", K::Shell),
        Modal("B_S_EditMyPWDClick", "更改登陆密码", "password"),
        Plain("B_S_ChangeOPClick", "更换操作员", "changeop", K::Shell),
        Plain("B_S_LockClick", "离开锁定", "lock", K::Shell),
        Plain("B_S_ChangeActClick", "更换账套", "changeaccount", K::Shell),
        Plain("B_S_Close2Click", "退出系统", "exit", K::Shell),
    };
}

// A one-command ribbon item; the drop-down fields stay empty.
RibbonItemLayout Item(const char *id)
{
    return RibbonItemLayout{QString::fromLatin1(id), {}, {}, {}};
}

QList<RibbonTabLayout> BuildRibbonLayout()
{
    // The drop-down has no command id of its own; its entries are two import commands from the
    // table.
    const RibbonItemLayout importDropDown{{}, "导入样品", "import-samples",
                                          {"B_B_Input_GoodsInfoClick", "B_B_Input_GoodsPic1Click"}};
    return {
        {"基础数据",
         {{Item("B_B_BaseListClick")},
          {Item("B_B_DepartmentListClick"), Item("B_B_StaffListClick")},
          {Item("B_B_CustomerTypeClick"), Item("B_B_CustomerListClick"), Item("B_B_CustomerInputClick")},
          {Item("B_B_GoodsTypeClick"), Item("B_B_GoodsListClick"), importDropDown},
          {Item("B_B_Close1Click")}}},
        {"仓库业务",
         {{Item("B_C_StockListClick")},
          {Item("B_C_NewBJClick"), Item("B_C_QueryBJClick")},
          {Item("B_C_NewRKClick"), Item("B_C_QueryRKClick")},
          {Item("B_C_NewCKClick"), Item("B_C_QueryCKClick")}}},
        {"办公",
         {{Item("dxBarLargeButton14Click"), Item("dxBarLargeButton15Click")},
          {Item("dxBarLargeButton17Click")}}},
        {"工具",
         {{Item("dxBarLargeButton19Click")},
          {Item("dxBarLargeButton11Click")},
          {Item("dxBarLargeButton7Click"), Item("dxBarLargeButton8Click"), Item("dxBarLargeButton9Click"),
           Item("dxBarLargeButton10Click")},
          {Item("dxBarLargeButton12Click"), Item("dxBarLargeButton13Click")}}},
        {"窗口",
         {{Item("dxBarLargeButton1Click"), Item("dxBarLargeButton2Click"), Item("dxBarLargeButton3Click"),
           Item("dxBarLargeButton4Click"), Item("dxBarLargeButton5Click")}}},
        {"帮助",
         {{Item("B_M_UpdateClick"), Item("dxBarLargeButton18Click")},
          {Item("B_M_URLClick")},
          {Item("B_M_AboutClick")}}},
    };
}

} // namespace

const QList<MainCommand> &MainCommands()
{
    static const QList<MainCommand> commands = BuildCommands();
    return commands;
}

// Linear search over the table. The empty separator ids of ApplicationMenuLayout, like any unknown
// id, give nullptr.
const MainCommand *FindMainCommand(const QString &id)
{
    for (const MainCommand &command : MainCommands())
        if (command.id == id)
            return &command;
    return nullptr;
}

QString CommandRefusalText(const MainCommand &command)
{
    // Administrator commands get the administrator text whatever their words. Every other command
    // builds its text from its module and action words, which are empty for commands made without
    // them.
    if (command.administrator)
        return AdminOnlyRefusalText();
    return RightRefusalText(RightMenuPath::StaffDirectory, command.moduleWord, command.actionWord);
}

bool CommandAllowed(const MainCommand &command)
{
    // The administrator flag takes precedence over the code, so "B_S_SysSetClick" needs the
    // administrator right even though it has no code. Every other command with an empty code is
    // allowed to everyone.
    if (command.administrator)
        return HasAdminRight();
    return command.rightCode.isEmpty() || HasRight(command.rightCode);
}

const QList<RibbonTabLayout> &RibbonLayout()
{
    static const QList<RibbonTabLayout> layout = BuildRibbonLayout();
    return layout;
}

const QStringList &ApplicationMenuLayout()
{
    // The empty strings are separators, which split the menu into four groups.
    static const QStringList layout = {
        "B_S_SysSetClick", "B_S_InputDataClick", "B_S_SysLogClick", "",
        "B_S_ConCfgClick", "",
        "B_S_EditMyPWDClick", "B_S_ChangeOPClick", "B_S_LockClick", "B_S_ChangeActClick", "",
        "B_S_Close2Click",
    };
    return layout;
}

QString MainCaption(const QString &softName, const QString &productTitle, double clientVersion)
{
    // A name of only spaces counts as blank. For example, softName "  ", title "T" and version 2.5
    // give "T2.5". A non-blank name is returned untrimmed.
    if (softName.trimmed().isEmpty())
        return productTitle + QString::number(clientVersion, 'f', 1);
    return softName;
}

bool ApplyAccountSetting(AccountSettings &settings, const QString &key, const QString &value)
{
    // The soft name is stored as given, without parsing.
    if (key == QLatin1String("softname")) {
        settings.softName = value;
        return true;
    }
    // The flag pointer picks the boolean to set. "printpicflag" leaves it null, so its number goes
    // to printPicFlag instead.
    bool *flag = nullptr;
    if (key == QLatin1String("printpreview"))
        flag = &settings.printPreview;
    else if (key == QLatin1String("defaultprint"))
        flag = &settings.defaultPrint;
    else if (key == QLatin1String("useaccountname"))
        flag = &settings.useAccountName;
    else if (key == QLatin1String("hidezerostock"))
        flag = &settings.hideZeroStock;
    else if (key != QLatin1String("printpicflag"))
        return true;   // "pagesize_p" and unknown keys are not ours
    bool ok = false;
    // The value is trimmed first, so " 1 " parses as 1. Any non-zero number sets a flag, so "2"
    // gives true. Text such as "abc" returns false and changes nothing.
    const int number = value.trimmed().toInt(&ok);
    if (!ok)
        return false;
    if (flag)
        *flag = number != 0;
    else
        settings.printPicFlag = number;
    return true;
}

bool IdleLockDue(int leaveMin, qint64 idleMilliseconds)
{
    // Whole seconds are compared, after truncation. With leaveMin 5 the threshold is 300 s: 299999
    // ms gives 299 s, not due, while 300000 ms is due. The qint64 cast keeps leaveMin * 60 from
    // overflowing int.
    return leaveMin > 0 && idleMilliseconds / 1000 >= qint64(leaveMin) * 60;
}

BuildOrder CompareBuilds(int clientBuild, int serverBuild)
{
    if (clientBuild == serverBuild)
        return BuildOrder::Equal;
    // A client build lower than the server's means the server is newer.
    return clientBuild < serverBuild ? BuildOrder::ServerNewer : BuildOrder::ClientNewer;
}

QString ClientNewerText()
{
    return QStringLiteral("您当前使用的客户端版本高于服务器版本，请使用在线升级或下载安装最新的服务器版本！");
}

QStringList DeleteFolderContents(const QString &path)
{
    QStringList stayed;
    // An empty path, a missing path or a file gives an empty list, the same result as a complete
    // success.
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return stayed;
    const QFileInfoList entries = QDir(path).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const QString entryPath = entry.filePath();
        // A link to a folder is not followed; it is removed like a file, so nothing outside the
        // folder is touched through it.
        if (entry.isDir() && !entry.isSymLink()) {
            stayed += DeleteFolderContents(entryPath);
            // A subfolder whose contents partly stayed fails rmdir, so both it and the entries
            // left inside it are reported.
            if (!QDir().rmdir(entryPath))
                stayed += entryPath;
        } else if (!QFile::remove(entryPath)) {
            stayed += entryPath;
        }
    }
    return stayed;
}

namespace {

// The least width (or height) of each column (or row) of a grid with columns columns.
QList<int> GridLeast(const QList<QSize> &minimums, int columns, bool across)
{
    // Across gives one entry per column. Otherwise there is one entry per row, with rows =
    // ceil(count / columns). For example, 5 windows in 2 columns make 3 rows, and window i lands
    // in column i % 2, row i / 2.
    QList<int> least(across ? columns : (minimums.size() + columns - 1) / columns, 0);
    for (qsizetype i = 0; i < minimums.size(); ++i) {
        int &part = least[across ? i % columns : i / columns];
        part = qMax(part, across ? minimums[i].width() : minimums[i].height());
    }
    return least;
}

int Sum(const QList<int> &parts)
{
    return std::accumulate(parts.begin(), parts.end(), 0);
}

// Shares total out in equal parts, except that a part keeps its least where that is more. When
// the leasts together exceed total, the parts are equal: the cells stay inside the area.
QList<int> ShareOut(const QList<int> &least, int total)
{
    if (least.isEmpty())
        return {};
    // When the leasts do not fit, the parts are equal and may be below the leasts. For example,
    // leasts {400, 300} with total 600 give {300, 300}.
    if (Sum(least) > total)
        return QList<int>(least.size(), total / int(least.size()));
    QList<bool> atLeast(least.size(), false);
    int share = 0;
    // Each pass shares what the fixed parts leave among the open parts. Any open part whose least
    // exceeds that share is fixed at its least, which lowers the share for the rest. The loop ends
    // because every repeat fixes at least one more part. Example: leasts {300, 50, 50} with total
    // 600 give a share of 200, so 300 is fixed; then 300 / 2 = 150, and the result is {300, 150,
    // 150}.
    for (bool changed = true; changed;) {
        changed = false;
        int rest = total;
        int open = 0;
        for (qsizetype i = 0; i < least.size(); ++i) {
            if (atLeast[i])
                rest -= least[i];
            else
                ++open;
        }
        // Integer division leaves the remainder unused: total 601 over two open parts gives 300
        // each. When every part is fixed, the share is 0 and unused.
        share = open > 0 ? rest / open : 0;
        for (qsizetype i = 0; i < least.size(); ++i) {
            if (!atLeast[i] && least[i] > share) {
                atLeast[i] = true;
                changed = true;
            }
        }
    }
    QList<int> parts;
    for (qsizetype i = 0; i < least.size(); ++i)
        parts << (atLeast[i] ? least[i] : share);
    return parts;
}

// The offset of each part from the first one's start.
QList<int> Starts(const QList<int> &parts)
{
    // A running sum: parts {300, 150, 150} start at {0, 300, 450}.
    QList<int> starts;
    int at = 0;
    for (const int part : parts) {
        starts << at;
        at += part;
    }
    return starts;
}

bool GridFits(const QList<QSize> &minimums, int columns, const QSize &area)
{
    return Sum(GridLeast(minimums, columns, true)) <= area.width()
        && Sum(GridLeast(minimums, columns, false)) <= area.height();
}

// How far a cell's shape is from the windows' own (the largest minimum's).
double ShapeDistance(const QList<QSize> &minimums, int columns, const QSize &area)
{
    // Starting at 4×3 gives a shape even for tiny minimums. expandedTo takes the largest width and
    // the largest height separately, so the shape may match no single window.
    QSize shape(4, 3);
    for (const QSize &minimum : minimums)
        shape = shape.expandedTo(minimum);
    const int rows = int(minimums.size() + columns - 1) / columns;
    // The height is at least 1, which avoids division by zero.
    const double cell = (double(area.width()) / columns) / (double(qMax(1, area.height())) / rows);
    // The absolute log makes a cell twice too wide and a cell twice too tall equally far (ln 2).
    return std::abs(std::log(cell / (double(shape.width()) / shape.height())));
}

int TileColumns(const QList<QSize> &minimums, const QSize &area)
{
    const int count = int(minimums.size());
    const double root = std::sqrt(double(count));
    int best = 0;
    // The strict comparison keeps the smaller count on a tie. With 5 windows the root is about
    // 2.236, so if both 2 and 3 columns fit, 2 wins (0.236 against 0.764).
    for (int columns = 1; columns <= count; ++columns)
        if (GridFits(minimums, columns, area) && (best == 0 || std::abs(columns - root) < std::abs(best - root)))
            best = columns;
    if (best > 0)
        return best;
    // No grid fits, so the choice falls back to shape alone. Ties again keep fewer columns.
    best = 1;
    for (int columns = 2; columns <= count; ++columns)
        if (ShapeDistance(minimums, columns, area) < ShapeDistance(minimums, best, area))
            best = columns;
    return best;
}

} // namespace

QList<QRect> TileCells(const QList<QSize> &minimums, const QSize &area)
{
    QList<QRect> cells;
    if (minimums.isEmpty())
        return cells;
    // The column count lies between 1 and count, so widths has one entry per column and heights
    // one per row, and every index below is in range.
    const int columns = TileColumns(minimums, area);
    const QList<int> widths = ShareOut(GridLeast(minimums, columns, true), area.width());
    const QList<int> heights = ShareOut(GridLeast(minimums, columns, false), area.height());
    const QList<int> lefts = Starts(widths);
    const QList<int> tops = Starts(heights);
    for (qsizetype i = 0; i < minimums.size(); ++i) {
        const qsizetype column = i % columns, row = i / columns;
        cells << QRect(lefts[column], tops[row], widths[column], heights[row]);
    }
    return cells;
}

QList<QRect> CascadeCells(int count, const QSize &area, int step)
{
    QList<QRect> cells;
    // At least one step avoids division by zero when there are 0 or 1 windows. For one window the
    // offset is unused and the cell is the whole area.
    const int steps = qMax(1, count - 1);
    // The steps take at most half the area: the last window keeps the other half.
    const QPoint offset(qMin(step, area.width() / 2 / steps), qMin(step, area.height() / 2 / steps));
    // Example: area 800×600 with 5 windows and step 30 gives offsets of 30 (within limits of 100
    // and 75). The size is 680×480, and the last cell at (120,120) ends exactly at 800×600. With
    // step 200, the x step is capped at 100, leaving a width of 400, half the area.
    const QSize size(area.width() - offset.x() * (count - 1), area.height() - offset.y() * (count - 1));
    for (int i = 0; i < count; ++i)
        cells << QRect(offset * i, size);
    return cells;
}

QStringList DeleteTempFolders(const QString &exeDir)
{
    QStringList stayed;
    for (const char *name : {"Tmp", "PrintPic"}) {
        const QString folder = exeDir + '/' + QLatin1String(name);
        const QFileInfo info(folder);
        // A missing folder, or a link named like one, is skipped and not reported, so nothing is
        // deleted through a link.
        if (!info.isDir() || info.isSymLink())
            continue;
        stayed += DeleteFolderContents(folder);
        // If anything inside stayed, rmdir fails and the folder itself is reported as well.
        if (!QDir().rmdir(folder))
            stayed += folder;
    }
    return stayed;
}
