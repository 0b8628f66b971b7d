/*
 * Tests for the spreadsheet import mapping. They check the field key lists of each import kind,
 * how AutoMapping pairs keys with sheet columns, and the required-field check. They also check the
 * request body built for one sheet row, the result line made from the server's reply, the result
 * file's text, and the shipped templates. Each data-driven slot has a _data twin that fills rows
 * read back with QFETCH. The row body reads the global AccountId and OpId, so those are set before
 * ImportRowBody is called.
 */
#include "HttpClient.h"
#include "ImportMapping.h"
#include "LoginState.h"
#include "Workbook.h"

#include <QtTest>

using Mapping = QList<FieldMapping>;
Q_DECLARE_METATYPE(HttpResult)

namespace {

HttpResult reply(const QByteArray &body)
{
    return HttpResult{.ok = true, .status = 200, .body = body};
}

// Returns "<no key>" when no row carries the key. An expected "" therefore proves the key is in
// the list but got no column, while a key absent from the list fails the compare.
QString columnOf(const Mapping &mapping, const QString &key)
{
    for (const FieldMapping &row : mapping)
        if (row.key == key)
            return row.column;
    return QStringLiteral("<no key>");
}

}  // namespace

class TestAttachmentsImportMapping : public QObject {
    Q_OBJECT
private slots:
    void keysOfEachKind();
    void autoMapping_data();
    void autoMapping();
    void requiredFields();
    void bodyOfARowWithTheRequiredFields();
    void aMappedColumnTheSheetLacksEndsTheRow();
    void rowOutcome_data();
    void rowOutcome();
    void resultFileKeepsItsLineEnds();
    void templatesMapEveryField_data();
    void templatesMapEveryField();
};

void TestAttachmentsImportMapping::keysOfEachKind()
{
    const QStringList samples = ImportFieldKeys(ImportKinds::Samples);
    // The size and the fixed positions pin the order of the keys. AutoMapping's rows and the
    // body's inputfld follow that order, not the sheet's.
    QCOMPARE(samples.size(), 47);
    QCOMPARE(samples.mid(0, 2), (QStringList{"*样品编号", "*样品名称"}));
    QCOMPARE(samples.at(20), QStringLiteral("字符型1"));
    QCOMPARE(samples.at(37), QStringLiteral("字符型18"));
    QCOMPARE(samples.last(), QStringLiteral("日期型3"));
    // The update kind uses exactly the same key list as plain samples.
    QCOMPARE(ImportFieldKeys(ImportKinds::SamplesUpdate), samples);
    const QStringList customers = ImportFieldKeys(ImportKinds::Customers);
    QCOMPARE(customers.size(), 16);
    QCOMPARE(customers.first(), QStringLiteral("*客户编号"));
    QCOMPARE(customers.last(), QStringLiteral("备注"));
}

void TestAttachmentsImportMapping::autoMapping_data()
{
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("column");
    const QStringList sheet{"样品编号", "规格型号", "尺码", "F4", "*样品名称"};
    // A column matches a key when it equals the key or the key without its leading '*'.
    QTest::newRow("required key by its name without *") << sheet << "*样品编号" << "样品编号";
    QTest::newRow("plain key") << sheet << "规格型号" << "规格型号";
    QTest::newRow("column named with the *") << sheet << "*样品名称" << "*样品名称";
    QTest::newRow("key without a column") << sheet << "单位" << "";
    QTest::newRow("first of two equal columns") << QStringList{"备注", "备注"} << "备注" << "备注";
    // The trailing space keeps "样品编号 " from matching, so column names are not trimmed before the
    // compare.
    QTest::newRow("names compare exactly") << QStringList{"样品编号 ", "qq"} << "*样品编号" << "";
    QTest::newRow("case counts") << QStringList{"qq"} << "QQ" << "";
}

void TestAttachmentsImportMapping::autoMapping()
{
    QFETCH(QStringList, columns);
    QFETCH(QString, key);
    QFETCH(QString, column);
    // Only the "QQ" row is looked up among the customer keys; every other row uses the sample
    // keys.
    const int kind = key == u"QQ" ? ImportKinds::Customers : ImportKinds::Samples;
    const Mapping mapping = AutoMapping(ImportFieldKeys(kind), columns);
    // There is one mapping row per key whatever the sheet holds; keys no column matched keep an
    // empty column.
    QCOMPARE(mapping.size(), ImportFieldKeys(kind).size());
    QCOMPARE(columnOf(mapping, key), column);
}

void TestAttachmentsImportMapping::requiredFields()
{
    // Only the first key finds its column, so the second key stays empty and the check fails.
    // Filling it passes, and clearing the first fails again: every required key needs a column.
    Mapping mapping = AutoMapping(ImportFieldKeys(ImportKinds::Customers), {"客户编号", "联系电话"});
    QVERIFY(!RequiredFieldsMapped(mapping));
    mapping[1].column = QStringLiteral("联系电话");
    QVERIFY(RequiredFieldsMapped(mapping));
    mapping[0].column.clear();
    QVERIFY(!RequiredFieldsMapped(mapping));
}

void TestAttachmentsImportMapping::bodyOfARowWithTheRequiredFields()
{
    AccountId = 3;
    OpId = 7;
    const QStringList columns{"备注", "样品名称", "样品编号"};
    const Mapping mapping = AutoMapping(ImportFieldKeys(ImportKinds::Samples), {"样品编号", "样品名称"});
    const JsonObject body = ImportRowBody(ImportKinds::Samples, 4, mapping, columns, {"x", "  丝巾 ", "\tA001 "});
    QCOMPARE(QString::fromLatin1(body.toJson()),
             QStringLiteral("{\"loginflag\":\"0\",\"accountid\":\"3\",\"opid\":\"7\",\"inflag\":\"0\",\"fldcnt\":\"2\","
                            "\"rowindex\":\"4\",\"inputfld\":[\"*\\u6837\\u54C1\\u7F16\\u53F7\",\"*\\u6837\\u54C1\\u540D\\u79F0\"],"
                            "\"inputdata\":[\"A001\",\"\\u4E1D\\u5DFE\"]}"));
}

void TestAttachmentsImportMapping::aMappedColumnTheSheetLacksEndsTheRow()
{
    const Mapping mapping{{"*客户编号", "编号"}, {"*客户名称", "名称"}};
    // "名称" is mapped but missing from the header, so the lookup throws std::out_of_range and no
    // body is built.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, ImportRowBody(ImportKinds::Customers, 2, mapping, {"编号"}, {"K1"}));
    // a record shorter than the header gives empty texts
    const JsonObject body = ImportRowBody(ImportKinds::Customers, 2, mapping, {"编号", "名称"}, {"K1"});
    QVERIFY(body.toJson().contains("\"inputdata\":[\"K1\",\"\"]"));
}

void TestAttachmentsImportMapping::rowOutcome_data()
{
    QTest::addColumn<HttpResult>("result");
    QTest::addColumn<bool>("imported");
    QTest::addColumn<QString>("line");
    // A success is the preset with the row number. A failure appends the server's msg, the
    // transport error, or a note that msg is missing. An empty or non-JSON reply adds nothing
    // after the row number.
    QTest::newRow("imported") << reply("{\"result\":[{\"msg\":\"\"}]}") << true << "导入成功！行(3)";
    QTest::newRow("server's reason")
        << reply("{\"result\":[{\"msg\":\"\\u5355\\u4f4d\\u3010\\u7bb1\\u3011\\u4e0d\\u5b58\\u5728\\uff01\"}]}") << false
        << "导入失败！行(3)单位【箱】不存在！";
    QTest::newRow("transport error") << HttpResult{.ok = false, .error = "Couldn't connect to server"} << false
                                     << "导入失败！行(3)Couldn't connect to server";
    QTest::newRow("empty reply") << reply("") << false << "导入失败！行(3)";
    QTest::newRow("reply not JSON") << reply("<html>502</html>") << false << "导入失败！行(3)";
    QTest::newRow("reply without msg") << reply("{\"result\":[{\"other\":\"1\"}]}") << false
                                       << "导入失败！行(3)服务器的回复中没有“msg”";
    // A msg that repeats the failure preset is not appended again; the line stays preset plus row
    // number.
    QTest::newRow("the preset as the reason") << reply("{\"result\":[{\"msg\":\"\\u5bfc\\u5165\\u5931\\u8d25\\uff01\"}]}")
                                              << false << "导入失败！行(3)";
}

void TestAttachmentsImportMapping::rowOutcome()
{
    QFETCH(HttpResult, result);
    QFETCH(bool, imported);
    QFETCH(QString, line);
    const ImportOutcome outcome = ImportRowOutcome(3, result);
    QCOMPARE(outcome.imported, imported);
    QCOMPARE(outcome.line, line);
}

void TestAttachmentsImportMapping::resultFileKeepsItsLineEnds()
{
    // Each line is followed by CR CR LF and the whole text is UTF-8; an empty list gives an empty
    // result.
    QCOMPARE(ResultListFileText({"导入成功！行(2)", "导入成功！行(3)"}),
             QStringLiteral("导入成功！行(2)\r\r\n导入成功！行(3)\r\r\n").toUtf8());
    QVERIFY(ResultListFileText({}).isEmpty());
}

void TestAttachmentsImportMapping::templatesMapEveryField_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("samples") << int(ImportKinds::Samples);
    QTest::newRow("customers") << int(ImportKinds::Customers);
}

// The templates laid out beside the program read back with a header that maps every field.
void TestAttachmentsImportMapping::templatesMapEveryField()
{
    QFETCH(int, kind);
    // The template for the kind is read from the bin folder under the test build directory. It
    // holds only a header row, so the record count is 0.
    const Workbook book = Workbook::open(ImportTemplatePath(QStringLiteral(TEST_BINARY_DIR "/bin"), kind));
    const SheetTable sheet = SheetAsTable(book.sheet(0));
    QCOMPARE(sheet.recordCount(), 0);
    for (const FieldMapping &row : AutoMapping(ImportFieldKeys(kind), sheet.columns))
        QVERIFY2(!row.column.isEmpty(), qPrintable(row.key));
}

QTEST_GUILESS_MAIN(TestAttachmentsImportMapping)
#include "tst_attachments_import_mapping.moc"
