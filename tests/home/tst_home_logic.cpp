// The home page, the print-style rule, the update dialog's texts and the SNTP packets: the
// rules that need neither a screen nor a server.
#include "Clt_CallboardQuery1.h"
#include "Clt_UpdateLog.h"
#include "MemTable.h"
#include "PC_UpdateVer.h"
#include "PrintStyleSync.h"
#include "ServerTools.h"
#include "Sntp.h"
#include "XT_Welcome.h"

#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <sodium.h>

namespace {

// Builds a field definition from a Latin-1 name and a type, so each table layout below reads as
// one call per column.
FieldDef Field(const char *name, FieldType type)
{
    FieldDef f;
    f.name = QString::fromLatin1(name);
    f.type = type;
    return f;
}

// The notices as "AA_GetPackData/" delivers them: title, by_op, opdate, callboardid.
void FillNotices(MemTable &table, const std::vector<std::vector<QVariant>> &rows)
{
    // Fields are cleared and added before open(), and rows are appended only after it. Clearing
    // first lets the helper rebuild a table from scratch.
    table.clearFields();
    table.addField(Field("title", FieldType::WideString));
    table.addField(Field("by_op", FieldType::WideString));
    table.addField(Field("opdate", FieldType::DateTime));
    table.addField(Field("callboardid", FieldType::Int32));
    table.open();
    for (const auto &row : rows)
        table.appendLoadedRow(row);
    // Moves the cursor back to the first row so the code under test starts reading at the top.
    table.first();
}

// Parses a local date-time in yyyy-MM-dd HH:mm:ss form. Times are given with seconds so tests can
// show that displayed times drop them: 09:30:59 is shown as 09:30.
QDateTime At(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

using Ranges = QList<QPair<int, int>>;

// A minimal page that holds each placeholder once, plus a second $nbgg$, so a test can see that
// every occurrence is replaced and not only the first. The bars make the order of the warning
// slots visible.
const QString Template = QStringLiteral("<ul>$nbgg$</ul>|$xt_warn1$|$xt_warn2$|$xt_warn3$|$nbgg$");

} // namespace

// Qt Test runs the private slots in declaration order. Each _data slot supplies rows to the slot
// of the same name without the suffix, which reads them with QFETCH.
class TestHomeLogic : public QObject {
    Q_OBJECT
private slots:
    void noticesInServerOrderAreNumberedAndLinked();
    void noticeTextIsEscaped();
    void noNoticeGivesThePlaceholderLink();
    void pageFillsEveryPlaceholder();
    void failedWarningsReadAsZero();
    void shippedTemplateHoldsThePlaceholdersAndLinks();
    void linkDispatch_data();
    void linkDispatch();
    void pendingRule_data();
    void pendingRule();
    void plainFileNames_data();
    void plainFileNames();
    void syncTip();
    void checkResultTexts();
    void releaseNoteEmphasis_data();
    void releaseNoteEmphasis();
    void webAddresses_data();
    void webAddresses();
    void webAddressesBecomeLinks();
    void progressText_data();
    void progressText();
    void signatureVerification();
    void updateLogMarks();
    void backupNamePart_data();
    void backupNamePart();
    void callboardInfoLine();
    void ntpTimestampsRoundTrip();
    void sntpReplyChecks();
    void sntpOffset();
};

// Notices are listed in the order their rows arrive and numbered from 1. Each link ends in the
// row's callboardid after ShowForm_NBGG, and opdate is shown to the minute.
void TestHomeLogic::noticesInServerOrderAreNumberedAndLinked()
{
    MemTable notices;
    FillNotices(notices, {{"仓库盘点", "管理员", At("2024-05-06 09:30:59"), 9},
                          {"新品到货", "张业务", At("2024-05-05 18:00:00"), 7},
                          {"借样规定", "李仓管", At("2024-05-01 08:05:00"), 4}});
    QCOMPARE(NoticeListHtml(notices),
             QStringLiteral("<li><a href=\"ShowForm_NBGG9\" title=\"点击查看详细内容\">1、仓库盘点(管理员 发布于 2024-05-06 09:30)</a></li>"
                            "<li><a href=\"ShowForm_NBGG7\" title=\"点击查看详细内容\">2、新品到货(张业务 发布于 2024-05-05 18:00)</a></li>"
                            "<li><a href=\"ShowForm_NBGG4\" title=\"点击查看详细内容\">3、借样规定(李仓管 发布于 2024-05-01 08:05)</a></li>"));
}

void TestHomeLogic::noticeTextIsEscaped()
{
    MemTable notices;
    // Title and author both pass through HTML escaping of <, >, & and the double quote, so no
    // markup from a notice reaches the page.
    FillNotices(notices, {{"<b>加粗</b> & \"引号\"", "<i>某人</i>", At("2024-05-06 09:30:00"), 3}});
    const QString html = NoticeListHtml(notices);
    QVERIFY(html.contains(QStringLiteral("1、&lt;b&gt;加粗&lt;/b&gt; &amp; &quot;引号&quot;(&lt;i&gt;某人&lt;/i&gt; 发布于")));
    QVERIFY(!html.contains(QStringLiteral("<b>")));
    QVERIFY(!html.contains(QStringLiteral("<i>")));
}

void TestHomeLogic::noNoticeGivesThePlaceholderLink()
{
    // A table that was never opened and an open table with no rows give the same single item. Its
    // id 0 is parsed as a link that does nothing.
    const QString placeholder =
        QStringLiteral("<li><a href=\"ShowForm_NBGG0\" title=\"暂无内部公告\">暂无内部公告！</a></li>");
    MemTable closed;   // a failed request leaves the table closed
    QCOMPARE(NoticeListHtml(closed), placeholder);
    MemTable empty;
    FillNotices(empty, {});
    QCOMPARE(NoticeListHtml(empty), placeholder);
    QCOMPARE(ParseWelcomeLink(QStringLiteral("ShowForm_NBGG0")).kind, WelcomeLink::Nothing);
}

void TestHomeLogic::pageFillsEveryPlaceholder()
{
    // The third argument fills $xt_warn1$, and the below-minimum and above-maximum counts, 12 and
    // 3, fill $xt_warn2$ and $xt_warn3$. Each count is wrapped in parentheses, and the notice list
    // replaces both $nbgg$ occurrences.
    QCOMPARE(FillWelcomePage(Template, QStringLiteral("<li>x</li>"), 0, StockWarnings{12, 3}),
             QStringLiteral("<ul><li>x</li></ul>|(0)|(12)|(3)|<li>x</li>"));
}

void TestHomeLogic::failedWarningsReadAsZero()
{
    MemTable closed;
    // A closed table, as left by a failed request, yields zero for both counts instead of an
    // error.
    const StockWarnings none = StockWarningsOf(closed);
    QCOMPARE(none.belowMinimum, 0);
    QCOMPARE(none.aboveMaximum, 0);

    MemTable counts;
    // kc_dy is read as the below-minimum count and kc_gy as the above-maximum count.
    counts.addField(Field("kc_dy", FieldType::Int32));
    counts.addField(Field("kc_gy", FieldType::Int32));
    counts.open();
    counts.appendLoadedRow({QVariant(), 5});   // a null count reads as 0
    counts.first();
    const StockWarnings some = StockWarningsOf(counts);
    QCOMPARE(some.belowMinimum, 0);
    QCOMPARE(some.aboveMaximum, 5);
    // The rest of the page is written all the same.
    QCOMPARE(FillWelcomePage(Template, QStringLiteral("n"), 2, none), QStringLiteral("<ul>n</ul>|(2)|(0)|(0)|n"));
}

void TestHomeLogic::shippedTemplateHoldsThePlaceholdersAndLinks()
{
    // Checks the built-in page for four placeholders and its stylesheet reference, for twelve
    // command links that must all cancel navigation, and for fourteen visible captions.
    const QString page = WelcomePageTemplate();
    for (const char *part : {"$nbgg$", "$xt_warn1$", "$xt_warn2$", "$xt_warn3$", "navigator.css"})
        QVERIFY2(page.contains(QLatin1String(part)), part);
    for (const char *link : {"ShowForm_RKKD", "ShowForm_RKCX", "ShowForm_KHML", "ShowForm_YPML", "ShowForm_KCCX",
                             "ShowForm_CKKD", "ShowForm_CKCX", "ShowForm_BJKD", "ShowForm_BJCX", "ShowForm_DYYS",
                             "ShowForm_DYZXKC", "ShowForm_GYZDKC"}) {
        QVERIFY2(page.contains(QStringLiteral("href=\"%1\"").arg(QLatin1String(link))), link);
        QVERIFY2(ParseWelcomeLink(QLatin1String(link)).cancelNavigation, link);
    }
    for (const char *caption : {"入库开单", "入库查询", "客户目录", "样品目录", "库存查询", "出库开单", "出库查询",
                                "报价开单", "报价查询", "内部公告", "系统提醒", "需更新打印样式", "低于最小库存",
                                "高于最大库存"})
        QVERIFY2(page.contains(QString::fromUtf8(caption)), caption);
}

void TestHomeLogic::linkDispatch_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("commandId");
    QTest::addColumn<int>("noticeId");
    QTest::addColumn<bool>("cancel");
    const int command = WelcomeLink::Command;
    // The page's own address is the only row where navigation goes on. Every other URL here is
    // cancelled, even one that maps to nothing.
    QTest::newRow("page itself") << "file:///opt/mox/Navigator/index.html" << int(WelcomeLink::Nothing) << "" << 0 << false;
    QTest::newRow("samples") << "file:///opt/mox/Navigator/ShowForm_YPML" << command << "B_B_GoodsListClick" << 0 << true;
    QTest::newRow("windows path") << "C:\\mox\\Navigator\\ShowForm_KHML" << command << "B_B_CustomerListClick" << 0 << true;
    QTest::newRow("relative") << "ShowForm_RKKD" << command << "B_C_NewRKClick" << 0 << true;
    QTest::newRow("stock-in query") << "ShowForm_RKCX" << command << "B_C_QueryRKClick" << 0 << true;
    QTest::newRow("stock") << "ShowForm_KCCX" << command << "B_C_StockListClick" << 0 << true;
    QTest::newRow("stock-out") << "ShowForm_CKKD" << command << "B_C_NewCKClick" << 0 << true;
    QTest::newRow("stock-out query") << "ShowForm_CKCX" << command << "B_C_QueryCKClick" << 0 << true;
    QTest::newRow("quotation") << "ShowForm_BJKD" << command << "B_C_NewBJClick" << 0 << true;
    QTest::newRow("quotation query") << "ShowForm_BJCX" << command << "B_C_QueryBJClick" << 0 << true;
    QTest::newRow("case differs") << "showform_ypml" << int(WelcomeLink::Nothing) << "" << 0 << true;
    QTest::newRow("longer name") << "ShowForm_YPMLX" << int(WelcomeLink::Nothing) << "" << 0 << true;
    // A notice id must be a positive decimal with no sign, no leading zero and no trailing text,
    // and it must fit in an int. The id 99999999999 does not, and 0 is the placeholder, so those
    // rows give Nothing.
    QTest::newRow("notice") << "file:///x/ShowForm_NBGG9" << int(WelcomeLink::Notice) << "" << 9 << true;
    QTest::newRow("notice 1234") << "ShowForm_NBGG1234" << int(WelcomeLink::Notice) << "" << 1234 << true;
    QTest::newRow("placeholder notice") << "ShowForm_NBGG0" << int(WelcomeLink::Nothing) << "" << 0 << true;
    QTest::newRow("injected condition") << "ShowForm_NBGG1 or 1=1" << int(WelcomeLink::Nothing) << "" << 0 << true;
    QTest::newRow("negative id") << "ShowForm_NBGG-3" << int(WelcomeLink::Nothing) << "" << 0 << true;
    QTest::newRow("leading zero") << "ShowForm_NBGG09" << int(WelcomeLink::Nothing) << "" << 0 << true;
    QTest::newRow("no id") << "ShowForm_NBGG" << int(WelcomeLink::Nothing) << "" << 0 << true;
    QTest::newRow("too large") << "ShowForm_NBGG99999999999" << int(WelcomeLink::Nothing) << "" << 0 << true;
    // Only the print-style link has its own kind. The two stock-warning links and outside web
    // addresses are cancelled with Nothing.
    QTest::newRow("print styles") << "ShowForm_DYYS" << int(WelcomeLink::PrintStyles) << "" << 0 << true;
    QTest::newRow("below minimum") << "ShowForm_DYZXKC" << int(WelcomeLink::Nothing) << "" << 0 << true;
    QTest::newRow("above maximum") << "ShowForm_GYZDKC" << int(WelcomeLink::Nothing) << "" << 0 << true;
    QTest::newRow("web address") << "http://example.com/page" << int(WelcomeLink::Nothing) << "" << 0 << true;
}

void TestHomeLogic::linkDispatch()
{
    QFETCH(QString, url);
    QFETCH(int, kind);
    QFETCH(QString, commandId);
    QFETCH(int, noticeId);
    QFETCH(bool, cancel);
    const WelcomeLink link = ParseWelcomeLink(url);
    // The kind is compared as an int because the data column holds the enum cast to int.
    QCOMPARE(int(link.kind), kind);
    QCOMPARE(link.commandId, commandId);
    QCOMPARE(link.noticeId, noticeId);
    QCOMPARE(link.cancelNavigation, cancel);
}

void TestHomeLogic::pendingRule_data()
{
    // found tells whether a local row exists, local is that row's stamp (as text or date-time),
    // and server is the server's stamp. In these rows, a missing local row always inserts. A local
    // stamp that is missing, blank or unreadable updates. Otherwise the style updates only when
    // the server stamp is strictly later, and a missing server stamp leaves a readable local one
    // current.
    QTest::addColumn<bool>("found");
    QTest::addColumn<QVariant>("local");
    QTest::addColumn<QVariant>("server");
    QTest::addColumn<int>("action");
    const QVariant none;
    const QVariant noon = QDateTime(QDate(2024, 5, 6), QTime(12, 0));
    const int insert = int(StyleAction::Insert), update = int(StyleAction::Update), current = int(StyleAction::Current);
    QTest::newRow("no local row") << false << none << noon << insert;
    QTest::newRow("no local row, no server stamp") << false << none << none << insert;
    // 11:59:59 is one second before noon, so the style is updated.
    QTest::newRow("local older") << true << QVariant("2024-05-06 11:59:59") << noon << update;
    QTest::newRow("local same") << true << QVariant("2024-05-06 12:00:00") << noon << current;
    QTest::newRow("local newer") << true << QVariant("2024-05-07 08:00:00") << noon << current;
    QTest::newRow("local never stamped") << true << none << noon << update;
    QTest::newRow("local blank text") << true << QVariant("  ") << noon << update;
    QTest::newRow("both unstamped") << true << none << none << update;
    QTest::newRow("server unstamped") << true << QVariant("2024-05-06 12:00:00") << none << current;
    QTest::newRow("local unreadable") << true << QVariant("gestern") << noon << update;
    QTest::newRow("local as date-time") << true << QVariant(QDateTime(QDate(2024, 5, 6), QTime(13, 0))) << noon << current;
    // A server stamp given as text is parsed as well: 12:00:01 is one second after the local
    // 12:00:00, so the style is updated.
    QTest::newRow("server as text") << true << QVariant("2024-05-06 12:00:00") << QVariant("2024-05-06 12:00:01") << update;
}

void TestHomeLogic::pendingRule()
{
    QFETCH(bool, found);
    QFETCH(QVariant, local);
    QFETCH(QVariant, server);
    QFETCH(int, action);
    QCOMPARE(int(PendingStyleAction(LocalStyleStamp{found, local}, server)), action);
}

void TestHomeLogic::plainFileNames_data()
{
    // In these rows a name is accepted when it is non-empty and contains no /, \, : or '..'
    // anywhere. Non-ASCII letters are allowed.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("plain");
    QTest::newRow("template") << "Sample_barcode.fr3" << true;
    QTest::newRow("chinese") << "入库单2.fr3" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("parent") << "../main.fr3" << false;
    QTest::newRow("dots inside") << "a..b.fr3" << false;
    QTest::newRow("slash") << "sub/a.fr3" << false;
    QTest::newRow("backslash") << "sub\\a.fr3" << false;
    QTest::newRow("drive") << "C:a.fr3" << false;
    QTest::newRow("absolute") << "/etc/passwd" << false;
}

void TestHomeLogic::plainFileNames()
{
    QFETCH(QString, name);
    QFETCH(bool, plain);
    QCOMPARE(IsPlainPrintFileName(name), plain);
}

void TestHomeLogic::syncTip()
{
    // The struct is filled by position. With the third count 0 and the flag false the tip reads
    // success, and a default-built struct does the same. The flag true gives failure whatever the
    // counts. A nonzero third count gives a different text that includes that count.
    QCOMPARE(PrintStyleSyncText({2, 1, 0, false}), QStringLiteral("同步成功！"));
    QCOMPARE(PrintStyleSyncText({}), QStringLiteral("同步成功！"));
    QCOMPARE(PrintStyleSyncText({1, 0, 0, true}), QStringLiteral("同步失败！"));
    const QString partial = PrintStyleSyncText({1, 0, 2, false});
    QVERIFY(partial != QStringLiteral("同步成功！"));
    QVERIFY(partial.contains(u'2'));
    // Styles changed here are named after the outcome, whatever it is, but not after a local failure.
    const QStringList kept{QStringLiteral("样品标签"), QStringLiteral("入库单A")};
    // The kept names follow a CRLF and are joined with the full-width enumeration comma, in list
    // order.
    const QString named = QStringLiteral("\r\n以下打印样式已在本机修改，未被覆盖：样品标签、入库单A");
    QCOMPARE(PrintStyleSyncText({0, 1, 0, false, kept}), QStringLiteral("同步成功！") + named);
    QCOMPARE(PrintStyleSyncText({0, 0, 2, false, kept}), partial + named);
    QCOMPARE(PrintStyleSyncText({0, 0, 0, true, kept}), QStringLiteral("同步失败！"));
}

void TestHomeLogic::checkResultTexts()
{
    // The first argument is the check's outcome: 2 means a newer build exists, 1 means up to date,
    // and 0 means the manifest could not be read. The new-version line uses the caller's version
    // 5.1 with the manifest's second field as the build number.
    const UpdateManifest manifest{"3", "2022052001", "增加：\n1、新功能"};
    const UpdateCheckTexts newer = UpdateCheckTextsOf(2, manifest, "5.1", 2022031401);
    QCOMPARE(newer.newVersion, QStringLiteral("最新版本：V5.1(Build2022052001)"));
    QCOMPARE(newer.oldVersion, QStringLiteral("当前版本：V5.1(Build2022031401)"));
    QCOMPARE(newer.title, QStringLiteral("2022052001升级内容："));
    QCOMPARE(newer.content, manifest.content);
    QCOMPARE(newer.message, QStringLiteral("    发现新版本，请您及时升级......"));
    QCOMPARE(newer.button, QStringLiteral("立即升级(&U)"));
    QVERIFY(newer.buttonEnabled);

    const UpdateCheckTexts same = UpdateCheckTextsOf(1, manifest, "5.1", 2022031401);
    QCOMPARE(same.message, QStringLiteral("    当前已经是最新版本！"));
    QVERIFY(!same.buttonEnabled);

    // On error the new build reads as unknown and the heading falls back to the local build
    // number. The button turns into a check-again action and stays enabled.
    const UpdateCheckTexts error = UpdateCheckTextsOf(0, {}, "5.1", 2022031401);
    QCOMPARE(error.newVersion, QStringLiteral("最新版本：未知"));
    QCOMPARE(error.title, QStringLiteral("2022031401升级内容："));
    QCOMPARE(error.content, QStringLiteral("未知"));
    QCOMPARE(error.message, QStringLiteral("    网络错误或更新文件不存在！"));
    QCOMPARE(error.button, QStringLiteral("立即检测(&U)"));
    QVERIFY(error.buttonEnabled);
}

void TestHomeLogic::releaseNoteEmphasis_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Ranges>("ranges");
    // Ranges are (start, length) in UTF-16 units. In "headings", 增加： starts at 0, "1、A" occupies 4
    // to 6, 优化： starts at 8 and 修正： at 12. Each bold run is exactly 3 characters, without its line
    // break.
    QTest::newRow("headings") << QStringLiteral("增加：\n1、A\n优化：\n修正：")
                              << Ranges{{0, 3}, {8, 3}, {12, 3}};
    // A heading word followed by more text on the same line is not bolded.
    QTest::newRow("heading with more text") << QStringLiteral("增加：更多内容\n1、A") << Ranges{};
    QTest::newRow("unknown") << QStringLiteral("未知") << Ranges{{0, 2}};
    // 说明 and the line break take positions 0 to 2, so the release line starts at 3. Its length is
    // 3 + 4 + 1 + 6 = 14.
    QTest::newRow("release line") << QStringLiteral("说明\n客户端V5.2 正式版发布！")
                                  << Ranges{{3, 14}};
    // With CRLF line ends the heading starts at 4, not 5: the \r\n pair counts as one position.
    QTest::newRow("windows line ends") << QStringLiteral("1、A\r\n增加：") << Ranges{{4, 3}};
}

void TestHomeLogic::releaseNoteEmphasis()
{
    QFETCH(QString, text);
    QFETCH(Ranges, ranges);
    QCOMPARE(ReleaseNoteBoldRanges(text), ranges);
}

void TestHomeLogic::webAddresses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("addresses");
    QTest::newRow("after a full-width colon") << QStringLiteral("官方网站：http://www.xinghesoft.example")
                                            << QStringList{"http://www.xinghesoft.example"};
    QTest::newRow("www with path, sentence end") << QStringLiteral("见 www.example.com/down/a.html。谢谢")
                                                 << QStringList{"www.example.com/down/a.html"};
    QTest::newRow("two, ascii punctuation") << QStringLiteral("(https://a.example/x?y=1), HTTP://B.example.")
                                            << QStringList{"https://a.example/x?y=1", "HTTP://B.example"};
    QTest::newRow("none") << QStringLiteral("增加：\n1、新功能 example.com") << QStringList{};
}

void TestHomeLogic::webAddresses()
{
    QFETCH(QString, text);
    QFETCH(QStringList, addresses);
    QStringList found;
    // Each result is a (start, length) pair, cut out of the text to compare whole addresses.
    for (const auto &[start, length] : WebAddressRanges(text))
        found << text.mid(start, length);
    QCOMPARE(found, addresses);
}

void TestHomeLogic::webAddressesBecomeLinks()
{
    QTextDocument document(QStringLiteral("网站：www.example.com 与 https://b.example/x"));
    MarkWebAddresses(&document);
    auto hrefAt = [&](int position) {
        QTextCursor cursor(&document);
        // A cursor's character format is that of the character before it, so the cursor is placed
        // one past the position to read that character's own anchor.
        cursor.setPosition(position + 1);
        return cursor.charFormat().anchorHref();
    };
    QCOMPARE(hrefAt(3), QStringLiteral("http://www.example.com"));
    QCOMPARE(hrefAt(23), QStringLiteral("https://b.example/x"));
    QCOMPARE(hrefAt(0), QString());
    QCOMPARE(document.toPlainText(), QStringLiteral("网站：www.example.com 与 https://b.example/x"));
}

void TestHomeLogic::progressText_data()
{
    // Sizes are shown in whole K of 1024 bytes, and elapsed time is in milliseconds. At 0 ms the
    // rate is computed as if 1 ms had passed: 10240 bytes per ms gives 10000K/s. In the second
    // row, 1000 K in half a second gives 2000K/s.
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("elapsed");
    QTest::addColumn<QString>("text");
    QTest::newRow("first event at once") << qint64(4096000) << qint64(10240) << qint64(0) << "10000K/s[10K/4000K]";
    QTest::newRow("half a second") << qint64(2048000) << qint64(1024000) << qint64(500) << "2000K/s[1000K/2000K]";
    // A total of 0 gives 0 for all three numbers, even though 512 bytes in 10 ms would be a
    // nonzero rate.
    QTest::newRow("unknown total") << qint64(0) << qint64(512) << qint64(10) << "0K/s[0K/0K]";
    // Five GiB is 5242880 K. Received in one second, the result shows that 64-bit sizes are
    // carried through without truncation.
    QTest::newRow("above 4 GiB") << qint64(5) * 1024 * 1024 * 1024 << qint64(5) * 1024 * 1024 * 1024 << qint64(1000)
                                 << "5242880K/s[5242880K/5242880K]";
}

void TestHomeLogic::progressText()
{
    QFETCH(qint64, total);
    QFETCH(qint64, received);
    QFETCH(qint64, elapsed);
    QFETCH(QString, text);
    QCOMPARE(DownloadProgressText(total, received, elapsed), text);
}

void TestHomeLogic::signatureVerification()
{
    // sodium_init returns 0 on first success, 1 if already initialised and -1 on failure, hence
    // the >= 0 check.
    QVERIFY(sodium_init() >= 0);
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    const QByteArray program("#!/bin/sh\necho update\n");
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(program.constData()), quint64(program.size()), sk);
    // The public key is passed as the Base64 text of its raw bytes, the same form init() gives
    // UpdatePublicKey in the network tests.
    const QString key = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(pk), sizeof pk).toBase64());
    QVERIFY(VerifyUpdaterSignature(program, signature, key));
    // An altered program, a signature shortened to 63 of its 64 bytes, a different valid key and
    // text that is no key at all must all fail verification.
    QVERIFY(!VerifyUpdaterSignature(program + ' ', signature, key));
    QVERIFY(!VerifyUpdaterSignature(program, signature.left(63), key));
    QVERIFY(!VerifyUpdaterSignature(program, signature, UpdatePublicKey));   // another key
    QVERIFY(!VerifyUpdaterSignature(program, signature, QStringLiteral("not a key")));
}

void TestHomeLogic::updateLogMarks()
{
    // The introduction mark sits at a fixed window of 83 characters starting at offset 171.
    // Filling the first 171 with 'a' and the window with 'b' shows its exact bounds.
    const QString intro = QString(171, u'a') + QString(83, u'b');
    const QString text = intro + QStringLiteral("\n客户端V5.1 正式版发布！\n【V5.1.0】升级内容：\n增加：");
    const QList<UpdateLogMark> marks = UpdateLogMarks(text);
    QCOMPARE(marks.size(), 3);
    QCOMPARE(marks[0].kind, UpdateLogMark::Introduction);
    QCOMPARE(marks[0].start, 171);
    QCOMPARE(marks[0].length, 83);
    QCOMPARE(marks[1].kind, UpdateLogMark::Release);
    QCOMPARE(text.mid(marks[1].start, marks[1].length), QStringLiteral("客户端V5.1 正式版发布！"));
    QCOMPARE(marks[2].kind, UpdateLogMark::Heading);
    QCOMPARE(text.mid(marks[2].start, marks[2].length), QStringLiteral("【V5.1.0】升级内容："));
    // Text too short to reach that window yields no marks.
    QVERIFY(UpdateLogMarks(QStringLiteral("short")).isEmpty());

    // The shipped history: its introduction is one whole sentence.
    const QString shipped = ReadUpdateLog(QStringLiteral(TEST_SOURCE_DIR "/resources/TP_updatelog5.1.txt"));
    QVERIFY(shipped.mid(171, 83).startsWith(QStringLiteral("温馨提示：")));
    QVERIFY(shipped.mid(171, 83).endsWith(QStringLiteral("。")));
}

void TestHomeLogic::backupNamePart_data()
{
    // The name part is whatever follows the last / or \, whichever comes later. A path with
    // neither is returned unchanged.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("windows") << "D:\\MoxBak\\mox_20240506.bak" << "mox_20240506.bak";
    QTest::newRow("unix") << "/srv/backup/mox_1.db" << "mox_1.db";
    QTest::newRow("mixed") << "D:\\a/b\\c.db" << "c.db";
    QTest::newRow("bare") << "c.db" << "c.db";
}

void TestHomeLogic::backupNamePart()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(BackupFileNamePart(path), name);
}

void TestHomeLogic::callboardInfoLine()
{
    // The date may be a QDateTime or text with milliseconds; either way it is shown to the minute.
    // The four fields are separated by a fixed run of spaces.
    QCOMPARE(CallboardInfoLine(QStringLiteral("管理员"), At("2024-05-06 09:30:59"), 12, 345),
             QStringLiteral("发布人：管理员      发布时间：2024-05-06 09:30      阅读：12      字符数：345"));
    QCOMPARE(CallboardInfoLine(QStringLiteral("甲"), QStringLiteral("2024-05-06 09:30:59.000"), 0, 0),
             QStringLiteral("发布人：甲      发布时间：2024-05-06 09:30      阅读：0      字符数：0"));
}

void TestHomeLogic::ntpTimestampsRoundTrip()
{
    // An NTP timestamp keeps seconds since 1900 in the high 32 bits and a binary fraction in the
    // low 32, so a round trip may be off by rounding, at most 1 ms. 2040 lies past the 2036 wrap
    // of the seconds field, so the conversion must hold there too.
    for (const QDateTime &utc : {QDateTime(QDate(2024, 5, 6), QTime(3, 4, 5, 678), Qt::UTC),
                                 QDateTime(QDate(2040, 1, 1), QTime(0, 0, 0, 250), Qt::UTC)}) {
        const QDateTime back = utcFromNtpTimestamp(ntpTimestampFromUtc(utc));
        QVERIFY2(qAbs(back.msecsTo(utc)) <= 1, qPrintable(back.toString(Qt::ISODateWithMs)));
    }
    // 2208988800 is the number of seconds from 1900 to the Unix epoch.
    QCOMPARE(ntpTimestampFromUtc(QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC)) >> 32, quint64(2208988800u));
}

void TestHomeLogic::sntpReplyChecks()
{
    // Builds a server reply from a request packet. The first byte (leap indicator 0, version 4,
    // mode 4 = server) and stratum 2 make it valid. The originate field at bytes 24-31 echoes the
    // request's transmit time, and the transmit field at bytes 40-47 carries the server time, here
    // sent + 5.
    const quint64 sent = ntpTimestampFromUtc(QDateTime::currentDateTimeUtc());
    QByteArray reply = sntpRequestPacket(0);
    reply[0] = char((4 << 3) | 4);
    reply[1] = 2;
    reply.replace(24, 8, sntpRequestPacket(sent).mid(40, 8));
    reply.replace(40, 8, sntpRequestPacket(sent + 5).mid(40, 8));
    QVERIFY(parseSntpReply(reply, sent).has_value());
    QCOMPARE(parseSntpReply(reply, sent)->transmit, sent + 5);

    // A reply shorter than 48 bytes is rejected. So is one whose originate time differs from the
    // request sent, stratum 0 (a kiss-of-death), leap indicator 3 (clock unsynchronised) and mode
    // 3 (a client packet).
    QVERIFY(!parseSntpReply(reply.left(47), sent));          // short
    QVERIFY(!parseSntpReply(reply, sent + 1));              // answers another request
    QByteArray kiss = reply;
    kiss[1] = 0;
    QVERIFY(!parseSntpReply(kiss, sent));
    QByteArray unsynchronised = reply;
    unsynchronised[0] = char((3 << 6) | (4 << 3) | 4);
    QVERIFY(!parseSntpReply(unsynchronised, sent));
    QByteArray client = reply;
    client[0] = char((4 << 3) | 3);
    QVERIFY(!parseSntpReply(client, sent));
}

void TestHomeLogic::sntpOffset()
{
    const QDateTime t1(QDate(2024, 5, 6), QTime(10, 0, 0), Qt::UTC);
    // The server is 60 s ahead; the exchange takes 200 ms each way.
    const SntpReplyTimes server{ntpTimestampFromUtc(t1.addMSecs(60200)), ntpTimestampFromUtc(t1.addMSecs(60210))};
    const qint64 offset = sntpClockOffsetMs(ntpTimestampFromUtc(t1), server, ntpTimestampFromUtc(t1.addMSecs(410)));
    // With T1 = 0, T2 = 60200, T3 = 60210 and T4 = 410 ms, the offset ((T2 - T1) + (T3 - T4)) / 2
    // = (60200 + 59800) / 2 = 60000 ms. The 2 ms margin absorbs rounding of the timestamp
    // fractions.
    QVERIFY2(qAbs(offset - 60000) <= 2, qPrintable(QString::number(offset)));
}

// Q_OBJECT in a .cpp file needs the generated moc file included at the end.
QTEST_MAIN(TestHomeLogic)
#include "tst_home_logic.moc"
