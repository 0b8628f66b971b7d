#include "WaitStep.h"

#include "GridView.h"
#include "LoginState.h"
#include "MemTable.h"
#include "Messages.h"
#include "Requests.h"
#include "WaitLoading1.h"
#include "Worker.h"

#include <QEventLoop>
#include <QThread>


#include <exception>

namespace {

using HeldGrids = QList<QPointer<GridView>>;

void showWait(QWidget *form, const QString &text, const HeldGrids &held)
{
    for (GridView *grid : held)
        if (grid)
            grid->beginUpdate();
    BeginFormWait(form, text);
}

void hideWait(QWidget *form, const HeldGrids &held)
{
    for (GridView *grid : held)
        if (grid)
            grid->endUpdate();
    EndFormWait(form);
}

void logFailure(const QString &text, const char *what)
{
    qWarning("The step \"%s\" failed: %s", qPrintable(text), what);
}

// Runs step; a failure is logged with the wait text that names the step.
template <class Step>
void runLogged(const QString &text, Step &&step)
{
    try {
        step();
    } catch (const std::exception &e) {
        logFailure(text, e.what());
    } catch (...) {
        logFailure(text, "unknown exception");
    }
}

} // namespace

void StartWaitStep(QWidget *form, const QString &text, std::function<void(const QPointer<QWidget> &form)> work,
                   std::function<void()> finished, const QList<GridView *> &held)
{
    StartWaitStepToEnd(
        form, text, std::move(work),
        [finished = std::move(finished)](QWidget *f) {
            if (f && finished)
                finished();
        },
        held);
}

namespace {

// The steps' common run: work on a worker, then ended on the UI thread with the form or null.
// With the box, work runs only while the form lives; without it, it runs whatever becomes of the
// form, since what it sends must go out once the step has begun.
void startToEnd(QWidget *form, const QString &text, std::function<void(const QPointer<QWidget> &form)> work,
                std::function<void(QWidget *form)> ended, const QList<GridView *> &held, bool withBox)
{
    HeldGrids grids;
    for (GridView *grid : held)
        grids << grid;
    // Started on the form's thread, the form waits from this moment: no click reaches it
    // before the worker has begun (a save would otherwise race the load it follows).
    const bool waitingAlready = withBox && form && form->thread() == QThread::currentThread();
    if (waitingAlready)
        runLogged(text, [&] { showWait(form, text, grids); });
    StartWorker([form = QPointer<QWidget>(form), text, work = std::move(work), ended = std::move(ended), grids,
                 withBox, waitingAlready]() mutable {
        runLogged(text, [&] {
            if (!withBox)
                work(form);
            else if (Synchronize(form, [&](QWidget *f) {
                         if (!waitingAlready)
                             showWait(f, text, grids);
                     }))
                work(form);
        });
        // In one visit of the form's thread: once the form takes input again, the step's
        // results are there too. The steps are let go there as well: what they hold (a
        // table its grid watches) may outlive them only on the form's thread, never end on
        // the worker while the form closes.
        runLogged(text, [&] {
            SynchronizeApp([&] {
                if (form && withBox)
                    runLogged(text, [&] { hideWait(form, grids); });
                if (ended)
                    runLogged(text, [&] { ended(form.data()); });
                work = nullptr;
                ended = nullptr;
            });
        });
    });
}

} // namespace

void StartWaitStepToEnd(QWidget *form, const QString &text, std::function<void(const QPointer<QWidget> &form)> work,
                        std::function<void(QWidget *form)> ended, const QList<GridView *> &held)
{
    startToEnd(form, text, std::move(work), std::move(ended), held, true);
}

void StartBackgroundStepToEnd(QWidget *form, const QString &text,
                              std::function<void(const QPointer<QWidget> &form)> work,
                              std::function<void(QWidget *form)> ended)
{
    startToEnd(form, text, std::move(work), std::move(ended), {}, false);
}

void RunWaitStep(QWidget *form, const QString &text, const std::function<void()> &work)
{
    const QPointer<QWidget> waiting(form);
    if (waiting)
        runLogged(text, [&] { showWait(waiting, text, {}); });
    QEventLoop loop;
    const QPointer<QEventLoop> running(&loop);
    StartWorker([work, text, running] {
        struct Done {
            QPointer<QEventLoop> loop;
            ~Done() { QMetaObject::invokeMethod(loop, &QEventLoop::quit, Qt::QueuedConnection); }
        } done{running};
        runLogged(text, work);
    });
    loop.exec();
    if (waiting)
        runLogged(text, [&] { hideWait(waiting, {}); });
}

void StartReadStep(QWidget *form, std::function<PackDataCounts(const QPointer<QWidget> &form)> read,
                   std::function<void()> finished, const QList<GridView *> &held)
{
    auto failure = std::make_shared<QString>();
    StartWaitStep(
        form, WaitLoadText, [read = std::move(read), failure](const QPointer<QWidget> &f) { *failure = read(f).failure; },
        [form = QPointer<QWidget>(form), failure, finished = std::move(finished)] {
            if (!failure->isEmpty() && form)
                ShowTip(*failure, form);
            if (finished && form)   // the tip's own loop may have seen the form close
                finished();
        },
        held);
}

bool KeepsShownRows(const PackDataCounts &counts)
{
    return !counts.failure.isEmpty() && counts.refusal.isEmpty();   // a refusal is an answer: the rows go
}

PackDataCounts ReadKeepingRows(MemTable &shown, const std::function<PackDataCounts(MemTable &rows)> &read)
{
    MemTable rows;
    const PackDataCounts counts = read(rows);
    if (KeepsShownRows(counts))
        return counts;
    if (rows.isOpen())
        shown.takeFrom(rows);
    else
        shown.close();
    return counts;
}
