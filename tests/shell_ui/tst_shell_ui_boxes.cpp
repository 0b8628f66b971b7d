// Wait box, batch result box, about box and the tip of a file or address no program opens.
#include "About.h"
#include "Clt_ShowBillInfo.h"
#include "LoginState.h"
#include "Messages.h"
#include "ModalDriver.h"
#include "ServerTools.h"
#include "WaitLoading1.h"
#include "WriteOnce.h"

#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>


// An xdg-open of a folder of its own, alone on PATH while it lives: it notes what it was asked
// to open, one line each, and exits with the code given.
class FakeXdgOpen {
public:
    // Writes a shell script that appends its first argument to the file "opened" in the same
    // folder and then exits with exitCode; for example, FakeXdgOpen(3) ends its script with "exit
    // 3". The old PATH is kept in path_ for the destructor.
    explicit FakeXdgOpen(int exitCode) : path_(qgetenv("PATH"))
    {
        QFile script(folder_.filePath(QStringLiteral("xdg-open")));
        script.open(QIODevice::WriteOnly);
        script.write(QStringLiteral("#!/bin/sh\necho \"$1\" >> \"%1\"\nexit %2\n")
                         .arg(folder_.filePath(QStringLiteral("opened")))
                         .arg(exitCode)
                         .toUtf8());
        // Without the owner execute bit, the PATH search would not run the script as a program.
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        script.close();
        // The fake folder is searched first, so its xdg-open shadows any in /usr/bin or /bin.
        qputenv("PATH", folder_.path().toLocal8Bit() + ":/usr/bin:/bin");
    }
    // Puts the saved PATH back, so that later tests see the environment as it was.
    ~FakeXdgOpen() { qputenv("PATH", path_); }

    QStringList opened() const
    {
        // If nothing was opened, the file does not exist, the open fails, readAll gives nothing
        // and the list comes back empty.
        QFile file(folder_.filePath(QStringLiteral("opened")));
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir folder_;
    QByteArray path_;
};

// True once no xdg-open started by the program runs any more (its end has been told).
bool OpenersEnded()
{
    // Counts the QProcess objects still parented to the application; QTRY_VERIFY polls this with
    // the event loop running, so their ends can be handled meanwhile.
    return qApp->findChildren<QProcess *>().isEmpty();
}

class TestShellUiBoxes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void elapsedText_data();
    void elapsedText();
    void counterCountsAndRestarts();
    void sharedBoxDisablesAndEnablesForm();
    void privateBoxLivesForOneWait();

    void emptyFailuresShowNoBox();
    void failureBoxListsLinesAndClosesOnEsc();
    void unknownOutcomesListedApart_data();
    void unknownOutcomesListedApart();

    void versionText();
    void linksCopyTextAndOpenUrl();
    void aboutClosesOnEsc();
    void nothingToOpenWithIsTold();
    void desktopOpenerFailureIsTold_data();
    void desktopOpenerFailureIsTold();
};

void TestShellUiBoxes::initTestCase()
{
    // Fills the global start values and texts that the boxes read, before any test builds one.
    InitStartValues();
    InitGlobalTexts();
}

void TestShellUiBoxes::elapsedText_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    // Only whole seconds are shown: 999 ms still reads 0 and 2500 ms reads 2. Minutes are not
    // split out, so 61999 ms reads 61.
    QTest::newRow("start") << qint64(0) << QStringLiteral("用时0秒");
    QTest::newRow("just under a second") << qint64(999) << QStringLiteral("用时0秒");
    QTest::newRow("one second") << qint64(1000) << QStringLiteral("用时1秒");
    QTest::newRow("truncated") << qint64(2500) << QStringLiteral("用时2秒");
    QTest::newRow("over a minute") << qint64(61999) << QStringLiteral("用时61秒");
}

void TestShellUiBoxes::elapsedText()
{
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(ElapsedSecondsText(ms), text);
}

void TestShellUiBoxes::counterCountsAndRestarts()
{
    TFrm_WaitLoading1 box;
    QVERIFY(box.isCounting());   // counts from its creation
    // Restarting right after creation sets the shown time back to 0.
    box.StartRunTimer();
    QCOMPARE(box.elapsedText(), QStringLiteral("用时0秒"));
    // Nothing calls the tick by hand here, so the box's own timer must reach 1 second within 3 s.
    QTRY_COMPARE_WITH_TIMEOUT(box.elapsedText(), QStringLiteral("用时1秒"), 3000);

    box.StartRunTimer();   // a second show without a hide counts from 0 again
    // Calling the tick slot by hand makes the check read a text refreshed after the restart.
    box.Timer_RunTimer();
    QCOMPARE(box.elapsedText(), QStringLiteral("用时0秒"));

    // The comma expression ticks before every read, so each poll sees a fresh text while time
    // passes.
    QTRY_COMPARE_WITH_TIMEOUT((box.Timer_RunTimer(), box.elapsedText()), QStringLiteral("用时1秒"), 3000);
    box.StopRunTimer();
    QVERIFY(!box.isCounting());
    // Stopping also sets the text back to 0 seconds.
    QCOMPARE(box.elapsedText(), QStringLiteral("用时0秒"));
}

void TestShellUiBoxes::sharedBoxDisablesAndEnablesForm()
{
    QWidget form;
    form.show();
    TFrm_WaitLoading1 shared;
    // With the shared global box set, ShowFormWait is expected to use it and make no private box,
    // which the isNull check confirms.
    Frm_WaitLoading1 = &shared;
    // Stopped first, so that the later counting check proves ShowFormWait started it.
    shared.StopRunTimer();

    ShowFormWait(&form, true, WaitSaveText);
    QVERIFY(shared.isVisible());
    QVERIFY(shared.isCounting());
    QCOMPARE(shared.message(), QStringLiteral("正在保存数据，请稍候......"));
    QVERIFY(!form.isEnabled());
    QVERIFY(StartupWaitForm.isNull());

    ShowFormWait(&form, false, QString());
    // Cleared before the checks, so a failing QVERIFY cannot leave the global pointing at this
    // stack box for later tests.
    Frm_WaitLoading1 = nullptr;
    QVERIFY(!shared.isVisible());
    QVERIFY(!shared.isCounting());
    QCOMPARE(shared.elapsedText(), QStringLiteral("用时0秒"));
    QVERIFY(form.isEnabled());
}

void TestShellUiBoxes::privateBoxLivesForOneWait()
{
    QWidget form;
    form.show();
    // A leftover shared box from an earlier test would send ShowFormWait down the shared path
    // instead.
    QVERIFY(!Frm_WaitLoading1);

    ShowFormWait(&form, true, WaitConnectText);
    QVERIFY(!StartupWaitForm.isNull());
    // The private box must be a separate window owned by the form. StartupWaitForm goes null after
    // the hide, so it tracks the box's deletion.
    QCOMPARE(StartupWaitForm->parentWidget(), &form);
    QVERIFY(StartupWaitForm->isWindow());
    QVERIFY(StartupWaitForm->isVisible());
    QVERIFY(StartupWaitForm->isCounting());
    QCOMPARE(StartupWaitForm->message(), QStringLiteral("正在连接服务器，请稍候......"));
    QVERIFY(!form.isEnabled());

    ShowFormWait(&form, false, QString());
    QVERIFY(StartupWaitForm.isNull());
    QVERIFY(form.isEnabled());
}

void TestShellUiBoxes::emptyFailuresShowNoBox()
{
    ModalDriver driver;
    QWidget list;
    // An empty failure text should open nothing. The wait gives a queued box time to appear, and
    // ModalDriver would record such a box as unexpected.
    TFrm_Clt_ShowBillInfo::ShowFailures(&list, QString());
    QTest::qWait(100);
    QVERIFY(driver.unexpected.isEmpty());
}

void TestShellUiBoxes::failureBoxListsLinesAndClosesOnEsc()
{
    ModalDriver driver;
    QString caption, lines;
    QString exitText;
    bool exitFocused = false;
    bool closedByEsc = false;
    // The handler runs while the modal box is open. It copies what it sees into locals and closes
    // the box with Escape; the checks come after ShowFailures returns.
    driver.expect([&](TFrm_Clt_ShowBillInfo *box) {
        caption = box->windowTitle();
        lines = box->findChild<QPlainTextEdit *>(QStringLiteral("Memo1"))->toPlainText();
        QPushButton *exitButton = box->findChild<QPushButton *>(QStringLiteral("BitBtn3"));
        QVERIFY(exitButton);
        exitText = exitButton->text();
        exitFocused = box->focusWidget() == exitButton;
        QTest::keyClick(box, Qt::Key_Escape);
        closedByEsc = !box->isVisible();
    });
    QWidget list;
    TFrm_Clt_ShowBillInfo::ShowFailures(
        &list, BatchFailureLine(BatchKind::DeleteOrAudit, 2, QStringLiteral("删除失败！"))
                   + BatchFailureLine(BatchKind::DeleteOrAudit, 1, QStringLiteral("已审核")));
    // A pending count of 0 shows that the expected box really appeared and was handled.
    QCOMPARE(driver.pending(), 0);
    QCOMPARE(caption, QStringLiteral("提示"));
    // Lines keep the order given, not sorted by number, and each ends with a newline, hence the
    // empty last part after split.
    QCOMPARE(lines.split('\n'), (QStringList{QStringLiteral("序号2：删除失败！"), QStringLiteral("序号1：已审核"), QString()}));
    QCOMPARE(exitText, QStringLiteral("退出(&C)"));
    QVERIFY(exitFocused);
    QVERIFY(closedByEsc);
}

void TestShellUiBoxes::unknownOutcomesListedApart_data()
{
    QTest::addColumn<QString>("failures");   // as the batch walk gives them
    QTest::addColumn<QString>("shown");      // the memo's text
    QTest::addColumn<bool>("failedHeading");
    const QString unknownHeader = QStringLiteral("以下记录的结果未知，请刷新后查看：\n");
    const QString deleteLines = BatchFailureLine(BatchKind::DeleteOrAudit, 3, QStringLiteral("删除失败！"))
        + BatchFailureLine(BatchKind::DeleteOrAudit, 2, UnknownOutcomeText)
        + BatchFailureLine(BatchKind::DeleteOrAudit, 1, UnknownOutcomeText);
    // Lines whose text is UnknownOutcomeText move under unknownHeader with only their number,
    // after a blank line. Plain failures stay on top with their text.
    QTest::newRow("failed only") << BatchFailureLine(BatchKind::DeleteOrAudit, 2, QStringLiteral("删除失败！"))
                                 << "序号2：删除失败！\n" << true;
    // Rows 3, 2 and 1 give the row 3 failure line, then a blank line, the header, and the bare
    // "序号2" and "序号1".
    QTest::newRow("failed and unknown") << deleteLines << "序号3：删除失败！\n\n" + unknownHeader + "序号2\n序号1\n" << true;
    // Update numbering puts a colon between 序号 and the number, unlike delete or audit. With no
    // outright failure, the failed heading is hidden.
    QTest::newRow("unknown only, update numbering")
        << BatchFailureLine(BatchKind::Update, 4, UnknownOutcomeText) << unknownHeader + "序号：4\n" << false;
    // An error line carries no number and reads as 操作失败：…！. It counts as failed and is listed
    // above the unknown block, even though it came after the unknown line.
    QTest::newRow("an error after an unknown outcome")
        << BatchFailureLine(BatchKind::DeleteOrAudit, 5, UnknownOutcomeText)
               + BatchErrorLine(BatchKind::DeleteOrAudit, QStringLiteral("程序出错"))
        << "操作失败：程序出错！\n\n" + unknownHeader + "序号5\n" << true;
}

void TestShellUiBoxes::unknownOutcomesListedApart()
{
    QFETCH(QString, failures);
    QFETCH(QString, shown);
    QFETCH(bool, failedHeading);
    TFrm_Clt_ShowBillInfo box;
    box.setFailureText(failures);
    QCOMPARE(box.failureText(), shown);
    // Label3, Label1 and Label2 must all be shown or all be hidden, together with the failed
    // heading.
    for (const char *label : {"Label3", "Label1", "Label2"})
        QCOMPARE(box.findChild<QLabel *>(QLatin1String(label))->isVisibleTo(&box), failedHeading);
}

void TestShellUiBoxes::versionText()
{
    // The bracket holds A with SrvActDbVer and S with SrvSysDbVer, so 13 and 7 give [A13-S7] after
    // the version and build.
    SrvActDbVer = 13;
    SrvSysDbVer = 7;
    QCOMPARE(ClientVersionText(), QStringLiteral("V5.1(Build2022031401)[A13-S7]"));
    TFrm_About about;
    about.show();
    QCOMPARE(about.findChild<QLabel *>(QStringLiteral("LB_Ver"))->text(),
             QStringLiteral("V5.1(Build2022031401)[A13-S7]"));
    QCOMPARE(about.findChild<QLabel *>(QStringLiteral("LB_CopyRight_L"))->text(), FooterLongText);
    QCOMPARE(about.windowTitle(), QStringLiteral("关于我们..."));
}

void TestShellUiBoxes::linksCopyTextAndOpenUrl()
{
    // Exit code 0 makes each open succeed, so no message box is expected.
    const FakeXdgOpen xdgOpen(0);
    TFrm_About about;
    about.show();

    auto *site = about.findChild<QLabel *>(QStringLiteral("LB_OfficialURL"));
    QCOMPARE(site->text(), MakerWebUrl);
    // A click copies the label's text to the clipboard and also hands the address to xdg-open.
    QTest::mouseClick(site, Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), MakerWebUrl);

    auto *chat = about.findChild<QLabel *>(QStringLiteral("LB_QQ"));
    QTest::mouseClick(chat, Qt::LeftButton);
    // The chat label copies MakerChatAccount but opens MakerChatUrl.
    QCOMPARE(QGuiApplication::clipboard()->text(), MakerChatAccount);
    // Both openers must end before the log file is read, or a line could still be missing.
    QTRY_VERIFY(OpenersEnded());
    QStringList opened = xdgOpen.opened();
    opened.sort();   // the two run side by side
    // The fake logs its argument, which is the URL in fully encoded form.
    QStringList expected{QUrl(MakerWebUrl).toString(QUrl::FullyEncoded), QUrl(MakerChatUrl).toString(QUrl::FullyEncoded)};
    expected.sort();
    QCOMPARE(opened, expected);
}

void TestShellUiBoxes::aboutClosesOnEsc()
{
    TFrm_About about;
    about.show();
    QTest::keyClick(&about, Qt::Key_Escape);
    QVERIFY(!about.isVisible());
}

// Without a desktop helper (no program on the path, no handler) each command says what it could
// not open, instead of nothing happening.
void TestShellUiBoxes::nothingToOpenWithIsTold()
{
    QTemporaryDir emptyPath;
    const QByteArray path = qgetenv("PATH");
    // PATH holds only an empty folder, so no xdg-open can be found; BROWSER is removed as well.
    qputenv("PATH", emptyPath.path().toLocal8Bit());
    qunsetenv("BROWSER");
    // ExeDir points at that empty folder, so the folder command has a real path to name in its
    // message.
    ExeDir = emptyPath.path();
    const struct {
        void (*command)();
        QString what;
    } commands[] = {{&OpenProgramFolder, QDir::toNativeSeparators(ExeDir)}, {&OpenMakerWebSite, MakerWebUrl},
                    {&OpenCalculator, QStringLiteral("计算器")}};
    for (const auto &command : commands) {
        ModalDriver driver;
        QStringList seen;
        driver.answerMessage(QStringLiteral("确定"), &seen);
        command.command();
        // The message names the native-separator path, the URL, or the calculator text, depending
        // on the command.
        QCOMPARE(seen, QStringList{QStringLiteral("无法打开：") + command.what + QStringLiteral("（系统中没有可以打开它的程序）")});
        QVERIFY(driver.unexpected.isEmpty());
    }
    qputenv("PATH", path);
}

void TestShellUiBoxes::desktopOpenerFailureIsTold_data()
{
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("told");
    QTest::newRow("opened") << 0 << false;
    // The rows cover exit 0 and two nonzero codes; only exit 0 stays silent.
    QTest::newRow("no program for it") << 3 << true;
    QTest::newRow("its program failed") << 4 << true;
}

// xdg-open is there, but whether a program took the file shows only when it ends.
void TestShellUiBoxes::desktopOpenerFailureIsTold()
{
    QFETCH(int, exitCode);
    QFETCH(bool, told);
    const FakeXdgOpen xdgOpen(exitCode);
    // A name with non-ASCII characters and a space checks that xdg-open receives the plain local
    // path, not a file URL.
    const QString file = QDir(QDir::tempPath()).filePath(QStringLiteral("导入模板 1.xls"));
    QWidget owner;
    owner.show();
    ModalDriver driver;
    QStringList seen;
    // When no box is expected, none is answered, so an unwanted one lands in driver.unexpected.
    if (told)
        driver.answerMessage(QStringLiteral("确定"), &seen);
    OpenWithDesktop(QUrl::fromLocalFile(file), &owner);
    // The failure is known only at exit, so the message comes after the process ends; wait for
    // that before checking.
    QTRY_VERIFY(OpenersEnded());
    QCOMPARE(xdgOpen.opened(), QStringList{file});
    QCOMPARE(seen, told ? QStringList{NothingOpensText(QDir::toNativeSeparators(file))} : QStringList());
    QVERIFY(driver.unexpected.isEmpty());
}

QTEST_MAIN(TestShellUiBoxes)
#include "tst_shell_ui_boxes.moc"
