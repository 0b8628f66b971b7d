// The wait step (the box goes and the form comes back on every path) and the Enter chain.
#include "CaptureServer.h"
#include "DataSetStream.h"
#include "EditDialog.h"
#include "EnterChain.h"
#include "GridView.h"
#include "HttpClient.h"
#include "LoginState.h"
#include "MemTable.h"
#include "ModalDriver.h"
#include "Requests.h"
#include "WaitLoading1.h"
#include "WaitStep.h"
#include "Worker.h"

#include <QLineEdit>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtTest>

#include <atomic>
#include <stdexcept>

namespace {

// The reply of a read of a list of names, one page.
QByteArray pageOf(std::initializer_list<const char *> names)
{
    MemTable rows;
    rows.addField({QStringLiteral("name"), FieldType::WideString, 20});
    rows.open();
    for (const char *name : names)
        rows.appendLoadedRow({QString::fromUtf8(name)});
    return R"({"result":[{"datacontent":")" + dataSetToBase64Bytes(rows) + R"(","datapage":"1","datacount":")"
           + QByteArray::number(rows.rowCount()) + R"("}]})";
}

// The wait box that ShowFormWait uses for form: the shared one, else the form's private one.
bool waitBoxShowing()
{
    if (Frm_WaitLoading1)
        return Frm_WaitLoading1->isVisible();
    return StartupWaitForm && StartupWaitForm->isVisible();
}

} // namespace

class TestKitWait : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { InitGlobalTexts(); }

    // A dialog that sends writes (a list's delete) stays open on its close box and Esc while a
    // write of a form inside it waits, and closes once it is answered.
    void writeGuardedDialogStaysWhileAWriteWaits()
    {
        WriteGuardedDialog dialog;
        auto *list = new QLineEdit(&dialog);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        CountWriteInFlight(list, +1);
        dialog.close();
        QVERIFY(dialog.isVisible());
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(dialog.isVisible());
        CountWriteInFlight(list, -1);
        dialog.close();
        QVERIFY(!dialog.isVisible());
    }

    // While the step works the box shows, the form is disabled and the grid reads nothing; an
    // exception of the step leaves no box and an enabled form, and the finishing step still runs.
    void failingStepRestoresTheForm_data()
    {
        QTest::addColumn<bool>("sharedBox");
        QTest::newRow("the shared box") << true;
        QTest::newRow("a private box") << false;
    }
    void failingStepRestoresTheForm()
    {
        QFETCH(bool, sharedBox);
        std::unique_ptr<TFrm_WaitLoading1> box(sharedBox ? new TFrm_WaitLoading1 : nullptr);
        Frm_WaitLoading1 = box.get();
        QWidget form;
        auto *grid = new GridView(&form);
        MemTable rows;
        grid->setTable(&rows);
        form.show();

        bool shownWhileWorking = false, disabledWhileWorking = false, heldWhileWorking = false, finished = false;
        StartWaitStep(
            &form, WaitLoadText,
            [&](const QPointer<QWidget> &f) {
                Synchronize(f, [&](QWidget *w) {
                    shownWhileWorking = waitBoxShowing();
                    disabledWhileWorking = !w->isEnabled();
                    heldWhileWorking = grid->isUpdating();
                });
                throw std::runtime_error("the server went away");
            },
            [&] { finished = true; }, {grid});
        QTRY_VERIFY(finished);
        QVERIFY(shownWhileWorking);
        QVERIFY(disabledWhileWorking);
        QVERIFY(heldWhileWorking);
        QVERIFY(!waitBoxShowing());
        QVERIFY(form.isEnabled());
        QVERIFY(!grid->isUpdating());
        Frm_WaitLoading1 = nullptr;
    }

    // A form closed while its step works is left alone: no hide step, no finishing step. The
    // box goes all the same, and the shared one stops counting.
    void formClosedMeanwhileIsNotTouched_data()
    {
        QTest::addColumn<bool>("sharedBox");
        QTest::newRow("the shared box") << true;
        QTest::newRow("a private box") << false;
    }
    void formClosedMeanwhileIsNotTouched()
    {
        QFETCH(bool, sharedBox);
        std::unique_ptr<TFrm_WaitLoading1> box(sharedBox ? new TFrm_WaitLoading1 : nullptr);
        Frm_WaitLoading1 = box.get();
        auto *form = new QWidget;
        form->show();
        QSemaphore go;
        std::atomic_bool workStarted = false, workEnded = false;
        bool finished = false;
        StartWaitStep(
            form, WaitLoadText,
            [&](const QPointer<QWidget> &) {
                workStarted = true;
                go.acquire();
                workEnded = true;
            },
            [&] { finished = true; });
        QVERIFY(!form->isEnabled());   // from the start, not only once the worker runs
        QTRY_VERIFY(workStarted);
        QVERIFY(waitBoxShowing());
        delete form;
        go.release();
        QTRY_VERIFY(workEnded);
        QVERIFY(WaitForWorkers(WorkerExitLimit));
        QCoreApplication::processEvents();
        QVERIFY(!finished);
        QVERIFY(!waitBoxShowing());
        if (box)
            QVERIFY(!box->isCounting());
        Frm_WaitLoading1 = nullptr;
    }

    // What the steps hold is let go on the form's thread (a table its grid watches must not end
    // on the worker, beside the form's closing), also when the form has gone meanwhile: the end
    // of a write step still runs there then.
    void stepsAreLetGoOnTheFormsThread_data()
    {
        QTest::addColumn<bool>("formStays");
        QTest::newRow("form open") << true;
        QTest::newRow("form closed meanwhile") << false;
    }
    void stepsAreLetGoOnTheFormsThread()
    {
        QFETCH(bool, formStays);
        // Tells the thread it ended on; the place outlives the test, whichever thread ends last.
        using EndedOn = std::shared_ptr<std::atomic<QThread *>>;
        struct Probe {
            explicit Probe(EndedOn on) : endedOn(std::move(on)) {}
            ~Probe() { *endedOn = QThread::currentThread(); }
            EndedOn endedOn;
        };
        const EndedOn workHeldEndedOn = std::make_shared<std::atomic<QThread *>>(nullptr);
        const EndedOn finishedHeldEndedOn = std::make_shared<std::atomic<QThread *>>(nullptr);
        auto *form = new QWidget;
        form->show();
        QSemaphore go;
        std::atomic_bool workStarted = false, workEnded = false;
        {
            auto workHeld = std::make_shared<Probe>(workHeldEndedOn);
            auto finishedHeld = std::make_shared<Probe>(finishedHeldEndedOn);
            StartWaitStep(
                form, WaitLoadText,
                [workHeld, &go, &workStarted, &workEnded](const QPointer<QWidget> &) {
                    workStarted = true;
                    go.acquire();
                    workEnded = true;
                },
                [finishedHeld] {});
        }
        QTRY_VERIFY(workStarted);
        if (!formStays)
            delete form;
        go.release();
        QTRY_VERIFY(workEnded);
        QTRY_VERIFY(workHeldEndedOn->load() != nullptr);
        QTRY_VERIFY(finishedHeldEndedOn->load() != nullptr);
        if (formStays)
            delete form;
        QCOMPARE(workHeldEndedOn->load(), QThread::currentThread());
        QCOMPARE(finishedHeldEndedOn->load(), QThread::currentThread());
        QVERIFY(WaitForWorkers(WorkerExitLimit));
    }

    // A wait that blocks its caller and a wait step overlap on one form: whichever ends first,
    // the box stays and the form takes no input until the other has ended too.
    void overlappingWaitsKeepTheBoxUntilTheLast_data()
    {
        QTest::addColumn<bool>("stepEndsFirst");
        QTest::newRow("the step ends first") << true;
        QTest::newRow("the blocking wait ends first") << false;
    }
    void overlappingWaitsKeepTheBoxUntilTheLast()
    {
        QFETCH(bool, stepEndsFirst);
        TFrm_WaitLoading1 box;
        Frm_WaitLoading1 = &box;
        QWidget form;
        form.show();
        const QPointer<QWidget> formHere(&form);
        QSemaphore stepGo, stepEnded;
        bool finished = false;
        const auto startStep = [&] {
            StartWaitStep(&form, WaitLoadText, [&](const QPointer<QWidget> &) { stepGo.acquire(); }, [&] {
                finished = true;
                stepEnded.release();
            });
        };
        bool waitingAfterTheStep = false;
        if (stepEndsFirst)
            startStep();
        RunWaitStep(&form, WaitSaveText, [&] {
            if (!stepEndsFirst) {
                Synchronize(formHere, [&](QWidget *) { startStep(); });
                return;
            }
            stepGo.release();
            stepEnded.acquire();
            Synchronize(formHere, [&](QWidget *f) { waitingAfterTheStep = waitBoxShowing() && !f->isEnabled(); });
        });
        if (stepEndsFirst) {
            QVERIFY(finished);
            QVERIFY(waitingAfterTheStep);
        } else {
            QVERIFY(!finished);
            QVERIFY(waitBoxShowing());
            QVERIFY(!form.isEnabled());
            stepGo.release();
            QTRY_VERIFY(finished);
        }
        QVERIFY(!waitBoxShowing());
        QVERIFY(form.isEnabled());
        QVERIFY(WaitForWorkers(WorkerExitLimit));
        Frm_WaitLoading1 = nullptr;
    }

    void enterMovesAlongTheChain()
    {
        QWidget form;
        auto *layout = new QVBoxLayout(&form);
        auto *first = new QLineEdit, *second = new QLineEdit, *third = new QLineEdit;
        for (QWidget *w : {first, second, third})
            layout->addWidget(w);
        int ranAtLast = 0;
        new EnterChain({first, second, third}, [&] { ++ranAtLast; });
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));

        first->setFocus();
        QTest::keyClick(first, Qt::Key_Return);
        QVERIFY(second->hasFocus());
        QTest::keyClick(second, Qt::Key_Enter);
        QVERIFY(third->hasFocus());
        QSignalSpy returned(third, &QLineEdit::returnPressed);
        QTest::keyClick(third, Qt::Key_Return);
        QCOMPARE(ranAtLast, 1);
        QCOMPARE(returned.count(), 0);   // the chain took the key
        QTest::keyClick(third, Qt::Key_Tab);
        QCOMPARE(ranAtLast, 1);
    }

    // A chain that goes on into a page behind another one brings that page to the front, also a
    // page inside a page; a field outside the pages leaves the shown page as it is.
    void enterShowsThePageItMovesInto()
    {
        QWidget form;
        auto *layout = new QVBoxLayout(&form);
        auto *header = new QLineEdit;
        auto *tabs = new QTabWidget, *inner = new QTabWidget;
        auto *basic = new QWidget;
        auto *rights = new QLineEdit;
        auto *birthday = new QLineEdit(basic), *other = new QLineEdit;
        auto *stack = new QStackedWidget;
        auto *first = new QLineEdit, *second = new QLineEdit;
        stack->addWidget(first);
        stack->addWidget(second);
        inner->addTab(other, QStringLiteral("其他"));
        inner->addTab(stack, QStringLiteral("更多"));
        tabs->addTab(basic, QStringLiteral("基本信息"));
        tabs->addTab(rights, QStringLiteral("权限设置"));
        tabs->addTab(inner, QStringLiteral("其他信息"));
        layout->addWidget(header);
        layout->addWidget(tabs);
        auto *footer = new QLineEdit;
        layout->addWidget(footer);
        new EnterChain({header, birthday, second, footer});
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));

        tabs->setCurrentWidget(rights);
        header->setFocus();
        QTest::keyClick(header, Qt::Key_Return);
        QCOMPARE(tabs->currentWidget(), basic);
        QVERIFY(birthday->hasFocus());
        QTest::keyClick(birthday, Qt::Key_Return);
        QCOMPARE(tabs->currentWidget(), inner);
        QCOMPARE(inner->currentWidget(), stack);
        QCOMPARE(stack->currentWidget(), second);
        QVERIFY(second->hasFocus());
        QTest::keyClick(second, Qt::Key_Return);
        QCOMPARE(tabs->currentWidget(), inner);
        QVERIFY(footer->hasFocus());
    }

    void lastWidgetWithoutActionKeepsItsEnter()
    {
        QWidget form;
        auto *layout = new QVBoxLayout(&form);
        auto *edit = new QLineEdit, *last = new QLineEdit;
        layout->addWidget(edit);
        layout->addWidget(last);
        new EnterChain({edit, last});
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QSignalSpy returned(last, &QLineEdit::returnPressed);
        last->setFocus();
        QTest::keyClick(last, Qt::Key_Return);
        QCOMPARE(returned.count(), 1);
    }

    void failedReadKeepsTheRowsAndSaysWhy_data()
    {
        QTest::addColumn<QByteArray>("reply");   // the second read's whole response
        QTest::addColumn<QString>("told");
        QTest::addColumn<int>("rowsAfter");
        const QByteArray page = pageOf({"新"});
        const QByteArray whole = CaptureServer::httpResponse(200, page);
        QTest::newRow("cut half-way") << whole.left(whole.size() - page.size() / 2)
                                      << TransportFaultText(TransportFault::Reset) << 2;
        QTest::newRow("unreadable") << CaptureServer::httpResponse(200, "<html>busy</html>")
                                    << TransportFaultText(TransportFault::Other) << 2;
        QTest::newRow("refused") << CaptureServer::httpResponse(200, R"({"result":[{"msg":"没有权限！"}]})")
                                 << QStringLiteral("没有权限！") << 0;
    }

    // A read that fails after one that showed rows: the grid keeps them, and the user is told why;
    // a refusal is told and empties the grid.
    void failedReadKeepsTheRowsAndSaysWhy()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, told);
        QFETCH(int, rowsAfter);
        CaptureServer server;
        const QByteArray first = CaptureServer::httpResponse(200, pageOf({"甲", "乙"}));
        auto reads = std::make_shared<std::atomic<int>>(0);
        server.setResponder([first, reply, reads](const CapturedRequest &) -> std::optional<QByteArray> {
            return (*reads)++ == 0 ? first : reply;
        });
        BaseUrl = server.url() + QStringLiteral("/ROVAro/5.1/TServerMethods1/");
        QWidget form;
        auto *grid = new GridView(&form);
        MemTable shown;
        grid->setTable(&shown);
        form.show();
        ModalDriver driver;
        QStringList seen;
        const auto read = [&] {
            bool finished = false;
            StartReadStep(
                &form,
                [&shown](const QPointer<QWidget> &) {
                    HttpClient client;
                    return ReadKeepingRows(shown, [&](MemTable &rows) {
                        return PostGetPackData(rows, client, 0, QStringLiteral("v"), QStringLiteral("*"), QString(),
                                               1, QString());
                    });
                },
                [&] { finished = true; }, {grid});
            return QTest::qWaitFor([&] { return finished; }, 10000);
        };
        QVERIFY(read());
        QCOMPARE(shown.rowCount(), 2);
        QCOMPARE(grid->rowCount(), 2);
        driver.answerMessage(QStringLiteral("确定"), &seen);
        QVERIFY(read());
        QCOMPARE(seen, QStringList{told});
        QCOMPARE(shown.rowCount(), rowsAfter);
        QCOMPARE(grid->rowCount(), rowsAfter);
        if (rowsAfter > 0)
            QCOMPARE(shown.value(1, u"name").toString(), QStringLiteral("乙"));
        QVERIFY(driver.unexpected.isEmpty());
    }
};

QTEST_MAIN(TestKitWait)
#include "tst_kit_wait.moc"
