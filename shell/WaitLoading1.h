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

// The same step with a private box in every case (the connection and login dialogs):
// show creates a box owned by form, counting from its creation; hide destroys it.
void ShowStartupWait(QWidget *form, bool show, const QString &text);
