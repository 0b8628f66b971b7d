// The print engine against a real appserver --demo: the requests of bill and label jobs, data
// that do not come whole, an output that fails, a record gone elsewhere, the label pictures,
// the marking of the printed rows, templates that cannot be loaded, the title, and a printed
// bill and label read back from their output.

#include "AttachmentsRegistration.h"
#include "LabelJobs.h"
#include "LoggedInClient.h"
#include "MemTable.h"
#include "PrintDataColumns.h"
#include "PrintEngine.h"
#include "PrintFixtures.h"
#include "Report.h"
#include "Requests.h"
#include "Clt_ConCfg.h"
#include "ImageExport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A list the way the callers hold theirs: key and print count.
void FillList(MemTable &list, const char *key, const QList<qint64> &ids, bool withPrintQty = true)
{
    // Old fields are cleared so the table holds only the key and, when asked, printqty, and every
    // appended row starts with a print count of 0.
    list.clearFields();
    list.addField(FieldDef{QString::fromLatin1(key), FieldType::Int32});
    if (withPrintQty)
        list.addField(FieldDef{QStringLiteral("printqty"), FieldType::Int32});
    list.open();
    for (qint64 id : ids)
        list.appendLoadedRow(withPrintQty ? std::vector<QVariant>{id, 0} : std::vector<QVariant>{id});
}

// Reads printqty row by row, so the result lines up with the ids given to FillList; used to see
// which rows a print marked.
QList<int> PrintQtys(const MemTable &list)
{
    QList<int> counts;
    for (int r = 0; r < list.rowCount(); ++r)
        counts << list.value(r, u"printqty").toInt();
    return counts;
}

// Builds the PR_Print body as the proxy records it, with login flag, account and operator fixed at
// 0, 1 and 1. For example, Body(1, 1, 0, 42) gives
// "flag":"1","flag1":"1","flag2":"0","tbid":"42","condition":"". In these tests flag2 0 is the
// master request and 1 a detail request.
QString Body(int flag, int flag1, int part, qint64 tbid, const QString &condition = QString())
{
    return QStringLiteral("PR_Print: {\"loginflag\":\"0\",\"accountid\":\"1\",\"opid\":\"1\",\"flag\":\"%1\",\"flag1\":\"%2\","
                          "\"flag2\":\"%3\",\"tbid\":\"%4\",\"condition\":\"%5\"}")
        .arg(flag).arg(flag1).arg(part).arg(tbid).arg(condition);
}

// Only standard output is returned. If the tool runs past 60 seconds, a marker naming the program
// is returned instead of its output.
QString RunTool(const QString &program, const QStringList &arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(60000))
        return QStringLiteral("<%1 did not finish>").arg(program);
    return QString::fromUtf8(tool.readAllStandardOutput());
}

}  // namespace

class TestStockPrintEngine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void billRequests_data();
    void billRequests();
    void designModeSendsRecordZeroAndOnlyDesigns();
    void unansweredMasterRequestIsRepeatedUnderItsId();
    void designerOffersTheRequestedColumnsOfAFailedFill_data();
    void designerOffersTheRequestedColumnsOfAFailedFill();
    void labelPictures_data();
    void labelPictures();
    void eachJobMarksTheRowsItPrints_data();
    void eachJobMarksTheRowsItPrints();
    void billMarksItsRowWhenTheListCounts_data();
    void billMarksItsRowWhenTheListCounts();
    void incompleteDataPrintNothing_data();
    void incompleteDataPrintNothing();
    void failingOutputEndsTheCommand_data();
    void failingOutputEndsTheCommand();
    void goneRecordPrintsNothing_data();
    void goneRecordPrintsNothing();
    void templateThatCannotBeLoadedPrintsNothing_data();
    void templateThatCannotBeLoadedPrintsNothing();
    void title_data();
    void title();
    void printedBillReadsBack();
    void printedLabelReadsBack();

private:
    PrintEngine &engine() { return *engine_; }
    qint64 newestBill(int billType);
    // The three newest bills of the kind, the newest last, as the list of their query.
    QList<ReportJob> threeTickedBills(int billType, int styleId, MemTable &list);
    std::unique_ptr<MemTable> serverRows(const QString &table, const QString &fields, const QString &condition,
                        const QString &sort = QStringLiteral("goodsid asc"));

    LoggedInClient client_;
    std::unique_ptr<RecordingProxy> proxy_;
    Report report_;
    MemTable sets_[5];
    HttpClient print_, file_;
    RecordingSurface surface_;
    std::unique_ptr<PrintEngine> engine_;
};

void TestStockPrintEngine::initTestCase()
{
    // The proxy sits between the engine and the demo server and records every request. Pointing
    // BaseUrl at it routes all later traffic through it.
    QVERIFY2(client_.start(), qPrintable(client_.error()));
    QVERIFY(CopyFactoryTemplates(client_.folder().path()));
    proxy_ = std::make_unique<RecordingProxy>(client_.port());
    QVERIFY(proxy_->isListening());
    BaseUrl = proxy_->baseUrl();
    RegisterAttachments();
    // Five data sets: the tests expect sets_[0] to get the master row and sets_[1] to sets_[4] to
    // get detail sets.
    engine_ = std::make_unique<PrintEngine>(report_, std::array<MemTable *, 5>{&sets_[0], &sets_[1], &sets_[2], &sets_[3], &sets_[4]},
                                            print_, file_, surface_);
}

void TestStockPrintEngine::init()
{
    // Each test starts with an empty record of surface calls, no label pictures, titles built from
    // the owner company name, and a proxy that holds no earlier requests.
    surface_ = RecordingSurface();
    CfgPrintPicFlag = 0;
    CfgUseAccountName = false;
    OwnerCompanyName = QStringLiteral("星禾服饰");
    proxy_->clear();
}

// Rows read past the proxy, so they are not among the requests a test checks.
std::unique_ptr<MemTable> TestStockPrintEngine::serverRows(const QString &table, const QString &fields, const QString &condition,
                                          const QString &sort)
{
    // BaseUrl is swapped to the server's direct address for this one read and then put back, so
    // the read never shows up in the proxy's record.
    auto rows = std::make_unique<MemTable>();
    HttpClient client;
    const QString proxied = BaseUrl;
    BaseUrl = ServerBaseUrl(QStringLiteral("127.0.0.1"), client_.port());
    PostGetPackData(*rows, client, 0, table, fields, sort, 1, condition);
    BaseUrl = proxied;
    return rows;
}

qint64 TestStockPrintEngine::newestBill(int billType)
{
    // Sorted by inoutid descending, so row 0 is the newest bill of the type.
    const auto bills = serverRows(QStringLiteral("st_inout"), QStringLiteral("inoutid"),
                                QStringLiteral("billtype=%1").arg(billType), QStringLiteral("inoutid desc"));
    return bills->value(0, u"inoutid").toLongLong();
}

QList<ReportJob> TestStockPrintEngine::threeTickedBills(int billType, int styleId, MemTable &list)
{
    // Rows come back newest first; walking r from 2 down to 0 puts the ids oldest first, so list
    // row order matches job order. Each job is keyed by inoutid and has markFlag 1, so a print
    // increments its own row's printqty.
    const auto bills = serverRows(QStringLiteral("st_inout"), QStringLiteral("inoutid"),
                                  QStringLiteral("billtype=%1").arg(billType), QStringLiteral("inoutid desc"));
    QList<qint64> ids;
    for (int r = 2; r >= 0; --r)
        ids << bills->value(r, u"inoutid").toLongLong();
    FillList(list, "inoutid", ids);
    QList<ReportJob> jobs;
    for (qint64 id : ids) {
        ReportJob job;
        job.recordId = int(id);
        job.keyField = QStringLiteral("inoutid");
        job.list = &list;
        job.markFlag = 1;
        job.styleId = styleId;
        jobs << job;
    }
    return jobs;
}

// qty is the style's fourth value. By these rows, a bill sends one master request plus one detail
// request per set: qty 1 gives none, 3 gives 2, and 7 stops at 4, the number of detail data sets.
void TestStockPrintEngine::billRequests_data()
{
    QTest::addColumn<int>("qty");
    QTest::addColumn<int>("detailSets");
    QTest::newRow("qty 1: the master alone") << 1 << 0;
    QTest::newRow("qty 3: two detail sets") << 3 << 2;
    QTest::newRow("qty 7: four detail sets, no more") << 7 << 4;
}

void TestStockPrintEngine::billRequests()
{
    QFETCH(int, qty);
    QFETCH(int, detailSets);
    const int style = InsertStyle({"Sample_otherout.fr3", 1, 1, qty});
    const qint64 bill = newestBill(1);
    // Cleared again so only the print's own requests are compared.
    proxy_->clear();
    ReportJob job;
    job.recordId = int(bill);
    job.styleId = style;
    engine().PrintBillReport(job);

    // The master body comes first with flag2 0, then identical detail bodies with flag2 1. flag
    // and flag1 mirror the style's second and third values (1 and 1).
    QStringList expected = {Body(1, 1, 0, bill)};
    for (int n = 0; n < detailSets; ++n)
        expected << Body(1, 1, 1, bill);
    QCOMPARE(proxy_->requests(), expected);
    QCOMPARE(surface_.outputs, 1);
    QVERIFY(surface_.told.isEmpty());
    QCOMPARE(sets_[0].rowCount(), 1);
    // Only the sets a detail request filled are open; the rest stay closed.
    for (int n = 1; n < 5; ++n)
        QCOMPARE(sets_[n].isOpen(), n <= detailSets);
}

// The master request counts the print; its answer is cut off half-way: it is sent once more,
// under the same request id and with the same bytes, and the job prints with the repeat's data.
void TestStockPrintEngine::unansweredMasterRequestIsRepeatedUnderItsId()
{
    const int style = InsertStyle({"Sample_otherout.fr3", 1, 1, 1});
    const qint64 bill = newestBill(1);
    proxy_->clear();
    // The first request whose body contains "flag2":"0", the master request, gets a cut-off answer
    // once.
    proxy_->cutOnce(R"("flag2":"0")");
    ReportJob job;
    job.recordId = int(bill);
    job.styleId = style;
    engine().PrintBillReport(job);

    // Two identical master bodies and no detail body, since the style's qty of 1 asks for the
    // master alone.
    QCOMPARE(proxy_->requests(), (QStringList{Body(1, 1, 0, bill), Body(1, 1, 0, bill)}));
    const QList<QByteArray> guids = proxy_->requestGuids(QStringLiteral("PR_Print"));
    QCOMPARE(guids.size(), 2);
    QVERIFY(!guids.first().isEmpty());
    // The repeat reuses the first request's id, so the server can treat it as the same request
    // rather than a second print count.
    QCOMPARE(guids.last(), guids.first());
    QCOMPARE(surface_.outputs, 1);
    QCOMPARE(sets_[0].rowCount(), 1);
}

void TestStockPrintEngine::designModeSendsRecordZeroAndOnlyDesigns()
{
    // The style's fourth value 2 gives the master set and one detail set. Its fifth value is the
    // title text.
    const int style = InsertStyle({"Sample_otherin.fr3", 1, 0, 2, QStringLiteral("入库单")});
    MemTable list;
    FillList(list, "inoutid", {5});
    ReportJob job;
    job.designFlag = 1;
    job.recordId = 5;
    job.keyField = QStringLiteral("inoutid");
    job.list = &list;
    job.markFlag = 1;
    job.styleId = style;
    engine().PrintBillReport(job);

    // In design mode tbid is 0 although the job named record 5, and flag1 is 0 as in the style's
    // third value.
    QCOMPARE(proxy_->requests(), (QStringList{Body(1, 0, 0, 0), Body(1, 0, 1, 0)}));
    QCOMPARE(surface_.designs, QStringList{QDir(ExeDir).filePath("Print/Sample_otherin.fr3")});
    // Design mode only opens the designer: there is no output, and the list row is not marked even
    // though markFlag is 1.
    QCOMPARE(surface_.outputs, 0);
    QCOMPARE(PrintQtys(list), QList<int>{0});
    QCOMPARE(report_.findObject("Title")->text, QStringLiteral("入库单"));   // the template's own
    QVERIFY(sets_[0].rowCount() > 0);   // the newest stock-in bill, so the designer shows fields
    // Only the two sets the style uses, though a job before filled all five.
    QCOMPARE(surface_.designedSets, (QStringList{"frxDBDataset1:1", "frxDBDataset2:1"}));
}

namespace {

// Collects field names in order, so they can be compared with the columns the designer was given.
QStringList FieldNames(const std::vector<FieldDef> &fields)
{
    QStringList names;
    for (const FieldDef &field : fields)
        names << field.name;
    return names;
}

}  // namespace

void TestStockPrintEngine::designerOffersTheRequestedColumnsOfAFailedFill_data()
{
    // "flag2":"1" matches only the detail bodies; "flag":"1" matches every body of this bill
    // style, master included.
    QTest::addColumn<QByteArray>("refused");   // a part of the bodies the server fails
    QTest::addColumn<bool>("masterFilled");
    QTest::newRow("the detail sets fail") << QByteArray(R"("flag2":"1")") << true;
    QTest::newRow("every set fails") << QByteArray(R"("flag":"1")") << false;
}

void TestStockPrintEngine::designerOffersTheRequestedColumnsOfAFailedFill()
{
    QFETCH(QByteArray, refused);
    QFETCH(bool, masterFilled);
    // A quotation first fills all five sets: closed, they would keep its columns.
    ReportJob quotation;
    quotation.designFlag = 1;
    quotation.styleId = InsertStyle({"Sample_quotation.fr3", 1, 2, 5});
    engine().PrintBillReport(quotation);
    // The quotation style's fourth value 5 makes all five sets take part in design.
    QCOMPARE(surface_.designedSets.size(), 5);

    // The refusal stays in force until it is cleared two lines down, so it covers every matching
    // request of the job.
    proxy_->refuse(refused);
    ReportJob job;
    job.designFlag = 1;
    job.styleId = InsertStyle({"Sample_otherin.fr3", 1, 0, 3});
    engine().PrintBillReport(job);
    proxy_->refuse({});

    // Two designs: the quotation's and this job's.
    QCOMPARE(surface_.designs.size(), 2);
    // The style's fourth value 3 gives the master set and two detail sets, so only three sets go
    // to the designer.
    QCOMPARE(surface_.designedSets, (QStringList{"frxDBDataset1:1", "frxDBDataset2:1", "frxDBDataset3:1"}));
    const QStringList master = FieldNames(PrintDataFields(1, 0, 0));
    const QStringList detail = FieldNames(PrintDataFields(1, 0, 1));
    QVERIFY(master.contains("inoutid") && detail.contains("inoutdetailid"));
    // Even when the fill fails, the designer gets the columns that PrintDataFields lists for the
    // style's flags and part: master columns for set 1 and detail columns for sets 2 and 3, not
    // the quotation's leftovers.
    QCOMPARE(surface_.designedFields, (QList<QStringList>{master, detail, detail}));
    // The master set holds rows only when its own request was not refused.
    QCOMPARE(sets_[0].rowCount() > 0, masterFilled);
    // The first detail set is empty in both rows: its request was refused.
    QCOMPARE(sets_[1].rowCount(), 0);
    QVERIFY(surface_.told.isEmpty());
}

void TestStockPrintEngine::labelPictures_data()
{
    QTest::addColumn<int>("billKind");
    QTest::addColumn<int>("picFlag");
    QTest::addColumn<QString>("prefix");   // of the fileuid asked for; "none": no picture request
    // CfgPrintPicFlag 0 asks for no picture. 1 asks for the stored file name as is. 2 and 3 ask
    // for it with an "s_" prefix. A per-row style (bill kind 1) asks for none, even with flag 2.
    QTest::newRow("no pictures") << 0 << 0 << "none";
    QTest::newRow("full pictures") << 0 << 1 << "";
    QTest::newRow("small thumbnails") << 0 << 2 << "s_";
    QTest::newRow("thumbnails above 2") << 0 << 3 << "s_";
    QTest::newRow("per-row style loads none") << 1 << 2 << "none";
}

void TestStockPrintEngine::labelPictures()
{
    QFETCH(int, billKind);
    QFETCH(int, picFlag);
    QFETCH(QString, prefix);
    CfgPrintPicFlag = picFlag;
    MemTable list;
    FillList(list, "goodsid", {2, 3});
    engine().PrintLabelReports(LabelJobs(billKind, InsertStyle({"Sample_barcode.fr3", 0, billKind, 1}), {2, 3}, &list));

    // The JSON bodies of every AA_GetFile request the engine sent through the proxy.
    const QList<QJsonObject> files = proxy_->bodies(QStringLiteral("AA_GetFile"));
    // Read directly, sorted by goodsid ascending, so row i lines up with the i-th picture request
    // for goods 2 and 3.
    const auto pictures = serverRows(QStringLiteral("v_aa_goodslist"), QStringLiteral("goodsid,by_filename"),
                                   QStringLiteral("goodsid=2 or goodsid=3"));
    if (prefix == QLatin1String("none")) {
        QVERIFY(files.isEmpty());
        // With no picture requests, the first row's picture column stays null.
        QVERIFY(sets_[0].value(0, u"图片").isNull());
        return;
    }
    QCOMPARE(files.size(), 2);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(files[i][QLatin1String("fileflag")].toString(), QStringLiteral("1"));
        QCOMPARE(files[i][QLatin1String("fileuid")].toString(), prefix + pictures->value(i, u"by_filename").toString());
        // Each picture fetched lands in the master set's "图片" column of its row as PNG data.
        QVERIFY(sets_[0].value(i, u"图片").toByteArray().startsWith("\x89PNG"));
    }
}

void TestStockPrintEngine::eachJobMarksTheRowsItPrints_data()
{
    QTest::addColumn<int>("billKind");
    QTest::addColumn<QStringList>("requests");
    // Kind 0 sends one request with tbid 0 and a condition listing the selected goods. Kind 1
    // sends one request per sample, with the sample as tbid and flag1 1.
    QTest::newRow("one job for all") << 0 << QStringList{Body(0, 0, 0, 0, " a.goodsid=6 or a.goodsid=8 or a.goodsid=9")};
    QTest::newRow("one job per sample") << 1
                                        << QStringList{Body(0, 1, 0, 6), Body(0, 1, 0, 8), Body(0, 1, 0, 9)};
}

// Regression: a per-row style with three selected rows once counted three prints on each.
void TestStockPrintEngine::eachJobMarksTheRowsItPrints()
{
    QFETCH(int, billKind);
    QFETCH(QStringList, requests);
    MemTable list;
    // Four rows but three selected, so row 7 must stay unmarked.
    FillList(list, "goodsid", {6, 7, 8, 9});
    const int style = InsertStyle({"Sample_barcode.fr3", 0, billKind, 1});
    const auto before = serverRows("aa_goods", "goodsid,printqty", "goodsid>=6 and goodsid<=9");
    engine().PrintLabelReports(LabelJobs(billKind, style, {6, 8, 9}, &list));

    QCOMPARE(proxy_->requests(), requests);
    QCOMPARE(surface_.outputs, requests.size());
    // Each selected row counts exactly one print, whether its job was shared or its own.
    QCOMPARE(PrintQtys(list), (QList<int>{1, 0, 1, 1}));
    // The server counted the same rows once each, so a refresh shows the same.
    const auto after = serverRows("aa_goods", "goodsid,printqty", "goodsid>=6 and goodsid<=9");
    for (int r = 0; r < 4; ++r)
        QCOMPARE(after->value(r, u"printqty").toInt() - before->value(r, u"printqty").toInt(), PrintQtys(list)[r]);
}

void TestStockPrintEngine::billMarksItsRowWhenTheListCounts_data()
{
    QTest::addColumn<bool>("withPrintQty");
    QTest::newRow("list with printqty") << true;
    QTest::newRow("list without printqty") << false;
}

void TestStockPrintEngine::billMarksItsRowWhenTheListCounts()
{
    QFETCH(bool, withPrintQty);
    const qint64 bill = newestBill(0);
    MemTable list;
    // Two rows, bill - 1 and bill. Only the row whose key equals the job's record id may be
    // marked, giving {0, 1}.
    FillList(list, "inoutid", {bill - 1, bill}, withPrintQty);
    ReportJob job;
    job.recordId = int(bill);
    job.keyField = QStringLiteral("inoutid");
    job.list = &list;
    job.markFlag = 1;
    job.styleId = InsertStyle({"Sample_otherin.fr3", 1, 0, 2});
    engine().PrintBillReport(job);
    QCOMPARE(surface_.outputs, 1);
    if (withPrintQty)
        QCOMPARE(PrintQtys(list), (QList<int>{0, 1}));
    else
        QCOMPARE(list.fieldCount(), 1);
}

void TestStockPrintEngine::incompleteDataPrintNothing_data()
{
    QTest::addColumn<QByteArray>("part");     // of the one request refused
    QTest::addColumn<QByteArray>("reply");    // what it gets instead of its answer
    QTest::addColumn<QString>("reason");      // as the operator is told it
    QTest::addColumn<int>("requests");        // sent before the job stopped
    const QByteArray master = R"("flag2":"0")";
    // Master refused: only that one request was sent before the job stopped. A gateway error is
    // reported as a transport fault.
    QTest::newRow("the header refused by a proxy") << master << CaptureServer::httpResponse(502, "Bad Gateway")
                                                   << TransportFaultText(TransportFault::Other) << 1;
    QTest::newRow("the header refused by the server")
        << master << CaptureServer::httpResponse(200, R"({"result":[{"msg":"没有打印权限！"}]})")
        << QStringLiteral("没有打印权限！") << 1;
    // The detail request fails after the master succeeded, so two requests were sent. A
    // datacontent that is not a data set, or no datacontent at all, is reported as a transport
    // fault.
    QTest::newRow("the lines cannot be read")
        << QByteArray(R"("flag2":"1")")
        << CaptureServer::httpResponse(200, R"({"result":[{"msg":"","datacontent":"bm90IGEgZGF0YSBzZXQ="}]})")
        << TransportFaultText(TransportFault::Other) << 2;
    QTest::newRow("the lines without a data set")
        << QByteArray(R"("flag2":"1")") << CaptureServer::httpResponse(200, R"({"result":[{"msg":""}]})")
        << TransportFaultText(TransportFault::Other) << 2;
}

// Three ticked bills, the first request of one part refused once: nothing is output, the
// operator is told once, no bill counts as printed, and the command asks for nothing more.
// The same command again prints all three.
void TestStockPrintEngine::incompleteDataPrintNothing()
{
    QFETCH(QByteArray, part);
    QFETCH(QByteArray, reply);
    QFETCH(QString, reason);
    QFETCH(int, requests);
    MemTable list;
    // The style's fourth value 2 means each bill asks for a master and one detail set.
    const QList<ReportJob> jobs = threeTickedBills(1, InsertStyle({"Sample_otherout.fr3", 1, 1, 2}), list);
    proxy_->clear();
    proxy_->refuseOnce(part, reply);
    engine().PrintBillReports(jobs);

    // A single message: the incomplete-data text, a CRLF, then the reason.
    QCOMPARE(surface_.told, QStringList{PrintDataIncompleteText + QStringLiteral("\r\n") + reason});
    QCOMPARE(surface_.outputs, 0);
    // Only the failing bill's requests were sent; the other bills never asked for data.
    QCOMPARE(proxy_->requests().size(), requests);
    QCOMPARE(PrintQtys(list), (QList<int>{0, 0, 0}));

    // The refusal applied once, so the same jobs now print all three bills. No new message is
    // added, and each row counts one print.
    engine().PrintBillReports(jobs);
    QCOMPARE(surface_.told.size(), 1);
    QCOMPARE(surface_.outputs, 3);
    QCOMPARE(PrintQtys(list), (QList<int>{1, 1, 1}));
}

void TestStockPrintEngine::failingOutputEndsTheCommand_data()
{
    QTest::addColumn<bool>("labels");
    QTest::newRow("three ticked bills") << false;
    QTest::newRow("three labels, a job each") << true;
}

// The first output fails: its reason is told once, the other jobs are dropped before they ask
// for their data, and no row counts as printed.
void TestStockPrintEngine::failingOutputEndsTheCommand()
{
    QFETCH(bool, labels);
    const QString failure = QStringLiteral("打印失败！\r\n系统中没有安装打印机");
    // Setting outputFailure makes the recording surface fail its output with this text.
    surface_.outputFailure = failure;
    MemTable list;
    if (labels) {
        FillList(list, "goodsid", {6, 7, 8});
        // Bill kind 1 gives one label job per sample, which mirrors the three bill jobs below.
        engine().PrintLabelReports(LabelJobs(1, InsertStyle({"Sample_barcode.fr3", 0, 1, 1}), {6, 7, 8}, &list));
    } else {
        engine().PrintBillReports(threeTickedBills(0, InsertStyle({"Sample_otherin.fr3", 1, 0, 1}), list));
    }
    QCOMPARE(surface_.told, QStringList{failure});
    QCOMPARE(surface_.outputs, 1);
    // One request: the bill style's fourth value 1 asks for the master alone, and a per-sample
    // label job sends one request. The failed output stops the command before the second job asks
    // for anything.
    QCOMPARE(proxy_->requests().size(), 1);
    QCOMPARE(PrintQtys(list), (QList<int>{0, 0, 0}));
}

void TestStockPrintEngine::goneRecordPrintsNothing_data()
{
    QTest::addColumn<int>("styleKind");
    QTest::addColumn<QString>("told");
    QTest::newRow("a bill deleted elsewhere") << 1 << PrintBillGoneText;
    QTest::newRow("a sample deleted elsewhere") << 0 << PrintRecordGoneText;
}

// The server has no such record: the job says so and prints no empty form.
void TestStockPrintEngine::goneRecordPrintsNothing()
{
    QFETCH(int, styleKind);
    QFETCH(QString, told);
    // An id the tests expect the demo data to lack.
    constexpr int gone = 987654;
    MemTable list;
    FillList(list, styleKind == 1 ? "inoutid" : "goodsid", {gone});
    ReportJob job;
    job.recordId = gone;
    job.keyField = styleKind == 1 ? QStringLiteral("inoutid") : QStringLiteral("goodsid");
    job.list = &list;
    job.markFlag = 1;
    // Style kind 1 goes through the bill path with a record id. Kind 0 goes through the label
    // path, where the id is passed as labelIds.
    if (styleKind == 1) {
        job.styleId = InsertStyle({"Sample_otherin.fr3", 1, 0, 2});
        engine().PrintBillReport(job);
    } else {
        job.styleId = InsertStyle({"Sample_barcode.fr3", 0, 1, 1});
        job.labelIds = {gone};
        engine().PrintLabelReports({job});
    }
    // The message depends on the path: a bill-gone text for bills, a record-gone text for labels.
    QCOMPARE(surface_.told, QStringList{told});
    QCOMPARE(surface_.outputs, 0);
    QCOMPARE(PrintQtys(list), QList<int>{0});
}

void TestStockPrintEngine::templateThatCannotBeLoadedPrintsNothing_data()
{
    QTest::addColumn<QString>("printFile");
    QTest::addColumn<QByteArray>("content");   // empty: no file
    QTest::addColumn<QString>("told");         // followed by the path, then by the reason
    const QString missing = QStringLiteral("报表文件不存在或丢失！\r\n");
    const QString damaged = QStringLiteral("报表文件已损坏，无法读取：");
    // A name with no file and an empty file name both give the missing text. Files that exist but
    // are not a readable report give the damaged text.
    QTest::newRow("missing") << "st_otherin99.fr3" << QByteArray() << missing;
    QTest::newRow("no file name") << "" << QByteArray() << missing;
    QTest::newRow("not XML") << "st_otherin98.fr3" << QByteArray("MZ\x90 not a report") << damaged;
    QTest::newRow("cut short") << "st_otherin97.fr3" << QByteArray("<?xml version=\"1.0\"?><TfrxReport><TfrxReportPage")
                               << damaged;
    QTest::newRow("another document") << "st_otherin96.fr3" << QByteArray("<html><body>502</body></html>") << damaged;
}

void TestStockPrintEngine::templateThatCannotBeLoadedPrintsNothing()
{
    QFETCH(QString, printFile);
    QFETCH(QByteArray, content);
    QFETCH(QString, told);
    // A file is written only when the row supplies content; otherwise the named template is left
    // absent.
    if (!content.isEmpty()) {
        QFile file(QDir(ExeDir).filePath("Print/" + printFile));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
    }
    const int style = InsertStyle({printFile, 1, 0, 2});
    MemTable list;
    FillList(list, "goodsid", {2});
    ReportJob job;
    job.styleId = style;
    // Three jobs in one command must still tell the operator only once.
    engine().PrintBillReports({job, job, job});   // three ticked bills, one command
    engine().PrintLabelReports(LabelJobs(0, style, {2}, &list));

    QCOMPARE(surface_.told.size(), 2);   // once for the bills, once for the labels
    // The message starts with the reason text, followed by the full path of the template.
    QVERIFY2(surface_.told[0].startsWith(told + PrintTemplatePath(printFile)), qPrintable(surface_.told[0]));
    if (!content.isEmpty())
        QVERIFY2(surface_.told[0].size() > told.size() + PrintTemplatePath(printFile).size() + 2, qPrintable(surface_.told[0]));
    QCOMPARE(surface_.outputs, 0);
    // No request reached the proxy, so the template is loaded before any data is asked for, and a
    // load failure stops the job there.
    QVERIFY(proxy_->requests().isEmpty());
    QCOMPARE(PrintQtys(list), QList<int>{0});
}

void TestStockPrintEngine::title_data()
{
    QTest::addColumn<bool>("useAccountName");
    QTest::addColumn<QString>("title");
    // The printed title is a prefix plus the style's title text. The prefix is the owner company
    // name set in init, or the account set's name when CfgUseAccountName is on.
    QTest::newRow("owner company") << false << "星禾服饰出库单";
    QTest::newRow("account set") << true << "演示账套出库单";
}

void TestStockPrintEngine::title()
{
    QFETCH(bool, useAccountName);
    QFETCH(QString, title);
    CfgUseAccountName = useAccountName;
    ReportJob job;
    job.styleId = InsertStyle({"Sample_otherout.fr3", 1, 1, 2, QStringLiteral("出库单")});
    engine().PrintBillReport(job);
    QCOMPARE(surface_.titles, QStringList{title});
}

void TestStockPrintEngine::printedBillReadsBack()
{
    const qint64 bill = newestBill(0);
    const auto master = serverRows("st_inout", "billcode,remark", QStringLiteral("inoutid=%1").arg(bill), "inoutid asc");
    const auto lines = serverRows("w_r_st_inoutdetail", "name,tablecode", QStringLiteral("by_mid=%1").arg(bill),
                                      "inoutdetailid asc");
    QVERIFY(lines->rowCount() > 0);
    QTemporaryDir out;
    const QString pdf = out.filePath("bill.pdf");
    // Replacing output with a PDF export lets the test read back what would have been printed.
    surface_.onOutput = [&](Report &report) {
        report.prepare();
        QVERIFY2(report.exportPdf(pdf), qPrintable(report.lastError()));
    };
    ReportJob job;
    job.recordId = int(bill);
    job.styleId = InsertStyle({"Sample_otherin.fr3", 1, 0, 2, QStringLiteral("入库单")});
    engine().PrintBillReport(job);

    // -layout keeps lines together, and simplified() collapses whitespace so the contains checks
    // are not broken by spacing.
    const QString text = RunTool("pdftotext", {"-layout", pdf, "-"}).simplified();
    QVERIFY2(text.contains(master->value(0, u"billcode").toString()), qPrintable(text));
    // The title comes from the owner company name set in init plus the style's title.
    QVERIFY(text.contains(QStringLiteral("星禾服饰入库单")));
    for (int r = 0; r < lines->rowCount(); ++r)
        QVERIFY2(text.contains(lines->value(r, u"tablecode").toString()), qPrintable(lines->value(r, u"tablecode").toString()));
}

void TestStockPrintEngine::printedLabelReadsBack()
{
    const auto samples = serverRows("aa_goods", "goodsid,name,barcode", "goodsid=4 or goodsid=5");
    QCOMPARE(samples->rowCount(), 2);
    QTemporaryDir out;
    CfgPrintPicFlag = 2;
    QStringList pages;
    // Each prepared page is also rendered at 300 dpi to a PNG, so the barcodes can be decoded from
    // the images.
    surface_.onOutput = [&](Report &report) {
        report.prepare();
        QVERIFY(report.exportPdf(out.filePath("labels.pdf")));
        for (const PreparedPage &page : report.prepared().pages) {
            pages << out.filePath(QStringLiteral("label%1.png").arg(pages.size()));
            QVERIFY(renderPageImage(page, 300).save(pages.last()));
        }
    };
    // A null list: labels print without any row to mark.
    engine().PrintLabelReports(LabelJobs(0, InsertStyle({"Sample_barcode.fr3", 0, 0, 1}), {4, 5}, nullptr));

    QCOMPARE(surface_.outputs, 1);
    const QString text = RunTool("pdftotext", {out.filePath("labels.pdf"), "-"});
    QVERIFY(!pages.isEmpty());
    // --raw prints each decoded value on its own line, so splitting on newlines gives the decoded
    // barcodes.
    const QString codes = RunTool("zbarimg", QStringList{"--quiet", "--raw"} + pages);
    for (int r = 0; r < 2; ++r) {
        QVERIFY2(text.contains(samples->value(r, u"name").toString()), qPrintable(text));
        QVERIFY2(codes.split(u'\n').contains(samples->value(r, u"barcode").toString()), qPrintable(codes));
    }
}

QTEST_MAIN(TestStockPrintEngine)
#include "tst_stock_print_engine.moc"
