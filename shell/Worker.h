#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>

#include <chrono>
#include <exception>
#include <utility>

// Workers are counted from their start to their end, so that the client can wait for them
// before it exits.
void WorkerStarted();
void WorkerFinished();
// A failure that escaped a worker's body: a warning and a line in the error log.
void ReportWorkerFailure(const QString &what);
int RunningWorkers();

// How long the client's exit waits for its workers.
inline constexpr std::chrono::milliseconds WorkerExitLimit{5000};

// Waits until no worker runs, at most limit, serving the UI steps the workers wait for when
// called on the UI thread; false, with a warning, when some still run after limit.
bool WaitForWorkers(std::chrono::milliseconds limit);

// One worker thread per action: started at once, frees itself when its body returns.
// The body catches its own failures; one that escapes is reported here, so that a worker
// can never take the process down nor fail unnoticed.
template <class Body>
void StartWorker(Body body)
{
    WorkerStarted();
    QThread *thread = QThread::create([body = std::move(body)]() mutable {
        try {
            body();
        } catch (const std::exception &e) {
            ReportWorkerFailure(QString::fromUtf8(e.what()));
        } catch (...) {
            ReportWorkerFailure(QStringLiteral("unknown exception"));
        }
        WorkerFinished();
    });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

// Runs step on the UI thread and waits for it; an exception of the step is raised
// again on the calling thread.
template <class Step>
void SynchronizeApp(Step &&step)
{
    std::exception_ptr failure;
    auto run = [&] {
        try {
            step();
        } catch (...) {
            failure = std::current_exception();
        }
    };
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        run();
    else
        QMetaObject::invokeMethod(app, run, Qt::BlockingQueuedConnection);
    if (failure)
        std::rethrow_exception(failure);
}

// A UI step on a form. The form is held by QPointer: when it was closed meanwhile the
// step is skipped and false is returned, so a worker never touches a freed form.
template <class Form, class Step>
bool Synchronize(const QPointer<Form> &form, Step &&step)
{
    bool ran = false;
    SynchronizeApp([&] {
        if (!form)
            return;
        ran = true;
        step(form.data());
    });
    return ran;
}

// A UI step on a form, queued without waiting for it (it must own what it uses); skipped when
// the form was closed meanwhile. Steps posted from one thread run in the order posted, and
// before any later Synchronize of that thread.
template <class Form, class Step>
void Post(const QPointer<Form> &form, Step step)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app,
        [form, step = std::move(step)]() mutable {
            if (form)
                step(form.data());
        },
        Qt::QueuedConnection);
}
