#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <exception>
#include <utility>

// One worker thread per action: started at once, frees itself when its body returns.
// Nobody waits for it; the body catches its own failures (an escaping exception is dropped
// here so that a worker can never take the process down).
template <class Body>
void StartWorker(Body body)
{
    QThread *thread = QThread::create([body = std::move(body)]() mutable {
        try {
            body();
        } catch (...) {
        }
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
