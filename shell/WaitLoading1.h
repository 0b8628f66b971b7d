#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class QTimer;
namespace Ui { class Frm_WaitLoading1; }

// "用时" + whole seconds + "秒", the wait box's elapsed-time text.
QString ElapsedSecondsText(qint64 milliseconds);

// Borderless topmost wait box: a message, an activity indicator and the elapsed seconds.
// Counts from its creation; StartRunTimer restarts the count, StopRunTimer ends it.
// On the UI thread only.
class TFrm_WaitLoading1 : public QWidget {
    Q_OBJECT
public:
    explicit TFrm_WaitLoading1(QWidget *parent = nullptr);
    ~TFrm_WaitLoading1() override;

    void StartRunTimer();
    void StopRunTimer();
    void setMessage(const QString &text);

    QString message() const;
    QString elapsedText() const;
    bool isCounting() const;

public slots:
    // The once-a-second tick: shows the whole seconds since the last start.
    void Timer_RunTimer();

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::Frm_WaitLoading1> ui;
    QTimer *Timer_Run = nullptr;
    QElapsedTimer StartTick;
};

// The shared wait box, created by start-up right after the main window; null before.
extern TFrm_WaitLoading1 *Frm_WaitLoading1;
// The private wait box of a dialog that waits before the main window exists.
extern QPointer<TFrm_WaitLoading1> StartupWaitForm;

// The show and hide step of every form that runs server work: the shared box when it
// exists, else a private one. Show: restart the count, set the text, show the box and
// disable form. Hide: stop the count, hide the box, enable form and give it the focus. A form
// destroyed while the shared box waits for it stops the count and hides the box itself.
void ShowFormWait(QWidget *form, bool show, const QString &text);

// The wait of one piece of work of form. Pieces of one form may overlap (a bill's header and
// its lines, a print beside a load): begin counts one more and shows the box with text
// (ShowFormWait); end counts one less, and hides the box and enables the form once none is left.
void BeginFormWait(QWidget *form, const QString &text);
void EndFormWait(QWidget *form);

// Changes the text of the wait box that shows for a step of window or of a form inside it;
// nothing when none shows for it.
void SetFormWaitText(const QWidget *window, const QString &text);

// Writes of a form that wait for their answer: while one does, the window that holds the form
// may not close (the user would not see the outcome, and would enter the record again).
// True when form or a widget inside it has one.
bool IsWriteInFlight(const QWidget *form);
// Counts a write of form as sent (+1) or answered or given up (-1).
void CountWriteInFlight(QWidget *form, int change);

// What the wait box says when a window is to close while one of its writes waits.
extern const QString CloseAfterAnswerText;     // "正在等待服务器答复，请稍后再关闭。"
// True, and the wait box says so, at once, while a write of window or of a form inside it waits
// for its answer: closing then would hide the outcome, and the user would enter the record again.
bool RefuseCloseWhileWriting(QWidget *window);

// The same step with a private box in every case (the connection and login dialogs):
// show creates a box owned by form, counting from its creation; hide destroys it.
void ShowStartupWait(QWidget *form, bool show, const QString &text);
