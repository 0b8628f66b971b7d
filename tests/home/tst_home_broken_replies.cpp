// The home page's load against a server that answers what cannot be read: the load always
// ends, with the page showing what could be read and counts of 0 for the rest.
#include "CaptureServer.h"
#include "ClientFolder.h"
#include "DataSetStream.h"
#include "LoginState.h"
#include "MemTable.h"
#include "TextHelpers.h"
#include "XT_Welcome.h"

#include "ActivityIndicator.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>

namespace {

QByteArray PackReply(const QString &datacontent)
{
    return R"({"result":[{"datacontent":")" + datacontent.toUtf8() + R"(","datapage":"1","datacount":"1"}]})";
}

// One table with the named text columns and one row of the given values.
QString OneRowTable(const QStringList &columns, const QVariantList &values)
{
    MemTable table;
    for (const QString &column : columns)
        table.addField({column, FieldType::WideString, 40});
    table.open();
    table.appendLoadedRow(std::vector<QVariant>(values.begin(), values.end()));
    return dataSetToBase64(table);
}

QString GoodNotices()
{
    return OneRowTable({"title", "by_op", "opdate", "callboardid"}, {"盘点通知", "管理员", "2022-03-14 08:00:00", "7"});
}

QString GoodWarnings()
{
    return OneRowTable({"kc_dy", "kc_gy"}, {"3", "5"});
}

const QString NotBase64 = QStringLiteral("@@@ not base64 @@@");
const QString NotAStream = QString::fromLatin1(QByteArray("{\"FDBS\":{\"Version\":15,").toBase64());

} // namespace

class TestHomeBrokenReplies : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void brokenReplyEndsTheLoadWithWhatCouldBeRead_data();
    void brokenReplyEndsTheLoadWithWhatCouldBeRead();

private:
    std::unique_ptr<ClientFolder> folder_;
};

void TestHomeBrokenReplies::init()
{
    folder_ = std::make_unique<ClientFolder>();
    QVERIFY(folder_->isReady());
    QVERIFY(QDir().mkpath(ExeDir + QStringLiteral("/Navigator")));
    InitGlobalTexts();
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
    QVERIFY(loaded.wait(10000));

    QVERIFY(welcome.PageText.contains(noticeText));
    QCOMPARE(welcome.PendingStyleCount, 0);
    const QString reminders[] = {QStringLiteral("需更新打印样式"), QStringLiteral("低于最小库存"),
                                 QStringLiteral("高于最大库存")};
    const QString expectedCounts = QStringLiteral("(0)") + counts;
    QString shownCounts;
    for (const QString &reminder : reminders) {
        const QString marker = reminder + QStringLiteral("</a><span class=\"red\">");
        const qsizetype at = welcome.PageText.indexOf(marker);
        QVERIFY2(at >= 0, qPrintable(reminder));
        const qsizetype start = at + marker.size();
        shownCounts += welcome.PageText.mid(start, welcome.PageText.indexOf(u'<', start) - start);
    }
    QCOMPARE(shownCounts, expectedCounts);
    QVERIFY(welcome.CppWebBrowser1->toPlainText().contains(QStringLiteral("内部公告")));
    QVERIFY(!welcome.AID_Tree->isAnimating());
}

QTEST_MAIN(TestHomeBrokenReplies)
#include "tst_home_broken_replies.moc"
