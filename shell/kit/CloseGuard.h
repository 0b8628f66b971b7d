#pragma once

#include "WaitLoading1.h"

#include <QByteArray>
#include <QString>

#include <functional>

class QWidget;

// The questions before a window that holds work closes without saving it.
extern const QString DiscardChangesQuestion;   // "数据已修改，是否放弃修改？"
extern const QString DiscardBillQuestion;      // "当前单据尚未保存，是否放弃？"
// CloseAfterAnswerText and RefuseCloseWhileWriting: WaitLoading1.h.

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
