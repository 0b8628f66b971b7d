// Compiled into every suite: a test fails on a warning of a fault that the code itself would hide.
// In every suite:
// - an object was made with a parent of another thread: Qt makes it without the parent, so it
//   is never freed with it, and what it does on that thread races with the parent's.
// In the window suites (labels ui and e2e, WINDOW_SUITE_WARNINGS) also:
// - an item view warns that an editor was committed to or closed by a view it does not belong
//   to, since such an edit is dropped or lands in another cell;
// - a write was sent outside a write step (ReportStrayWrite), since a time-out could make it
//   run twice. Writes go out on workers: such a warning fails the test from the UI thread.
// The messages still reach the test log.
//
// QTest installs its own message handler when a suite starts, over any installed before, so
// this one goes on top of it from the first event that a test function sees: any editing that
// could warn runs through events.

#include <QCoreApplication>
#include <QThread>
#include <QtTest>

namespace {

const char *const FaultWarnings[] = {
    "Cannot create children for a parent that is in a different thread",
#ifdef WINDOW_SUITE_WARNINGS
    "QAbstractItemView::commitData called with an editor that does not belong to this view",
    "QAbstractItemView::closeEditor called with an editor that does not belong to this view",
    "was sent outside a write step",
#endif
};

QtMessageHandler testLogHandler = nullptr;

bool isFaultWarning(const QString &message)
{
    for (const char *warning : FaultWarnings)
        if (message.contains(QLatin1String(warning)))
            return true;
    return false;
}

void failTest(const QString &message, const char *file, int line)
{
    if (QTest::currentTestFunction())
        QTest::qFail(qPrintable(QStringLiteral("a fault was warned of: ") + message), file, line);
}

void failOnFaultWarning(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    testLogHandler(type, context, message);
    if (type != QtWarningMsg || !QTest::currentTestFunction() || !isFaultWarning(message))
        return;
    const char *file = context.file ? context.file : __FILE__;
    const int line = context.file ? context.line : __LINE__;
    if (QThread::currentThread() == qApp->thread())
        failTest(message, file, line);
    else
        QMetaObject::invokeMethod(qApp, [message, file, line] { failTest(message, file, line); }, Qt::QueuedConnection);
}

class HandlerInstaller : public QObject {
protected:
    bool eventFilter(QObject *, QEvent *) override
    {
        if (QTest::currentTestFunction() && !testLogHandler) {
            testLogHandler = qInstallMessageHandler(failOnFaultWarning);
            qApp->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }
};

void watchForTheFirstTest()
{
    qApp->installEventFilter(new HandlerInstaller);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(watchForTheFirstTest)
