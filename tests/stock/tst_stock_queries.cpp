// The search conditions of the bill, quotation and stock queries, entry by entry, and the
// stock query's conditions run by the server's grammar on a small fixture database.
#include "BillQueries.h"
#include "Database.h"
#include "ReadQuery.h"
#include "Schema.h"
#include "StockQueries.h"
#include "TextHelpers.h"

#include <QTemporaryDir>
#include <QtTest>

#include <optional>

namespace {

// Kinds 0 stock-in, 1 stock-out, 2 quotation, 3 the stock query.
struct Expected {
    // Picks both the row-name prefix from KindNames and the source of the entries through
    // entriesOf: 0 to 2 are bill kinds, 3 is the stock query.
    int kind;
    // Position in the kind's entry list, passed as is to SearchConditionOf; rows of one kind must
    // appear in list order, because everyEntryIsListed compares the captions in the order given
    // here.
    int entry;
    // UTF-8 caption that the entry must carry; it also names the data rows, as in "入库查询 模糊查询,
    // a'b".
    const char *caption;
    // Every expected condition begins with a space and doubles the apostrophe, so "a'b" appears as
    // '%a''b%' inside the LIKE pattern.
    std::optional<QString> condition;   // for the text "a'b"; none: no search
};

// Each kind's last row, 显示全部, expects no condition; stock-in and stock-out have 16 entries,
// quotations 14. The stock rows 13 and 14 repeat the fuzzy condition and add a bound check guarded
// by minstock<>0 or maxstock<>0, so goods with no bound set never match.
const Expected Cases[] = {
    // 入库查询
    {0, 0, "模糊查询", QStringLiteral(" (a.billcode like '%a''b%' or a.billdate like '%a''b%' or a.by_store like '%a''b%' or a.by_storecode like '%a''b%' or a.by_inouttype like '%a''b%' or a.by_inouttypecode like '%a''b%' or a.by_company like '%a''b%' or a.by_companynamecode like '%a''b%' or a.linkman like '%a''b%' or a.phone like '%a''b%' or a.adr like '%a''b%' or a.remark like '%a''b%')")},
    {0, 1, "按单据编号查询", QStringLiteral(" a.billcode like '%a''b%'")},
    {0, 2, "按开单日期查询", QStringLiteral(" a.billdate like '%a''b%'")},
    {0, 3, "按开单人查询", QStringLiteral(" (a.by_op like '%a''b%' or a.by_opcode like '%a''b%')")},
    {0, 4, "按仓库查询", QStringLiteral(" (a.by_store like '%a''b%' or a.by_storecode like '%a''b%')")},
    {0, 5, "按类型查询", QStringLiteral(" (a.by_inouttype like '%a''b%' or a.by_inouttypecode like '%a''b%')")},
    {0, 6, "按客户查询", QStringLiteral(" (a.by_company like '%a''b%' or a.by_companynamecode like '%a''b%' or a.linkman like '%a''b%' or a.phone like '%a''b%' or a.adr like '%a''b%')")},
    {0, 7, "按业务部门查询", QStringLiteral(" (a.by_department like '%a''b%' or a.by_departmentcode like '%a''b%')")},
    {0, 8, "按业务员查询", QStringLiteral(" (a.by_salesman like '%a''b%' or a.by_salesmancode like '%a''b%')")},
    {0, 9, "按审核日期查询", QStringLiteral(" convert(nvarchar,a.empdate,23) like '%a''b%'")},
    {0, 10, "按审核人查询", QStringLiteral(" (a.by_emp like '%a''b%' or a.by_empcode like '%a''b%')")},
    {0, 11, "按单据备注查询", QStringLiteral(" a.remark like '%a''b%'")},
    {0, 12, "按样品编号查询", QStringLiteral(" exists (select 1 from st_inoutdetail x left join aa_goods y on x.goodsid=y.goodsid where a.inoutid=x.inoutid and y.tablecode like '%a''b%')")},
    {0, 13, "按样品名称查询", QStringLiteral(" exists (select 1 from st_inoutdetail x left join aa_goods y on x.goodsid=y.goodsid where a.inoutid=x.inoutid and (y.name like '%a''b%' or y.namecode like '%a''b%'))")},
    {0, 14, "按样品规格查询", QStringLiteral(" exists (select 1 from st_inoutdetail x left join aa_goods y on x.goodsid=y.goodsid where a.inoutid=x.inoutid and y.goodsmodal like '%a''b%')")},
    {0, 15, "显示全部", std::nullopt},
    // 出库查询
    {1, 0, "模糊查询", QStringLiteral(" (a.billcode like '%a''b%' or a.billdate like '%a''b%' or a.by_store like '%a''b%' or a.by_storecode like '%a''b%' or a.by_inouttype like '%a''b%' or a.by_inouttypecode like '%a''b%' or a.by_company like '%a''b%' or a.by_companynamecode like '%a''b%' or a.linkman like '%a''b%' or a.phone like '%a''b%' or a.adr like '%a''b%' or a.remark like '%a''b%')")},
    {1, 1, "按单据编号查询", QStringLiteral(" a.billcode like '%a''b%'")},
    {1, 2, "按开单日期查询", QStringLiteral(" a.billdate like '%a''b%'")},
    {1, 3, "按开单人查询", QStringLiteral(" (a.by_op like '%a''b%' or a.by_opcode like '%a''b%')")},
    {1, 4, "按仓库查询", QStringLiteral(" (a.by_store like '%a''b%' or a.by_storecode like '%a''b%')")},
    {1, 5, "按类型查询", QStringLiteral(" (a.by_inouttype like '%a''b%' or a.by_inouttypecode like '%a''b%')")},
    {1, 6, "按客户查询", QStringLiteral(" (a.by_company like '%a''b%' or a.by_companynamecode like '%a''b%' or a.linkman like '%a''b%' or a.phone like '%a''b%' or a.adr like '%a''b%')")},
    {1, 7, "按业务部门查询", QStringLiteral(" (a.by_department like '%a''b%' or a.by_departmentcode like '%a''b%')")},
    {1, 8, "按业务员查询", QStringLiteral(" (a.by_salesman like '%a''b%' or a.by_salesmancode like '%a''b%')")},
    {1, 9, "按审核日期查询", QStringLiteral(" convert(nvarchar,a.empdate,23) like '%a''b%'")},
    {1, 10, "按审核人查询", QStringLiteral(" (a.by_emp like '%a''b%' or a.by_empcode like '%a''b%')")},
    {1, 11, "按单据备注查询", QStringLiteral(" a.remark like '%a''b%'")},
    {1, 12, "按样品编号查询", QStringLiteral(" exists (select 1 from st_inoutdetail x left join aa_goods y on x.goodsid=y.goodsid where a.inoutid=x.inoutid and y.tablecode like '%a''b%')")},
    {1, 13, "按样品名称查询", QStringLiteral(" exists (select 1 from st_inoutdetail x left join aa_goods y on x.goodsid=y.goodsid where a.inoutid=x.inoutid and (y.name like '%a''b%' or y.namecode like '%a''b%'))")},
    {1, 14, "按样品规格查询", QStringLiteral(" exists (select 1 from st_inoutdetail x left join aa_goods y on x.goodsid=y.goodsid where a.inoutid=x.inoutid and y.goodsmodal like '%a''b%')")},
    {1, 15, "显示全部", std::nullopt},
    // 报价查询
    {2, 0, "模糊查询", QStringLiteral(" (a.billcode like '%a''b%' or a.billdate like '%a''b%' or a.by_company like '%a''b%' or a.by_companynamecode like '%a''b%' or a.linkman like '%a''b%' or a.phone like '%a''b%' or a.adr like '%a''b%' or a.remark like '%a''b%')")},
    {2, 1, "按单据编号查询", QStringLiteral(" a.billcode like '%a''b%'")},
    {2, 2, "按开单日期查询", QStringLiteral(" a.billdate like '%a''b%'")},
    {2, 3, "按开单人查询", QStringLiteral(" (a.by_op like '%a''b%' or a.by_opcode like '%a''b%')")},
    {2, 4, "按客户查询", QStringLiteral(" (a.by_company like '%a''b%' or a.by_companynamecode like '%a''b%' or a.linkman like '%a''b%' or a.phone like '%a''b%' or a.adr like '%a''b%')")},
    {2, 5, "按业务部门查询", QStringLiteral(" (a.by_department like '%a''b%' or a.by_departmentcode like '%a''b%')")},
    {2, 6, "按业务员查询", QStringLiteral(" (a.by_salesman like '%a''b%' or a.by_salesmancode like '%a''b%')")},
    {2, 7, "按审核日期查询", QStringLiteral(" convert(nvarchar,a.empdate,23) like '%a''b%'")},
    {2, 8, "按审核人查询", QStringLiteral(" (a.by_emp like '%a''b%' or a.by_empcode like '%a''b%')")},
    {2, 9, "按单据备注查询", QStringLiteral(" a.remark like '%a''b%'")},
    {2, 10, "按样品编号查询", QStringLiteral(" exists (select 1 from st_quotationdetail x left join aa_goods y on x.goodsid=y.goodsid where a.quotationid=x.quotationid and y.tablecode like '%a''b%')")},
    {2, 11, "按样品名称查询", QStringLiteral(" exists (select 1 from st_quotationdetail x left join aa_goods y on x.goodsid=y.goodsid where a.quotationid=x.quotationid and (y.name like '%a''b%' or y.namecode like '%a''b%'))")},
    {2, 12, "按样品规格查询", QStringLiteral(" exists (select 1 from st_quotationdetail x left join aa_goods y on x.goodsid=y.goodsid where a.quotationid=x.quotationid and y.goodsmodal like '%a''b%')")},
    {2, 13, "显示全部", std::nullopt},
    // 库存查询
    {3, 0, "模糊查询", QStringLiteral(" (a.tablecode like '%a''b%' or  (a.name like '%a''b%' or a.namecode like '%a''b%') or a.goodsmodal like '%a''b%'  or a.providerno like '%a''b%' or a.by_texture like '%a''b%' or a.by_texturecode like '%a''b%' or a.by_parea like '%a''b%' or a.by_pareacode like '%a''b%' or a.by_goodsunit like '%a''b%' or a.by_unitcode like '%a''b%' or a.by_goodsbrand like '%a''b%' or a.by_brandcode like '%a''b%' or a.by_goodscolor like '%a''b%' or a.by_colorcode like '%a''b%' or a.by_company like '%a''b%' or a.by_companycode like '%a''b%' or a.barcode like '%a''b%' or a.remark like '%a''b%')")},
    {3, 1, "按样品编号查询", QStringLiteral(" a.tablecode like '%a''b%'")},
    {3, 2, "按样品名称查询", QStringLiteral(" (a.name like '%a''b%' or a.namecode like '%a''b%')")},
    {3, 3, "按规格型号查询", QStringLiteral(" a.goodsmodal like '%a''b%'")},
    {3, 4, "按原厂编号查询", QStringLiteral(" a.providerno like '%a''b%'")},
    {3, 5, "按材质查询", QStringLiteral(" (a.by_texture like '%a''b%' or a.by_texturecode like '%a''b%')")},
    {3, 6, "按产地查询", QStringLiteral(" (a.by_parea like '%a''b%' or a.by_pareacode like '%a''b%')")},
    {3, 7, "按单位查询", QStringLiteral(" (a.by_goodsunit like '%a''b%' or a.by_unitcode like '%a''b%')")},
    {3, 8, "按品牌查询", QStringLiteral(" (a.by_goodsbrand like '%a''b%' or a.by_brandcode like '%a''b%')")},
    {3, 9, "按颜色查询", QStringLiteral(" (a.by_goodscolor like '%a''b%' or a.by_colorcode like '%a''b%')")},
    {3, 10, "按客户名称查询", QStringLiteral(" (a.by_company like '%a''b%' or a.by_companycode like '%a''b%')")},
    {3, 11, "按条码查询", QStringLiteral(" a.barcode like '%a''b%' ")},
    {3, 12, "按备注查询", QStringLiteral(" a.remark like '%a''b%' ")},
    {3, 13, "按小于最小库存", QStringLiteral(" (a.tablecode like '%a''b%' or  (a.name like '%a''b%' or a.namecode like '%a''b%') or a.goodsmodal like '%a''b%'  or a.providerno like '%a''b%' or a.by_texture like '%a''b%' or a.by_texturecode like '%a''b%' or a.by_parea like '%a''b%' or a.by_pareacode like '%a''b%' or a.by_goodsunit like '%a''b%' or a.by_unitcode like '%a''b%' or a.by_goodsbrand like '%a''b%' or a.by_brandcode like '%a''b%' or a.by_goodscolor like '%a''b%' or a.by_colorcode like '%a''b%' or a.by_company like '%a''b%' or a.by_companycode like '%a''b%' or a.barcode like '%a''b%' or a.remark like '%a''b%')  and (a.minstock<>0 and a.stock<a.minstock)")},
    {3, 14, "按大于最大库存", QStringLiteral(" (a.tablecode like '%a''b%' or  (a.name like '%a''b%' or a.namecode like '%a''b%') or a.goodsmodal like '%a''b%'  or a.providerno like '%a''b%' or a.by_texture like '%a''b%' or a.by_texturecode like '%a''b%' or a.by_parea like '%a''b%' or a.by_pareacode like '%a''b%' or a.by_goodsunit like '%a''b%' or a.by_unitcode like '%a''b%' or a.by_goodsbrand like '%a''b%' or a.by_brandcode like '%a''b%' or a.by_goodscolor like '%a''b%' or a.by_colorcode like '%a''b%' or a.by_company like '%a''b%' or a.by_companycode like '%a''b%' or a.barcode like '%a''b%' or a.remark like '%a''b%')  and (a.maxstock<>0 and a.stock>a.maxstock)")},
    {3, 15, "显示全部", std::nullopt},
};

// Kinds 0 to 2 read the searches of their BillQueryKind, and every other value falls to the stock
// query's entries.
QList<PagedListTab::SearchEntry> entriesOf(int kind)
{
    return kind < 3 ? BillQueryOf(kind).searches : StockSearchEntries();
}

// Indexed by kind, so the order must follow the kind numbers used in Cases and BillQueryOf.
const char *const KindNames[] = {"入库查询", "出库查询", "报价查询", "库存查询"};

}  // namespace

// One fixture database is built in initTestCase and shared by all cases, which only read it; each
// X_data slot feeds the X slot of the same name.
class TestStockQueries : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void searchConditions_data();
    void searchConditions();
    void everyEntryIsListed();
    void billKinds();
    void stockFilters_data();
    void stockFilters();
    void stockConditionsOnTheServer_data();
    void stockConditionsOnTheServer();
    void billConditionsOnTheServer_data();
    void billConditionsOnTheServer();

private:
    // Runs a condition against the goods list view and returns the matching goodsid values in
    // ascending order.
    QList<qint64> goodsOf(const QString &condition);
    // Builds the read query for a view, key and condition with the key as ascending sort, so the
    // expected key lists are written in ascending order. The clock is fixed at 2022-03-14 10:00,
    // so date nodes such as 今日 and 本周 resolve to the same days on every run.
    QList<qint64> keysOf(const QString &view, const QString &key, const QString &condition);

    // Declared before db_, so it is destroyed after the database and schema and the file is no
    // longer in use when the directory goes.
    QTemporaryDir dir_;
    // Created once in initTestCase over fixture.db in the temporary directory; all later slots use
    // it.
    std::unique_ptr<Database> db_;
    // Loaded after Schema::create and passed to buildReadQuery, which resolves the view names
    // against it.
    std::unique_ptr<Schema> schema_;
};

// Runs once before every other slot; the fixture rows below are the ones all server-side
// expectations are traced against.
void TestStockQueries::initTestCase()
{
    // QVERIFY returns at once on failure, so no database is opened without a usable directory.
    QVERIFY(dir_.isValid());
    db_ = std::make_unique<Database>(dir_.filePath(QStringLiteral("fixture.db")));
    // The tables and views must exist before Schema::load reads them back.
    Schema::create(*db_);
    schema_ = std::make_unique<Schema>(Schema::load(*db_));
    // Stock: 1 twenty (above its maximum 10), 2 three (below its minimum 5), 3 none and not in
    // use, 4 minus two; the unaudited bill 3 counts for nothing.
    db_->exec(QStringLiteral(R"sql(
        INSERT INTO aa_goodstype (goodstypeid, parentid, name, levelcode) VALUES (1,-1,'服装','01'),(2,1,'T恤','0101'),(3,-1,'鞋','02');
        INSERT INTO aa_store (storeid, name) VALUES (1,'一号仓'),(2,'二号仓');
        INSERT INTO aa_goods (goodsid, tablecode, name, namecode, goodsmodal, goodstypeid, barcode, remark, useflag, maxstock, minstock)
        VALUES (1,'YP''01','红色T恤','HSTX','XL',2,'690001','',0,10,0),
               (2,'YP0002','Canvas Shoe','CS','42',3,'690002','a''b',0,0,5),
               (3,'YP0003','旧款衬衫','JKCS','M',1,'690003',NULL,1,0,0),
               (4,'YP0004','帆布包','FBB','L',3,'690004',NULL,0,0,0);
        INSERT INTO st_inout (inoutid, billtype, billcode, billdate, storeid, billstate) VALUES
               (1,0,'RK1','2022-03-02',1,1),(2,1,'CK1','2022-03-03',2,1),(3,0,'RK2','2022-03-04',1,0);
        INSERT INTO st_inoutdetail (inoutid, goodsid, qty) VALUES (1,1,20),(1,2,3),(2,4,2),(3,3,50);
    )sql"));
    // More bills for the bill queries (today is Monday 2022-03-14): 10 today, 11 yesterday (a
    // Sunday, so still this week) audited, 12 a stock-out bill of this month, 13 last year.
    db_->exec(QStringLiteral(R"sql(
        INSERT INTO st_inout (inoutid, billtype, billcode, billdate, storeid, billstate, remark, empdate) VALUES
               (10,0,'RK''10','2022-03-14',1,0,'加急',NULL),(11,0,'RK11','2022-03-13',2,1,NULL,'2022-03-13 16:20:00'),
               (12,1,'CK12','2022-03-01',1,1,NULL,'2022-03-02 09:00:00'),(13,0,'RK13','2021-06-01',1,0,NULL,NULL);
        INSERT INTO st_inoutdetail (inoutid, goodsid, qty) VALUES (10,1,1),(11,2,1),(12,1,1),(13,4,1);
        INSERT INTO st_quotation (quotationid, billtype, billcode, billdate, billstate, remark) VALUES
               (1,2,'BJ1','2022-03-14',0,NULL),(2,2,'BJ2','2022-02-10',1,NULL);
        INSERT INTO st_quotationdetail (quotationid, goodsid, qty) VALUES (1,2,1),(2,1,1);
    )sql"));
}

// Each case gives two rows: the text "a'b" with the condition from Cases, and an empty text that
// must give " 1=1" for every entry, 显示全部 included, so an empty box always searches everything.
void TestStockQueries::searchConditions_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<QString>>("condition");
    for (const Expected &c : Cases) {
        const QString name = QString::fromUtf8(KindNames[c.kind]) + u' ' + QString::fromUtf8(c.caption);
        // The row name gets the text appended, so the two rows of one case stay distinct.
        QTest::newRow(qPrintable(name + QStringLiteral(", a'b"))) << c.kind << c.entry << QStringLiteral("a'b") << c.condition;
        QTest::newRow(qPrintable(name + QStringLiteral(", empty")))
            << c.kind << c.entry << QString() << std::optional<QString>(QStringLiteral(" 1=1"));
    }
}

// Compares the optional itself, so a nullopt result matches only the 显示全部 rows with the "a'b"
// text.
void TestStockQueries::searchConditions()
{
    QFETCH(int, kind);
    QFETCH(int, entry);
    QFETCH(QString, text);
    QFETCH(std::optional<QString>, condition);
    QCOMPARE(SearchConditionOf(entriesOf(kind), entry, text), condition);
}

// Fails if an entry is added, dropped or moved in a kind's list without the same change in Cases,
// since both lists are compared whole and in order.
void TestStockQueries::everyEntryIsListed()
{
    for (int kind = 0; kind < 4; ++kind) {
        QStringList expected;
        for (const Expected &c : Cases)
            if (c.kind == kind)
                expected << QString::fromUtf8(c.caption);
        QStringList captions;
        for (const PagedListTab::SearchEntry &e : entriesOf(kind))
            captions << e.caption;
        QCOMPARE(captions, expected);
    }
}

// Checks the fixed settings of the three bill kinds against a table, one row per kind.
void TestStockQueries::billKinds()
{
    struct Row {
        int kind;
        // ASCII fields are compared through QLatin1String and the Chinese captions through
        // fromUtf8.
        const char *caption, *lines, *rowsGrid, *linesGrid, *rightModule, *view, *key, *fixed;
        int logFlag;
    };
    // Both inventory kinds share the v_st_inout view and tell their rows apart by a fixed
    // condition on billtype. Quotations have a view of their own and an empty fixed condition.
    // Each fixed condition starts with " and " so it can be appended to a search condition.
    const Row rows[] = {
        {0, "入库查询", "入库明细", "入库查询主项", "入库查询明细1", "01017", "v_st_inout a", "inoutid", " and a.billtype=0", 2},
        {1, "出库查询", "出库明细", "出库查询主项", "出库查询明细1", "01019", "v_st_inout a", "inoutid", " and a.billtype=1", 3},
        {2, "报价查询", "报价明细", "报价查询主项", "报价查询明细1", "01015", "v_st_quotation a", "quotationid", "", 4},
    };
    for (const Row &r : rows) {
        const BillQueryKind &k = BillQueryOf(r.kind);
        QCOMPARE(k.billKind, r.kind);
        QCOMPARE(k.caption, QString::fromUtf8(r.caption));
        QCOMPARE(k.linesCaption, QString::fromUtf8(r.lines));
        QCOMPARE(k.rowsGrid, QString::fromUtf8(r.rowsGrid));
        QCOMPARE(k.linesGrid, QString::fromUtf8(r.linesGrid));
        QCOMPARE(k.rightModule, QLatin1String(r.rightModule));
        QCOMPARE(k.view, QLatin1String(r.view));
        QCOMPARE(k.keyField, QLatin1String(r.key));
        QCOMPARE(k.fixedCondition, QLatin1String(r.fixed));
        QCOMPARE(k.logFlag, r.logFlag);
    }
}

// State 0 adds nothing, 1 keeps useflag=0 and 2 keeps useflag=1; hideZero adds (a.stock<>0). Every
// non-empty result starts with " and ", and state 0 without hideZero gives an empty string.
void TestStockQueries::stockFilters_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("hideZero");
    QTest::addColumn<QString>("condition");
    QTest::newRow("all") << 0 << false << QString();
    QTest::newRow("in use") << 1 << false << QStringLiteral(" and a.useflag=0");
    QTest::newRow("not in use, in stock") << 2 << true << QStringLiteral(" and a.useflag=1 and (a.stock<>0)");
    QTest::newRow("all, in stock") << 0 << true << QStringLiteral(" and (a.stock<>0)");
}

void TestStockQueries::stockFilters()
{
    QFETCH(int, state);
    QFETCH(bool, hideZero);
    QFETCH(QString, condition);
    QCOMPARE(StockFixedCondition(state, hideZero), condition);
}

// Takes the query's SQL and parameters from selectSql(-1, 0) and steps the statement until it
// ends, reading column 0 of each row as the key.
QList<qint64> TestStockQueries::keysOf(const QString &view, const QString &key, const QString &condition)
{
    const ReadQuery q = buildReadQuery(*schema_, view, key, key + QStringLiteral(" asc"), condition,
                                       QDateTime(QDate(2022, 3, 14), QTime(10, 0)));
    QList<qint64> keys;
    for (Statement s = db_->query(q.selectSql(-1, 0).sql, q.selectSql(-1, 0).params); s.step();)
        keys << s.integer(0);
    return keys;
}

// Every stock-query expectation goes through this view with goodsid as key.
QList<qint64> TestStockQueries::goodsOf(const QString &condition)
{
    return keysOf(QStringLiteral("v_aa_goodslist a"), QStringLiteral("goodsid"), condition);
}

// Conditions run against the fixture goods. Goods 1 has tablecode YP'01 and maximum 10; goods 2
// has remark a'b and minimum 5; goods 3 is the only one with useflag 1; goods 3 and 4 have both
// bounds at 0.
void TestStockQueries::stockConditionsOnTheServer_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QList<qint64>>("goods");
    using L = QList<qint64>;
    const QList<PagedListTab::SearchEntry> entries = StockSearchEntries();
    // Dereferences the optional, so it may only be used for entries that produce a condition.
    auto search = [&](int entry, const char *text) { return *SearchConditionOf(entries, entry, QString::fromUtf8(text)); };
    // "P'0" matches only YP'01, which shows the doubled apostrophe reaching the database as one
    // character.
    QTest::newRow("fuzzy, apostrophe") << search(0, "P'0") << L{1};
    QTest::newRow("fuzzy, remark with apostrophe") << search(0, "a'b") << L{2};
    // "canvas" is expected to find "Canvas Shoe", so the match is taken as case-insensitive.
    QTest::newRow("name or mnemonic") << search(2, "canvas") << L{2};
    QTest::newRow("barcode") << search(11, "69000") << L{1, 2, 3, 4};
    // Goods 1 has minimum 0 and is excluded by the minstock<>0 guard, and goods 3 and 4 likewise,
    // leaving only goods 2.
    QTest::newRow("below minimum, with a text") << search(13, "YP") << L{2};
    QTest::newRow("above maximum, with a text") << search(14, "YP") << L{1};
    // onChoose is the condition used when the entry is picked without a text; it must find the
    // same goods as the search with "YP".
    QTest::newRow("below minimum, chosen") << entries[13].onChoose << L{2};
    QTest::newRow("above maximum, chosen") << entries[14].onChoose << L{1};
    // Conditions appended here start with " and ", so a leading "1=1" keeps the SQL valid. Goods 3
    // is dropped by useflag, and goods 4 stays because minus two is not zero.
    QTest::newRow("in use, in stock") << QStringLiteral("1=1") + StockFixedCondition(1, true) << L{1, 2, 4};
    QTest::newRow("not in use") << QStringLiteral("1=1") + StockFixedCondition(2, false) << L{3};
    // "01" covers its own type 1 and the child type 2 with level code 0101, which hold goods 3 and
    // goods 1; type 3 (02) holds goods 2 and 4.
    QTest::newRow("category and below")
        << QStringLiteral("1=1 and ") + StockCategoryCondition(QStringLiteral("01")) << L{1, 3};
    // An apostrophe in the level code must still give valid SQL that matches nothing.
    QTest::newRow("category with an apostrophe") << QStringLiteral("1=1 and ") + StockCategoryCondition(QStringLiteral("0'")) << L{};
    // Stops before the last entry, 显示全部, whose condition is nullopt and would break the
    // dereference in search.
    for (int entry = 0; entry < entries.size() - 1; ++entry)
        QTest::newRow(qPrintable(entries[entry].caption + QStringLiteral(", nothing found")))
            << search(entry, "无此'值") << L{};
}

void TestStockQueries::stockConditionsOnTheServer()
{
    QFETCH(QString, condition);
    QFETCH(QList<qint64>, goods);
    QCOMPARE(goodsOf(condition), goods);
}

// The rows condition of a bill query as its rows load builds it: the search, the kind, the node.
void TestStockQueries::billConditionsOnTheServer_data()
{
    // Rows follow billConditionsOnTheServer, which runs each condition on the view and key of its
    // kind.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QList<qint64>>("bills");
    using L = QList<qint64>;
    // Builds search, then the kind's fixed condition, then the node filter on billdate. The search
    // part must be a full condition such as "1=1", because what follows starts with " and ".
    auto rows = [](int kind, const QString &search, const char *node = nullptr) {
        QString condition = search + BillQueryOf(kind).fixedCondition;
        if (node)
            condition += QStringLiteral(" and ") + BuildFilterCondition(QString::fromUtf8(node), QStringLiteral("billdate"));
        return condition;
    };
    auto search = [&](int kind, int entry, const char *text, const char *node = nullptr) {
        return rows(kind, *SearchConditionOf(BillQueryOf(kind).searches, entry, QString::fromUtf8(text)), node);
    };
    const QString all = QStringLiteral("1=1");
    // Stock-in takes the billtype 0 bills 1, 3, 10, 11 and 13; bills 2 and 12 are the stock-out
    // ones.
    QTest::newRow("stock-in, all") << 0 << rows(0, all) << L{1, 3, 10, 11, 13};
    QTest::newRow("stock-out, all") << 1 << rows(1, all) << L{2, 12};
    QTest::newRow("quotations, all") << 2 << rows(2, all) << L{1, 2};
    // Read against the fixed 2022-03-14 clock. The expectations put Sunday 03-13 in this week, so
    // 上周 is 03-06 to 03-12 and holds neither bill 1 (03-02) nor bill 3 (03-04). 待审核 and 已审核 follow
    // billstate 0 and 1.
    const std::pair<const char *, L> nodes[] = {
        {"今日", {10}}, {"昨日", {11}}, {"本周", {10, 11}}, {"上周", {}}, {"本月", {1, 3, 10, 11}},
        {"上月", {}}, {"今年", {1, 3, 10, 11}}, {"去年", {13}}, {"待审核", {3, 10, 13}}, {"已审核", {1, 11}},
    };
    for (const auto &[node, bills] : nodes)
        QTest::newRow(node) << 0 << rows(0, all, node) << bills;
    QTest::newRow("quotations of today") << 2 << rows(2, all, "今日") << L{1};
    // "K'1" matches only bill 10, whose code is RK'10.
    QTest::newRow("bill number with apostrophe") << 0 << search(0, 1, "K'1") << L{10};
    QTest::newRow("bill date") << 0 << search(0, 2, "03-13") << L{11};
    // Bill 13, dated 2021-06-01, is the only stock-in bill without "2022-03" in its date.
    QTest::newRow("fuzzy bill date") << 0 << search(0, 0, "2022-03") << L{1, 3, 10, 11};
    // convert style 23 turns empdate into a yyyy-mm-dd text, so bill 11's 2022-03-13 16:20:00
    // matches on the date alone.
    QTest::newRow("audit date") << 0 << search(0, 9, "2022-03-13") << L{11};
    QTest::newRow("audit date of a stock-out bill") << 1 << search(1, 9, "03-02") << L{12};
    QTest::newRow("remark") << 0 << search(0, 11, "加急") << L{10};
    // Goods 1 (YP'01) appears in stock-in bills 1 and 10; its stock-out bill 12 is kept out by
    // billtype.
    QTest::newRow("sample number, apostrophe") << 0 << search(0, 12, "P'0") << L{1, 10};
    QTest::newRow("sample number of stock-out bills") << 1 << search(1, 12, "P'0") << L{12};
    // Goods 2 appears in stock-in bills 1 and 11.
    QTest::newRow("sample name or mnemonic") << 0 << search(0, 13, "canvas") << L{1, 11};
    // Only goods 2 has a model containing "4" ("42"); of its bills 1 and 11, only bill 11 falls in
    // this week.
    QTest::newRow("sample model, this week") << 0 << search(0, 14, "4", "本周") << L{11};
    QTest::newRow("quotation by sample name") << 2 << search(2, 11, "HSTX") << L{2};
    QTest::newRow("quotation by sample number") << 2 << search(2, 10, "0002") << L{1};
    // Neither quotation has an audit date, so nothing matches.
    QTest::newRow("quotation by audit date") << 2 << search(2, 7, "2022") << L{};
    // No bill field and no sample number, name or model holds "a'b" (that text sits only in goods
    // 2's remark), so every entry with a condition must return nothing.
    for (int kind = 0; kind < 3; ++kind) {
        const QList<PagedListTab::SearchEntry> &entries = BillQueryOf(kind).searches;
        for (int entry = 0; entry < entries.size() - 1; ++entry)
            QTest::newRow(qPrintable(QString::fromUtf8(KindNames[kind]) + u' ' + entries[entry].caption
                                     + QStringLiteral(", a'b")))
                << kind << search(kind, entry, "a'b") << L{};
    }
}

// Uses the kind's own view and key field, so quotation rows are read from v_st_quotation by
// quotationid.
void TestStockQueries::billConditionsOnTheServer()
{
    QFETCH(int, kind);
    QFETCH(QString, condition);
    QFETCH(QList<qint64>, bills);
    const BillQueryKind &k = BillQueryOf(kind);
    QCOMPARE(keysOf(k.view, k.keyField, condition), bills);
}

// Runs the cases under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestStockQueries)
#include "tst_stock_queries.moc"
