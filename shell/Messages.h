#pragma once

#include <QString>

#include <functional>

class QDialog;
class QUrl;
class QWidget;

// Information box: caption "提示", OK. On the UI thread only.
void ShowTip(const QString &text, QWidget *parent = nullptr);
// The same; shown(box) runs before the box waits, so that what it tells of can close it.
void ShowTip(const QString &text, QWidget *parent, const std::function<void(QDialog *box)> &shown);

// Question box: caption "询问", "是" / "否"; true only on Yes.
bool AskQuestion(const QString &text, QWidget *parent = nullptr);

enum class SaveAnswer { Yes, No, Cancel };
// Question with "是" / "否" / "取消" (the category editor's unsaved-changes question).
SaveAnswer AskYesNoCancel(const QString &text, QWidget *parent = nullptr);

// A failure's own text is technical, often English (an exception's, a library's, the
// system's): the user reads a Chinese text and the detail goes to the error log.
// Writes what (the Chinese text) and detail to the error log; nothing when detail is empty.
void LogFailureDetail(const QString &what, const QString &detail);
// lead, then "（详细信息已记入错误日志）", once detail is written to the error log.
QString LoggedFailureText(const QString &lead, const QString &detail);

// "无法打开：" what "（系统中没有可以打开它的程序）".
QString NothingOpensText(const QString &what);
// Tells with ShowTip that no program of the system opens what.
void TellNothingOpens(const QString &what, QWidget *parent = nullptr);
// Opens a file or address with the desktop's program for it, through xdg-open where there is
// one, without waiting for it; when there is no program for it, tells the user so, at once or
// when xdg-open has ended with a failure.
void OpenWithDesktop(const QUrl &target, QWidget *parent = nullptr);
