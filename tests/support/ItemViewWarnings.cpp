// Compiled into every window suite (labels ui and e2e): a test fails when an item view warns
// that an editor was committed to or closed by a view it does not belong to, since such an
// edit is dropped or lands in another cell. The messages still reach the test log.
//
// QTest installs its own message handler when a suite starts, over any installed before, so
// this one goes on top of it from the first event that a test function sees: any editing that
// could warn runs through events.

#include <QCoreApplication>
#include <QThread>
#include <QtTest>

namespace {

const char *const ForeignEditorWarnings[] = {
    "QAbstractItemView::commitData called with an editor that does not belong to this view",
    "QAbstractItemView::closeEditor called with an editor that does not belong to this view",
};

QtMessageHandler testLogHandler = nullptr;

bool isForeignEditorWarning(const QString &message)
{
    for (const char *warning : ForeignEditorWarnings)
        if (message.contains(QLatin1String(warning)))
            return true;
    return false;
}

void failOnForeignEditor(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    testLogHandler(type, context, message);
    const bool inTest = QTest::currentTestFunction() && QThread::currentThread() == qApp->thread();
    if (type == QtWarningMsg && inTest && isForeignEditorWarning(message))
        QTest::qFail(qPrintable(QStringLiteral("an item view warned: ") + message),
                     context.file ? context.file : __FILE__, context.file ? context.line : __LINE__);
}

class HandlerInstaller : public QObject {
protected:
    bool eventFilter(QObject *, QEvent *) override
    {
        if (QTest::currentTestFunction() && !testLogHandler) {
            testLogHandler = qInstallMessageHandler(failOnForeignEditor);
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
