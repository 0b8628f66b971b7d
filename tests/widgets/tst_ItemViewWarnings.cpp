// The window suites' guard: a test fails when an item view warns of an editor that is not its
// own, when a write goes out outside a write step (also on a worker), or when a worker makes an
// object under a parent of the UI thread, and passes on other warnings. Each case runs a test function of this suite in a child process, where the warning
// comes from a real view or from the request layer's own report.

#include <QAbstractItemDelegate>
#include <QLineEdit>
#include <QProcess>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

#include <thread>

#include "WriteOnce.h"

namespace {

const char ChildVariable[] = "ITEM_VIEW_WARNINGS_CHILD";

}  // namespace

class TestWidgetsItemViewWarnings : public QObject {
    Q_OBJECT

private slots:
    void foreignEditorFailsTheTest_data();
    void foreignEditorFailsTheTest();

    // Run only as the child of foreignEditorFailsTheTest.
    void commitsAForeignEditor();
    void closesAForeignEditor();
    void sendsAStrayWriteOnAWorker();
    void makesAChildAcrossThreads();
    void warnsOfSomethingElse();

private:
    // In the child, shows the view (the editor stray_ is none of its own); true in the suite's own run.
    bool skipUnlessChild();
    QStandardItemModel model_{2, 2};
    QTableView view_;
    QLineEdit stray_;
};

void TestWidgetsItemViewWarnings::foreignEditorFailsTheTest_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("warning");
    QTest::newRow("commit") << "commitsAForeignEditor" << true
                            << "QAbstractItemView::commitData called with an editor that does not belong to this view";
    QTest::newRow("close") << "closesAForeignEditor" << true
                           << "QAbstractItemView::closeEditor called with an editor that does not belong to this view";
    QTest::newRow("stray write") << "sendsAStrayWriteOnAWorker" << true
                                 << "The write AA_Delete1/ was sent outside a write step";
    QTest::newRow("child across threads") << "makesAChildAcrossThreads" << true
                                          << "Cannot create children for a parent that is in a different thread";
    QTest::newRow("another warning") << "warnsOfSomethingElse" << false << "a warning of another kind";
}

void TestWidgetsItemViewWarnings::foreignEditorFailsTheTest()
{
    QFETCH(QString, function);
    QFETCH(bool, fails);
    QFETCH(QString, warning);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(ChildVariable), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {function});
    QVERIFY(child.waitForFinished(30000));
    const QString output = QString::fromUtf8(child.readAll());
    QVERIFY2(output.contains(warning), qPrintable(output));   // still in the log
    QCOMPARE(child.exitCode() != 0, fails);
    QCOMPARE(output.contains(QStringLiteral("FAIL!  : TestWidgetsItemViewWarnings::") + function), fails);
}

bool TestWidgetsItemViewWarnings::skipUnlessChild()
{
    if (qEnvironmentVariableIsEmpty(ChildVariable))
        return true;
    view_.setModel(&model_);
    view_.show();
    return !QTest::qWaitForWindowExposed(&view_);
}

void TestWidgetsItemViewWarnings::commitsAForeignEditor()
{
    if (skipUnlessChild())
        QSKIP("run by foreignEditorFailsTheTest");
    QMetaObject::invokeMethod(&view_, "commitData", Q_ARG(QWidget *, &stray_));
}

void TestWidgetsItemViewWarnings::closesAForeignEditor()
{
    if (skipUnlessChild())
        QSKIP("run by foreignEditorFailsTheTest");
    QMetaObject::invokeMethod(&view_, "closeEditor", Q_ARG(QWidget *, &stray_),
                              Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
}

void TestWidgetsItemViewWarnings::sendsAStrayWriteOnAWorker()
{
    if (skipUnlessChild())
        QSKIP("run by foreignEditorFailsTheTest");
    std::thread([] { ReportStrayWrite(QStringLiteral("AA_Delete1/")); }).join();
    QCoreApplication::processEvents();
}

void TestWidgetsItemViewWarnings::makesAChildAcrossThreads()
{
    if (skipUnlessChild())
        QSKIP("run by foreignEditorFailsTheTest");
    std::thread([this] { QObject child(&view_); }).join();
    QCoreApplication::processEvents();
}

void TestWidgetsItemViewWarnings::warnsOfSomethingElse()
{
    if (skipUnlessChild())
        QSKIP("run by foreignEditorFailsTheTest");
    qWarning("a warning of another kind");
}

QTEST_MAIN(TestWidgetsItemViewWarnings)
#include "tst_ItemViewWarnings.moc"
