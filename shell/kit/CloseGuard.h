#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QWidget;

// The questions before a window that holds work closes without saving it.
extern const QString DiscardChangesQuestion;   // "数据已修改，是否放弃修改？"
extern const QString DiscardBillQuestion;      // "当前单据尚未保存，是否放弃？"
// What the wait box says when a window is to close while one of its writes waits.
extern const QString CloseAfterAnswerText;     // "正在等待服务器答复，请稍后再关闭。"

// True, and the wait box says so, while a write of window or of a form inside it waits for its
// answer: closing then would hide the outcome, and the user would enter the record again.
bool RefuseCloseWhileWriting(QWidget *window);

// The content of a form (FormContent) as it was last shown or saved: closing asks when the
// form holds anything else. Nothing counts as changed before the first Keep.
class ContentBaseline {
public:
    explicit ContentBaseline(const QWidget &form) : form_(form) {}

    // The content as it is now is the shown one: after a read shown while the form took no
    // input (under the wait box), after a save.
    void Keep();
    // Runs show, which puts something the program read into the form while the form takes
    // input: what was typed before stays a change, what show put there does not.
    void ShowRead(const std::function<void()> &show);
    bool Changed() const;
    bool Known() const { return known_; }   // kept at least once

private:
    const QWidget &form_;
    QByteArray kept_;
    bool known_ = false;
};
