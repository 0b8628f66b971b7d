/*
 * A wait box widget plus free functions that show and hide it around a form's server work.
 * ShowFormWait uses the shared Frm_WaitLoading1 once start-up has made it and a private
 * StartupWaitForm before that. The shared box remembers one waiting form in sharedBoxHolder:
 * showing it for another form moves the watch, and the watched form's destruction releases the
 * box. Dynamic properties on widgets count overlapping waits and unanswered writes; EndFormWait
 * hides only at zero, and RefuseCloseWhileWriting reads the write count. Everything runs on the UI
 * thread.
 */
#include "WaitLoading1.h"

#include "ui_WaitLoading1.h"

#include <QGuiApplication>
#include <QList>
#include <QScreen>
#include <QTimer>

#include <algorithm>

TFrm_WaitLoading1 *Frm_WaitLoading1 = nullptr;
// The QPointer becomes null when its box dies with its parent form, so a later delete of data()
// deletes null and does nothing.
QPointer<TFrm_WaitLoading1> StartupWaitForm;

QString ElapsedSecondsText(qint64 milliseconds)
{
    // Integer division truncates: 1999 ms gives "用时1秒".
    return QStringLiteral("用时") + QString::number(milliseconds / 1000) + QStringLiteral("秒");
}

TFrm_WaitLoading1::TFrm_WaitLoading1(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                          | Qt::WindowDoesNotAcceptFocus),
      ui(std::make_unique<Ui::Frm_WaitLoading1>()), Timer_Run(new QTimer(this))
{
    ui->setupUi(this);
    // 234/255 is about 92 % opacity.
    setWindowOpacity(234.0 / 255.0);
    setFixedSize(450, 180);
    // Together with WindowDoesNotAcceptFocus, showing the box leaves keyboard focus where it was.
    setAttribute(Qt::WA_ShowWithoutActivating);
    Timer_Run->setInterval(1000);
    connect(Timer_Run, &QTimer::timeout, this, &TFrm_WaitLoading1::Timer_RunTimer);
    StartRunTimer();
}

TFrm_WaitLoading1::~TFrm_WaitLoading1() = default;

void TFrm_WaitLoading1::StartRunTimer()
{
    ui->ActivityIndicator1->start();
    // The tick restarts here; the label changes only on the next timeout, about a second later.
    StartTick.start();
    Timer_Run->start();
}

void TFrm_WaitLoading1::StopRunTimer()
{
    Timer_Run->stop();
    // The label is reset on stop, so the next show does not start from the old count.
    ui->LB_Time->setText(ElapsedSecondsText(0));
    ui->ActivityIndicator1->stop();
}

void TFrm_WaitLoading1::setMessage(const QString &text)
{
    ui->LB_Content->setText(text);
}

QString TFrm_WaitLoading1::message() const
{
    return ui->LB_Content->text();
}

QString TFrm_WaitLoading1::elapsedText() const
{
    return ui->LB_Time->text();
}

bool TFrm_WaitLoading1::isCounting() const
{
    return Timer_Run->isActive();
}

void TFrm_WaitLoading1::Timer_RunTimer()
{
    ui->LB_Time->setText(ElapsedSecondsText(StartTick.elapsed()));
}

void TFrm_WaitLoading1::showEvent(QShowEvent *event)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    // The box is centred on the primary screen's available area on every show, whatever its
    // parent; without a screen it stays where it is.
    if (screen)
        move(screen->availableGeometry().center() - rect().center());
    QWidget::showEvent(event);
}

namespace {

void enableAndFocus(QWidget *form)
{
    form->setEnabled(true);
    form->activateWindow();
    form->setFocus();
}

void showBox(TFrm_WaitLoading1 *box, const QString &text)
{
    box->setMessage(text);
    box->show();
    // repaint draws at once instead of waiting for the next event-loop pass.
    box->repaint();
}

// The form the shared box waits for. A form that ends while it waits (closed during its read)
// never comes to its hide step: its end releases the box instead.
struct SharedBoxHolder {
    const QObject *form = nullptr;
    QMetaObject::Connection release;
};
SharedBoxHolder sharedBoxHolder;

void releaseSharedBox(TFrm_WaitLoading1 *box)
{
    // The watch on the previous form is dropped and the box is hidden even when another form asks.
    QObject::disconnect(sharedBoxHolder.release);
    sharedBoxHolder = {};
    box->StopRunTimer();
    box->hide();
}

void holdSharedBox(TFrm_WaitLoading1 *box, QWidget *form)
{
    QObject::disconnect(sharedBoxHolder.release);
    sharedBoxHolder.form = form;
    // The box is the connection's context, so the connection goes away with the box; the
    // comparison ignores a form that is no longer the holder.
    sharedBoxHolder.release = QObject::connect(form, &QObject::destroyed, box, [box](QObject *gone) {
        if (gone == sharedBoxHolder.form)
            releaseSharedBox(box);
    });
}

} // namespace

void ShowStartupWait(QWidget *form, bool show, const QString &text)
{
    if (show) {
        // Any earlier private box is deleted first, so at most one exists; the new one is a child
        // of form and dies with it.
        delete StartupWaitForm.data();
        StartupWaitForm = new TFrm_WaitLoading1(form);
        showBox(StartupWaitForm, text);
        form->setEnabled(false);
        return;
    }
    delete StartupWaitForm.data();
    enableAndFocus(form);
}

void ShowFormWait(QWidget *form, bool show, const QString &text)
{
    // Before start-up creates the shared box, every form gets a private one.
    if (!Frm_WaitLoading1) {
        ShowStartupWait(form, show, text);
        return;
    }
    if (show) {
        holdSharedBox(Frm_WaitLoading1, form);
        Frm_WaitLoading1->StartRunTimer();
        showBox(Frm_WaitLoading1, text);
        form->setEnabled(false);
        return;
    }
    releaseSharedBox(Frm_WaitLoading1);
    enableAndFocus(form);
}

namespace {
constexpr char RunningWaitsProperty[] = "runningFormWaits";
}

void BeginFormWait(QWidget *form, const QString &text)
{
    // A missing property reads as 0. Two begins give 2; the first end leaves 1 and the box stays;
    // the second end hides it.
    form->setProperty(RunningWaitsProperty, form->property(RunningWaitsProperty).toInt() + 1);
    ShowFormWait(form, true, text);
}

void EndFormWait(QWidget *form)
{
    const int running = form->property(RunningWaitsProperty).toInt() - 1;
    form->setProperty(RunningWaitsProperty, running);
    if (running <= 0)
        ShowFormWait(form, false, QString());
}

void SetFormWaitText(const QWidget *window, const QString &text)
{
    const auto waitsFor = [window](const QObject *form) {
        const auto *widget = qobject_cast<const QWidget *>(form);
        return widget && (widget == window || window->isAncestorOf(widget));
    };
    // The shared box waits for sharedBoxHolder.form, while a private box waits for its parent
    // form.
    TFrm_WaitLoading1 *box = Frm_WaitLoading1 ? Frm_WaitLoading1 : StartupWaitForm.data();
    // The text changes only while the box is visible and waits for window or a form inside it.
    if (!box || !box->isVisible() || !waitsFor(box == Frm_WaitLoading1 ? sharedBoxHolder.form : box->parent()))
        return;
    box->setMessage(text);
}

namespace {
constexpr char WritesInFlightProperty[] = "writesInFlight";
}

bool IsWriteInFlight(const QWidget *form)
{
    if (!form)
        return false;
    if (form->property(WritesInFlightProperty).toInt() > 0)
        return true;
    // findChildren searches recursively, so widgets nested at any depth count.
    const QList<QWidget *> inside = form->findChildren<QWidget *>();
    return std::any_of(inside.begin(), inside.end(),
                       [](const QWidget *w) { return w->property(WritesInFlightProperty).toInt() > 0; });
}

void CountWriteInFlight(QWidget *form, int change)
{
    // The count is clamped at 0: an extra -1 on 0 stays 0.
    if (form)
        form->setProperty(WritesInFlightProperty, std::max(0, form->property(WritesInFlightProperty).toInt() + change));
}

const QString CloseAfterAnswerText = QStringLiteral("正在等待服务器答复，请稍后再关闭。");

bool RefuseCloseWhileWriting(QWidget *window)
{
    if (!IsWriteInFlight(window))
        return false;
    // The result is true even when no box shows for the window and the text cannot be shown.
    SetFormWaitText(window, CloseAfterAnswerText);
    return true;
}
