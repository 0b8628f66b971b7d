#include "WaitStep.h"

#include "GridView.h"
#include "WaitLoading1.h"
#include "Worker.h"

#include <exception>

namespace {

using HeldGrids = QList<QPointer<GridView>>;

void showWait(QWidget *form, const QString &text, const HeldGrids &held)
{
    for (GridView *grid : held)
        if (grid)
            grid->beginUpdate();
    ShowFormWait(form, true, text);
}

void hideWait(QWidget *form, const HeldGrids &held)
{
    for (GridView *grid : held)
        if (grid)
            grid->endUpdate();
    ShowFormWait(form, false, QString());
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
    HeldGrids grids;
    for (GridView *grid : held)
        grids << grid;
    StartWorker([form = QPointer<QWidget>(form), text, work = std::move(work), finished = std::move(finished), grids] {
        runLogged(text, [&] {
            if (Synchronize(form, [&](QWidget *f) { showWait(f, text, grids); }))
                work(form);
        });
        runLogged(text, [&] { Synchronize(form, [&](QWidget *f) { hideWait(f, grids); }); });
        if (finished)
            runLogged(text, [&] { Synchronize(form, [&](QWidget *) { finished(); }); });
    });
}
