#pragma once

#include <QString>

class QUrl;
class QWidget;

// Information box: caption "提示", OK. On the UI thread only.
void ShowTip(const QString &text, QWidget *parent = nullptr);

// Question box: caption "询问", "是" / "否"; true only on Yes.
bool AskQuestion(const QString &text, QWidget *parent = nullptr);

enum class SaveAnswer { Yes, No, Cancel };
// Question with "是" / "否" / "取消" (the category editor's unsaved-changes question).
SaveAnswer AskYesNoCancel(const QString &text, QWidget *parent = nullptr);

// "无法打开：" what "（系统中没有可以打开它的程序）".
QString NothingOpensText(const QString &what);
// Tells with ShowTip that no program of the system opens what.
void TellNothingOpens(const QString &what, QWidget *parent = nullptr);
// Opens a file or address with the desktop's program for it; when there is none, tells the
// user so. True when a program took it.
bool OpenWithDesktop(const QUrl &target, QWidget *parent = nullptr);
