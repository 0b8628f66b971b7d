#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <array>

// The main window's rules that need no screen: its command table with the rights, the ribbon
// layout, the caption, the status bar, the account settings and the temporary folders.

enum class CommandKind {
    Tab,        // an MDI child with one tab, at most one per caption
    Modal,      // a dialog created, shown modally and destroyed
    Action,     // work without a window of its own (server tools, shortcuts)
    Shell,      // handled by the main window itself (windows, relogin, exit)
};

// The process-wide value a tab command sets just before it creates its window.
enum class ModeGlobal { None, NewBillKind, InOutQueryMode };

struct MainCommand {
    QString id;              // the handler name, e.g. "B_B_GoodsListClick"
    QString text;            // the button text
    QString icon;            // the picture's name (CommandIcon)
    CommandKind kind = CommandKind::Shell;
    QString rightCode;       // seven digits; empty = no right needed
    QString moduleWord;      // for the refusal text
    QString actionWord;
    bool administrator = false;   // needs "管理员权限" in RightName instead of a code
    QString tabCaption;      // Tab: the window's caption
    ModeGlobal mode = ModeGlobal::None;
    int modeValue = 0;
    bool pausesIdleLock = false;  // the idle lock is off while its dialog is open
};

const QList<MainCommand> &MainCommands();
// nullptr when no command has that id.
const MainCommand *FindMainCommand(const QString &id);

// The text that a refused command shows.
QString CommandRefusalText(const MainCommand &command);
// True when the logged-in operator may run the command.
bool CommandAllowed(const MainCommand &command);

// Ribbon layout: tabs of groups of items; an item is one command or a drop-down of commands.
struct RibbonItemLayout {
    QString commandId;         // empty for a drop-down
    QString dropDownText;
    QString dropDownIcon;
    QStringList dropDownIds;
};
struct RibbonTabLayout {
    QString caption;
    QList<QList<RibbonItemLayout>> groups;
};
const QList<RibbonTabLayout> &RibbonLayout();
// Application menu "系统": command ids, an empty id for a separator.
const QStringList &ApplicationMenuLayout();

constexpr auto HomeTabCaption = "导航窗口";

// Caption: the soft name as stored, or the product title and version when it is blank.
QString MainCaption(const QString &softName, const QString &productTitle, double clientVersion);

// The status panels' shares of the window's width, in per cent.
constexpr std::array<int, 5> StatusPanelShares{10, 30, 30, 15, 15};

// The account settings of xt_accountset (typeflag 0).
struct AccountSettings {
    bool printPreview = false;
    bool defaultPrint = false;
    bool useAccountName = false;
    bool hideZeroStock = false;
    int printPicFlag = 0;
    QString softName;
};
// Applies one row (cfgkey, cfgvalues). A value that is not an integer under an integer key
// leaves that setting as it was and returns false; unknown keys are ignored.
bool ApplyAccountSetting(AccountSettings &settings, const QString &key, const QString &value);

// True when the operator has been idle long enough for the lock (leaveMin <= 0: never).
bool IdleLockDue(int leaveMin, qint64 idleMilliseconds);

enum class BuildOrder { Equal, ServerNewer, ClientNewer };
BuildOrder CompareBuilds(int clientBuild, int serverBuild);
// The message for a client newer than its server.
QString ClientNewerText();

// Where "平铺" puts child windows of the minimum sizes given, in that order, in a workspace of
// size area: a grid, row by row, that shares the area out among its columns and rows, each at
// least as wide and high as the largest minimum in it. Of the grids that fit the area the one
// with columns nearest the square root of the count; when none fits, the one whose cells come
// nearest the windows' shape, its cells then equal and below the minimums. Every cell lies
// inside the area; cells never overlap.
QList<QRect> TileCells(const QList<QSize> &minimums, const QSize &area);
// Where "层叠" puts count windows: each a step right of and below the one before, all of one
// size, the area less the steps; the steps shrink so that they take at most half the area.
// Every cell lies inside the area.
QList<QRect> CascadeCells(int count, const QSize &area, int step);

// Empties a folder: subfolders (not links to folders) recursively, everything else as a file.
// Entries that cannot be deleted stay; their paths are returned.
QStringList DeleteFolderContents(const QString &path);
// Removes "Tmp" and "PrintPic" under exeDir with their contents; returns what stayed.
QStringList DeleteTempFolders(const QString &exeDir);
