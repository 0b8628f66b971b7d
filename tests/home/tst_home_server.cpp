// The home page against a real appserver on a free loopback port: today's notices and the
// reminders on the written page, a notice link that opens the viewer and raises the read
// count, the print-style synchronisation of the demo's styles and with one failing download,
// and the server tools.
#include "CaptureServer.h"
#include "Clt_CallboardQuery1.h"
#include "DataSetStream.h"
#include "LocalStore.h"
#include "LoggedInClient.h"
#include "LoginState.h"
#include "ModalDriver.h"
#include "PrintStyleSync.h"
#include "Requests.h"
#include "RunningServer.h"
#include "ServerTools.h"
#include "TextHelpers.h"
#include "XT_Welcome.h"
#include "TestWrites.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <QTextBrowser>

namespace {

// Formats to the second, e.g. 2024-05-06 12:00:00. The tests write this form into the server and
// local style tables and compare LocalRow's last value against it.
QString Stamp(const QDateTime &moment)
{
    return moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Adds a notice whose content is "内容：" plus its title, posted by operator 1 at its start time,
// with a read count of 0. It returns max(callboardid), which is the new row's id as long as it
// holds the largest id.
qint64 AddNotice(AppServer &app, const QString &title, const QDateTime &start, const QDateTime &end)
{
    auto db = app.pool().acquire();
    db->run(QStringLiteral("INSERT INTO oa_callboard (title, content, startdate, enddate, opdate, opid, viewcnt) "
                           "VALUES (?,?,?,?,?,1,0)"),
            {title, QStringLiteral("内容：") + title, Stamp(start), Stamp(end), Stamp(start)});
    return db->scalar(QStringLiteral("SELECT max(callboardid) FROM oa_callboard")).toLongLong();
}

// Adds a server style row: DefaultName is the style name plus "模板" and MydefineName is the name
// plus "标题". It has flag1 = flag2 = 1, qty 3, defaultstyle 1, remark 服务器备注, uploader 管理员 with
// account 1, and the given upload time.
void AddServerStyle(AppServer &app, const QString &printFile, const QString &stylename, int curno,
                    const QDateTime &posted)
{
    auto db = app.pool().acquire();
    db->run(QStringLiteral("INSERT INTO pr_printcfg (PrintFile, stylename, DefaultName, MydefineName, curno, flag1, "
                           "flag2, qty, defaultstyle, remark, postop, postaccountid, postdatetime) "
                           "VALUES (?,?,?,?,?,1,1,3,1,?,?,1,?)"),
            {printFile, stylename, stylename + QStringLiteral("模板"), stylename + QStringLiteral("标题"), curno,
             QStringLiteral("服务器备注"), QStringLiteral("管理员"), Stamp(posted)});
}

// For the tests that lay out a server list of their own.
void ClearServerStyles(AppServer &app)
{
    // Deletes every row, the demo's included, so the pending count comes only from the rows a test
    // adds.
    app.pool().acquire()->run(QStringLiteral("DELETE FROM pr_printcfg"));
}

// An empty array also means the file could not be opened, so a caller comparing two files checks
// first that the expected one is not empty.
QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A template the report reader reads, told apart by its memo's text.
QByteArray TinyTemplate(const QByteArray &text)
{
    // The text goes into the memo's Text attribute as it is, without escaping; the callers pass
    // plain ASCII words.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><TfrxReport><TfrxReportPage Name=\"P\">"
           "<TfrxReportTitle Name=\"T\" Height=\"20\"><TfrxMemoView Name=\"M\" Width=\"80\" Height=\"20\" Text=\""
        + text + "\"/></TfrxReportTitle></TfrxReportPage></TfrxReport>";
}

void PutTemplate(AppServer &app, const QString &printFile, const QByteArray &bytes)
{
    // The file lands in the server's templates folder under the print file name, where the
    // server's downloads read it.
    QFile file(QDir(app.settings().templatesDir).filePath(printFile));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Reads this client's local printcfg row for the print file. The twelve values come in select
// order: 0 stylename, 8 remark, 9 postop, 10 postaccountid, 11 postdatetime, the rest in between.
// Tests edit these indices to build expected rows. It returns an empty list when the query fails
// or no row exists.
QStringList LocalRow(const QString &printFile)
{
    QSqlQuery query(LocalStore::database(LocalFile::PrintCfg));
    query.prepare(QStringLiteral("select stylename, DefaultName, MydefineName, curno, flag1, flag2, qty, defaultstyle, "
                                 "remark, postop, postaccountid, postdatetime from printcfg where PrintFile=?"));
    query.addBindValue(printFile);
    if (!query.exec() || !query.next())
        return {};
    QStringList values;
    // 12 matches the number of columns in the select above.
    for (int i = 0; i < 12; ++i)
        values << query.value(i).toString();
    return values;
}

} // namespace

// Each test starts from its own server and logged-in client made in init(). welcome_ holds the
// page that the last loadedWelcome() call made.
class TestHomeServer : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void pageShowsTodaysNoticesAndTheReminders();
    void failedStockWarningsStillShowThePage();
    void missingNavigatorFolderIsMadeOrTold();
    void noticeLinkOpensTheViewerAndCountsTheReading();
    void freshClientSyncsTheDemoStyles();
    void syncWithOneFailingDownloadSaysSo();
    void styleWithoutTitlesOrRemarkIsStored();
    void styleEditedHereSurvivesTheSync();
    void refreshJobs();
    void backupAndItsDownload();
    void unreachableServerGivesThePresets();

private:
    TFrm_XT_Welcome *loadedWelcome();
    QStringList syncFromThePage(TFrm_XT_Welcome *welcome);

    std::unique_ptr<RunningServer> server_;
    std::unique_ptr<LoggedInClient> client_;
    std::unique_ptr<TFrm_XT_Welcome> welcome_;
};

// Runs before every test. The client logs in against this test's server port, and the Navigator
// folder is made; mkpath also succeeds when it already exists.
void TestHomeServer::init()
{
    server_ = std::make_unique<RunningServer>();
    QVERIFY(server_->isListening());
    client_ = std::make_unique<LoggedInClient>();
    QVERIFY2(client_->startWith(server_->port()), qPrintable(client_->error()));
    QVERIFY(QDir().mkpath(ExeDir + QStringLiteral("/Navigator")));
}

// Destroys in the reverse order of creation: the page, then the client, then the server both talk
// to.
void TestHomeServer::cleanup()
{
    welcome_.reset();
    client_.reset();
    server_.reset();
}

// Replaces any earlier page, destroying it, and returns null when the load has not finished within
// 10 s, so callers only need QVERIFY on the result.
TFrm_XT_Welcome *TestHomeServer::loadedWelcome()
{
    welcome_ = std::make_unique<TFrm_XT_Welcome>();
    // The spy exists before show() so that a load finishing during show() is still counted.
    QSignalSpy loaded(welcome_.get(), &TFrm_XT_Welcome::WelcomeLoadFinished);
    welcome_->show();
    if (!loaded.wait(10000))
        return nullptr;
    return welcome_.get();
}

// The reminder's link confirmed and its tip closed: the texts shown, once the page has loaded
// again; empty when the tip did not come or another box did.
QStringList TestHomeServer::syncFromThePage(TFrm_XT_Welcome *welcome)
{
    // The answers are taken in order: "是" for the confirmation, then "确定" for the result tip. Each
    // box's text is appended to seen, so value(0) is the question and value(1) the outcome.
    ModalDriver driver;
    QStringList seen;
    driver.answerMessage(QStringLiteral("是"), &seen);
    driver.answerMessage(QStringLiteral("确定"), &seen);
    // Created before the link is dispatched, so the reload that follows the sync is not missed.
    QSignalSpy reloaded(welcome, &TFrm_XT_Welcome::WelcomeLoadFinished);
    welcome->DispatchLink(QUrl(QStringLiteral("ShowForm_DYYS")));
    // Both boxes must have been seen and the page reloaded within 10 s. Any box the driver did not
    // expect also gives an empty list.
    if (!QTest::qWaitFor([&] { return seen.size() == 2 && !reloaded.isEmpty(); }, 10000) || !driver.unexpected.isEmpty())
        return {};
    return seen;
}

// A Navigator folder removed since the install is made again for the page; where it cannot be
// made (a file of its name stands there), the page's place says why.
void TestHomeServer::missingNavigatorFolderIsMadeOrTold()
{
    const QString folder = ExeDir + QStringLiteral("/Navigator");
    const QString aside = ExeDir + QStringLiteral("/Navigator.aside");
    // Clears a copy left over from an earlier run so the rename below cannot fail on it.
    QDir(aside).removeRecursively();
    QVERIFY(QDir().rename(folder, aside));
    // Runs even when a check returns early. It removes a blocking file or a remade folder, then
    // puts the original folder back.
    const auto restore = qScopeGuard([&] {
        QFile::remove(folder);
        QDir(folder).removeRecursively();
        QDir().rename(aside, folder);
    });
    TFrm_XT_Welcome *welcome = loadedWelcome();
    QVERIFY(welcome);
    QVERIFY(QFile::exists(TFrm_XT_Welcome::PagePath()));
    QCOMPARE(welcome->CppWebBrowser1->source(), QUrl::fromLocalFile(TFrm_XT_Welcome::PagePath()));
    QVERIFY(welcome->CppWebBrowser1->toPlainText().contains(QStringLiteral("内部公告")));

    welcome_.reset();
    QVERIFY(QDir(folder).removeRecursively());
    // An empty file named Navigator keeps the folder from being made, so writing index.html inside
    // it fails.
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    welcome = loadedWelcome();
    QVERIFY(welcome);
    const QString shown = welcome->CppWebBrowser1->toPlainText();
    // The page shows the write error in the place of the home page and names the file it could not
    // write.
    QVERIFY2(shown.startsWith(QStringLiteral("首页无法显示：无法写入文件")) && shown.contains(QStringLiteral("index.html")),
             qPrintable(shown));
}

void TestHomeServer::pageShowsTodaysNoticesAndTheReminders()
{
    // The styles are cleared so the print-style reminder counts 0 in this test.
    AppServer &app = server_->app();
    ClearServerStyles(app);
    const QDate today = QDate::currentDate();
    // One notice starts today at 23:59 and one ends today at 00:00:01; both are shown. The one
    // that ended at 23:59:59 yesterday and the one starting tomorrow at 00:00 are not, so the
    // check works on whole days.
    const qint64 startsToday = AddNotice(app, QStringLiteral("今天开始"), QDateTime(today, QTime(23, 59, 0)),
                                         QDateTime(today.addDays(5), QTime(0, 0)));
    const qint64 endsToday = AddNotice(app, QStringLiteral("今天结束<b>"), QDateTime(today.addDays(-5), QTime(8, 0)),
                                       QDateTime(today, QTime(0, 0, 1)));
    AddNotice(app, QStringLiteral("昨天结束"), QDateTime(today.addDays(-5), QTime(8, 0)),
              QDateTime(today.addDays(-1), QTime(23, 59, 59)));
    AddNotice(app, QStringLiteral("明天开始"), QDateTime(today.addDays(1), QTime(0, 0)),
              QDateTime(today.addDays(9), QTime(0, 0)));

    TFrm_XT_Welcome *welcome = loadedWelcome();
    QVERIFY(welcome);
    QFile page(TFrm_XT_Welcome::PagePath());
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(page.readAll());
    // The written file and the page's in-memory text must match exactly.
    QCOMPARE(html, welcome->PageText);

    // Newest first: the two of today, then the demo's three current notices.
    const qsizetype first = html.indexOf(QStringLiteral("ShowForm_NBGG%1\"").arg(endsToday));
    const qsizetype second = html.indexOf(QStringLiteral("ShowForm_NBGG%1\"").arg(startsToday));
    QVERIFY(first >= 0 && second > first);
    // The title's "<b>" appears escaped as &lt;b&gt;, so a title's markup is shown as text.
    QVERIFY(html.contains(QStringLiteral("1、今天结束&lt;b&gt;(管理员 发布于 ")));
    // The posting time shows hours and minutes only: today's ISO date followed by 23:59.
    QVERIFY(html.contains(QStringLiteral("2、今天开始(管理员 发布于 ") + today.toString(Qt::ISODate) + " 23:59)"));
    // Item 5 exists and item 6 does not: the two notices of today plus the demo's three, with
    // nothing more.
    QVERIFY(html.contains(QStringLiteral("5、")));
    QVERIFY(!html.contains(QStringLiteral("6、")));
    QVERIFY(!html.contains(QStringLiteral("昨天结束")));
    QVERIFY(!html.contains(QStringLiteral("明天开始")));
    QVERIFY(!html.contains(QStringLiteral("已过期的公告")));

    HttpClient client;
    // The expected stock counts are taken straight from the server's XT_Warn/ answer and compared
    // with the numbers the page shows.
    const std::optional<JsonFields> warn = PostJson(client, "XT_Warn/", CommonBody());
    QVERIFY(warn);
    MemTable counts;
    QVERIFY(LoadDataContent(warn->jsonText(u"datacontent").value_or(QByteArrayView()), counts));
    const StockWarnings expected = StockWarningsOf(counts);
    QVERIFY(expected.belowMinimum != expected.aboveMaximum);   // so that a swap would show
    QVERIFY(html.contains(QStringLiteral("需更新打印样式</a><span class=\"red\">(0)</span>")));
    QVERIFY(html.contains(QStringLiteral("低于最小库存</a><span class=\"red\">(%1)</span>").arg(expected.belowMinimum)));
    QVERIFY(html.contains(QStringLiteral("高于最大库存</a><span class=\"red\">(%1)</span>").arg(expected.aboveMaximum)));
    QVERIFY(welcome->CppWebBrowser1->toPlainText().contains(QStringLiteral("今天开始")));

    // With no differing print styles the reminder asks nothing.
    ModalDriver driver;
    welcome->DispatchLink(QUrl(QStringLiteral("ShowForm_DYYS")));
    QTest::qWait(100);
    QVERIFY(driver.unexpected.isEmpty());
}

void TestHomeServer::failedStockWarningsStillShowThePage()
{
    // Without the table it counts from, the server answers "XT_Warn/" with an error.
    server_->app().pool().acquire()->exec(
        QStringLiteral("PRAGMA legacy_alter_table=ON; ALTER TABLE aa_goods RENAME TO aa_goods_gone"));
    HttpClient client;
    const std::optional<JsonFields> warn = PostJson(client, "XT_Warn/", CommonBody());
    // A failure shows either as no answer or as an answer without datacontent.
    QVERIFY(!warn || !warn->text(u"datacontent").has_value());

    TFrm_XT_Welcome *welcome = loadedWelcome();
    QVERIFY(welcome);
    QVERIFY(welcome->PageText.contains(QStringLiteral("1、")));   // the demo's notices
    // When the warnings fail, both stock counts fall back to 0 while the notices still show.
    QVERIFY(welcome->PageText.contains(QStringLiteral("低于最小库存</a><span class=\"red\">(0)</span>")));
    QVERIFY(welcome->PageText.contains(QStringLiteral("高于最大库存</a><span class=\"red\">(0)</span>")));
    QVERIFY(welcome->CppWebBrowser1->toPlainText().contains(QStringLiteral("内部公告")));
}

void TestHomeServer::noticeLinkOpensTheViewerAndCountsTheReading()
{
    // The notice runs from yesterday to tomorrow, so it is current and listed on the page.
    const qint64 id = AddNotice(server_->app(), QStringLiteral("盘点通知"), QDateTime::currentDateTime().addDays(-1),
                                QDateTime::currentDateTime().addDays(1));
    TFrm_XT_Welcome *welcome = loadedWelcome();
    QVERIFY(welcome);
    RegisterCallboardViewer();
    ModalDriver driver;
    QString title, info, content;
    // The viewer fills its info line after its read, so the wait for it comes before its texts are
    // copied. Escape then closes the viewer.
    driver.expect([&](TFrm_Clt_CallboardQuery1 *viewer) {
        QTRY_VERIFY_WITH_TIMEOUT(!viewer->InfoText().isEmpty(), 5000);
        title = viewer->TitleText();
        info = viewer->InfoText();
        content = viewer->ContentText();
        QTest::keyClick(viewer, Qt::Key_Escape);
    });
    // The link arrives as a local file URL under Navigator, ending in ShowForm_NBGG and the id.
    welcome->DispatchLink(QUrl::fromLocalFile(ExeDir + QStringLiteral("/Navigator/ShowForm_NBGG%1").arg(id)));
    QCOMPARE(title, QStringLiteral("盘点通知"));
    QCOMPARE(content, QStringLiteral("内容：盘点通知"));
    QVERIFY(info.startsWith(QStringLiteral("发布人：管理员      发布时间：")));
    // The viewer shows the count from before this reading, 0. The 7 is the length of "内容：盘点通知":
    // three characters plus four.
    QVERIFY(info.endsWith(QStringLiteral("      阅读：0      字符数：7")));
    auto readCount = [&] {
        return server_->app().pool().acquire()->scalar(
            QStringLiteral("SELECT viewcnt FROM oa_callboard WHERE callboardid=?"), {id}).toInt();
    };
    // The count rises to 1 on the server; QTRY allows for the write arriving after the viewer
    // closed.
    QTRY_COMPARE_WITH_TIMEOUT(readCount(), 1, 5000);
    QVERIFY(driver.unexpected.isEmpty());

    // The placeholder item and an id that is no number open nothing.
    welcome->DispatchLink(QUrl(QStringLiteral("ShowForm_NBGG0")));
    welcome->DispatchLink(QUrl(QStringLiteral("ShowForm_NBGG%1 or 1=1").arg(id)));
    QTest::qWait(100);
    QVERIFY(driver.unexpected.isEmpty());
    QCOMPARE(readCount(), 1);
}

void TestHomeServer::freshClientSyncsTheDemoStyles()
{
    // The four factory rows were never downloaded and the second stock-in style is new.
    TFrm_XT_Welcome *welcome = loadedWelcome();
    QVERIFY(welcome);
    QCOMPARE(welcome->PendingStyleCount, 5);
    QVERIFY(welcome->PageText.contains(QStringLiteral("需更新打印样式</a><span class=\"red\">(5)</span>")));
    // Kept so the expected row after the sync can be built from it.
    const QStringList stockInBefore = LocalRow(QStringLiteral("Sample_otherin.fr3"));

    const QStringList seen = syncFromThePage(welcome);
    QCOMPARE(seen.value(1), QStringLiteral("同步成功！"));

    const QDir templates(server_->app().settings().templatesDir);
    // Each of the five served templates must be non-empty and must match byte for byte the copy in
    // the client's Print folder.
    for (const char *name : {"Sample_barcode.fr3", "Sample_otherin.fr3", "Sample_otherout.fr3", "Sample_quotation.fr3",
                             "Sample_otherin_yp.fr3"}) {
        const QByteArray served = FileBytes(templates.filePath(QString::fromLatin1(name)));
        QVERIFY2(!served.isEmpty(), name);
        QVERIFY2(FileBytes(ExeDir + QStringLiteral("/Print/") + QLatin1String(name)) == served, name);
    }
    // The upload time is read back from the server as stored, so the comparison does not depend on
    // formatting.
    const QString posted = server_->app().pool().acquire()->scalar(
        QStringLiteral("SELECT postdatetime FROM pr_printcfg WHERE PrintFile='Sample_otherin_yp.fr3'")).toString();
    QCOMPARE(LocalRow(QStringLiteral("Sample_otherin_yp.fr3")),
             (QStringList{"样品入库单", "样品入库单", "样品入库单", "2", "1", "0", "2", "0",
                          "演示样式：标题为“样品入库单”的入库单", "管理员", "1", posted}));
    // A factory row keeps its kind, numbering and titles and takes the upload stamp.
    QStringList stockInAfter = stockInBefore;
    stockInAfter[8] = QStringLiteral("出厂样式");
    stockInAfter[9] = QStringLiteral("管理员");
    stockInAfter[11] = posted;
    QCOMPARE(LocalRow(QStringLiteral("Sample_otherin.fr3")), stockInAfter);

    // The page loaded again after the sync, so the count and its text are already up to date.
    QCOMPARE(welcome->PendingStyleCount, 0);
    QVERIFY(welcome->PageText.contains(QStringLiteral("需更新打印样式</a><span class=\"red\">(0)</span>")));
}

void TestHomeServer::syncWithOneFailingDownloadSaysSo()
{
    AppServer &app = server_->app();
    ClearServerStyles(app);
    const QDateTime posted = QDateTime::currentDateTime().addDays(-1);
    // Five server rows: a new label, a newer stock-in style, a style with no template file, one
    // whose file name leads out of the Print folder, and the label style.
    AddServerStyle(app, QStringLiteral("新标签.fr3"), QStringLiteral("新标签"), 5, posted);
    AddServerStyle(app, QStringLiteral("Sample_otherin.fr3"), QStringLiteral("入库单(新)"), 9, posted);
    AddServerStyle(app, QStringLiteral("缺失.fr3"), QStringLiteral("缺失"), 6, posted);
    AddServerStyle(app, QStringLiteral("../越界.fr3"), QStringLiteral("越界"), 7, posted);
    AddServerStyle(app, QStringLiteral("Sample_barcode.fr3"), QStringLiteral("样品标签(旧)"), 8, posted);
    PutTemplate(app, QStringLiteral("新标签.fr3"), TinyTemplate("label"));
    PutTemplate(app, QStringLiteral("Sample_otherin.fr3"), TinyTemplate("in"));
    PutTemplate(app, QStringLiteral("Sample_barcode.fr3"), TinyTemplate("old"));
    // This client's label style is newer than the server's.
    QSqlQuery stamp(LocalStore::database(LocalFile::PrintCfg));
    QVERIFY(stamp.exec(QStringLiteral("update printcfg set postdatetime='%1' where PrintFile='Sample_barcode.fr3'")
                           .arg(Stamp(posted.addDays(1)))));
    const QStringList labelBefore = LocalRow(QStringLiteral("Sample_barcode.fr3"));
    const QStringList stockInBefore = LocalRow(QStringLiteral("Sample_otherin.fr3"));

    TFrm_XT_Welcome *welcome = loadedWelcome();
    QVERIFY(welcome);
    // Of the five server rows three count as pending; the label row is not one of them.
    QCOMPARE(welcome->PendingStyleCount, 3);
    QVERIFY(welcome->PageText.contains(QStringLiteral("需更新打印样式</a><span class=\"red\">(3)</span>")));

    const QStringList seen = syncFromThePage(welcome);
    QCOMPARE(seen.value(0), QStringLiteral("是否确定同步打印样式？"));
    QVERIFY(seen.value(1) != QStringLiteral("同步成功！"));
    // The result names the number of failures, here 1.
    QVERIFY(seen.value(1).contains(u'1'));

    QFile added(ExeDir + QStringLiteral("/Print/新标签.fr3"));
    QVERIFY(added.open(QIODevice::ReadOnly));
    QCOMPARE(added.readAll(), TinyTemplate("label"));
    // The new local row keeps the server's titles, flags, qty and uploader, and stores
    // defaultstyle as -1.
    QCOMPARE(LocalRow(QStringLiteral("新标签.fr3")),
             (QStringList{"新标签", "新标签模板", "新标签标题", "5", "1", "1", "3", "-1", "服务器备注", "管理员", "1",
                          Stamp(posted)}));
    // An older local row takes the server's name, remark, uploader and time, nothing else.
    QStringList stockInAfter = stockInBefore;
    stockInAfter[0] = QStringLiteral("入库单(新)");
    stockInAfter[8] = QStringLiteral("服务器备注");
    stockInAfter[9] = QStringLiteral("管理员");
    stockInAfter[11] = Stamp(posted);
    QCOMPARE(LocalRow(QStringLiteral("Sample_otherin.fr3")), stockInAfter);
    QVERIFY(QFile::exists(ExeDir + QStringLiteral("/Print/Sample_otherin.fr3")));
    QCOMPARE(LocalRow(QStringLiteral("Sample_barcode.fr3")), labelBefore);
    // The label, newer here, is neither written nor changed.
    QVERIFY(!QFile::exists(ExeDir + QStringLiteral("/Print/Sample_barcode.fr3")));
    QVERIFY(LocalRow(QStringLiteral("缺失.fr3")).isEmpty());
    QVERIFY(LocalRow(QStringLiteral("../越界.fr3")).isEmpty());
    // Nothing is written outside the Print folder for the name starting with "../".
    QVERIFY(!QFile::exists(ExeDir + QStringLiteral("/越界.fr3")));
    // The two files are 新标签.fr3 and Sample_otherin.fr3; nothing else, temporary files included,
    // remains.
    QVERIFY(QDir(ExeDir + QStringLiteral("/Print")).entryList(QDir::Files | QDir::Hidden).size() == 2);   // no leftovers

    // The page was loaded again: only the failed style is still pending.
    QCOMPARE(welcome->PendingStyleCount, 1);
    // The page is usable again once the sync and the reload are done.
    QVERIFY(welcome->isEnabled());
}

void TestHomeServer::styleWithoutTitlesOrRemarkIsStored()
{
    AppServer &app = server_->app();
    ClearServerStyles(app);
    // Only four columns are set; the rest stay NULL on the server.
    app.pool().acquire()->run(QStringLiteral("INSERT INTO pr_printcfg (PrintFile, stylename, curno, postdatetime) "
                                             "VALUES ('bare.fr3', 'bare', 2, '2024-05-06 12:00:00')"));
    PutTemplate(app, QStringLiteral("bare.fr3"), TinyTemplate("bare"));
    HttpClient client;
    const QSqlDatabase db = LocalStore::database(LocalFile::PrintCfg);
    // The check and the sync are called directly here, without the page or its boxes.
    const PrintStyleCheck check = CheckPrintStyleUpdates(client, db);
    QCOMPARE(check.pending, 1);
    const PrintStyleSyncOutcome outcome = SyncPrintStyles(check.styles, client, db, ExeDir + QStringLiteral("/Print"));
    QVERIFY(!outcome.localFailure);
    QCOMPARE(outcome.added, 1);
    // The missing values are stored as empty text, flags 0, qty 1, defaultstyle 0 and account 0.
    // The upload time is kept as given.
    QCOMPARE(LocalRow(QStringLiteral("bare.fr3")),
             (QStringList{"bare", "", "", "2", "0", "0", "1", "0", "", "", "0", "2024-05-06 12:00:00"}));
}

void TestHomeServer::styleEditedHereSurvivesTheSync()
{
    // Two styles synced here, one of them then edited in the designer; both newer on the server.
    AppServer &app = server_->app();
    ClearServerStyles(app);
    const QDateTime first = QDateTime::currentDateTime().addDays(-2);
    AddServerStyle(app, QStringLiteral("Sample_barcode.fr3"), QStringLiteral("样品标签"), 1, first);
    AddServerStyle(app, QStringLiteral("Sample_otherin.fr3"), QStringLiteral("入库单"), 1, first);
    PutTemplate(app, QStringLiteral("Sample_barcode.fr3"), TinyTemplate("label 1"));
    PutTemplate(app, QStringLiteral("Sample_otherin.fr3"), TinyTemplate("in 1"));
    HttpClient client;
    const QSqlDatabase db = LocalStore::database(LocalFile::PrintCfg);
    const QString printFolder = ExeDir + QStringLiteral("/Print");
    // Both print files already have local demo rows, so both count as updated and neither as
    // added.
    QCOMPARE(SyncPrintStyles(CheckPrintStyleUpdates(client, db).styles, client, db, printFolder).updated, 2);
    const QByteArray edited = TinyTemplate("label edited here");
    QFile label(printFolder + QStringLiteral("/Sample_barcode.fr3"));
    // The local label file is overwritten to stand for an edit made in the designer after the
    // first sync.
    QVERIFY(label.open(QIODevice::WriteOnly) && label.write(edited) == edited.size());
    label.close();
    const QStringList labelBefore = LocalRow(QStringLiteral("Sample_barcode.fr3"));
    const QDateTime second = first.addDays(1);
    // No WHERE clause: both server rows move a day later, so both become pending again.
    app.pool().acquire()->run(QStringLiteral("UPDATE pr_printcfg SET postdatetime=?"), {Stamp(second)});
    PutTemplate(app, QStringLiteral("Sample_barcode.fr3"), TinyTemplate("label 2"));
    PutTemplate(app, QStringLiteral("Sample_otherin.fr3"), TinyTemplate("in 2"));

    TFrm_XT_Welcome *welcome = loadedWelcome();
    QVERIFY(welcome);
    QCOMPARE(welcome->PendingStyleCount, 2);
    // The outcome names the kept style by its style name, 样品标签, after a CRLF.
    QCOMPARE(syncFromThePage(welcome).value(1), QStringLiteral("同步成功！\r\n以下打印样式已在本机修改，未被覆盖：样品标签"));

    QCOMPARE(FileBytes(printFolder + QStringLiteral("/Sample_barcode.fr3")), edited);
    QCOMPARE(LocalRow(QStringLiteral("Sample_barcode.fr3")), labelBefore);
    QCOMPARE(FileBytes(printFolder + QStringLiteral("/Sample_otherin.fr3")), TinyTemplate("in 2"));
    // Only the style left unedited takes the new file and the new upload time.
    QCOMPARE(LocalRow(QStringLiteral("Sample_otherin.fr3")).value(11), Stamp(second));
    // The edited style stays pending: uploading it or restoring its default ends that.
    QCOMPARE(welcome->PendingStyleCount, 1);
}

void TestHomeServer::refreshJobs()
{
    HttpClient client;
    // The refresh and backup requests below run inside this scope.
    const TestWriteScope write;
    // An empty string means the job was accepted.
    QCOMPARE(RequestRefresh(client, RefreshNameCodes), QString());
    QCOMPARE(RequestRefresh(client, RefreshViews), QString());
    QVERIFY2(client_->logIn(DemoStoreKeeper), qPrintable(client_->error()));
    // After logging in as the store keeper, the same request is refused with a text starting
    // 操作被阻止！.
    const QString refused = RequestRefresh(client, RefreshNameCodes);
    QVERIFY(refused.startsWith(QStringLiteral("操作被阻止！")));
}

void TestHomeServer::backupAndItsDownload()
{
    HttpClient client;
    const TestWriteScope write;
    QString serverFile;
    // On success the server's file name is filled in and the text is empty.
    QCOMPARE(RequestBackup(client, serverFile), QString());
    QVERIFY(!serverFile.isEmpty());
    // The local file is named after the part that BackupFileNamePart takes from the server's name.
    const QString local = ExeDir + QStringLiteral("/") + BackupFileNamePart(serverFile);
    QCOMPARE(DownloadBackupFile(client, serverFile, local), QString());
    QVERIFY(QFileInfo(local).size() > 0);

    const QString missing = ExeDir + QStringLiteral("/missing.db");
    // A name the server does not have gives the preset failure text and leaves no file at the
    // target.
    QCOMPARE(DownloadBackupFile(client, serverFile + QStringLiteral("x"), missing), QStringLiteral("下载文件失败！"));
    QVERIFY(!QFile::exists(missing));
}

void TestHomeServer::unreachableServerGivesThePresets()
{
    // BaseUrl points at a loopback port where no server listens, so every request fails to
    // connect.
    BaseUrl = QStringLiteral("http://127.0.0.1:%1/ROVAro/5.1/TServerMethods1/").arg(CaptureServer::closedPort());
    HttpClient client;
    const TestWriteScope write;
    QCOMPARE(RequestRefresh(client, RefreshNameCodes), QStringLiteral("刷新失败！"));
    QString serverFile = QStringLiteral("unchanged");
    QCOMPARE(RequestBackup(client, serverFile), QStringLiteral("备份失败！"));
    // A failed backup leaves the out parameter as it was.
    QCOMPARE(serverFile, QStringLiteral("unchanged"));
    QCOMPARE(DownloadBackupFile(client, QStringLiteral("x.db"), ExeDir + QStringLiteral("/x.db")),
             QStringLiteral("下载文件失败！"));

    // The page still shows: no notices, counts of 0.
    TFrm_XT_Welcome *welcome = loadedWelcome();
    QVERIFY(welcome);
    QVERIFY(welcome->PageText.contains(QStringLiteral("暂无内部公告！")));
    for (const char *reminder : {"需更新打印样式", "低于最小库存", "高于最大库存"})
        QVERIFY(welcome->PageText.contains(QString::fromUtf8(reminder) + QStringLiteral("</a><span class=\"red\">(0)</span>")));
    QVERIFY(QFile::exists(TFrm_XT_Welcome::PagePath()));
}

// One application object runs all the slots, each one between init() and cleanup().
QTEST_MAIN(TestHomeServer)
#include "tst_home_server.moc"
