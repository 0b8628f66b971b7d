// The dictionaries and category trees against a real appserver --demo: the level codes that
// "AA_Tree1/" keeps, its codes, the deletes it refuses, the duplicate tests, the rights of
// every write and the lookups' page size.

#include "CategoryRequests.h"
#include "LoginState.h"
#include "MemTable.h"
#include "Requests.h"
#include "RunningServer.h"
#include "ServerLogin.h"
#include "TextHelpers.h"

#include <QtTest>

namespace {

// Operator ids passed to LoginDemoOperator. init logs in as AdminId before every test function and
// data row, so only writesNeedTheirRights runs as another operator.
constexpr int AdminId = 1;
constexpr int SalesId = 2;   // dictionaries and sample categories: browse, add, change; no deletes
constexpr int StoreId = 3;   // neither dictionaries nor categories
// Handed to the server's lookupPageSize in initTestCase and kept small, so
// lookupsHaveTheirOwnPageSize can check both the row count and the page count against it.
constexpr int LookupPageSize = 2;

// The exact text every refused write must return in writesNeedTheirRights; a refusal with any
// other wording fails the comparison.
const QString NoRight = QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！");
// Category table and key column shared by the category helpers; GoodsKey is also the column read
// back to find a new category's id.
const QString Goods = QStringLiteral("aa_goodstype");
const QString GoodsKey = QStringLiteral("goodstypeid");

} // namespace

class TestServerLookups : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void levelCodesSelectExactlyASubtree();
    void codesAreStoredAsTypedAndStayUnique();
    void refusedDeletes_data();
    void refusedDeletes();
    void deleteAllIsRefusedWhileCategoriesAreInUse();
    void duplicateNamesIgnoreCase();
    void writesNeedTheirRights_data();
    void writesNeedTheirRights();
    void lookupsHaveTheirOwnPageSize();

private:
    // Reads page 1 of a table with all fields through the client's own list request; an empty
    // condition reads without a filter.
    std::unique_ptr<MemTable> read(const QString &table, const QString &condition, const QString &sort = {});
    // Inserts a category under parent (-1 top); returns its id, 0 when refused (msg in lastMsg_).
    int addCategory(const QString &name, const QString &code, int parentId);
    // Returns the stored level code of a category, or an empty string when no row has that id.
    QString levelCode(int id);
    void login(int opId);

    // Started once and shared by every test, so rows added by one test are still there in the
    // next; names and codes are chosen so they do not collide.
    std::unique_ptr<RunningServer> server_;
    HttpClient client_;
    // Message of the last addCategory call; it is empty on success, which is why tests print it
    // when an add fails.
    QString lastMsg_;
};

void TestServerLookups::initTestCase()
{
    // The settings callback lowers only the lookup page size; the ordinary list read in
    // lookupsHaveTheirOwnPageSize still returns 20 rows.
    server_ = std::make_unique<RunningServer>(20, [](ServerSettings &s) { s.lookupPageSize = LookupPageSize; });
    QVERIFY(server_->isListening());
    // Stored before any login so the request helpers address this server.
    BaseUrl = server_->baseUrl();
}

void TestServerLookups::init()
{
    // Runs before each test function and each data row, so a row that logged in as another
    // operator does not carry its rights into the next.
    login(AdminId);
}

void TestServerLookups::login(int opId)
{
    QVERIFY(LoginDemoOperator(client_, opId));
}

std::unique_ptr<MemTable> TestServerLookups::read(const QString &table, const QString &condition, const QString &sort)
{
    auto rows = std::make_unique<MemTable>();
    // The leading 0 asks for an ordinary list; lookupsHaveTheirOwnPageSize passes 1 and gets the
    // lookup page size instead.
    PostGetPackData(*rows, client_, 0, table, "*", sort, 1, condition);
    return rows;
}

int TestServerLookups::addCategory(const QString &name, const QString &code, int parentId)
{
    // An empty reply means the insert went through; any text is the server's refusal, and then the
    // id is not looked up.
    lastMsg_ = InsertCategory(client_, Goods, BuildCategoryInsert(name, code, parentId), GoodsKey, parentId);
    if (!lastMsg_.isEmpty())
        return 0;
    // Finds the new row by its name, newest id first, so a name added twice resolves to the
    // latest; recNo() below 0 means nothing matched, and 0 is returned as for a refusal.
    const auto rows = read(Goods, "name='" + QuoteSqlText(name) + "'", "goodstypeid desc");
    return rows->recNo() >= 0 ? rows->fieldValue(u"goodstypeid").toInt() : 0;
}

QString TestServerLookups::levelCode(int id)
{
    const auto rows = read(Goods, "goodstypeid=" + QString::number(id));
    return rows->recNo() >= 0 ? rows->fieldText(u"levelcode") : QString();
}

// Every level is a segment of two digits; a prefix selects a node and all below it, and
// nothing of its siblings, also of siblings whose numbers start alike.
void TestServerLookups::levelCodesSelectExactlyASubtree()
{
    // Empty codes let the server number every category, so each tablecode should equal its level
    // code.
    const int top = addCategory("箱包", "", -1);
    QVERIFY2(top > 0, qPrintable(lastMsg_));
    const int first = addCategory("手袋", "", top);
    const int second = addCategory("背包", "", top);
    const int below = addCategory("真皮手袋", "", first);
    // Parent id 1 is the demo's first top category; it already has three children, so a fourth
    // child gets the next segment.
    const int underDemo = addCategory("裙装", "", 1);   // 服装 "01" has 0101..0103
    QVERIFY(first > 0 && second > 0 && below > 0 && underDemo > 0);
    const QString t = levelCode(top);
    // The new top category follows the demo's three top levels, 01 to 03.
    QCOMPARE(t, QStringLiteral("04"));
    QCOMPARE(levelCode(first), t + "01");
    QCOMPARE(levelCode(second), t + "02");
    QCOMPARE(levelCode(below), t + "0101");
    QCOMPARE(levelCode(underDemo), QStringLiteral("0104"));

    const auto names = [&](const QString &prefix) {
        QStringList found;
        // A plain prefix match on level codes, sorted by code, so a parent comes first and each
        // child is followed by its own children: 04, 0401, 040101, 0402.
        const auto rows = read(Goods, "levelcode like '" + prefix + "%'", "levelcode asc");
        for (int r = 0; r < rows->rowCount(); ++r)
            found << rows->value(r, u"name").toString();
        return found;
    };
    // The codes 04, 0401, 040101 and 0402 put the grandchild before the second child.
    QCOMPARE(names(t), (QStringList{"箱包", "手袋", "真皮手袋", "背包"}));
    QCOMPARE(names(levelCode(first)), (QStringList{"手袋", "真皮手袋"}));
    // The top-level 01 comes first, and 0104, added above, comes last.
    QCOMPARE(names("01"), (QStringList{"服装", "T恤", "短袖T恤", "长袖T恤", "衬衫", "外套", "裙装"}));
    // A code left empty is numbered.
    const auto row = read(Goods, "goodstypeid=" + QString::number(below));
    QCOMPARE(row->fieldText(u"tablecode"), t + "0101");
}

void TestServerLookups::codesAreStoredAsTypedAndStayUnique()
{
    // A quote in both the name and the code checks that both are stored exactly as typed.
    const int typed = addCategory("K'1", "K'01", -1);
    QVERIFY2(typed > 0, qPrintable(lastMsg_));
    QCOMPARE(read(Goods, "goodstypeid=" + QString::number(typed))->fieldText(u"tablecode"), QStringLiteral("K'01"));
    QCOMPARE(read(Goods, "goodstypeid=" + QString::number(typed))->fieldText(u"namecode"), QStringLiteral("K'1"));
    // The same code in lower case is refused, so codes are compared without case; the message
    // repeats the code as this request typed it.
    QCOMPARE(addCategory("重复", "k'01", -1), 0);
    QCOMPARE(lastMsg_, QStringLiteral("编号【k'01】已存在，请重新输入！"));

    // The placeholder of the duplicate tests is a code like any other.
    QVERIFY(addCategory("占位", "mox2020", -1) > 0);
    QVERIFY2(addCategory("无编号", "", -1) > 0, qPrintable(lastMsg_));

    // Renaming keeps the code; a code another category has is refused and nothing changes.
    const std::optional<CategoryUpdate> rename = BuildCategoryUpdate("K'2", "K'01", "K'1", "K'01");
    QCOMPARE(UpdateCategory(client_, Goods, *rename, GoodsKey, typed, -1), QString());
    // MOX2020 differs from the placeholder code only in case, so it counts as taken, and the name
    // stays K'2 as well.
    const std::optional<CategoryUpdate> taken = BuildCategoryUpdate("K'2", "MOX2020", "K'2", "K'01");
    QCOMPARE(UpdateCategory(client_, Goods, *taken, GoodsKey, typed, -1), QStringLiteral("编号【MOX2020】已存在，请重新输入！"));
    const auto row = read(Goods, "goodstypeid=" + QString::number(typed));
    QCOMPARE(row->fieldText(u"name"), QStringLiteral("K'2"));
    QCOMPARE(row->fieldText(u"tablecode"), QStringLiteral("K'01"));
    // Only name, mnemonic code and code are changed through the tree.
    QVERIFY(!UpdateCategory(client_, Goods, CategoryUpdate{"levelcode='01'", "'mox2020'"}, GoodsKey, typed, -1).isEmpty());
    // row was read before this attempt, so equal values show the level code did not change.
    QCOMPARE(levelCode(typed), row->fieldText(u"levelcode"));
}

void TestServerLookups::refusedDeletes_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("msg");
    // Each row names an entry that is in use or has children, together with the exact refusal text
    // its delete must return.
    QTest::newRow("category with children") << "aa_goodstype" << "goodstypeid=1" << "该类别包含下级分类，请先删除下级分类！";
    QTest::newRow("category of samples") << "aa_goodstype" << "goodstypeid=3" << "该数据已被样品使用，不能删除！";
    QTest::newRow("customer category") << "aa_companytype" << "companytypeid=2" << "该数据已被客户使用，不能删除！";
    QTest::newRow("unit of samples") << "aa_unit" << "unitid=1" << "该数据已被样品使用，不能删除！";
    QTest::newRow("stock-in type of bills") << "aa_inouttype" << "inouttypeid=2" << "该数据已被出入库单使用，不能删除！";
    QTest::newRow("department of staff") << "aa_department" << "departmentid=2" << "该数据已被员工使用，不能删除！";
}

void TestServerLookups::refusedDeletes()
{
    QFETCH(QString, table);
    QFETCH(QString, condition);
    QFETCH(QString, msg);
    QCOMPARE(PostDelete1(client_, table, condition), msg);
    // The refused row must still be there; a delete that reported a refusal but removed the row
    // anyway fails here.
    QCOMPARE(read(table, condition)->rowCount(), 1);
}

void TestServerLookups::deleteAllIsRefusedWhileCategoriesAreInUse()
{
    // An empty condition counts the whole category table, so a partial delete is caught as well as
    // a full one.
    const int before = read(Goods, "")->rowCount();
    QCOMPARE(DeleteAllCategories(client_, Goods), QStringLiteral("该数据已被样品使用，不能删除！"));
    QCOMPARE(read(Goods, "")->rowCount(), before);
    // An entry nobody uses goes.
    MemTable row;
    // A new color that nothing refers to, inserted first so the successful delete does not depend
    // on demo data.
    QCOMPARE(PostInsert1(0, row, client_, "aa_color", "name,namecode,defaultflag,useflag", "'紫色','ZS',0,0", "name='紫色'",
                         "颜色", "colorid", 0, 0, 0, QString()),
             QString());
    QCOMPARE(PostDelete1(client_, "aa_color", "name='紫色'"), QString());
    QCOMPARE(read("aa_color", "name='紫色'")->rowCount(), 0);
}

void TestServerLookups::duplicateNamesIgnoreCase()
{
    MemTable row;
    // The key column is the table name without its first three characters: aa_brand gives brandid,
    // and aa_inouttype gives inouttypeid.
    const auto insert = [&](const QString &table, const QString &name, int typeflag) {
        // For the types table, typeflag is added to the inserted fields, the values and the
        // duplicate condition; typeflag 1 gives the condition name='借样出库' and typeflag=1.
        const QString half = typeflag >= 0 ? " and typeflag=" + QString::number(typeflag) : QString();
        return PostInsert1(0, row, client_, table, typeflag >= 0 ? "name,namecode,typeflag" : "name,namecode",
                           "'" + name + "','X'" + (typeflag >= 0 ? "," + QString::number(typeflag) : QString()),
                           "name='" + name + "'" + half, "名称", table.mid(3) + "id", 0, 0, 0, QString());
    };
    QCOMPARE(insert("aa_brand", "Navy", -1), QString());
    // Differs from the entry above only in case and is refused with the name-exists message.
    QCOMPARE(insert("aa_brand", "NAVY", -1), QStringLiteral("【名称】已存在，请重新输入！"));
    // The two halves of the types are tested apart: a stock-in type may share a stock-out type's name.
    QCOMPARE(insert("aa_inouttype", "借样出库", 0), QString());
    QCOMPARE(insert("aa_inouttype", "借样出库", 1), QStringLiteral("【名称】已存在，请重新输入！"));
    // A rename onto another entry's name, in another case.
    QCOMPARE(PostUpdate1(0, row, client_, "aa_brand", "name='navy'", "brandid=1", "name='navy'", "brandid=1", QString(),
                         "brandid"),
             QStringLiteral("数据已存在，请重新输入！"));
}

void TestServerLookups::writesNeedTheirRights_data()
{
    QTest::addColumn<int>("opId");
    QTest::addColumn<int>("write");   // 0 category insert, 1 category delete all, 2 dictionary delete, 3 dictionary insert
    QTest::addColumn<bool>("allowed");
    // Each write kind with an allowed case also has a refused one, so a server that refuses
    // everything or allows everything fails at least one row.
    QTest::newRow("store keeper adds a category") << StoreId << 0 << false;
    QTest::newRow("salesman adds a category") << SalesId << 0 << true;
    QTest::newRow("salesman deletes all categories") << SalesId << 1 << false;
    QTest::newRow("salesman deletes a dictionary entry") << SalesId << 2 << false;
    QTest::newRow("store keeper adds a dictionary entry") << StoreId << 3 << false;
    QTest::newRow("salesman adds a dictionary entry") << SalesId << 3 << true;
}

void TestServerLookups::writesNeedTheirRights()
{
    QFETCH(int, opId);
    QFETCH(int, write);
    QFETCH(bool, allowed);
    // Replaces the admin session from init for this row only.
    login(opId);
    // One name per operator and write kind, so a salesman adding a dictionary entry gives 权限2_3;
    // allowed inserts from different rows never meet the duplicate-name check.
    const QString name = QStringLiteral("权限%1_%2").arg(opId).arg(write);
    MemTable row;
    QString msg;
    switch (write) {
    case 0: msg = InsertCategory(client_, Goods, BuildCategoryInsert(name, "", -1), GoodsKey, -1); break;
    case 1: msg = DeleteAllCategories(client_, QStringLiteral("aa_companytype")); break;
    // Only the rights refusal is compared, so the entry need not exist.
    case 2: msg = PostDelete1(client_, "aa_parea", "pareaid=999"); break;
    case 3:
        msg = PostInsert1(0, row, client_, "aa_parea", "name,namecode", "'" + name + "','X'", "name='" + name + "'", "产地",
                          "pareaid", 0, 0, 0, QString());
        break;
    }
    // An allowed write means an empty reply; a refusal must carry the no-right text and no other
    // reason.
    QCOMPARE(msg.isEmpty(), allowed);
    if (!allowed)
        QCOMPARE(msg, NoRight);
}

void TestServerLookups::lookupsHaveTheirOwnPageSize()
{
    MemTable rows;
    // Flag 1 asks for a lookup page, which holds only LookupPageSize rows.
    const PackDataCounts colors = PostGetPackData(rows, client_, 1, "aa_color a", "*", "colorid asc", 1, " 1=1 and a.useflag=0");
    QCOMPARE(rows.rowCount(), LookupPageSize);
    // The page count is the ceiling of count over page size: 5 colors at 2 per page give (5 + 2 -
    // 1) / 2 = 3 pages.
    QCOMPARE(colors.PackDataPage, (colors.PackDataCount + LookupPageSize - 1) / LookupPageSize);
    const PackDataCounts goods = PostGetPackData(rows, client_, 1, "v_aa_goodslist a", "goodsid", "goodsid asc", 1, "");
    // The same flag on the goods list still gives 20 rows, so the lookup size does not apply to
    // this table, and more than one page remains.
    QCOMPARE(rows.rowCount(), 20);
    QVERIFY(goods.PackDataPage > 1);
}

QTEST_MAIN(TestServerLookups)
#include "tst_ServerLookups.moc"
