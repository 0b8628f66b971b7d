// The sample records' pure logic: the list's criteria as conditions (as text and run on
// the server's fixture database), the number checks, and the save bodies whole.

#include "GoodsBatch.h"
#include "GoodsCondition.h"
#include "GoodsNumbers.h"
#include "GoodsSave.h"
#include "JsonReply.h"
#include "JsonWriter.h"
#include "LoginState.h"
#include "MaterialLines.h"
#include "MemTable.h"
#include "Requests.h"
#include "RunningServer.h"
#include "../server/ServerLogin.h"

#include <QtTest>

#include <functional>

namespace {

using Members = std::vector<std::pair<QString, QString>>;
using Criteria = std::function<void(GoodsCriteria &)>;

// Builds a field definition from a Latin-1 name and a type, so each column added below fits on one
// line.
FieldDef field(const char *name, FieldType type)
{
    FieldDef f;
    f.name = QString::fromLatin1(name);
    f.type = type;
    return f;
}

// A sample as loaded: every column the update compares, with a few values set.
void loadSample(MemTable &t)
{
    // Drops any earlier fields first, so the table ends up with exactly the columns added here: 8
    // text, 18 suserdef, 8 ids, 5 stock and price, 6 fuserdef, 3 duserdef and useflag.
    t.clearFields();
    const char *texts[] = {"name", "namecode", "tablecode", "goodsmodal", "providerno", "pdays", "barcode", "remark"};
    for (const char *n : texts)
        t.addField(field(n, FieldType::WideString));
    for (int i = 1; i <= 18; ++i)
        t.addField(field(QStringLiteral("suserdef%1").arg(i).toLatin1().constData(), FieldType::WideString));
    for (const char *n : {"goodstypeid", "textureid", "pareaid", "unitid", "brandid", "colorid", "companyid", "storeid"})
        t.addField(field(n, FieldType::Int32));
    for (const char *n : {"maxstock", "minstock", "inprice", "outprice", "costprice"})
        t.addField(field(n, FieldType::Double));
    for (int i = 1; i <= 6; ++i)
        t.addField(field(QStringLiteral("fuserdef%1").arg(i).toLatin1().constData(), FieldType::Double));
    for (int i = 1; i <= 3; ++i)
        t.addField(field(QStringLiteral("duserdef%1").arg(i).toLatin1().constData(), FieldType::Date));
    t.addField(field("useflag", FieldType::Boolean));
    t.open();
    // The row is loaded between beginLoadedRow and endLoadedRow rather than appended. The save
    // body compares the form against it as the stored record.
    t.beginLoadedRow();
    t.loadText(t.fieldIndex(u"name"), "旧名称");
    t.loadText(t.fieldIndex(u"tablecode"), "YP00001");
    t.loadInt(t.fieldIndex(u"unitid"), 2);
    // All five stock and price columns start at 0, and inprice is then overwritten with 12.5. The
    // loaded row therefore reads 0, 0, 12.5, 0, 0, which is the stockAndPrices list of
    // formOfLoaded.
    for (const char *n : {"maxstock", "minstock", "inprice", "outprice", "costprice"})
        t.loadDouble(t.fieldIndex(QString::fromLatin1(n)), 0);
    t.loadDouble(t.fieldIndex(u"inprice"), 12.5);
    for (int i = 1; i <= 6; ++i)
        t.loadDouble(t.fieldIndex(QStringLiteral("fuserdef%1").arg(i)), 0);
    // Only duserdef1 gets a date, as a Julian day. duserdef2 and duserdef3 stay empty, and the
    // edit rows below expect both sent as null on every save.
    t.loadDate(t.fieldIndex(u"duserdef1"), QDate(2024, 1, 2).toJulianDay());
    t.loadBool(t.fieldIndex(u"useflag"), false);
    t.endLoadedRow();
    // Positions on the single row, so its values are the ones read as the record before the
    // change.
    t.first();
}

// The form of the loaded sample, unchanged.
GoodsForm formOfLoaded()
{
    // Mirrors loadSample value for value, with numbers as the text a form holds. An edit row that
    // leaves it as it is sends only the empty dates and the stamps.
    GoodsForm f;
    f.name = QStringLiteral("旧名称");
    f.tablecode = QStringLiteral("YP00001");
    f.unitid = 2;
    f.stockAndPrices = {"0", "0", "12.5", "0", "0"};
    f.fuserdef = {"0", "0", "0", "0", "0", "0"};
    // Index 0 of duserdef is duserdef1; the form's arrays are zero-based while the column names
    // start at 1.
    f.duserdef[0] = QDate(2024, 1, 2);
    return f;
}

// Two lines of sample 5 as loaded.
void loadLines(MemTable &t)
{
    t.clearFields();
    t.addField(field("goodsmaterialsid", FieldType::Int32));
    t.addField(field("goodsid", FieldType::Int32));
    t.addField(field("name", FieldType::WideString));
    t.addField(field("qty", FieldType::Double));
    t.addField(field("unitid", FieldType::Int32));
    t.addField(field("by_goodsunit", FieldType::WideString));
    t.open();
    for (int id : {11, 12}) {
        t.beginLoadedRow();
        t.loadInt(0, id);
        t.loadInt(1, 5);
        t.loadText(2, id == 11 ? "原料'甲" : "原料乙");
        t.loadDouble(3, 2);
        // unitid 0 on a line is sent as unitid=null in the expected edit and insert data.
        t.loadInt(4, 0);
        t.loadText(5, "个");
        t.endLoadedRow();
    }
}

// Writes the body to JSON and reads it back as an ordered list of name and value pairs, so the
// test checks member order as well as content. If the JSON cannot be read, the result is empty,
// and the comparison then fails at the first expected member.
Members membersOf(const JsonObject &body)
{
    Members out;
    const std::optional<JsonFields> fields = readJsonObject(body.toJson());
    if (fields)
        for (const auto &m : fields->members())
            out.push_back(m);
    return out;
}

// Every save body starts with these three members. accountid 1 and opid 7 match the AccountId and
// OpId that saveBodies sets.
Members common() { return {{"loginflag", "0"}, {"accountid", "1"}, {"opid", "7"}}; }

}  // namespace

class TestSamplesLogic : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void conditions_data();
    void conditions();
    void pickerConditions();
    void numbers_data();
    void numbers();
    void saveBodies_data();
    void saveBodies();
    void batchValues_data();
    void batchValues();
    void postedLinesAreStamped();

private:
    // Started once in initTestCase and kept for the whole run. Each condition test queries its
    // fixture database through client_.
    std::unique_ptr<RunningServer> server_;
    HttpClient client_;
};

void TestSamplesLogic::initTestCase()
{
    server_ = std::make_unique<RunningServer>(20);
    QVERIFY(server_->isListening());
    // Points the global BaseUrl at this server and logs in as demo operator 1 before any query
    // goes out.
    BaseUrl = server_->baseUrl();
    QVERIFY(LoginDemoOperator(client_, 1));
}

void TestSamplesLogic::conditions_data()
{
    QTest::addColumn<Criteria>("criteria");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<bool>("matches");   // the demo database has rows for it
    auto none = [](GoodsCriteria &) {};
    // An untouched criteria object adds a.useflag=0. Index 0 drops the use flag from the
    // condition, and index 2 asks for useflag=1.
    QTest::newRow("defaults") << Criteria(none) << "1=1 and a.useflag=0" << true;
    QTest::newRow("all use flags") << Criteria([](GoodsCriteria &c) { c.useFlagIndex = 0; }) << "1=1" << true;
    QTest::newRow("out of use") << Criteria([](GoodsCriteria &c) { c.useFlagIndex = 2; }) << "1=1 and a.useflag=1" << true;
    QTest::newRow("update time") << Criteria([](GoodsCriteria &c) {
        c.byUpdateTime = true;
        c.from = QDate(2000, 1, 1);
        c.to = QDate(2100, 12, 31);
    }) << "1=1 and convert(nvarchar,a.updatetime,23)>='2000-01-01' and convert(nvarchar,a.updatetime,23)<='2100-12-31' and a.useflag=0"
       << true;
    // The apostrophe in the code is doubled inside the like pattern. With matches false, the test
    // checks only that the server accepts the text, not that rows come back.
    QTest::newRow("code with an apostrophe") << Criteria([](GoodsCriteria &c) { c.code = {true, "AB'12"}; })
                                             << "1=1 and a.tablecode like '%AB''12%' and a.useflag=0" << false;
    QTest::newRow("name or mnemonic") << Criteria([](GoodsCriteria &c) { c.name = {true, "YLT"}; })
                                      << "1=1 and (a.name like '%YLT%' or a.namecode like '%YLT%') and a.useflag=0" << true;
    QTest::newRow("model") << Criteria([](GoodsCriteria &c) { c.modal = {true, "M-1"}; })
                           << "1=1 and a.goodsmodal like '%M-1%' and a.useflag=0" << true;
    QTest::newRow("maker's number") << Criteria([](GoodsCriteria &c) { c.providerNo = {true, "P10"}; })
                                    << "1=1 and a.providerno like '%P10%' and a.useflag=0" << true;
    QTest::newRow("dictionaries and customer") << Criteria([](GoodsCriteria &c) {
        c.texture = {true, 1};
        c.parea = {true, 2};
        c.unit = {true, 3};
        c.brand = {true, 1};
        c.color = {true, 5};
        c.company = {true, 4};
    }) << "1=1 and a.textureid=1 and a.pareaid=2 and a.unitid=3 and a.brandid=1 and a.colorid=5 and a.companyid=4 and a.useflag=0"
       << false;
    QTest::newRow("shelf life, store, bar code, remark") << Criteria([](GoodsCriteria &c) {
        c.pdays = {true, "年"};
        c.store = {true, 2};
        c.barcode = {true, "69"};
        c.remark = {true, "演示"};
    }) << "1=1 and a.pdays like '%年%' and a.storeid=2 and a.barcode like '%69%' and a.remark like '%演示%' and a.useflag=0"
       << false;
    // A ticked box adds nothing when its text is empty or its id is 0; this holds for the fuzzy
    // search too.
    QTest::newRow("ticked but empty adds nothing") << Criteria([](GoodsCriteria &c) {
        c.code = {true, ""};
        c.unit = {true, 0};
        c.fuzzy = {true, ""};
    }) << "1=1 and a.useflag=0" << true;
    QTest::newRow("typed but not ticked adds nothing") << Criteria([](GoodsCriteria &c) {
        c.code = {false, "X"};
        c.unit = {false, 3};
    }) << "1=1 and a.useflag=0" << true;
    // The quoted pattern for O'K, with its apostrophe doubled, is reused for each column of the
    // fuzzy search.
    const QString t = QStringLiteral("'%O''K%'");
    // The comparison is exact, so the two spaces before "or a.providerno" are part of the expected
    // text. The first five columns plus the fourteen in the loop below make the 19 columns named
    // in the row.
    QString fuzzy = QStringLiteral("1=1 and (a.tablecode like ") + t + " or (a.name like " + t + " or a.namecode like " + t
                    + ") or a.goodsmodal like " + t + "  or a.providerno like " + t;
    for (const char *c : {"a.by_texture", "a.by_texturecode", "a.by_parea", "a.by_pareacode", "a.by_goodsunit",
                          "a.by_unitcode", "a.by_goodsbrand", "a.by_brandcode", "a.by_goodscolor", "a.by_colorcode",
                          "a.by_company", "a.by_companycode", "a.barcode", "a.remark"})
        fuzzy += QStringLiteral(" or ") + c + " like " + t;
    QTest::newRow("fuzzy over 19 columns") << Criteria([](GoodsCriteria &c) { c.fuzzy = {true, "O'K"}; })
                                           << fuzzy + ") and a.useflag=0" << false;
    // A category code is matched as a prefix, and its part comes after the use flag. An empty code
    // adds nothing.
    QTest::newRow("non-root category") << Criteria([](GoodsCriteria &c) { c.levelcode = QStringLiteral("01"); })
                                       << "1=1 and a.useflag=0 and a.levelcode like '01%'" << true;
    QTest::newRow("root category adds nothing") << Criteria([](GoodsCriteria &c) { c.levelcode.clear(); })
                                                << "1=1 and a.useflag=0" << true;
}

void TestSamplesLogic::conditions()
{
    QFETCH(Criteria, criteria);
    QFETCH(QString, condition);
    QFETCH(bool, matches);
    GoodsCriteria c;
    criteria(c);
    // Every condition is built onto the base "1=1", so each added part can begin with " and".
    const QString built = BuildGoodsCondition(QStringLiteral("1=1"), c);
    QCOMPARE(built, condition);
    MemTable rows;
    // The built condition is run as the where part of a one-page read of v_aa_goodslist. An open
    // table means the server accepted the text.
    const PackDataCounts counts =
        PostGetPackData(rows, client_, 1, QStringLiteral("v_aa_goodslist a"), QStringLiteral("goodsid,name"),
                        QStringLiteral("goodsid asc"), 1, built);
    QVERIFY2(rows.isOpen(), "the server refused the condition");
    // The row count is checked only for criteria marked as having rows in the demo database.
    if (matches)
        QVERIFY(counts.PackDataCount > 0);
}

void TestSamplesLogic::pickerConditions()
{
    // The picker searches six columns: tablecode, name or namecode, providerno, goodsmodal and
    // barcode. It always keeps useflag=0, and apostrophes are doubled. The double spaces are part
    // of the exact text.
    const QString search = PickSearchCondition(QStringLiteral("a'b"));
    QCOMPARE(search, QStringLiteral("useflag=0 and (a.tablecode like '%a''b%' or  (a.name like '%a''b%' or a.namecode like "
                                    "'%a''b%') or a.providerno like '%a''b%' or a.goodsmodal like '%a''b%'  or a.barcode "
                                    "like '%a''b%')"));
    // No category adds nothing, so the search condition is then used on its own.
    QCOMPARE(PickCategoryPart(QString()), QString());
    // The search for "YP" inside category 01 must find at least one row on the fixture server.
    const QString inCategory = PickSearchCondition(QStringLiteral("YP")) + PickCategoryPart(QStringLiteral("01"));
    QCOMPARE(PickCategoryPart(QStringLiteral("01")), QStringLiteral(" and (levelcode like '01%')"));
    MemTable rows;
    const PackDataCounts counts = PostGetPackData(rows, client_, 1, QStringLiteral("v_aa_goodslist a"),
                                                  QStringLiteral("goodsid"), QStringLiteral("goodsid asc"), 1, inCategory);
    QVERIFY(rows.isOpen());
    QVERIFY(counts.PackDataCount > 0);
}

void TestSamplesLogic::numbers_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("price");    // ZeroIfNegativeOrInvalid
    QTest::addColumn<QString>("custom");   // ZeroIfInvalid
    // Only plain decimal text counts as a number, and it is written back without leading or
    // trailing zeros, so "012.50" becomes "12.5". Blanks, exponents, inf, nan, a bare trailing
    // point and a comma all give "0". The only difference between the two functions is that the
    // price one also turns a negative into "0", and "-0.0" gives "0" for both.
    QTest::newRow("plain") << "12" << "12" << "12";
    QTest::newRow("trailing zeros") << "012.50" << "12.5" << "12.5";
    QTest::newRow("negative") << "-5" << "0" << "-5";
    QTest::newRow("minus zero") << "-0.0" << "0" << "0";
    QTest::newRow("empty") << "" << "0" << "0";
    QTest::newRow("letters") << "abc" << "0" << "0";
    QTest::newRow("blanks around") << " 5" << "0" << "0";
    QTest::newRow("exponent") << "1e3" << "0" << "0";
    QTest::newRow("inf") << "inf" << "0" << "0";
    QTest::newRow("nan") << "nan" << "0" << "0";
    QTest::newRow("a bare point") << "5." << "0" << "0";
    QTest::newRow("sql after a number") << "1,2" << "0" << "0";
}

void TestSamplesLogic::numbers()
{
    QFETCH(QString, typed);
    QFETCH(QString, price);
    QFETCH(QString, custom);
    QCOMPARE(ZeroIfNegativeOrInvalid(typed), price);
    QCOMPARE(ZeroIfInvalid(typed), custom);
}

using FormChange = std::function<void(GoodsForm &, MemTable &lines)>;

// saveMode is 1 for a new sample, 2 for an edit and 0 for "保存新增" on an edited sample. recordId is
// the edited sample's id, 5, or 0 for a new one.
void TestSamplesLogic::saveBodies_data()
{
    QTest::addColumn<int>("saveMode");
    QTest::addColumn<qint64>("recordId");
    QTest::addColumn<FormChange>("change");
    QTest::addColumn<Members>("expected");
    // The save time and operator from the kind, 2024-05-06 08:09:10 and 7, close the field list of
    // every edit.
    const QString stamp = QStringLiteral("updatetime='2024-05-06 08:09:10',updateopid=7");
    // Adds the line table's name with zero insert, edit and delete counts. The expected body takes
    // this form whenever the change closes the lines table.
    auto noDetails = [](Members m) {
        m.push_back({"detailtbname0", "aa_goodsmaterials"});
        m.push_back({"insertcnt0", "0"});
        m.push_back({"editcnt0", "0"});
        m.push_back({"delcnt0", "0"});
        return m;
    };
    // updateflag is "1" for a body that inserts a sample and "2" for one that updates it.
    auto head = [](const char *updateflag) {
        Members m = common();
        m.push_back({"updateflag", updateflag});
        m.push_back({"tbcnt", "1"});
        m.push_back({"tbname", "aa_goods"});
        return m;
    };
    // An edit sends its changes as a set list in fldcontent with an empty fldname, keyed by
    // goodsid=5. checkfld is "goodsid<0" while the code is unchanged and becomes the new tablecode
    // once the code changes.
    auto update = [&](const QString &fldcontent, const QString &checkfld) {
        Members m = head("2");
        m.insert(m.end(), {{"fldname", ""}, {"fldcontent", fldcontent}, {"condition", "goodsid=5"}, {"repeat", "样品编号"},
                           {"tbid", "goodsid"}, {"checkid", "goodsid=5"}, {"checkfld", checkfld}, {"m_tbid", "5"},
                           {"billflag", "0"}, {"billid", "1"}, {"referbillid", "0"}});
        return m;
    };

    // The example of a new sample named A'B without a code.
    Members newNoCode = head("1");
    // Every price and fuserdef goes out even when it is 0, and empty text and id fields are left
    // out. Unlike the row with a code, this one has an empty tablecode in condition and checkid
    // and billflag "1".
    newNoCode.insert(newNoCode.end(),
                     {{"fldname", "name,maxstock,minstock,inprice,outprice,costprice,fuserdef1,fuserdef2,fuserdef3,"
                                  "fuserdef4,fuserdef5,fuserdef6,useflag,startdate,updatetime,updateopid,tablecode"},
                      {"fldcontent", "'A''B',0,0,0,0,0,0,0,0,0,0,0,0,'2024-05-06','2024-05-06 08:09:10',7"},
                      {"condition", "tablecode=''"}, {"repeat", "样品编号"}, {"tbid", "goodsid"}, {"checkid", "tablecode=''"},
                      {"checkfld", ""}, {"m_tbid", "0"}, {"billflag", "1"}, {"billid", "1"}, {"referbillid", "0"}});
    QTest::newRow("new without a code") << 1 << qint64(0) << FormChange([](GoodsForm &f, MemTable &lines) {
        f = GoodsForm();
        f.name = QStringLiteral("A'B");
        f.stockAndPrices = {"0", "0", "0", "0", "0"};
        f.fuserdef = {"0", "0", "0", "0", "0", "0"};
        // A closed lines table leads to the empty detail part added by noDetails.
        lines.close();
    }) << noDetails(newNoCode);

    Members newWithCode = head("1");
    newWithCode.insert(newWithCode.end(),
                       {{"fldname", "name,unitid,storeid,maxstock,minstock,inprice,outprice,costprice,suserdef2,fuserdef1,"
                                    "fuserdef2,fuserdef3,fuserdef4,fuserdef5,fuserdef6,duserdef3,useflag,startdate,"
                                    "updatetime,updateopid,tablecode"},
                        {"fldcontent", "'N',3,1,0,0,12.5,0,0,'S''2',0,0,0,0,0,-1,'2024-02-29',1,'2024-05-06','2024-05-06 "
                                       "08:09:10',7,'X''1'"},
                        {"condition", "tablecode='X''1'"}, {"repeat", "样品编号"}, {"tbid", "goodsid"},
                        {"checkid", "tablecode='X''1'"}, {"checkfld", ""}, {"m_tbid", "0"}, {"billflag", "0"},
                        {"billid", "1"}, {"referbillid", "0"}});
    // Ids other than 0 are included as numbers. suserdef[1] goes out as suserdef2 and duserdef[2]
    // as duserdef3. fuserdef6 keeps its -1, useflag true goes out as 1, and the code's apostrophe
    // is doubled everywhere it appears.
    QTest::newRow("new with a code, ids, a custom text and date") << 1 << qint64(0)
                                                                    << FormChange([](GoodsForm &f, MemTable &lines) {
        f = GoodsForm();
        f.name = QStringLiteral("N");
        f.tablecode = QStringLiteral("X'1");
        f.unitid = 3;
        f.storeid = 1;
        f.stockAndPrices = {"0", "0", "12.5", "0", "0"};
        f.suserdef[1] = QStringLiteral("S'2");
        f.fuserdef = {"0", "0", "0", "0", "0", "-1"};
        f.duserdef[2] = QDate(2024, 2, 29);
        f.useflag = true;
        lines.close();
    }) << noDetails(newWithCode);

    // An empty custom date is sent as null, also when it was empty before.
    const QString emptyDates = QStringLiteral("duserdef2=null,duserdef3=null,");
    QTest::newRow("edit without change sends the empty dates and the stamps")
        << 2 << qint64(5) << FormChange([](GoodsForm &, MemTable &lines) { lines.close(); })
        << noDetails(update(emptyDates + stamp, "goodsid<0"));
    // A cleared id is sent as upper-case NULL, while the date parts use lower-case null; the
    // comparison is exact.
    QTest::newRow("cleared unit") << 2 << qint64(5) << FormChange([](GoodsForm &f, MemTable &lines) {
        f.unitid = 0;
        lines.close();
    }) << noDetails(update("unitid=NULL," + emptyDates + stamp, "goodsid<0"));
    QTest::newRow("cleared date")
        << 2 << qint64(5) << FormChange([](GoodsForm &f, MemTable &lines) {
               f.duserdef[0] = QDate();
               lines.close();
           })
        << noDetails(update("duserdef1=null," + emptyDates + stamp, "goodsid<0"));
    // "12.50" becomes "12.5", which equals the loaded inprice of 12.5, so inprice does not appear
    // in the set list.
    QTest::newRow("price typed with a trailing zero is no change")
        << 2 << qint64(5) << FormChange([](GoodsForm &f, MemTable &lines) {
               f.stockAndPrices[2] = ZeroIfNegativeOrInvalid(QStringLiteral("12.50"));
               lines.close();
           })
        << noDetails(update(emptyDates + stamp, "goodsid<0"));
    // The changed fields appear in the order name, tablecode, remark. The new code replaces
    // "goodsid<0" as checkfld.
    Members apostrophes = update("name='O''Neil',tablecode='A''B',remark='it''s'," + emptyDates + stamp, "tablecode='A''B'");
    QTest::newRow("apostrophes everywhere, a changed code")
        << 2 << qint64(5) << FormChange([](GoodsForm &f, MemTable &lines) {
               f.name = QStringLiteral("O'Neil");
               f.tablecode = QStringLiteral("A'B");
               f.remark = QStringLiteral("it's");
               f.duserdef = {QDate(2024, 1, 2), QDate(), QDate()};
               lines.close();
           })
        << noDetails(apostrophes);

    // Line changes of an edit travel as they are: line 12 edited, line 11 deleted, one new line.
    Members withLines = update(emptyDates + stamp, "goodsid<0");
    withLines.insert(withLines.end(),
                     {{"detailtbname0", "aa_goodsmaterials"},
                      {"insertcnt0", "1"},
                      {"insertdata0", "[\"name,qty\",\"'新''料',1\",\"goodsmaterialsid=0\",\"\",\"goodsmaterialsid\"]"},
                      {"editcnt0", "1"},
                      {"editdata0", "[\"goodsid=5,name='原料乙',qty=4,unitid=null\",\"goodsmaterialsid=12\","
                                    "\"goodsmaterialsid=0\",\"goodsmaterialsid=12\"]"},
                      {"delcnt0", "1"},
                      {"deldata0", "[\"goodsmaterialsid=11\"]"}});
    QTest::newRow("edit with line changes") << 2 << qint64(5) << FormChange([](GoodsForm &, MemTable &lines) {
        lines.first();
        lines.deleteRow();
        lines.first();
        lines.edit();
        lines.setFieldValue(u"qty", 4.0);
        lines.post();
        lines.append();
        lines.setFieldValue(u"name", QStringLiteral("新'料"));
        lines.setFieldValue(u"qty", 1.0);
        lines.post();
    }) << withLines;

    // "保存新增" while sample 5 is edited: a new sample with copies of its lines, which stay untouched.
    Members copy = head("1");
    copy.insert(copy.end(),
                {{"fldname", "name,unitid,maxstock,minstock,inprice,outprice,costprice,fuserdef1,fuserdef2,fuserdef3,"
                             "fuserdef4,fuserdef5,fuserdef6,duserdef1,useflag,startdate,updatetime,updateopid,tablecode"},
                 {"fldcontent", "'旧名称',2,0,0,12.5,0,0,0,0,0,0,0,0,'2024-01-02',0,'2024-05-06','2024-05-06 08:09:10',7,"
                                "'YP00001-2'"},
                 {"condition", "tablecode='YP00001-2'"}, {"repeat", "样品编号"}, {"tbid", "goodsid"},
                 {"checkid", "tablecode='YP00001-2'"}, {"checkfld", ""}, {"m_tbid", "5"}, {"billflag", "0"},
                 {"billid", "1"}, {"referbillid", "0"},
                 {"detailtbname0", "aa_goodsmaterials"}, {"insertcnt0", "2"},
                 {"insertdata0", "[\"goodsid,name,qty,unitid\",\"5,'原料''甲',3,null\",\"goodsmaterialsid=0\",\"\","
                                 "\"goodsmaterialsid\"]"},
                 {"insertdata1", "[\"goodsid,name,qty,unitid\",\"5,'原料乙',2,null\",\"goodsmaterialsid=0\",\"\","
                                 "\"goodsmaterialsid\"]"},
                 {"editcnt0", "0"}, {"delcnt0", "0"}});
    QTest::newRow("save new on an edited sample copies its lines")
        << 0 << qint64(5) << FormChange([](GoodsForm &f, MemTable &lines) {
               f.tablecode = QStringLiteral("YP00001-2");
               lines.first();
               lines.edit();
               lines.setFieldValue(u"qty", 3.0);
               lines.post();
           })
        << copy;
}

void TestSamplesLogic::saveBodies()
{
    QFETCH(int, saveMode);
    QFETCH(qint64, recordId);
    QFETCH(FormChange, change);
    QFETCH(Members, expected);
    // Sets the globals that the common members read, so accountid and opid in every body are 1 and
    // 7.
    AccountId = 1;
    OpId = 7;
    MemTable loaded;
    loadSample(loaded);
    MemTable lines;
    loadLines(lines);
    GoodsForm form = formOfLoaded();
    change(form, lines);
    // The kind holds the mode, the record id, the save time used in every stamp and the operator
    // id.
    const GoodsSaveKind kind{saveMode, recordId, QDateTime(QDate(2024, 5, 6), QTime(8, 9, 10)), 7};
    const Members actual = membersOf(BuildGoodsSaveBody(form, loaded, lines, kind));
    // Walks the longer of the two lists and pads the shorter with empty pairs, so a missing or
    // extra member fails at its position.
    for (size_t i = 0; i < std::max(actual.size(), expected.size()); ++i) {
        const auto a = i < actual.size() ? actual[i] : std::pair<QString, QString>();
        const auto e = i < expected.size() ? expected[i] : std::pair<QString, QString>();
        QCOMPARE(a.first, e.first);
        QCOMPARE(a.second, e.second);
    }
}

void TestSamplesLogic::batchValues_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("expected");
    const QString stamps = QStringLiteral(",updatetime='2024-05-06 08:09:10',updateopid=7");
    QTest::newRow("a brand") << "brandid" << 3 << "brandid=3" + stamps;
    // Id 0 empties the field as null. For useflag, 0 is a value and is sent as useflag=0.
    QTest::newRow("the empty entry empties") << "brandid" << 0 << "brandid=null" + stamps;
    QTest::newRow("in use") << "useflag" << 0 << "useflag=0" + stamps;
    QTest::newRow("out of use") << "useflag" << 1 << "useflag=1" + stamps;
}

void TestSamplesLogic::batchValues()
{
    QFETCH(QString, field);
    QFETCH(int, id);
    QFETCH(QString, expected);
    QCOMPARE(BatchValueText(field, id, QDateTime(QDate(2024, 5, 6), QTime(8, 9, 10)), 7), expected);
}

void TestSamplesLogic::postedLinesAreStamped()
{
    // The stamp reads OpId and OpName for each posted line.
    OpId = 7;
    OpName = QStringLiteral("张三");
    MemTable lines;
    lines.addField(field("goodsmaterialsid", FieldType::Int32));
    lines.addField(field("qty", FieldType::Double));
    lines.addField(field("price", FieldType::Double));
    lines.addField(field("amt", FieldType::Double));
    lines.addField(field("opid", FieldType::Int32));
    lines.addField(field("by_op", FieldType::WideString));
    lines.addField(field("opdate", FieldType::DateTime));
    lines.open();
    // The clock carries 456 milliseconds, and the expected opdate has none, so the stamp drops
    // them.
    QDateTime clock(QDate(2024, 5, 6), QTime(8, 9, 10, 456));
    // The clock is captured by reference, so moving clock below changes the time the next post
    // stamps.
    MaterialLineStamp stamp(lines, [&clock] { return clock; });

    lines.append();
    lines.setFieldValue(u"qty", 0.0);
    lines.setFieldValue(u"price", 0.0);
    lines.post();
    // amt is qty times price on each post: 0 × 0 = 0 here, then 3 × 2.5 = 7.5, then 3 × 4 = 12.
    QCOMPARE(lines.value(0, u"amt").toDouble(), 0.0);
    QCOMPARE(lines.value(0, u"opid").toInt(), 7);
    QCOMPARE(lines.value(0, u"by_op").toString(), QStringLiteral("张三"));
    QCOMPARE(lines.value(0, u"opdate").toDateTime(), QDateTime(QDate(2024, 5, 6), QTime(8, 9, 10)));

    clock = clock.addSecs(60);
    lines.edit();
    lines.setFieldValue(u"qty", 3.0);
    lines.setFieldValue(u"price", 2.5);
    lines.post();
    QCOMPARE(lines.value(0, u"amt").toDouble(), 7.5);
    lines.edit();
    lines.setFieldValue(u"price", 4.0);
    lines.post();
    QCOMPARE(lines.value(0, u"amt").toDouble(), 12.0);
    // A minute after the first post, the later edits restamp opdate as 08:10:10.
    QCOMPARE(lines.value(0, u"opdate").toDateTime(), QDateTime(QDate(2024, 5, 6), QTime(8, 10, 10)));
}

QTEST_GUILESS_MAIN(TestSamplesLogic)
#include "tst_samples_logic.moc"
