// The home page's load against a server that answers what cannot be read: the load always
// ends, with the page showing what could be read and counts of 0 for the rest. The print-style
// synchronisation against one whose templates are no templates: it installs none of them.
#include "CaptureServer.h"
#include "ClientFolder.h"
#include "DataSetStream.h"
#include "LoginState.h"
#include "HttpClient.h"
#include "LocalStore.h"
#include "MemTable.h"
#include "PrintStyleSync.h"
#include "TextHelpers.h"
#include "XT_Welcome.h"

#include "ActivityIndicator.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>

namespace {

// Puts the content into the server's result envelope unescaped, so callers pass only Base64 or
// plain text without quotes or backslashes.
QByteArray PackReply(const QString &datacontent)
{
    return R"({"result":[{"datacontent":")" + datacontent.toUtf8() + R"(","datapage":"1","datacount":"1"}]})";
}

// One table with the named text columns and one row of the given values.
QString OneRowTable(const QStringList &columns, const QVariantList &values)
{
    // Every column is a 40-character WideString, and the row takes as many values as are given, so
    // values should match columns one to one; the table goes out as Base64 ready for PackReply.
    MemTable table;
    for (const QString &column : columns)
        table.addField({column, FieldType::WideString, 40});
    table.open();
    table.appendLoadedRow(std::vector<QVariant>(values.begin(), values.end()));
    return dataSetToBase64(table);
}

QString GoodNotices()
{
    // The four columns the notice list reads; the expected notice line is built from title, by_op
    // and opdate with the seconds dropped.
    return OneRowTable({"title", "by_op", "opdate", "callboardid"}, {"盘点通知", "管理员", "2022-03-14 08:00:00", "7"});
}

QString GoodWarnings()
{
    // A minimum-stock count of 3 and a maximum-stock count of 5, which the page shows as "(3)(5)".
    return OneRowTable({"kc_dy", "kc_gy"}, {"3", "5"});
}

QByteArray FileReply(const QByteArray &bytes)
{
    // The bytes are Base64-encoded, so any body, template or not, reaches the client unchanged.
    return R"({"result":[{"filecontent":")" + bytes.toBase64() + R"("}]})";
}

QByteArray TinyTemplate(const QByteArray &text)
{
    // The text goes into an XML attribute unescaped; callers pass only letters and spaces, so the
    // result stays well formed however long the text is.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><TfrxReport><TfrxReportPage Name=\"P\">"
           "<TfrxReportTitle Name=\"T\" Height=\"20\"><TfrxMemoView Name=\"M\" Text=\"" + text
        + "\"/></TfrxReportTitle></TfrxReportPage></TfrxReport>";
}

// A local style synced before: its file, its row with the stamp and the digest of the file.
bool InstallLocalStyle(const QString &printFile, const QByteArray &bytes)
{
    // The file is written before its row is added; any failure returns false so the caller's
    // QVERIFY stops before syncing.
    QFile file(ExeDir + QStringLiteral("/Print/") + printFile);
    if (!QDir().mkpath(ExeDir + QStringLiteral("/Print")) || !file.open(QIODevice::WriteOnly)
        || file.write(bytes) != bytes.size())
        return false;
    QSqlQuery query(LocalStore::database(LocalFile::PrintCfg));
    query.prepare(QStringLiteral("insert into printcfg (PrintFile, stylename, postdatetime, filedigest) values (?,?,?,?)"));
    // Both the file name and the style name are the print file; the stamp is earlier than the one
    // the test's server styles carry, and the digest matches the bytes written.
    for (const QString &value : {printFile, printFile, QStringLiteral("2024-01-02 03:04:05"),
                                 LocalStore::printFileDigest(bytes)})
        query.addBindValue(value);
    return query.exec();
}

// Empty when the style has no row, so a missing row fails the comparison instead of reading past
// the result.
QStringList LocalStamp(const QString &printFile)
{
    QSqlQuery query(LocalStore::database(LocalFile::PrintCfg));
    query.prepare(QStringLiteral("select postdatetime, filedigest from printcfg where PrintFile=?"));
    query.addBindValue(printFile);
    if (!query.exec() || !query.next())
        return {};
    return {query.value(0).toString(), query.value(1).toString()};
}

QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    // An unreadable or missing file gives empty bytes, which never equal a template.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Contains characters outside the Base64 alphabet.
const QString NotBase64 = QStringLiteral("@@@ not base64 @@@");
// Valid Base64 of a stream's opening that stops early: it decodes, but does not read as a data
// set.
const QString NotAStream = QString::fromLatin1(QByteArray("{\"FDBS\":{\"Version\":15,").toBase64());

} // namespace

// Qt Test case: the welcome page loaded against a capture server whose replies are partly
// unreadable, and the print-style synchronisation fed bodies that are not usable templates.
class TestHomeBrokenReplies : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void brokenReplyEndsTheLoadWithWhatCouldBeRead_data();
    void brokenReplyEndsTheLoadWithWhatCouldBeRead();
    void syncInstallsOnlyTemplatesThatRead();

private:
    // Each test function gets its own ClientFolder, made in init and released in cleanup, so
    // nothing written under ExeDir by one test reaches the next.
    std::unique_ptr<ClientFolder> folder_;
};

void TestHomeBrokenReplies::init()
{
    folder_ = std::make_unique<ClientFolder>();
    QVERIFY(folder_->isReady());
    QVERIFY(QDir().mkpath(ExeDir + QStringLiteral("/Navigator")));
    InitGlobalTexts();
    // A fresh login GUID for each test, set before any page or request is created.
    LoginGuid = NewGuidText();
}

void TestHomeBrokenReplies::cleanup()
{
    folder_.reset();
}

void TestHomeBrokenReplies::brokenReplyEndsTheLoadWithWhatCouldBeRead_data()
{
    QTest::addColumn<QString>("notices");
    QTest::addColumn<QString>("warnings");
    QTest::addColumn<QString>("noticeText");
    QTest::addColumn<QString>("counts");

    const QString placeholder = QStringLiteral("暂无内部公告！");
    const QString good = QStringLiteral("1、盘点通知(管理员 发布于 2022-03-14 08:00)");
    // The counts column holds only the two stock counts; the test adds the style count "(0)" in
    // front. Here the notices read while the reminders cannot be decoded, so the notice line shows
    // with "(0)(0)".
    QTest::newRow("reminders not Base64") << GoodNotices() << NotBase64 << good << "(0)(0)";
    QTest::newRow("reminders not a data set") << GoodNotices() << NotAStream << good << "(0)(0)";
    QTest::newRow("reminders without their columns")
        << GoodNotices() << OneRowTable({"other"}, {"1"}) << good << "(0)(0)";
    QTest::newRow("notices without their columns")
        << OneRowTable({"callboardid"}, {"7"}) << GoodWarnings() << placeholder << "(3)(5)";
    QTest::newRow("notices not a data set") << NotAStream << GoodWarnings() << placeholder << "(3)(5)";
    QTest::newRow("everything broken") << NotBase64 << NotBase64 << placeholder << "(0)(0)";
}

void TestHomeBrokenReplies::brokenReplyEndsTheLoadWithWhatCouldBeRead()
{
    QFETCH(QString, notices);
    QFETCH(QString, warnings);
    QFETCH(QString, noticeText);
    QFETCH(QString, counts);

    CaptureServer server;
    // Every other request, the print-style list among them, gets unreadable content, so no style
    // is pending and the first count is always "(0)".
    server.setResponder([&](const CapturedRequest &request) -> std::optional<QByteArray> {
        if (request.target.endsWith("/AA_GetPackData/"))
            return CaptureServer::httpResponse(200, PackReply(notices));
        if (request.target.endsWith("/XT_Warn/"))
            return CaptureServer::httpResponse(200, PackReply(warnings));
        return CaptureServer::httpResponse(200, PackReply(NotBase64));   // the print styles
    });
    BaseUrl = server.url() + QStringLiteral("/ROVAro/5.1/TServerMethods1/");

    TFrm_XT_Welcome welcome;
    QSignalSpy loaded(&welcome, &TFrm_XT_Welcome::WelcomeLoadFinished);
    welcome.show();
    // A load that never emits WelcomeLoadFinished fails after ten seconds.
    QVERIFY(loaded.wait(10000));

    QVERIFY(welcome.PageText.contains(noticeText));
    QCOMPARE(welcome.PendingStyleCount, 0);
    const QString reminders[] = {QStringLiteral("需更新打印样式"), QStringLiteral("低于最小库存"),
                                 QStringLiteral("高于最大库存")};
    const QString expectedCounts = QStringLiteral("(0)") + counts;
    QString shownCounts;
    // Reads each count from the text after the reminder's link up to the next '<'; for example
    // "(3)" after the minimum-stock reminder. The three are joined and compared as one string,
    // such as "(0)(3)(5)".
    for (const QString &reminder : reminders) {
        const QString marker = reminder + QStringLiteral("</a><span class=\"red\">");
        const qsizetype at = welcome.PageText.indexOf(marker);
        QVERIFY2(at >= 0, qPrintable(reminder));
        const qsizetype start = at + marker.size();
        shownCounts += welcome.PageText.mid(start, welcome.PageText.indexOf(u'<', start) - start);
    }
    QCOMPARE(shownCounts, expectedCounts);
    QVERIFY(welcome.CppWebBrowser1->toPlainText().contains(QStringLiteral("内部公告")));
    // The load must stop the tree's activity indicator even when its replies were broken.
    QVERIFY(!welcome.AID_Tree->isAnimating());
}

void TestHomeBrokenReplies::syncInstallsOnlyTemplatesThatRead()
{
    // What a proxy's error page, a damaged upload or a runaway reply brings in place of a template.
    const QByteArray tooLarge = TinyTemplate(QByteArray(int(MaxPrintTemplateBytes), 'x'));
    const QHash<QString, QByteArray> served{
        {QStringLiteral("proxy.fr3"), "502 Bad Gateway: the proxy could not reach the server"},
        {QStringLiteral("large.fr3"), tooLarge},
        {QStringLiteral("runaway.fr3"), QByteArray(int(MaxPrintTemplateBytes) * 2, 'x')},
        {QStringLiteral("good.fr3"), TinyTemplate("new")},
    };
    CaptureServer server;
    // A style is served by the fileuid named in the request body; any other request gets a 404.
    server.setResponder([&](const CapturedRequest &request) -> std::optional<QByteArray> {
        for (auto it = served.constBegin(); it != served.constEnd(); ++it)
            if (request.body.contains("\"fileuid\":\"" + it.key().toUtf8() + '"'))
                return CaptureServer::httpResponse(200, FileReply(*it));
        return CaptureServer::httpResponse(404, "{}");
    });
    BaseUrl = server.url() + QStringLiteral("/ROVAro/5.1/TServerMethods1/");
    std::vector<ServerPrintStyle> styles;
    // Each style is first installed locally with old bytes and an older stamp, so the sync sees
    // all four as changed on the server.
    for (const QString &printFile : served.keys()) {
        const QByteArray old = TinyTemplate("old " + printFile.toUtf8());
        QVERIFY(InstallLocalStyle(printFile, old));
        ServerPrintStyle style;
        style.PrintFile = printFile;
        style.stylename = printFile;
        style.DefaultName = style.MydefineName = style.remark = style.postop = QStringLiteral("");
        style.postdatetime = QStringLiteral("2024-06-07 08:09:10");
        styles.push_back(style);
    }

    HttpClient client;
    const PrintStyleSyncOutcome outcome = SyncPrintStyles(styles, client, LocalStore::database(LocalFile::PrintCfg),
                                                          ExeDir + QStringLiteral("/Print"));
    // Three of the four bodies are refused as downloads; only good.fr3 is replaced.
    QCOMPARE(outcome.failedDownloads, 3);
    QCOMPARE(outcome.updated, 1);
    QCOMPARE(PrintStyleSyncText(outcome), QStringLiteral("同步未完成！有3个打印样式下载失败，请稍后重试。"));
    // A refused style keeps its old file, old stamp and the digest of its old bytes; good.fr3 gets
    // the new bytes, the server's stamp and their digest.
    for (const QString &printFile : served.keys()) {
        const QString path = ExeDir + QStringLiteral("/Print/") + printFile;
        const bool good = printFile == QLatin1String("good.fr3");
        const QByteArray expected = good ? TinyTemplate("new") : TinyTemplate("old " + printFile.toUtf8());
        QVERIFY2(FileBytes(path) == expected, qPrintable(printFile));
        QCOMPARE(LocalStamp(printFile),
                 (QStringList{good ? QStringLiteral("2024-06-07 08:09:10") : QStringLiteral("2024-01-02 03:04:05"),
                              LocalStore::printFileDigest(expected)}));
    }
    // The file count, hidden files included, equals the number of styles, so refused downloads
    // leave no partial or temporary files behind.
    QCOMPARE(QDir(ExeDir + QStringLiteral("/Print")).entryList(QDir::Files | QDir::Hidden).size(), served.size());
}

QTEST_MAIN(TestHomeBrokenReplies)
#include "tst_home_broken_replies.moc"
