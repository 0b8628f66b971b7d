// The SQL fragments the client builds, run against a small fixture database
// through the server's grammar; and hostile fragments, refused before any SQL runs.

#include "ColumnValues.h"
#include "Database.h"
#include "ReadQuery.h"
#include "Schema.h"
#include "SqlTranslator.h"

#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using sqlg::SqlError;

namespace {

// Monday 14 March 2022, mid-morning.
const QDateTime Now(QDate(2022, 3, 14), QTime(10, 30, 0));

}  // namespace

// The test class. QtTest runs the private slots in the order they are declared, and each `_data`
// slot feeds table rows to the slot of the same name. Every slot shares one fixture database, so
// writes made by the assignment, value and count tests are seen by the slots that run after them.
// The three helpers wrap the grammar the way the server does: `keysOf` reads a list, `update`
// builds and runs an UPDATE, and `goodsCount` counts `aa_goods` directly.
class TestServerSqlGrammar : public QObject {
    Q_OBJECT

private slots:
    // Runs once before any test. If it fails, QtTest runs no other slot in the class.
    void initTestCase();

    void conditions_data();
    void conditions();
    void dateDifferences_data();
    void dateDifferences();
    void fieldLists_data();
    void fieldLists();
    void sortLists_data();
    void sortLists();
    void topLimitsPages();
    void pagesAreSlicesOfTheWholeList_data();
    void pagesAreSlicesOfTheWholeList();
    void assignments_data();
    void assignments();
    void insertValues();
    void keptStockIsNotWritten();
    void textArithmeticIsRefused_data();
    void textArithmeticIsRefused();
    void literalsOfAnotherKindAreRefused_data();
    void literalsOfAnotherKindAreRefused();
    void valuesAreStoredAsTheirColumnsKind_data();
    void valuesAreStoredAsTheirColumnsKind();
    void computedValuesOfAnotherKindAreRefused_data();
    void computedValuesOfAnotherKindAreRefused();
    void countsOfTheSampleListFromItsTable_data();
    void countsOfTheSampleListFromItsTable();
    void injections_data();
    void injections();
    void refusedFragmentsOfOtherKinds_data();
    void refusedFragmentsOfOtherKinds();
    void deepFragmentsRunOrAreRefused_data();
    void deepFragmentsRunOrAreRefused();
    void lineSearchesOfOtherShapes_data();
    void lineSearchesOfOtherShapes();

private:
    // Translates an assignment list and a condition against one table and runs the resulting
    // UPDATE on the fixture database.
    void update(const QString &table, const QString &assignments, const QString &condition);
    // Returns the keys of every row that `table` yields under `condition`, in the given sort
    // order, or in ascending key order when no sort is given.
    QList<qint64> keysOf(const QString &table, const QString &condition, const QString &sort = QString());
    // Counts `aa_goods` rows with plain SQL that bypasses the translator. The refusal tests use it
    // to show that no statement reached the table.
    int goodsCount();

    // Declared before `db_`, so it is destroyed after `db_` has closed the file inside it. Members
    // are destroyed in reverse order of declaration.
    QTemporaryDir dir_;
    // Owns the open connection to `fixture.db`, which every test reads and writes.
    std::unique_ptr<Database> db_;
    // Loaded from the database after `Schema::create` has built it. The `Relation` pointers the
    // tests take point into this object.
    std::unique_ptr<Schema> schema_;
};

void TestServerSqlGrammar::initTestCase()
{
    // A temporary directory that could not be created fails the whole test case here, before any
    // file is opened.
    QVERIFY(dir_.isValid());
    db_ = std::make_unique<Database>(dir_.filePath(QStringLiteral("fixture.db")));
    // Builds the tables and views. It must run before `Schema::load`, which reads what it created.
    Schema::create(*db_);
    schema_ = std::make_unique<Schema>(Schema::load(*db_));
    // Each fixture row serves particular cases. Sample 1's code `AB''12-1` and sample 3's provider
    // number `AB''12` store one apostrophe each. Bill 3's date is stored with a `T` and a time.
    // The notices straddle the start and end of 14 March. The log dates sit just around day, week,
    // month and year boundaries before `Now`. Samples 1 and 2 have lines on bills 1 and 2, and
    // bill 3 has none.
    db_->exec(QStringLiteral(R"sql(
        INSERT INTO aa_goodstype (goodstypeid, parentid, name, levelcode) VALUES (1,-1,'服装','01'),(2,1,'T恤','0101'),(3,-1,'鞋','02');
        INSERT INTO aa_texture (textureid, name, namecode, defaultflag, useflag) VALUES (1,'棉','M',1,0),(2,'麻','M',0,0),(3,'丝','S',1,1);
        INSERT INTO aa_color (colorid, name, namecode) VALUES (1,'红色','HS');
        INSERT INTO aa_store (storeid, name) VALUES (1,'一号仓'),(2,'二号仓');
        INSERT INTO aa_company (companyid, tablecode, name) VALUES (1,'KH001','星禾贸易');
        INSERT INTO aa_staff (staffid, tablecode, name) VALUES (1,'001','管理员');
        INSERT INTO aa_inouttype (inouttypeid, name, defaultflag, useflag, typeflag) VALUES (1,'采购入库',1,0,0),(2,'销售出库',1,0,1),(3,'其它入库',0,0,0);
        INSERT INTO aa_goods (goodsid, tablecode, name, namecode, goodsmodal, providerno, goodstypeid, textureid, colorid, companyid,
                              storeid, barcode, remark, useflag, maxstock, minstock, updatetime, duserdef1)
        VALUES (1,'AB''12-1','红色T恤','HSTX','XL','P-1',2,1,1,1,1,'690001','',0,10,0,'2022-03-01 09:00:00',NULL),
               (2,'YP0002','Canvas Shoe','CS','42','P-2',3,2,NULL,NULL,2,'690002','库存样品',0,0,5,'2022-03-10 18:00:00','2022-01-01'),
               (3,'YP0003','旧款衬衫','JKCS','M','AB''12',1,3,NULL,1,1,'690003',NULL,1,0,0,'2022-02-27 08:00:00',NULL);
        INSERT INTO st_inout (inoutid, billtype, billcode, billdate, storeid, billstate) VALUES (1,0,'RK1','2022-03-02',1,1),(2,1,'CK1','2022-03-03',1,1),
               (3,0,'RK2','2022-03-04T08:00:00',2,0);
        INSERT INTO st_inoutdetail (inoutid, goodsid, qty) VALUES (1,1,20),(2,1,5),(1,2,3);
        INSERT INTO oa_callboard (callboardid, title, startdate, enddate, opdate, opid) VALUES
               (1,'今天结束','2022-03-01 00:00:00','2022-03-14 00:00:00','2022-03-01 08:00:00',1),
               (2,'昨天结束','2022-03-01 00:00:00','2022-03-13 23:59:59','2022-03-01 08:00:00',1),
               (3,'今天开始','2022-03-14 23:00:00','2022-04-01 00:00:00','2022-03-14 08:00:00',1),
               (4,'明天开始','2022-03-15 00:00:00','2022-04-01 00:00:00','2022-03-14 08:00:00',1);
        INSERT INTO xt_log (logid, logflag, billid, opid, opdate, opcontent) VALUES
               (1,1,7,1,'2022-03-14 00:00:00','today'),
               (2,1,7,1,'2022-03-13 23:59:59','sunday'),
               (3,2,7,1,'2022-03-12 12:00:00','saturday'),
               (4,1,8,1,'2022-02-28 12:00:00','last month'),
               (5,1,8,1,'2022-01-01 00:00:00','new year'),
               (6,1,8,1,'2021-12-31 23:59:59','last year');
        INSERT INTO xt_accountset (accountsetid, typeflag, cfgkey, cfgvalues) VALUES (1,0,'printpreview','1'),(2,1,'other','x');
        INSERT INTO aa_stafflvcfg (stafflvcfgid, staffid, gridname, s_truecolname, m_colno, m_showflag) VALUES
               (1,1,'样品目录主项','goodsid',1,1),(2,1,'样品目录主项','name',2,0),(3,2,'样品目录主项','name',3,1);
    )sql"));
}

QList<qint64> TestServerSqlGrammar::keysOf(const QString &table, const QString &condition, const QString &sort)
{
    // `parseTableRef` splits off the alias, so `v_aa_goodslist a` is looked up as
    // `v_aa_goodslist`.
    const Relation *r = schema_->relation(sqlg::parseTableRef(table).name);
    // Views use their first column as the key; tables use `keyColumn`.
    QString key = r->isView ? r->columns().front().name : r->keyColumn;
    // With no sort given, the list is sorted by the key ascending, which is the order every
    // expected key list in the data tables is written in.
    ReadQuery q = buildReadQuery(*schema_, table, key, sort.isEmpty() ? key + QStringLiteral(" asc") : sort,
                                 condition, Now);
    QList<qint64> keys;
    // A limit of -1 with offset 0 reads the whole list. `pagesAreSlicesOfTheWholeList` uses the
    // same pair for its reference list.
    Statement s = db_->query(q.selectSql(-1, 0).sql, q.selectSql(-1, 0).params);
    while (s.step())
        keys.append(s.integer(0));
    return keys;
}

int TestServerSqlGrammar::goodsCount()
{
    return db_->scalar(QStringLiteral("SELECT count(*) FROM aa_goods")).toInt();
}

// Each row gives a table reference with its alias, a condition as the client writes it, and the
// keys expected in ascending order. The rows run before the assignment tests change sample 2 and
// the company row.
void TestServerSqlGrammar::conditions_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QList<qint64>>("keys");
    using L = QList<qint64>;
    const QString goods = QStringLiteral("v_aa_goodslist a");
    // Samples 1 and 2 have `useflag` 0; sample 3 is stopped.
    QTest::newRow("default list") << goods << "1=1 and a.useflag=0" << L{1, 2};
    QTest::newRow("empty means all") << goods << "" << L{1, 2, 3};
    QTest::newRow("blank means all") << goods << "   " << L{1, 2, 3};
    // The doubled apostrophe matches the single one stored in sample 1's code `AB'12-1`. Sample 3
    // holds `AB'12` only in its provider number, so it does not match here.
    QTest::newRow("code with doubled apostrophe") << goods << "1=1 and a.useflag=0 and a.tablecode like '%AB''12%'" << L{1};
    QTest::newRow("name or mnemonic") << goods << "1=1 and (a.name like '%T恤%' or a.namecode like '%T恤%')" << L{1};
    QTest::newRow("like ignores case") << goods << "1=1 and a.name like '%canvas%'" << L{2};
    QTest::newRow("update period") << goods
        << "1=1 and convert(nvarchar,a.updatetime,23)>='2022-03-01' and convert(nvarchar,a.updatetime,23)<='2022-03-10'"
        << L{1, 2};
    QTest::newRow("dictionary ids") << goods << "1=1 and a.textureid=1 and a.colorid=1 and a.companyid=1 and a.storeid=1" << L{1};
    // Sample 1 is in category 2 (level code `0101`) and sample 3 in category 1 (`01`). Sample 2's
    // category has level code `02`.
    QTest::newRow("category and below") << goods << "1=1 and a.levelcode like '01%'" << L{1, 3};
    QTest::newRow("stopped") << goods << "1=1 and a.useflag=1" << L{3};
    QTest::newRow("fuzzy part") << goods
        << "1=1 and a.useflag=0 and (a.tablecode like '%红色%' or (a.name like '%红色%' or a.namecode like '%红色%') or "
           "a.goodsmodal like '%红色%'  or a.providerno like '%红色%' or a.by_texture like '%红色%' or a.by_texturecode "
           "like '%红色%' or a.by_parea like '%红色%' or a.by_pareacode like '%红色%' or a.by_goodsunit like '%红色%' or "
           "a.by_unitcode like '%红色%' or a.by_goodsbrand like '%红色%' or a.by_brandcode like '%红色%' or "
           "a.by_goodscolor like '%红色%' or a.by_colorcode like '%红色%' or a.by_company like '%红色%' or "
           "a.by_companycode like '%红色%' or a.barcode like '%红色%' or a.remark like '%红色%')"
        << L{1};
    QTest::newRow("picker fuzzy") << goods
        << "useflag=0 and (a.tablecode like '%AB''12%' or  (a.name like '%AB''12%' or a.namecode like '%AB''12%') or "
           "a.providerno like '%AB''12%' or a.goodsmodal like '%AB''12%'  or a.barcode like '%AB''12%')"
        << L{1};
    QTest::newRow("one row by key") << goods << "goodsid=2" << L{2};
    QTest::newRow("structure only") << goods << "goodsid=0" << L{};
    QTest::newRow("leading blank") << QStringLiteral("w_r_st_inoutdetail a") << " goodsid=1" << L{1, 2};
    QTest::newRow("label rows") << goods << " a.goodsid=1 or a.goodsid=3" << L{1, 3};
    // Sample 2 has minimum 5 and, by its one line of 3 on bill 1, a stock below that.
    QTest::newRow("below minimum") << goods << "1=1  and (a.minstock<>0 and a.stock<a.minstock)" << L{2};
    QTest::newRow("above maximum") << goods << "1=1  and (a.maxstock<>0 and a.stock>a.maxstock)" << L{1};
    QTest::newRow("stock not zero") << goods << "1=1 and (a.stock<>0)" << L{1, 2};
    QTest::newRow("national text") << goods << "a.name=N'红色T恤'" << L{1};
    QTest::newRow("equality ignores case") << goods << "a.name='canvas shoe'" << L{2};
    // Sample 1's remark is empty and sample 3's is NULL, so both become empty text; sample 2's
    // remark is not empty.
    QTest::newRow("isnull") << goods << "isnull(a.remark,'')=''" << L{1, 3};
    QTest::newRow("in list") << goods << "a.goodsid in (1,3)" << L{1, 3};
    QTest::newRow("not in list") << goods << "a.goodsid not in (1,3)" << L{2};
    QTest::newRow("between") << goods << "a.goodsid between 2 and 3" << L{2, 3};
    QTest::newRow("is null") << goods << "a.duserdef1 is null" << L{1, 3};
    QTest::newRow("is not null") << goods << "a.duserdef1 is not null" << L{2};
    QTest::newRow("not") << goods << "not a.useflag=1" << L{1, 2};
    // Sample 1: 10-5=5 > 0*2=0, so it passes. Sample 2: 0-5=-5 > 10 fails. Sample 3: 0-5 > 0
    // fails.
    QTest::newRow("arithmetic") << goods << "a.maxstock-5>a.minstock*2" << L{1};
    // Sample 2 joins to `YP0002/CS`, and sample 3 passes the second term through its name.
    QTest::newRow("joined texts") << goods << "a.tablecode+'/'+a.namecode='YP0002/CS' or 'x'+a.name='x旧款衬衫'" << L{2, 3};
    QTest::newRow("negative literal") << goods << "a.goodsid>-1 and a.goodsid<>2" << L{1, 3};
    // 1-(-1)=2 picks sample 1, and 3 - -2=5 picks sample 3.
    QTest::newRow("minus a negative") << goods << "a.goodsid-(-1)=2 or a.goodsid - -2=5" << L{1, 3};
    QTest::newRow("minus a difference") << goods << "10-(a.goodsid-1)=9" << L{2};
    // For g=3, 6/3=2 and 12/2=6. For g=1 and g=2 the outer quotient is 2 and 4.
    QTest::newRow("quotient of a quotient") << goods << "12/(6/a.goodsid)=6" << L{3};
    QTest::newRow("negated sum") << goods << "-(a.goodsid+1)=-2" << L{1};
    // This reads as `goodsid=1 or (goodsid=2 and useflag=1)`. Sample 2 still has `useflag` 0 at
    // this point, so only sample 1 is returned.
    QTest::newRow("and binds tighter than or") << goods << "a.goodsid=1 or a.goodsid=2 and a.useflag=1" << L{1};
    QTest::newRow("or inside and") << goods << "(a.goodsid=1 or a.goodsid=2) and a.useflag=0" << L{1, 2};
    QTest::newRow("not of an or") << goods << "not (a.goodsid=1 or a.goodsid=2)" << L{3};
    // Both sides are truth values. Sample 1 gives true=true and sample 3 gives false=false, while
    // sample 2 gives false=true.
    QTest::newRow("comparison of comparisons") << goods << "(a.goodsid=1)=(a.useflag=0)" << L{1, 3};
    QTest::newRow("default types")
        << QStringLiteral("aa_inouttype a") << "defaultflag=1 and useflag=0 and typeflag=0" << L{1};
    QTest::newRow("default entry") << QStringLiteral("aa_texture a") << "defaultflag=1 and useflag=0" << L{1};
    QTest::newRow("grid configuration")
        << QStringLiteral("aa_stafflvcfg") << "staffid=1 and gridname='样品目录主项' and m_showflag=1" << L{1};
    QTest::newRow("account settings") << QStringLiteral("xt_accountset a") << "typeflag=0" << L{1};
    QTest::newRow("operation log") << QStringLiteral("v_xt_log") << "billid=7 and logflag=1" << L{1, 2};
    QTest::newRow("current notices") << QStringLiteral("v_oa_callboard")
        << "convert(nvarchar(20),startdate,23)<=convert(nvarchar(20),getdate(),23) and "
           "convert(nvarchar(20),enddate,23)>=convert(nvarchar(20),getdate(),23)"
        << L{1, 3};
    QTest::newRow("one notice") << QStringLiteral("v_oa_callboard") << "callboardid=3" << L{3};
    QTest::newRow("part stock") << QStringLiteral("v_st_partstock a") << "goodsid=1" << L{1};

    // Bills by the samples of their lines, and dates searched as their text.
    const QString bills = QStringLiteral("st_inout a");
    // Builds the `exists` sub-query that ties bill `a` to its lines `x` and their samples `y`.
    // `lineSearchesOfOtherShapes` shows that changing any part of this shape is refused.
    const auto lines = [](const char *sampleCondition) {
        return QStringLiteral(" exists (select 1 from st_inoutdetail x left join aa_goods y on x.goodsid=y.goodsid "
                              "where a.inoutid=x.inoutid and ") + QString::fromUtf8(sampleCondition) + u')';
    };
    QTest::newRow("bill by sample number") << bills << lines("y.tablecode like '%YP0002%'") << L{1};
    // Sample 1 has lines on bills 1 and 2, so both bills are found.
    QTest::newRow("bill by sample number, apostrophe") << bills << lines("y.tablecode like '%AB''12%'") << L{1, 2};
    QTest::newRow("bill by sample name or mnemonic")
        << bills << lines("(y.name like '%canvas%' or y.namecode like '%canvas%')") << L{1};
    QTest::newRow("bill by mnemonic") << bills << lines("(y.name like '%HSTX%' or y.namecode like '%HSTX%')") << L{1, 2};
    QTest::newRow("bill by sample model") << bills << lines("y.goodsmodal like '%XL%'") << L{1, 2};
    // Bill 3 has no lines, so it is the only bill without a line of model `XL`.
    QTest::newRow("bill without such lines") << bills << QStringLiteral("not") + lines("y.goodsmodal like '%XL%'") << L{3};
    QTest::newRow("sub-query among other terms")
        << bills << QStringLiteral("1=1 and a.billtype=0 and") + lines("y.goodsmodal like '%XL%'") << L{1};
    QTest::newRow("date like its text") << bills << " a.billdate like '%2022-03-02%'" << L{1};
    // Bill 3's date is stored as `2022-03-04T08:00:00` but is searched as the text `2022-03-04`.
    QTest::newRow("date stored with a time") << bills << " a.billdate like '%2022-03-04%'" << L{3};
    // The time stored on bill 3 is not part of the text that is searched, so nothing is found.
    QTest::newRow("date text has no time") << bills << " a.billdate like '%08:00%'" << L{};
    QTest::newRow("date part") << bills << " a.billdate like '%03-0%'" << L{1, 2, 3};
    QTest::newRow("date-time like its text") << QStringLiteral("v_xt_log") << " opdate like '%2022-03-13 23:59%'" << L{2};
    QTest::newRow("date of a date-time")
        << QStringLiteral("v_xt_log") << " convert(nvarchar,opdate,23) like '%2022-03-1%'" << L{1, 2, 3};
}

// Compares the keys, in ascending key order, that the condition selects.
void TestServerSqlGrammar::conditions()
{
    QFETCH(QString, table);
    QFETCH(QString, condition);
    QFETCH(QList<qint64>, keys);
    QCOMPARE(keysOf(table, condition), keys);
}

// Each row gives a `datediff` condition on the log view and the log ids it should select. The
// counts are boundaries crossed, not time elapsed: log 6, one second before the new year, is
// already a year back.
void TestServerSqlGrammar::dateDifferences_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QList<qint64>>("logIds");
    using L = QList<qint64>;
    // Now is Monday 2022-03-14; week boundaries fall on Sundays as in SQL Server.
    QTest::newRow("today") << "datediff(day,opdate,getdate())=0" << L{1};
    // Log 2, at 23:59:59 on the 13th, is one day back even though it is under an hour before log
    // 1.
    QTest::newRow("yesterday") << "datediff(day,opdate,getdate())=1" << L{2};
    QTest::newRow("this week from sunday") << "datediff(week,opdate,getdate())=0" << L{1, 2};
    // Log 3 is on Saturday the 12th, before the Sunday that starts `Now`'s week.
    QTest::newRow("last week") << "datediff(week,opdate,getdate())=1" << L{3};
    QTest::newRow("this month") << "datediff(month,opdate,getdate())=0" << L{1, 2, 3};
    QTest::newRow("last month") << "datediff(month,opdate,getdate())=1" << L{4};
    QTest::newRow("this year") << "datediff(year,opdate,getdate())=0" << L{1, 2, 3, 4, 5};
    QTest::newRow("last year") << "datediff(year,opdate,getdate())=1" << L{6};
    // From December 2021 to March 2022 is three month boundaries. Log 5, in January, is two.
    QTest::newRow("three months back") << "datediff(month,opdate,getdate())=3" << L{6};
}

// Every condition is read over `v_xt_log a`, against `Now`.
void TestServerSqlGrammar::dateDifferences()
{
    QFETCH(QString, condition);
    QFETCH(QList<qint64>, logIds);
    QCOMPARE(keysOf(QStringLiteral("v_xt_log a"), condition), logIds);
}

// Each row gives a table, a field list, and a condition, with the field names, field types and row
// count the query should report.
void TestServerSqlGrammar::fieldLists_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("fields");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<int>>("types");
    QTest::addColumn<int>("rows");
    // Turns a list of `FieldType` values into ints, the form the `types` column holds.
    auto t = [](std::initializer_list<FieldType> list) {
        QList<int> out;
        for (FieldType f : list)
            out.append(int(f));
        return out;
    };
    using F = FieldType;
    // `top 1` limits the rows read. Only texture 1 is both default and in use, so the count is 1
    // either way.
    QTest::newRow("top 1 default") << "aa_texture a" << "top 1 name,textureid" << "defaultflag=1 and useflag=0"
                                   << QStringList{"name", "textureid"} << t({F::WideString, F::Int32}) << 1;
    QTest::newRow("settings") << "xt_accountset a" << "cfgkey,cfgvalues" << "typeflag=0"
                              << QStringList{"cfgkey", "cfgvalues"} << t({F::WideString, F::WideString}) << 1;
    QTest::newRow("notices") << "v_oa_callboard" << "title,by_op,opdate,callboardid" << ""
                             << QStringList{"title", "by_op", "opdate", "callboardid"}
                             << t({F::WideString, F::WideString, F::DateTime, F::Int32}) << 4;
    QTest::newRow("picked samples") << "v_aa_goodslist a"
        << "goodsid,tablecode,name,goodsmodal,by_goodsunit,by_goodsbrand,by_goodscolor,inprice,outprice,costprice,remark"
        << " a.goodsid=1"
        << QStringList{"goodsid", "tablecode", "name", "goodsmodal", "by_goodsunit", "by_goodsbrand", "by_goodscolor",
                       "inprice", "outprice", "costprice", "remark"}
        << t({F::Int32, F::WideString, F::WideString, F::WideString, F::WideString, F::WideString, F::WideString,
              F::Double, F::Double, F::Double, F::WideString})
        << 1;
    QTest::newRow("store stock") << "v_st_partstock a" << "by_store,stock" << "goodsid=1"
                                 << QStringList{"by_store", "stock"} << t({F::WideString, F::Double}) << 1;
    // `goodsid` is listed twice but reported once, and the row check in `fieldLists` shows the
    // selected rows carry only four columns. The two rows are sample 1's lines on bills 1 and 2.
    QTest::newRow("movements repeat a field") << "w_r_st_inoutdetail a" << "goodsid,by_mid,billtype,goodsid,billdate"
                                              << " goodsid=1" << QStringList{"goodsid", "by_mid", "billtype", "billdate"}
                                              << t({F::Int32, F::Int32, F::Int32, F::Date}) << 2;
    // The `a.` prefixes are dropped from the reported names.
    QTest::newRow("qualified") << "v_aa_goodslist a" << "a.goodsid,a.picfile,a.useflag" << "goodsid=2"
                               << QStringList{"goodsid", "picfile", "useflag"} << t({F::Int32, F::Blob, F::Boolean}) << 1;
    // `PrintFile` keeps its case. The table has no fixture rows, so the count is 0.
    QTest::newRow("mixed-case column") << "pr_printcfg" << "PrintFile,postdatetime,defaultstyle" << ""
                                       << QStringList{"PrintFile", "postdatetime", "defaultstyle"}
                                       << t({F::WideString, F::DateTime, F::Boolean}) << 0;
}

// Checks the names and types the query reports, then that the count SQL and the select SQL both
// give `rows` rows, each with exactly the reported columns.
void TestServerSqlGrammar::fieldLists()
{
    QFETCH(QString, table);
    QFETCH(QString, fields);
    QFETCH(QString, condition);
    QFETCH(QStringList, names);
    QFETCH(QList<int>, types);
    QFETCH(int, rows);
    ReadQuery q = buildReadQuery(*schema_, table, fields, QString(), condition, Now);
    QStringList gotNames;
    QList<int> gotTypes;
    for (const FieldDef &f : q.fields) {
        gotNames.append(f.name);
        gotTypes.append(int(f.type));
    }
    QCOMPARE(gotNames, names);
    QCOMPARE(gotTypes, types);
    // `countSql` is run with its own `countParams`, separately from the select.
    QCOMPARE(db_->scalar(q.countSql(), q.countParams).toInt(), rows);
    Statement s = db_->query(q.selectSql(-1, 0).sql, q.selectSql(-1, 0).params);
    int read = 0;
    while (s.step()) {
        QCOMPARE(s.columnCount(), names.size());
        ++read;
    }
    QCOMPARE(read, rows);
}

// Each row gives a table, a sort list as the client writes it, and the expected order of keys.
void TestServerSqlGrammar::sortLists_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("sort");
    QTest::addColumn<QList<qint64>>("keys");
    using L = QList<qint64>;
    // Textures 1 and 3 are defaults and are ordered between themselves by name; texture 2 comes
    // last.
    QTest::newRow("dictionary") << "aa_texture a" << "defaultflag desc,name asc" << L{3, 1, 2};
    // Type 3 is the only one with `defaultflag` 0, so it comes first; types 1 and 2 follow by
    // name.
    QTest::newRow("defaults by name") << "aa_inouttype a" << "defaultflag asc,name asc" << L{3, 1, 2};
    QTest::newRow("newest first") << "v_oa_callboard" << "callboardid desc" << L{4, 3, 2, 1};
    // With no direction, `a.tablecode` sorts ascending: `AB'12-1`, `YP0002`, `YP0003`.
    QTest::newRow("qualified, default direction") << "v_aa_goodslist a" << "a.tablecode" << L{1, 2, 3};
    // Rows 1 and 3 are shown, with column numbers 1 and 3. Row 2 is hidden and comes last.
    QTest::newRow("grid configuration") << "aa_stafflvcfg" << "m_showflag desc,m_colno asc" << L{1, 3, 2};
}

// Passes no condition, so all rows of the table are ordered by the sort alone.
void TestServerSqlGrammar::sortLists()
{
    QFETCH(QString, table);
    QFETCH(QString, sort);
    QFETCH(QList<qint64>, keys);
    QCOMPARE(keysOf(table, QString(), sort), keys);
}

// Textures 1, 2 and 3 exist, but `top 2` keeps only the first two by id. That limit holds for the
// count as well as for every page.
void TestServerSqlGrammar::topLimitsPages()
{
    ReadQuery q = buildReadQuery(*schema_, u"aa_texture a", u"top 2 textureid", u"textureid asc", u"", Now);
    QCOMPARE(db_->scalar(q.countSql(), q.countParams).toInt(), 2);
    QList<qint64> firstPage, secondPage;
    // Reads one-row pages at offsets 0 and 1, each into its own list.
    for (auto [page, out] : {std::pair{0, &firstPage}, std::pair{1, &secondPage}}) {
        Statement s = db_->query(q.selectSql(1, page).sql, q.selectSql(1, page).params);
        while (s.step())
            out->append(s.integer(0));
    }
    QCOMPARE(firstPage, QList<qint64>{1});
    QCOMPARE(secondPage, QList<qint64>{2});
    // Offset 2 is past the two rows `top 2` allows. Without the top clause it would return texture
    // 3; with it, even a limit of 5 returns nothing.
    Statement beyond = db_->query(q.selectSql(5, 2).sql, q.selectSql(5, 2).params);
    QVERIFY(!beyond.step());
}

// Each row gives a table, a condition and a sort. The rows cover a view sorted by its key, by a
// joined name, and with a condition on a joined column, and a plain table.
void TestServerSqlGrammar::pagesAreSlicesOfTheWholeList_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("sort");
    QTest::newRow("view, key descending") << "v_aa_goodslist a" << "" << "goodsid desc";
    QTest::newRow("view, condition, joined name") << "v_aa_goodslist a" << "1=1 and a.useflag=0" << "a.by_goodstype asc";
    QTest::newRow("view, condition on a joined column") << "v_aa_goodslist a" << "a.levelcode like '01%'" << "a.tablecode desc";
    QTest::newRow("table") << "aa_texture a" << "a.useflag=0 or a.namecode='S'" << "name desc";
}

// Every page (the later ones are read by their keys first) holds the rows of the whole list at its place.
void TestServerSqlGrammar::pagesAreSlicesOfTheWholeList()
{
    QFETCH(QString, table);
    QFETCH(QString, condition);
    QFETCH(QString, sort);
    const Relation *r = schema_->relation(sqlg::parseTableRef(table).name);
    // Selects the relation's `rowKey` first, so column 0 of every page is the key that gets
    // compared.
    ReadQuery q = buildReadQuery(*schema_, table, r->rowKey + QStringLiteral(",name"), sort, condition, Now);
    auto keysOfPage = [&](qint64 limit, qint64 offset) {
        QList<qint64> keys;
        Statement s = db_->query(q.selectSql(limit, offset).sql, q.selectSql(limit, offset).params);
        while (s.step())
            keys.append(s.integer(0));
        return keys;
    };
    const QList<qint64> whole = keysOfPage(-1, 0);
    // At least two rows are needed for two-row pages to test anything beyond one-row pages.
    QVERIFY(whole.size() >= 2);
    for (qint64 offset = 0; offset <= whole.size(); ++offset) {
        QCOMPARE(keysOfPage(1, offset), whole.mid(offset, 1));
        QCOMPARE(keysOfPage(2, offset), whole.mid(offset, 2));
    }
}

// Each row gives an assignment list, a condition, SQL that reads the value afterwards, and the
// value expected. The rows run in order on the shared database, and later rows build on earlier
// ones.
void TestServerSqlGrammar::assignments_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("assignment");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("check");     // SQL giving the value afterwards
    QTest::addColumn<QVariant>("expected");
    // The fixture row sets no `viewcnt`, and a single increment is expected to read back 1.
    QTest::newRow("read count") << "oa_callboard" << "viewcnt=viewcnt+1" << "callboardid=1"
                                << "SELECT viewcnt FROM oa_callboard WHERE callboardid=1" << QVariant(1);
    // `unitid=NULL` stores SQL NULL, which the check shows as `null` through `ifnull`.
    QTest::newRow("cleared id and stamp") << "aa_goods" << "unitid=NULL,updatetime='2022-03-14 10:00:00',updateopid=1"
                                          << "goodsid=2" << "SELECT ifnull(unitid,'null')||updatetime FROM aa_goods WHERE goodsid=2"
                                          << QVariant(QStringLiteral("null2022-03-14 10:00:00"));
    QTest::newRow("flag with stamp") << "aa_goods" << "useflag=1,updatetime='2022-03-14 10:01:00'" << "goodsid=2"
                                     << "SELECT useflag FROM aa_goods WHERE goodsid=2" << QVariant(1);
    QTest::newRow("text with apostrophe") << "aa_goods" << "remark='it''s 样品'" << "goodsid=3"
                                          << "SELECT remark FROM aa_goods WHERE goodsid=3" << QVariant(QStringLiteral("it's 样品"));
    // `0000-00-00` is stored as NULL, and the `N` prefix leaves just the text.
    QTest::newRow("no date") << "aa_staff" << "birthday='0000-00-00',phone=N'电话'" << "staffid=1"
                             << "SELECT ifnull(birthday,'none')||phone FROM aa_staff WHERE staffid=1"
                             << QVariant(QStringLiteral("none电话"));
    QTest::newRow("label printed") << "aa_goods" << "printqty=printqty+1" << "goodsid=1"
                                   << "SELECT printqty FROM aa_goods WHERE goodsid=1" << QVariant(1);
    // "+" beside a text joins, in the order written; beside numbers only, it adds.
    const QString company = QStringLiteral("SELECT name||'|'||tablecode||'|'||remark||'|'||qq FROM aa_company WHERE companyid=1");
    // The right-hand sides read the row as it was before this UPDATE, so `remark` gets `KH001`,
    // not `KH001-A`. In `qq`, 1+2 adds to 3, `+'x'` joins to `3x`, and (3+4) adds to 7 before
    // being joined.
    QTest::newRow("texts joined") << "aa_company"
                                  << "name=name+'（新）',tablecode=tablecode+'-A',remark='备注'+tablecode,qq=1+2+'x'+(3+4)"
                                  << "companyid=1" << company << QVariant(QStringLiteral("星禾贸易（新）|KH001-A|备注KH001|3x7"));
    // This row depends on the one above: `tablecode` is now `KH001-A`, so `tablecode+1` joins to
    // `KH001-A1`, and the remark gains `!`.
    QTest::newRow("joined with a number") << "aa_company" << "qq=tablecode+1,remark=isnull(remark,'')+'!'" << "companyid=1"
                                          << company
                                          << QVariant(QStringLiteral("星禾贸易（新）|KH001-A|备注KH001!|KH001-A1"));
}

// Puts the one relation in scope, translates the assignments and the condition with `Now`, and
// runs the UPDATE.
void TestServerSqlGrammar::update(const QString &table, const QString &assignments, const QString &condition)
{
    const Relation *r = schema_->relation(table);
    sqlg::Scope scope;
    scope.add(QString(), QString(), r);
    sqlg::Translator t(scope, Now);
    sqlg::Fragment set = t.assignments(assignments);
    sqlg::Fragment where = *t.condition(condition);
    // The SET parameters come before the WHERE parameters, matching the order of their
    // placeholders in the SQL text.
    db_->run(QStringLiteral("UPDATE ") + sqlg::quoteIdentifier(r->name) + QStringLiteral(" SET ") + set.sql
                 + QStringLiteral(" WHERE ") + where.sql,
             set.params + where.params);
}

// Both sides are compared as text, so integers and strings in the expected column compare alike.
void TestServerSqlGrammar::assignments()
{
    QFETCH(QString, table);
    QFETCH(QString, assignment);
    QFETCH(QString, condition);
    QFETCH(QString, check);
    QFETCH(QVariant, expected);
    update(table, assignment, condition);
    // `check` runs as raw SQL, not through the translator.
    QCOMPARE(db_->scalar(check).toString(), expected.toString());
}

// The translator returns the quoted column list and a values fragment. Only three of the four
// values become parameters, because `null` is not one.
void TestServerSqlGrammar::insertValues()
{
    const Relation *r = schema_->relation(u"aa_color");
    sqlg::Scope scope;
    scope.add(QString(), QString(), r);
    sqlg::Translator t(scope, Now);
    sqlg::InsertParts parts = t.insert(u"name,namecode,defaultflag,useflag", u"'it''s 蓝',N'LS',0,null");
    QCOMPARE(parts.columns, QStringLiteral("\"name\",\"namecode\",\"defaultflag\",\"useflag\""));
    QCOMPARE(parts.values.params.size(), 3);
    // Inserts with the first three parameters only, leaving `useflag` out, to show the apostrophe
    // reaches the table undoubled.
    db_->run(QStringLiteral("INSERT INTO aa_color (name,namecode,defaultflag) VALUES (?,?,?)"),
             {parts.values.params[0], parts.values.params[1], parts.values.params[2]});
    QCOMPARE(db_->scalar(QStringLiteral("SELECT name FROM aa_color WHERE namecode='LS'")).toString(),
             QStringLiteral("it's 蓝"));

    // Each of these is refused: fewer values than columns, a column name given as a value, a
    // column listed twice, and `pwdhash`.
    QVERIFY_THROWS_EXCEPTION(SqlError, t.insert(u"name,namecode", u"'x'"));
    QVERIFY_THROWS_EXCEPTION(SqlError, t.insert(u"name", u"namecode"));
    QVERIFY_THROWS_EXCEPTION(SqlError, t.insert(u"name,name", u"'x','y'"));
    QVERIFY_THROWS_EXCEPTION(SqlError, t.insert(u"pwdhash", u"'x'"));
}

// The `stock` column of `aa_goods` may be read but not written, through inserts and assignments
// alike, whatever its case.
void TestServerSqlGrammar::keptStockIsNotWritten()
{
    sqlg::Scope scope;
    scope.add(QString(), QString(), schema_->relation(u"aa_goods"));
    sqlg::Translator t(scope, Now);
    QVERIFY_THROWS_EXCEPTION(SqlError, t.insert(u"name,stock", u"'x',5"));
    QVERIFY_THROWS_EXCEPTION(SqlError, t.assignments(u"stock=stock+1"));
    QVERIFY_THROWS_EXCEPTION(SqlError, t.assignments(u"name='x',STOCK=0"));
    // `minstock=stock` is accepted and yields no parameters, because it holds no literal.
    QCOMPARE(t.assignments(u"minstock=stock").params.size(), 0);   // read, not written
    // Sample 1 has 20 in on bill 1 and 5 out on bill 2, and its stock is expected to read 15.
    QCOMPARE(keysOf(QStringLiteral("v_aa_goodslist a"), QStringLiteral("a.stock=15")), QList<qint64>{1});
}

// Each row gives a table, an insert column list or nothing for an assignment list, the values, and
// a part of the refusal text. That part names the column in 【】 and may end with the offending
// value.
void TestServerSqlGrammar::literalsOfAnotherKindAreRefused_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("fields");   // empty: values is an assignment list
    QTest::addColumn<QString>("values");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("text into a float") << "aa_goods" << "" << "name='x',maxstock='abc'" << "【maxstock】的值类型不正确：abc";
    // An empty text is refused for a float column just as `abc` is.
    QTest::newRow("empty text into a float") << "aa_goods" << "" << "minstock=''" << "【minstock】";
    QTest::newRow("fraction into an integer") << "aa_goods" << "" << "printqty=100.5" << "【printqty】的值类型不正确：100.5";
    QTest::newRow("negative fraction into an integer") << "aa_goods" << "" << "printqty=-2.5" << "：-2.5";
    QTest::newRow("letter into an id") << "aa_goods" << "" << "colorid='x'" << "【colorid】";
    QTest::newRow("word into a flag") << "aa_goods" << "" << "useflag='yes'" << "【useflag】";
    QTest::newRow("number into a date") << "aa_goods" << "" << "startdate=20220314" << "【startdate】";
    QTest::newRow("word into a date-time") << "aa_goods" << "" << "updatetime='yesterday'" << "【updatetime】";
    QTest::newRow("insert: text into a flag") << "aa_color" << "name,defaultflag" << "'x','yes'" << "【defaultflag】";
    // Month 13 is refused although the text has the shape of a date.
    QTest::newRow("insert: month 13") << "aa_goods" << "name,maxstock,startdate" << "'x',1,'2022-13-01'" << "【startdate】";
    // Numbers that fit no column are refused as not fitting theirs, also where they are computed.
    QTest::newRow("beyond a double") << "aa_goods" << "" << "maxstock=1e309" << "【maxstock】的值类型不正确：";
    QTest::newRow("beyond a double, negated") << "aa_goods" << "" << "maxstock=-1E+309" << "【maxstock】的值类型不正确：";
    // `1e309` alone is out of range, so the assignment is refused even though it is multiplied by
    // zero.
    QTest::newRow("beyond a double, computed") << "aa_goods" << "" << "minstock=maxstock+1e309*0" << "【minstock】的值类型不正确：";
    // The refusal shows the value after conversion: 99999999999999999999 as
    // `100000000000000000000`.
    QTest::newRow("beyond 64 bits into an integer") << "aa_goods" << "" << "printqty=99999999999999999999"
                                                    << "【printqty】的值类型不正确：100000000000000000000";
    // A number out of range is refused even for a text column.
    QTest::newRow("insert: beyond a double into a text") << "aa_color" << "name" << "1e400" << "【name】的值类型不正确：";
}

// Each row gives an assignment on `aa_company`, or a condition on the goods view, and the operator
// the refusal names in “”.
void TestServerSqlGrammar::textArithmeticIsRefused_data()
{
    QTest::addColumn<QString>("assignment");   // empty: condition is read instead
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("text minus") << "name=name-'x'" << "" << "“-”";
    QTest::newRow("text times") << "remark=tablecode*2" << "" << "“*”";
    QTest::newRow("divided by a text") << "qq=1/'2'" << "" << "“/”";
    QTest::newRow("date plus a number") << "remark=startdate+1" << "" << "“+”";
    QTest::newRow("condition: text minus") << "" << "a.name-1=0" << "“-”";
    // `getdate()+1` is refused in a condition, just as `startdate+1` is in an assignment.
    QTest::newRow("condition: the moment plus a number") << "" << "a.updatetime>getdate()+1" << "“+”";
}

// Assignments go through a translator scoped to `aa_company`, and conditions through `keysOf` on
// the goods view. Reaching `QFAIL` means nothing was refused.
void TestServerSqlGrammar::textArithmeticIsRefused()
{
    QFETCH(QString, assignment);
    QFETCH(QString, condition);
    QFETCH(QString, refusal);
    sqlg::Scope scope;
    scope.add(QString(), QString(), schema_->relation(u"aa_company"));
    sqlg::Translator t(scope, Now);
    try {
        if (assignment.isEmpty())
            keysOf(QStringLiteral("v_aa_goodslist a"), condition);
        else
            t.assignments(assignment);
        QFAIL("not refused");
    } catch (const SqlError &e) {
        QVERIFY2(e.text.contains(refusal), qPrintable(e.text));
    }
}

// Inserts and assignments are both translated against the row's table. The refusal must be raised
// by the translator as an `SqlError` whose text contains the expected part.
void TestServerSqlGrammar::literalsOfAnotherKindAreRefused()
{
    QFETCH(QString, table);
    QFETCH(QString, fields);
    QFETCH(QString, values);
    QFETCH(QString, refusal);
    sqlg::Scope scope;
    scope.add(QString(), QString(), schema_->relation(table));
    sqlg::Translator t(scope, Now);
    try {
        if (fields.isEmpty())
            t.assignments(values);
        else
            t.insert(fields, values);
        QFAIL("not refused");
    } catch (const SqlError &e) {
        QVERIFY2(e.text.contains(refusal), qPrintable(e.text));
    }
}

// Bill 3 and sample 3 take the values: no other case reads these columns.
void TestServerSqlGrammar::valuesAreStoredAsTheirColumnsKind_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("assignment");
    QTest::addColumn<QString>("stored");   // typeof(column):value
    const QString bill = QStringLiteral("st_inout");
    // The text `100` is stored as the real 100.0.
    QTest::newRow("text of a number into a float") << bill << "totalqty='100'" << "real:100.0";
    // The spaces around ` -2.5 ` are dropped before conversion.
    QTest::newRow("text of a decimal into a float") << bill << "totalamt=' -2.5 '" << "real:-2.5";
    QTest::newRow("integer into a float") << bill << "totalqty=7" << "real:7.0";
    QTest::newRow("number with an exponent") << bill << "totalamt=2.5e2" << "real:250.0";
    // A whole number beyond 64 bits goes into a float column as the real 1.0e+20.
    QTest::newRow("integer beyond 64 bits into a float") << bill << "totalqty=99999999999999999999" << "real:1.0e+20";
    // An integral real such as 3.0 is stored in an integer column as the integer 3.
    QTest::newRow("integral real into an integer") << bill << "printqty=3.0" << "integer:3";
    QTest::newRow("text of an integer into an integer") << bill << "printqty=' 12 '" << "integer:12";
    QTest::newRow("negative integer") << bill << "printqty=-4" << "integer:-4";
    // The `T` is replaced by a space in the stored text.
    QTest::newRow("date-time with a T") << bill << "empdate='2022-03-14T09:15:00'" << "text:2022-03-14 09:15:00";
    // An all-zero date-time is stored as NULL, which shows as `null:` here.
    QTest::newRow("no date-time") << bill << "empdate='0000-00-00 00:00:00'" << "null:";
    QTest::newRow("date into a date") << "aa_goods" << "duserdef2='2022-03-14'" << "text:2022-03-14";
    // Computed as the row is written, by the same rule.
    QTest::newRow("the moment") << bill << "empdate=getdate()" << "text:2022-03-14 10:30:00";
    QTest::newRow("computed text of an integer") << bill << "printqty=isnull(null,' 5 ')" << "integer:5";
    QTest::newRow("computed text of a decimal") << bill << "totalqty=isnull(null,'2.5')" << "real:2.5";
    QTest::newRow("computed null") << bill << "empdate=isnull(null,null)" << "null:";
}

// Writes bill 3 or sample 3, then reads the column's stored type and value with raw SQL.
void TestServerSqlGrammar::valuesAreStoredAsTheirColumnsKind()
{
    QFETCH(QString, table);
    QFETCH(QString, assignment);
    QFETCH(QString, stored);
    const QString condition = table == QLatin1String("st_inout") ? QStringLiteral("inoutid=3") : QStringLiteral("goodsid=3");
    // The column is the text before the first `=` of the assignment.
    const QString column = assignment.section(u'=', 0, 0);
    // `ifnull` makes a NULL show as nothing after the colon.
    const QString check = QStringLiteral("SELECT typeof(%1)||':'||ifnull(%1,'') FROM %2 WHERE %3").arg(column, table, condition);
    update(table, assignment, condition);
    QCOMPARE(db_->scalar(check).toString(), stored);
}

// Each row gives an assignment on `st_inout` whose computed value does not fit its column, and the
// column the error must name.
void TestServerSqlGrammar::computedValuesOfAnotherKindAreRefused_data()
{
    QTest::addColumn<QString>("assignment");
    QTest::addColumn<QString>("column");
    QTest::newRow("text into an integer") << "printqty=isnull('abc',0)" << "printqty";
    QTest::newRow("text into a float") << "totalqty=isnull(null,'x')" << "totalqty";
    QTest::newRow("fraction into an integer") << "printqty=printqty+0.5" << "printqty";
    QTest::newRow("number into a date-time") << "empdate=isnull(null,5)" << "empdate";
    // `billcode` is a text column of the row, read into the float `totalamt`.
    QTest::newRow("text column into a float") << "totalamt=billcode" << "totalamt";
    QTest::newRow("integer overflow") << "printqty=9223372036854775807+printqty+1" << "printqty";
    QTest::newRow("beyond a double") << "totalamt=1.5e308*10" << "totalamt";
}

// Refused as SQLite writes them: nothing of the statement is stored, and the error names the column.
void TestServerSqlGrammar::computedValuesOfAnotherKindAreRefused()
{
    QFETCH(QString, assignment);
    QFETCH(QString, column);
    // Quotes both `remark` and the tested column, so a change to either would show.
    const QString row = QStringLiteral("SELECT quote(remark)||quote(%1) FROM st_inout WHERE inoutid=2").arg(column);
    const QString before = db_->scalar(row).toString();
    try {
        // `remark='changed'` comes first in the same statement, so a partly stored row would
        // differ from `before`.
        update(QStringLiteral("st_inout"), QStringLiteral("remark='changed',") + assignment, QStringLiteral("inoutid=2"));
        QFAIL("not refused");
    } catch (const DbError &e) {
        const std::optional<QString> refusal = sqlg::misfitInError(QString::fromUtf8(e.what()));
        QVERIFY2(refusal && refusal->startsWith(QStringLiteral("【") + column + QStringLiteral("】")), e.what());
    }
    QCOMPARE(db_->scalar(row).toString(), before);
}

// Counted from the kept counts per use state and per use state and category, from aa_goods when
// the condition names only its columns (or tests those of the tables the view joins), over the
// view otherwise: always as many rows as the view gives.
namespace {
// ViewsBase, ViewsKept: from aa_goods or the kept counts, for a condition on columns of the view
// that aa_goods has not.
enum From { View, Table, Kept, ViewsBase, ViewsKept };
}

// Each row gives a condition on the sample list and where its count is expected to come from.
void TestServerSqlGrammar::countsOfTheSampleListFromItsTable_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<int>("from");
    QTest::newRow("default list") << "1=1 and a.useflag=0" << int(Kept);
    QTest::newRow("stopped, unqualified") << "useflag=1" << int(Kept);
    QTest::newRow("no condition") << "" << int(Kept);
    QTest::newRow("always true") << "1=1 and (1=1)" << int(Kept);
    // The two terms contradict each other, yet the count is still taken from the kept counts.
    QTest::newRow("two use states") << "a.useflag=0 and a.useflag=1" << int(Kept);
    // An `or` with a key term takes the count from `aa_goods`, not from the kept counts.
    QTest::newRow("use state or a key") << "a.useflag=0 or a.goodsid=1" << int(Table);
    // `'0'` written as text still counts from the kept counts.
    QTest::newRow("use state as text") << "a.useflag='0'" << int(Kept);
    QTest::newRow("own columns") << "1=1 and a.goodsid<3 and a.tablecode like 'AB%'" << int(Table);
    QTest::newRow("below the minimum stock") << "1=1  and (a.minstock<>0 and a.stock<a.minstock) and a.useflag=0" << int(Table);
    QTest::newRow("above the maximum stock") << "(a.maxstock<>0 and a.stock>a.maxstock)" << int(Table);
    QTest::newRow("category of a joined table") << "a.levelcode like '01%' and a.useflag=0" << int(ViewsKept);
    QTest::newRow("name of a joined table") << "a.by_company like '%星禾%'" << int(ViewsBase);
    QTest::newRow("column renamed by the view") << "a.price_sel=0" << int(ViewsBase);
    // Under `not`, a joined column sends the count back to the view.
    QTest::newRow("joined column under not") << "not (a.by_company like '%星禾%')" << int(View);
    QTest::newRow("column the view computes") << "a.qty_sel=0" << int(View);
}

// Checks where the count is taken from, then that it equals the number of rows the list gives,
// both on the fixture and after a sample is added and a use state changes.
void TestServerSqlGrammar::countsOfTheSampleListFromItsTable()
{
    QFETCH(QString, condition);
    QFETCH(int, from);
    const ReadQuery q = buildReadQuery(*schema_, u"v_aa_goodslist a", u"goodsid", u"", condition, Now);
    // `countsKept` takes precedence over `countsBaseTable`. `ViewsBase` and `ViewsKept` expect
    // `Table` and `Kept` from the view query.
    QCOMPARE(int(q.countsKept ? Kept : q.countsBaseTable ? Table : View),
             from == ViewsBase ? int(Table) : from == ViewsKept ? int(Kept) : from);
    QCOMPARE(db_->scalar(q.countSql(), q.countParams).toInt(), keysOf(QStringLiteral("v_aa_goodslist a"), condition).size());
    // `ViewsBase` and `ViewsKept` are left out, because their conditions name columns that
    // `aa_goods` lacks.
    if (from == Table || from == Kept) {   // the table read itself counts alike
        const ReadQuery t = buildReadQuery(*schema_, u"aa_goods a", u"goodsid", u"", condition, Now);
        QCOMPARE(t.countsKept, from == Kept);
        QCOMPARE(db_->scalar(t.countSql(), t.countParams).toInt(), keysOf(QStringLiteral("aa_goods a"), condition).size());
    }
    // The kept counts follow a new sample and a change of use state.
    db_->run(QStringLiteral("INSERT INTO aa_goods (goodsid, tablecode, name, useflag) VALUES (99, 'YP99', 'x', 0)"));
    // `1-useflag` flips sample 1 between 0 and 1.
    db_->run(QStringLiteral("UPDATE aa_goods SET useflag=1-useflag WHERE goodsid=1"));
    QCOMPARE(db_->scalar(q.countSql(), q.countParams).toInt(), keysOf(QStringLiteral("v_aa_goodslist a"), condition).size());
    // Undoes both changes, so the next row starts from the fixture again.
    db_->run(QStringLiteral("UPDATE aa_goods SET useflag=1-useflag WHERE goodsid=1"));
    db_->run(QStringLiteral("DELETE FROM aa_goods WHERE goodsid=99"));
    QCOMPARE(db_->scalar(q.countSql(), q.countParams).toInt(), keysOf(QStringLiteral("v_aa_goodslist a"), condition).size());
}

// Each row is a condition that must be refused with `SqlError` before any SQL runs.
void TestServerSqlGrammar::injections_data()
{
    QTest::addColumn<QString>("condition");
    QTest::newRow("stacked statement") << "1=1; DROP TABLE aa_goods";
    QTest::newRow("stacked after text") << "a.name='x'; DELETE FROM aa_goods";
    QTest::newRow("line comment") << "a.name='x' --' and a.useflag=0";
    QTest::newRow("block comment") << "1=1 /* and a.useflag=0 */";
    QTest::newRow("union select") << "1=1 union select name from sqlite_master";
    QTest::newRow("union all select") << "1=0 UNION ALL SELECT pwdhash FROM sys_password";
    QTest::newRow("subquery in list") << "a.goodsid in (select staffid from aa_staff)";
    QTest::newRow("subquery as value") << "a.goodsid=(select max(staffid) from aa_staff)";
    QTest::newRow("exists") << "exists (select 1 from sys_password)";
    QTest::newRow("other table by name") << "sys_password.pwdhash='x'";
    QTest::newRow("unknown alias") << "b.name='x'";
    QTest::newRow("unknown column") << "a.pwdhash is not null";
    QTest::newRow("unknown function") << "load_extension('/tmp/x.so')=1";
    QTest::newRow("char function") << "a.name=char(65)";
    QTest::newRow("version function") << "sqlite_version()<>''";
    QTest::newRow("unbalanced quote") << "a.name like '%abc";
    // The doubled apostrophe is a quote inside the literal, so the literal is never closed.
    QTest::newRow("quote left open by doubling") << "a.name='x''";
    QTest::newRow("unbalanced parenthesis") << "(a.name='x' or 1=1";
    QTest::newRow("extra parenthesis") << "a.name='x') or (1=1";
    QTest::newRow("bracket identifier") << "[name]='x'";
    QTest::newRow("double-quoted identifier") << "\"name\"='x'";
    QTest::newRow("hex literal") << "a.goodsid=0x41";
    QTest::newRow("variable") << "a.name=@p";
    QTest::newRow("backslash") << "a.name='x'\\";
    QTest::newRow("dangling and") << "1=1 and";
    QTest::newRow("dangling or inside") << "1=1 and (a.name like '%x%' or";
    QTest::newRow("keyword as column") << "select=1";
    QTest::newRow("case expression") << "case when 1=1 then 1 end=1";
    QTest::newRow("collate") << "a.name='x' collate nocase";
    QTest::newRow("datediff with unknown unit") << "datediff(second,a.updatetime,getdate())=0";
    QTest::newRow("convert to another type") << "convert(int,a.name)=1";
    QTest::newRow("deep nesting") << QString(200, u'(') + QStringLiteral("1=1") + QString(200, u')');
    // The full-width semicolon is refused when it stands outside a text literal.
    QTest::newRow("full-width semicolon outside text") << "1=1；drop table aa_goods";
}

// Takes the goods count and the number of `sqlite_master` entries before the attempt. Both must be
// unchanged after the refusal.
void TestServerSqlGrammar::injections()
{
    QFETCH(QString, condition);
    int before = goodsCount();
    int tables = db_->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master")).toInt();
    // The refusal must come from `buildReadQuery` inside `keysOf`, before the query is run.
    QVERIFY_THROWS_EXCEPTION(SqlError, keysOf(QStringLiteral("v_aa_goodslist a"), condition));
    QCOMPARE(goodsCount(), before);
    QCOMPARE(db_->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master")).toInt(), tables);
}

// Each row gives a table reference, a field list or a sort list, and at least one of them must be
// refused when the read query is built.
void TestServerSqlGrammar::refusedFragmentsOfOtherKinds_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("fields");
    QTest::addColumn<QString>("sort");
    QTest::newRow("table with statement") << "aa_goods; DROP TABLE aa_goods" << "*" << "";
    QTest::newRow("server-only table") << "sys_password" << "*" << "";
    QTest::newRow("join") << "aa_goods a join aa_staff b" << "*" << "";
    QTest::newRow("subquery as table") << "(select * from aa_staff) a" << "*" << "";
    QTest::newRow("sqlite master") << "sqlite_master" << "*" << "";
    QTest::newRow("fields with from") << "aa_goods a" << "name from aa_staff --" << "";
    QTest::newRow("fields with subquery") << "aa_goods a" << "*,(select 1)" << "";
    QTest::newRow("fields with function") << "aa_goods a" << "count(*)" << "";
    QTest::newRow("fields unknown") << "aa_goods a" << "pwdhash" << "";
    QTest::newRow("fields of another alias") << "aa_goods a" << "b.name" << "";
    QTest::newRow("top without number") << "aa_goods a" << "top name" << "";
    // A top count beyond 64 bits is refused, not converted.
    QTest::newRow("top beyond 64 bits") << "aa_goods a" << "top 99999999999999999999 name" << "";
    QTest::newRow("sort with statement") << "aa_goods a" << "*" << "goodsid asc; drop table aa_goods";
    QTest::newRow("sort by subquery") << "aa_goods a" << "*" << "(select 1)";
    // A column position such as `1` is refused as a sort.
    QTest::newRow("sort by number") << "aa_goods a" << "*" << "1";
    QTest::newRow("sort unknown") << "aa_goods a" << "*" << "pwdhash desc";
}

// No condition is passed, so the refusal comes from the table, fields or sort. `aa_goods` must
// still hold its three fixture rows.
void TestServerSqlGrammar::refusedFragmentsOfOtherKinds()
{
    QFETCH(QString, table);
    QFETCH(QString, fields);
    QFETCH(QString, sort);
    QVERIFY_THROWS_EXCEPTION(SqlError, buildReadQuery(*schema_, table, fields, sort, u"", Now));
    QCOMPARE(goodsCount(), 3);
}

// Each row changes one part of the accepted line search (the `lines` lambda in `conditions_data`)
// and must be refused.
void TestServerSqlGrammar::lineSearchesOfOtherShapes_data()
{
    QTest::addColumn<QString>("condition");
    const QString head = QStringLiteral("exists (select 1 from ");
    const QString shape = QStringLiteral("st_inoutdetail x left join aa_goods y on x.goodsid=y.goodsid where a.inoutid=x.inoutid and ");
    QTest::newRow("another table") << head + "sys_password x left join aa_goods y on x.goodsid=y.goodsid where a.inoutid=x.inoutid and y.name like '%')";
    QTest::newRow("another join") << head + "st_inoutdetail x left join aa_staff y on x.goodsid=y.goodsid where a.inoutid=x.inoutid and y.name like '%')";
    QTest::newRow("join on another column") << head + "st_inoutdetail x left join aa_goods y on x.inoutid=y.goodsid where a.inoutid=x.inoutid and y.name like '%')";
    QTest::newRow("other correlation") << head + "st_inoutdetail x left join aa_goods y on x.goodsid=y.goodsid where a.billtype=x.inoutid and y.name like '%')";
    QTest::newRow("uncorrelated") << head + "st_inoutdetail x left join aa_goods y on x.goodsid=y.goodsid where x.inoutid=x.inoutid and y.name like '%')";
    QTest::newRow("quotation lines of a bill") << head + "st_quotationdetail x left join aa_goods y on x.goodsid=y.goodsid where a.inoutid=x.inoutid and y.name like '%')";
    // The inner alias `a` hides the bill, which makes the search uncorrelated.
    QTest::newRow("outer alias reused") << head + "st_inoutdetail a left join aa_goods y on a.goodsid=y.goodsid where a.inoutid=a.inoutid and y.name like '%')";
    QTest::newRow("line column searched") << head + shape + "x.qty>0)";
    QTest::newRow("outer column searched") << head + shape + "a.billcode like '%')";
    // The accepted rows search `y.tablecode`, `y.name`, `y.namecode` and `y.goodsmodal`;
    // `y.remark` is refused.
    QTest::newRow("other sample column searched") << head + shape + "y.remark like '%')";
    QTest::newRow("nested sub-query") << head + shape + head + shape + "y.name like '%'))";
    QTest::newRow("no sample condition") << head + "st_inoutdetail x left join aa_goods y on x.goodsid=y.goodsid where a.inoutid=x.inoutid)";
    QTest::newRow("another select list") << "exists (select x.goodsid from " + shape + "y.name like '%')";
    QTest::newRow("inner join") << head + "st_inoutdetail x join aa_goods y on x.goodsid=y.goodsid where a.inoutid=x.inoutid and y.name like '%')";
    QTest::newRow("union inside") << head + shape + "y.name like '%' union select pwdhash from sys_password)";
    // The closing parenthesis of `exists` is missing.
    QTest::newRow("left open") << head + shape + "y.name like '%'";
}

// Every search is refused on `st_inout a`, and `aa_goods` keeps its three rows.
void TestServerSqlGrammar::lineSearchesOfOtherShapes()
{
    QFETCH(QString, condition);
    QVERIFY_THROWS_EXCEPTION(SqlError, keysOf(QStringLiteral("st_inout a"), condition));
    QCOMPARE(goodsCount(), 3);
}

void TestServerSqlGrammar::deepFragmentsRunOrAreRefused_data()
{
    // Each shape, given a depth, is true for goodsid 1 only.
    QTest::addColumn<std::function<QString(int)>>("shape");
    using Shape = std::function<QString(int)>;
    // Wraps `inner` in `n` copies of `open` and `close`, then appends `suffix`. For n=2,
    // `nested("(", "a.goodsid=1", ")")` gives `((a.goodsid=1))`.
    auto nested = [](QString open, QString inner, QString close, QString suffix = QString()) {
        return Shape([=](int n) { return open.repeated(n) + inner + close.repeated(n) + suffix; });
    };
    QTest::newRow("parentheses") << nested("(", "a.goodsid=1", ")");
    // Each level adds 1, so `n` levels give goodsid+n. For n=2: `1+(1+(a.goodsid))=3`.
    QTest::newRow("sums") << Shape([](int n) {
        return QStringLiteral("1+(").repeated(n) + QStringLiteral("a.goodsid") + QStringLiteral(")").repeated(n)
            + QStringLiteral("=") + QString::number(n + 1);
    });
    // 1-(1-(...g)) is g after an even number of levels, 1-g after an odd one.
    QTest::newRow("differences") << Shape([](int n) {
        return QStringLiteral("1-(").repeated(n) + QStringLiteral("a.goodsid") + QStringLiteral(")").repeated(n)
            + (n % 2 ? QStringLiteral("=0") : QStringLiteral("=1"));
    });
    // Each `-(` flips the sign, so an odd depth compares with -1.
    QTest::newRow("negatives") << Shape([](int n) {
        return QStringLiteral("-(").repeated(n) + QStringLiteral("a.goodsid") + QStringLiteral(")").repeated(n)
            + (n % 2 ? QStringLiteral("=-1") : QStringLiteral("=1"));
    });
    // An odd number of `not`s negates `<>1` back to `=1`.
    QTest::newRow("not") << Shape([](int n) {
        return QStringLiteral("not ").repeated(n) + (n % 2 ? QStringLiteral("a.goodsid<>1") : QStringLiteral("a.goodsid=1"));
    });
    // `isnull` of a non-null value returns it, so every level yields the goodsid.
    QTest::newRow("functions, first argument") << nested("isnull(", "a.goodsid", ",0)", "=1");
    QTest::newRow("functions, last argument") << nested("isnull(null,", "a.goodsid", ")", "=1");
    // Each inner `like` yields a truth value: 1 for sample 1, 0 for the others. Only sample 1 then
    // matches the outer `like`.
    QTest::newRow("like") << nested("a.goodsid like (", "1", ")");
    // For sample 1 the inner test is 1, so the outer range is 1 to 1. For sample 2 it is 0, giving
    // the empty range 1 to 0.
    QTest::newRow("between") << nested("a.goodsid between 1 and (", "1", ")");
    // For sample 1 the inner `in` yields 1, and 1 is in (0,1). For the others it yields 0, and 2
    // or 3 is not in (0,0).
    QTest::newRow("in") << nested("a.goodsid in (0,(", "1", "))");
    // Alternately wraps the text as `goodsid<0 or (...)` and `goodsid>0 and (...)`. Neither
    // wrapping changes which rows pass.
    QTest::newRow("and/or") << Shape([](int n) {
        QString text = QStringLiteral("a.goodsid=1");
        for (int i = 0; i < n; ++i)
            text = (i % 2 ? QStringLiteral("a.goodsid>0 and (%1)") : QStringLiteral("a.goodsid<0 or (%1)")).arg(text);
        return text;
    });
}

// Up to and past the nesting limit, a fragment either runs in SQLite with the
// right rows (on the first page and a later one, where it sits deeper) or is
// refused by the grammar; SQLite never refuses what the translator produced.
void TestServerSqlGrammar::deepFragmentsRunOrAreRefused()
{
    // The shape is called with each depth from 1 to one past `sqlg::MaxNesting`.
    QFETCH(std::function<QString(int)>, shape);
    int accepted = 0;
    for (int depth = 1; depth <= sqlg::MaxNesting + 1; ++depth) {
        const QString condition = shape(depth);
        std::optional<ReadQuery> q;
        try {
            q = buildReadQuery(*schema_, u"v_aa_goodslist a", u"goodsid", u"goodsid asc", condition, Now);
        } catch (const SqlError &) {
            // A refused depth is skipped. Refusals are allowed at any depth, but accepted ones are
            // counted.
            continue;
        }
        ++accepted;
        // A depth beyond `MaxNesting` must never be accepted.
        QVERIFY2(depth <= sqlg::MaxNesting, qPrintable(condition));
        QCOMPARE(keysOf(QStringLiteral("v_aa_goodslist a"), condition), QList<qint64>{1});
        // The second one-row page, at offset 1, must be empty because only sample 1 qualifies.
        Statement later = db_->query(q->selectSql(1, 1).sql, q->selectSql(1, 1).params);
        QVERIFY(!later.step());
    }
    // At least ten depths of each shape must be accepted, so the refusals cannot cover the whole
    // range.
    QVERIFY(accepted >= 10);
}

// Builds `main` with a `QCoreApplication`, not a GUI application, and runs the test class.
QTEST_GUILESS_MAIN(TestServerSqlGrammar)
#include "tst_SqlGrammar.moc"
