#pragma once

#include <QString>

class QWidget;

// Information box: caption "提示", OK. On the UI thread only.
void ShowTip(const QString &text, QWidget *parent = nullptr);

// Question box: caption "询问", "是" / "否"; true only on Yes.
bool AskQuestion(const QString &text, QWidget *parent = nullptr);

enum class SaveAnswer { Yes, No, Cancel };
// Question with "是" / "否" / "取消" (the category editor's unsaved-changes question).
SaveAnswer AskYesNoCancel(const QString &text, QWidget *parent = nullptr);
