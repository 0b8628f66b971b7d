#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

// Right codes are seven digits: "01" + module (001..026) + action (02..09),
// e.g. "0100902" opens the sample list.

// True for an administrator (RightName contains "管理员权限") and for an operator whose
// RightDetail holds code. The codes of RightDetail are its seven-digit runs (any other
// character separates them; a longer run of digits is read seven at a time), so a code
// is never found across the border of two others. An empty login state refuses all.
bool HasRight(const QString &code);
// Commands reserved for administrators test this instead of a code.
bool HasAdminRight();

// The menu path that a refusal names: the main window's commands and the dialogs they
// open point to 员工目录, the list forms' own commands to 基础数据.
enum class RightMenuPath {
    StaffDirectory,   // "员工目录->员工资料->"
    BaseData,         // "基础数据->员工资料->"
};
// "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在" + path + module
// + "中添加【" + action + "】权限！"
QString RightRefusalText(RightMenuPath path, const QString &module, const QString &action);
// The refusal of an administrator-only command.
QString AdminOnlyRefusalText();

// Sizes of forms, applied to widgets by the UI helpers.
// At least 835 x 500.
QSize MinFormSize(const QSize &size);
// Three quarters of the main window's client area, each side first divided by 4:
// 1001 x 600 gives 750 x 450.
QSize MainWindowFitSize(int mainClientWidth, int mainClientHeight);
// Where a window's frame of frameSize goes when centred over owner (the screen's available
// area when owner is null): its top-left corner, kept inside area as far as the frame fits.
QPoint CentredFramePosition(const QSize &frameSize, const QRect &owner, const QRect &area);
