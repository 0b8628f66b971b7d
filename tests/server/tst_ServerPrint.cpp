// The print data ("PR_Print/") and the style upload ("PR_File/") of a real appserver, and the
// stored names of attachments, read through the client's own requests.

#include "DataSetStream.h"
#include "Database.h"
#include "LoginState.h"
#include "MemTable.h"
#include "Requests.h"
#include "RunningServer.h"
#include "ServerLogin.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

namespace {

constexpr int AdminId = 1;
// Used for the refused-upload row; every other test runs as AdminId through init.
constexpr int SalesId = 2;   // samples, no print styles' rights

// One PR_Print request. flag 0 asks for labels and 1 for bills; flag1 picks the bill kind (0
// stock-in, 1 stock-out, 2 quotation); flag2 picks the part (0 master, 1 detail); tbid is the
// record, with 0 meaning design or preview; condition is an optional filter.
struct PrintRequest {
    int flag, flag1, flag2;
    qint64 tbid;
    QString condition;
};

}  // namespace

class TestServerPrint : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void columnsFollowTheContract_data();
    void columnsFollowTheContract();
    void labelRowsOfTheirCondition_data();
    void labelRowsOfTheirCondition();
    void labelConditionIsCheckedAndBound_data();
    void labelConditionIsCheckedAndBound();
    void labelJobsAreCountedOnceOnTheirMaster();
    void billJobsAreCountedOnceOnTheirMaster_data();
    void billJobsAreCountedOnceOnTheirMaster();
    void billOfTheRequestOrTheNewestOfItsKind();
    void uploadStoresStyleAndTemplate();
    void uploadRefusals_data();
    void uploadRefusals();
    void attachmentsOnlyUnderTheirStoredNames();
    void attachmentRowsNameTheirOwner();

private:
    // Posts one print request and loads its datacontent into a table. With no reply the table
    // stays empty and message is left untouched, so callers that check a message start with an
    // empty one.
    std::unique_ptr<MemTable> print(const PrintRequest &request, QString *message = nullptr);
    qint64 printQty(qint64 goodsId);
    // Opens the server's database file on each call and returns one value, so tests can check
    // stored counters and counts without going through requests.
    QVariant scalar(const QString &sql);

    std::unique_ptr<RunningServer> server_;
    HttpClient client_;
};

void TestServerPrint::initTestCase()
{
    server_ = std::make_unique<RunningServer>(20);
    QVERIFY(server_->isListening());
    BaseUrl = server_->baseUrl();
}

void TestServerPrint::init()
{
    QVERIFY(LoginDemoOperator(client_, AdminId));
}

std::unique_ptr<MemTable> TestServerPrint::print(const PrintRequest &request, QString *message)
{
    JsonObject body = CommonBody();
    // Every field is sent each time, including tbid 0 and an empty condition.
    body.add("flag", request.flag).add("flag1", request.flag1).add("flag2", request.flag2).add("tbid", request.tbid)
        .add("condition", request.condition);
    auto rows = std::make_unique<MemTable>();
    const std::optional<JsonFields> reply = PostJson(client_, "PR_Print/", body);
    if (!reply)
        return rows;
    // The message is read before the data, so a refused request still reports why.
    if (message)
        *message = reply->text(u"msg").value_or(QString());
    LoadDataContent(reply->jsonText(u"datacontent").value_or(QByteArrayView()), *rows);
    return rows;
}

QVariant TestServerPrint::scalar(const QString &sql)
{
    Database db(server_->app().settings().databasePath);
    return db.scalar(sql);
}

qint64 TestServerPrint::printQty(qint64 goodsId)
{
    return scalar(QStringLiteral("SELECT ifnull(printqty,0) FROM aa_goods WHERE goodsid=%1").arg(goodsId)).toLongLong();
}

void TestServerPrint::columnsFollowTheContract_data()
{
    // The expected columns for each kind and part come from a fixture file beside the tests; if
    // the file cannot be opened, the data function fails.
    QFile file(QStringLiteral(TEST_SOURCE_DIR "/tests/fixtures/print/print_columns.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject contract = QJsonDocument::fromJson(file.readAll()).object();
    QTest::addColumn<int>("flag");
    QTest::addColumn<int>("flag1");
    QTest::addColumn<int>("part");
    QTest::addColumn<QJsonArray>("columns");
    const struct {
        const char *kind;
        int flag, flag1;
    } kinds[] = {{"label", 0, 0}, {"otherin", 1, 0}, {"otherout", 1, 1}, {"quotation", 1, 2}};
    for (const auto &k : kinds)
        for (const char *part : {"master", "detail"}) {
            const QJsonValue set = contract[QLatin1String(k.kind)][QLatin1String(part)];
            // A kind or part that the fixture leaves out gets no row; the part becomes flag2, 0
            // for master and 1 for detail.
            if (set.isObject())
                QTest::addRow("%s %s", k.kind, part)
                    << k.flag << k.flag1 << (QLatin1String(part) == QLatin1String("master") ? 0 : 1)
                    << set[QLatin1String("columns")].toArray();
        }
}

// Design and preview requests (record 0, no condition) answer with rows, so the designer shows fields.
void TestServerPrint::columnsFollowTheContract()
{
    QFETCH(int, flag);
    QFETCH(int, flag1);
    QFETCH(int, part);
    QFETCH(QJsonArray, columns);
    auto rows = print({flag, flag1, part, 0, QString()});
    QCOMPARE(rows->fieldCount(), columns.size());
    // Names and types are compared position by position, so a reordered or retyped column fails
    // even when the same set of columns is present.
    for (int i = 0; i < rows->fieldCount(); ++i) {
        QCOMPARE(rows->field(i).name, columns[i][QLatin1String("name")].toString());
        QCOMPARE(fieldTypeName(rows->field(i).type), columns[i][QLatin1String("type")].toString());
    }
    // At least one row must come back even though the record is 0.
    QVERIFY(rows->rowCount() > 0);
}

void TestServerPrint::labelRowsOfTheirCondition_data()
{
    QTest::addColumn<qint64>("tbid");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QList<qint64>>("goodsIds");
    QTest::newRow("one sample") << qint64(4) << QString() << QList<qint64>{4};
    // Rows come back in goodsid order 3, 5, 7, whatever order the condition names them in.
    QTest::newRow("all selected") << qint64(0) << " a.goodsid=3 or a.goodsid=7 or a.goodsid=5" << QList<qint64>{3, 5, 7};
    // Wrapped before it is combined: the "or" cannot reach past the record id.
    QTest::newRow("record and condition") << qint64(3) << " a.goodsid=3 or a.goodsid=7" << QList<qint64>{3};
    // With neither a record nor a condition, the first sample, goodsid 1, is returned for the
    // designer.
    QTest::newRow("design") << qint64(0) << QString() << QList<qint64>{1};
}

void TestServerPrint::labelRowsOfTheirCondition()
{
    QFETCH(qint64, tbid);
    QFETCH(QString, condition);
    QFETCH(QList<qint64>, goodsIds);
    auto rows = print({0, 0, 0, tbid, condition});
    QList<qint64> got;
    for (int r = 0; r < rows->rowCount(); ++r)
        got << rows->value(r, u"goodsid").toLongLong();
    QCOMPARE(got, goodsIds);
    // The first row's file-name field must begin with a brace, the form in which attachment names
    // are stored.
    QVERIFY(rows->value(0, u"文件名称").toString().startsWith(u'{'));
}

void TestServerPrint::labelConditionIsCheckedAndBound_data()
{
    QTest::addColumn<QString>("condition");
    // Each row must be refused with a message: a second statement, a password column, a subquery
    // on another table and an unbalanced parenthesis.
    QTest::newRow("statement") << " a.goodsid=1; delete from aa_goods";
    QTest::newRow("unknown column") << " a.pwdhash='x'";
    QTest::newRow("other table") << " a.goodsid in (select staffid from sys_password)";
    QTest::newRow("unclosed") << " (a.goodsid=1";
}

void TestServerPrint::labelConditionIsCheckedAndBound()
{
    QFETCH(QString, condition);
    // Sample 1 is the design row, so a condition that ran as a print job would raise its counter;
    // the goods count catches the delete in the first row.
    const qint64 before = printQty(1);
    const qint64 goods = scalar(QStringLiteral("SELECT count(*) FROM aa_goods")).toLongLong();
    QString message;
    auto rows = print({0, 0, 0, 0, condition}, &message);
    QVERIFY2(!message.isEmpty(), qPrintable(condition));
    QCOMPARE(rows->rowCount(), 0);
    QCOMPARE(printQty(1), before);
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM aa_goods")).toLongLong(), goods);
}

// "待打印" must not come back after a refresh: the server counts the samples a job prints,
// once per job, on its master request only; designer and preview requests count nothing.
void TestServerPrint::labelJobsAreCountedOnceOnTheirMaster()
{
    // Counters are read first because earlier tests may already have printed these samples.
    const qint64 first = printQty(1), a = printQty(10), b = printQty(11), c = printQty(12);
    print({0, 0, 0, 10, QString()});                                 // one job per sample
    // A detail request of the same job, which must not add a second count.
    print({0, 0, 1, 10, QString()});                                 // its detail set
    print({0, 0, 0, 0, QStringLiteral(" a.goodsid=11 or a.goodsid=12")});   // one job for two
    // Returns sample 1 for the designer and must leave its counter alone.
    print({0, 0, 0, 0, QString()});                                  // design or preview
    QCOMPARE(printQty(10), a + 1);
    QCOMPARE(printQty(11), b + 1);
    QCOMPARE(printQty(12), c + 1);
    QCOMPARE(printQty(1), first);   // the design request's row
}

void TestServerPrint::billJobsAreCountedOnceOnTheirMaster_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("billtype");
    QTest::newRow("stock-in") << 0 << "st_inout" << "inoutid" << 0;
    QTest::newRow("stock-out") << 1 << "st_inout" << "inoutid" << 1;
    QTest::newRow("quotation") << 2 << "st_quotation" << "quotationid" << 0;
}

// So that a list read again after printing shows the bill printed, as the printing client did.
void TestServerPrint::billJobsAreCountedOnceOnTheirMaster()
{
    QFETCH(int, kind);
    QFETCH(QString, table);
    QFETCH(QString, key);
    QFETCH(int, billtype);
    // Suffix shared by the min and max queries; st_inout holds both directions, told apart by
    // billtype.
    const QString of = QStringLiteral(" FROM %1 WHERE billtype=%2").arg(table).arg(billtype);
    const qint64 oldest = scalar("SELECT min(" + key + ")" + of).toLongLong();
    const qint64 newest = scalar("SELECT max(" + key + ")" + of).toLongLong();
    // Two bills of the kind are needed, so that the newest, which design requests print, differs
    // from the one printed as a job.
    QVERIFY(oldest > 0 && oldest != newest);
    const auto printQtyOf = [&](qint64 id) {
        return scalar(QStringLiteral("SELECT printqty FROM %1 WHERE %2=%3").arg(table, key).arg(id)).toLongLong();
    };
    const qint64 before = printQtyOf(oldest), newestBefore = printQtyOf(newest);
    // The master of the oldest bill is the job, and it returns exactly one row.
    QCOMPARE(print({1, kind, 0, oldest, QString()})->rowCount(), 1);
    print({1, kind, 1, oldest, QString()});   // its lines
    print({1, kind, 0, 0, QString()});        // design or preview: the newest bill
    QCOMPARE(printQtyOf(oldest), before + 1);
    QCOMPARE(printQtyOf(newest), newestBefore);
    MemTable list;
    // The list view, read through the client's own list request, must show the new count.
    PostGetPackData(list, client_, 0, kind == 2 ? "v_st_quotation" : "v_st_inout", "*", QString(), 1,
                    QStringLiteral("%1=%2").arg(key).arg(oldest));
    QCOMPARE(list.fieldValue(u"printqty").toLongLong(), before + 1);
}

void TestServerPrint::billOfTheRequestOrTheNewestOfItsKind()
{
    const qint64 newestIn = scalar(QStringLiteral("SELECT max(inoutid) FROM st_inout WHERE billtype=0")).toLongLong();
    const qint64 oldestOut = scalar(QStringLiteral("SELECT min(inoutid) FROM st_inout WHERE billtype=1")).toLongLong();
    QVERIFY(newestIn > 0 && oldestOut > 0);
    // With no record, the stock-in master is the newest stock-in bill.
    QCOMPARE(print({1, 0, 0, 0, QString()})->value(0, u"inoutid").toLongLong(), newestIn);
    auto out = print({1, 1, 0, oldestOut, QString()});
    QCOMPARE(out->rowCount(), 1);
    QCOMPARE(out->value(0, u"billcode").toString(),
             scalar(QStringLiteral("SELECT billcode FROM st_inout WHERE inoutid=%1").arg(oldestOut)).toString());
    auto lines = print({1, 1, 1, oldestOut, QString()});
    QCOMPARE(qint64(lines->rowCount()),
             scalar(QStringLiteral("SELECT count(*) FROM st_inoutdetail WHERE inoutid=%1").arg(oldestOut)).toLongLong());
    // A stock-out bill asked for as a stock-in bill gives nothing.
    QCOMPARE(print({1, 0, 0, oldestOut, QString()})->rowCount(), 0);

    // An audited quotation names its auditor.
    const qint64 audited = scalar(QStringLiteral("SELECT min(quotationid) FROM st_quotation WHERE billstate=1")).toLongLong();
    QVERIFY(audited > 0);
    auto quotation = print({1, 2, 0, audited, QString()});
    QCOMPARE(quotation->rowCount(), 1);
    QCOMPARE(quotation->value(0, u"billcode").toString(),
             scalar(QStringLiteral("SELECT billcode FROM st_quotation WHERE quotationid=%1").arg(audited)).toString());
    // by_emp carries the auditor's display name.
    QCOMPARE(quotation->value(0, u"by_emp").toString(), QStringLiteral("管理员"));
    QCOMPARE(qint64(print({1, 2, 1, audited, QString()})->rowCount()),
             scalar(QStringLiteral("SELECT count(*) FROM st_quotationdetail WHERE quotationid=%1").arg(audited)).toLongLong());
}

namespace {

// Fields of one style upload. defaultStyle -1, the default, is stored as the default style, and 0
// clears it, as the second upload in uploadStoresStyleAndTemplate checks.
JsonObject UploadBody(const QString &printFile, const QString &filedata, const QString &defaultStyle = "-1")
{
    JsonObject body = CommonBody();
    body.add("stylename", "上传的入库单").add("defaultname", "入库单").add("mydefinename", "入库单")
        .add("printfile", printFile).add("flag1", "1").add("flag2", "0").add("qty", "2").add("curno", "7")
        .add("defaultstyle", defaultStyle).add("remark", "说明").add("filedata", filedata).add("postop", "管理员");
    return body;
}

}  // namespace

void TestServerPrint::uploadStoresStyleAndTemplate()
{
    // Repeated so that its Base64 runs past one 76-character line and gets line breaks.
    const QByteArray bytes = QByteArray("<?xml version=\"1.0\"?>\n<TfrxReport/>").repeated(20);
    QString lines = QString::fromLatin1(bytes.toBase64());
    // The first break goes after 76 characters and later ones every 78, because each inserted CRLF
    // shifts the rest by two: breaks fall at 76, 154, 232 and so on.
    for (qsizetype at = 76; at < lines.size(); at += 78)
        lines.insert(at, QStringLiteral("\r\n"));
    auto reply = PostJson(client_, "PR_File/", UploadBody("st_otherin7.fr3", lines));
    QVERIFY(reply);
    QCOMPARE(reply->text(u"msg").value_or("?"), QString());
    // The reply carries the upload time in exactly this format.
    QVERIFY(QDateTime::fromString(reply->text(u"postdatetime").value_or(QString()), "yyyy-MM-dd HH:mm:ss").isValid());

    JsonObject get = CommonBody();
    get.add("fileflag", "2").add("fileuid", "st_otherin7.fr3");
    auto file = PostJson(client_, "AA_GetFile/", get);
    QVERIFY(file);
    // The template read back by name must decode to the original bytes, so the inserted CRLFs are
    // not part of the stored content.
    QCOMPARE(QByteArray::fromBase64(file->text(u"filecontent").value_or(QString()).toLatin1()), bytes);

    MemTable styles;
    // PR_Warn lists the stored styles; locate moves the current row to the uploaded file so that
    // the fieldText checks read its row.
    auto list = PostJson(client_, "PR_Warn/", CommonBody());
    QVERIFY(list && LoadDataContent(list->jsonText(u"datacontent").value_or(QByteArrayView()), styles));
    QVERIFY(styles.locate(u"PrintFile", QStringLiteral("st_otherin7.fr3")));
    QCOMPARE(styles.fieldText(u"stylename"), QStringLiteral("上传的入库单"));
    QCOMPARE(styles.fieldValue(u"defaultstyle").toBool(), true);
    QCOMPARE(styles.fieldValue(u"curno").toInt(), 7);

    // A second upload of the same file changes its row, not a new one.
    reply = PostJson(client_, "PR_File/", UploadBody("st_otherin7.fr3", lines, "0"));
    QVERIFY(reply && reply->text(u"msg") == QString());
    // One row per PrintFile: the second upload updated the existing row.
    QCOMPARE(scalar("SELECT count(*) FROM pr_printcfg WHERE PrintFile='st_otherin7.fr3'").toInt(), 1);
    QCOMPARE(scalar("SELECT defaultstyle FROM pr_printcfg WHERE PrintFile='st_otherin7.fr3'").toInt(), 0);
}

void TestServerPrint::uploadRefusals_data()
{
    QTest::addColumn<int>("opId");
    QTest::addColumn<QString>("printFile");
    QTest::addColumn<QString>("filedata");
    const QString data = QString::fromLatin1(QByteArray("<TfrxReport/>").toBase64());
    // The rows cover a missing right, a name that leaves the folder, one that enters a subfolder,
    // a non-template extension and empty content.
    QTest::newRow("without right 0102206") << SalesId << "st_otherin8.fr3" << data;
    QTest::newRow("path") << AdminId << "../server.db" << data;
    QTest::newRow("folder") << AdminId << "sub/st_otherin8.fr3" << data;
    QTest::newRow("not a template") << AdminId << "st_otherin8.exe" << data;
    QTest::newRow("no content") << AdminId << "st_otherin8.fr3" << QString();
}

void TestServerPrint::uploadRefusals()
{
    QFETCH(int, opId);
    QFETCH(QString, printFile);
    QFETCH(QString, filedata);
    QVERIFY(LoginDemoOperator(client_, opId));
    // Counted before the upload, so any added style row is seen.
    const int styles = scalar("SELECT count(*) FROM pr_printcfg").toInt();
    auto reply = PostJson(client_, "PR_File/", UploadBody(printFile, filedata));
    QVERIFY(reply);
    QVERIFY(!reply->text(u"msg").value_or(QString()).isEmpty());
    QCOMPARE(scalar("SELECT count(*) FROM pr_printcfg").toInt(), styles);
    // No refusal may leave this template behind in the templates folder.
    QVERIFY(!QFile::exists(QDir(server_->app().settings().templatesDir).filePath("st_otherin8.fr3")));
}

void TestServerPrint::attachmentsOnlyUnderTheirStoredNames()
{
    // The demo's attachment of sample 2; its stored name must be an upper-case GUID in braces with
    // a .png extension.
    const QString stored = scalar("SELECT filename FROM aa_picfile WHERE refermasterid=2 AND referbilltype=0").toString();
    QVERIFY2(QRegularExpression("^\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\}\\.png$").match(stored).hasMatch(),
             qPrintable(stored));
    const QString folder = server_->app().settings().filesDir;
    // A copy of the same bytes under another name, so the refusal below cannot come from a missing
    // file.
    QFile::copy(QDir(folder).filePath(stored), QDir(folder).filePath("picture.png"));
    auto fetch = [&](const QString &uid) {
        JsonObject body = CommonBody();
        body.add("fileflag", "1").add("fileuid", uid);
        auto reply = PostJson(client_, "AA_GetFile/", body);
        return reply ? reply->text(u"filecontent").value_or(QString()) : QString();
    };
    QVERIFY(!fetch(stored).isEmpty());
    // The stored name with an s_ prefix is served as well.
    QVERIFY(!fetch("s_" + stored).isEmpty());
    // A file in the folder under any other name is not an attachment.
    QVERIFY(fetch("picture.png").isEmpty());
    // Any other prefix is refused, even though the rest of the name is a stored one.
    QVERIFY(fetch("x_" + stored).isEmpty());
}

void TestServerPrint::attachmentRowsNameTheirOwner()
{
    Database db(server_->app().settings().databasePath);
    // Adds an attachment with owner type 1 and owner id 2, whose owner is expected to resolve to a
    // person's name rather than a sample.
    db.run("INSERT INTO aa_picfile (opid, referbilltype, refermasterid, referdetailid, username, filename) "
           "VALUES (1,1,2,2,'合同.pdf','{00000000-0000-0000-0000-000000000001}.pdf')");
    MemTable owners;
    // The condition picks the sample's attachment and the new one; ordered by picfileid, the
    // sample's row is expected first.
    PostGetPackData(owners, client_, 0, "v_aa_picfilelist", "*", "picfileid asc", 1,
                    "(referbilltype=0 and refermasterid=2) or referbilltype=1");
    QCOMPARE(owners.rowCount(), 2);
    // by_refercode of a sample attachment is that sample's tablecode.
    QCOMPARE(owners.value(0, u"by_refercode").toString(),
             db.scalar("SELECT tablecode FROM aa_goods WHERE goodsid=2").toString());
    // For owner type 1, the list gives the owner's name through by_refername.
    QCOMPARE(owners.value(1, u"by_refername").toString(), QStringLiteral("张业务"));
}

QTEST_MAIN(TestServerPrint)
#include "tst_ServerPrint.moc"
