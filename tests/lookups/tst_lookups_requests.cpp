// What the dictionaries, the lookup panels and the category trees send: the entry editor's
// insert and update, the lookup conditions, the bodies of "AA_Tree1/", and a grid pick.
#include "CategoryRequests.h"
#include "Dictionaries.h"
#include "DictionaryRequests.h"
#include "LoginState.h"
#include "LookupPanel.h"
#include "LookupRequests.h"
#include "MemTable.h"

#include <QtTest>

namespace {

// Looks up a dictionary by its list caption and stops the whole run with qFatal when none matches,
// so a mistyped caption in a data row fails loudly instead of being compared against an empty
// dictionary.
Dictionary dictionary(const char *listCaption)
{
    const std::optional<Dictionary> d = DictionaryOfListCaption(QString::fromUtf8(listCaption));
    if (!d)
        qFatal("no dictionary %s", listCaption);
    return *d;
}

// The entry as it stands in the editor before any change; dictionaryUpdate compares every edited
// row against it, and each row built with "with" differs from it in one field only.
const DictionaryEntry Loaded{QStringLiteral("纯棉"), QStringLiteral("cm"), false, false};

} // namespace

// Registering these types lets QTest columns hold DictionaryEntry and LookupKind values through
// addColumn and QFETCH.
Q_DECLARE_METATYPE(DictionaryEntry)
Q_DECLARE_METATYPE(LookupKind)

class TestLookupsRequests : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void dictionaryInsert_data();
    void dictionaryInsert();
    void dictionaryUpdate_data();
    void dictionaryUpdate();
    void lookupDictionaries_data();
    void lookupDictionaries();
    void lookupConditions_data();
    void lookupConditions();
    void treeBodies_data();
    void treeBodies();
    void gridPick_data();
    void gridPick();
};

// Sets the login globals once for every test: the JSON head expected in treeBodies_data carries
// accountid 1 and opid 7, so these values and that head must change together.
void TestLookupsRequests::initTestCase()
{
    AccountId = 1;
    OpId = 7;
}

// Each row lists the four expected parts of an insert: the column list, the quoted values, the
// duplicate condition and the repeat text. Flags become 0 or 1. The in/out types put typeflag
// after namecode and also add it to the condition, for example 出库类型 with defaultFlag true gives
// "'借样','jy',1,1,0". An apostrophe is doubled inside a literal, so O'Neil becomes 'O''Neil'.
void TestLookupsRequests::dictionaryInsert_data()
{
    QTest::addColumn<QString>("listCaption");
    QTest::addColumn<DictionaryEntry>("entry");
    QTest::addColumn<QString>("fldname");
    QTest::addColumn<QString>("fldcontent");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("repeat");
    QTest::newRow("material") << "材质列表" << DictionaryEntry{"棉", "m", false, false} << "name,namecode,defaultflag,useflag"
                              << "'棉','m',0,0" << "name='棉'" << "材质";
    QTest::newRow("default unit, disabled") << "计量单位" << DictionaryEntry{"件", "j", true, true}
                                            << "name,namecode,defaultflag,useflag" << "'件','j',1,1" << "name='件'" << "单位";
    QTest::newRow("stock-in type") << "入库类型" << DictionaryEntry{"采购", "cg", false, false}
                                   << "name,namecode,typeflag,defaultflag,useflag" << "'采购','cg',0,0,0"
                                   << "name='采购' and typeflag=0" << "类型";
    QTest::newRow("stock-out type") << "出库类型" << DictionaryEntry{"借样", "jy", true, false}
                                    << "name,namecode,typeflag,defaultflag,useflag" << "'借样','jy',1,1,0"
                                    << "name='借样' and typeflag=1" << "类型";
    QTest::newRow("apostrophes") << "品牌列表" << DictionaryEntry{"O'Neil", "o'n", false, false}
                                 << "name,namecode,defaultflag,useflag" << "'O''Neil','o''n',0,0" << "name='O''Neil'"
                                 << "品牌";
}

// Builds the insert for the dictionary named by the row and checks each of its four strings.
void TestLookupsRequests::dictionaryInsert()
{
    QFETCH(QString, listCaption);
    QFETCH(DictionaryEntry, entry);
    const RecordInsert insert = DictionaryInsert(dictionary(qPrintable(listCaption)), entry);
    QTEST(insert.fldname, "fldname");
    QTEST(insert.fldcontent, "fldcontent");
    QTEST(insert.condition, "condition");
    QTEST(insert.repeat, "repeat");
}

// Rows for DictionaryUpdate(Loaded, entry). The sent column says whether any update comes back at
// all. fldcontent holds only the fields that differ, in the order name, namecode, defaultflag,
// useflag. checkfld is the name condition when the name changed, with typeflag added for the
// in/out types. When the name did not change it is "textureid<0" for the material list.
void TestLookupsRequests::dictionaryUpdate_data()
{
    QTest::addColumn<QString>("listCaption");
    QTest::addColumn<DictionaryEntry>("entry");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QString>("fldcontent");
    QTest::addColumn<QString>("checkfld");
    // Copies Loaded and applies one edit to the copy, so the row's entry differs from the loaded
    // one in just that field.
    const auto with = [](auto change) {
        DictionaryEntry e = Loaded;
        change(e);
        return e;
    };
    // Loaded compared with itself: no field differs, so no update is built and the two string
    // columns are never read.
    QTest::newRow("no change") << "材质列表" << Loaded << false << "" << "";
    QTest::newRow("name") << "材质列表" << with([](DictionaryEntry &e) { e.name = QStringLiteral("棉麻"); }) << true
                          << "name='棉麻'" << "name='棉麻'";
    QTest::newRow("mnemonic code only") << "材质列表" << with([](DictionaryEntry &e) { e.namecode = QStringLiteral("CM"); })
                                        << true << "namecode='CM'" << "textureid<0";
    QTest::newRow("default flag") << "材质列表" << with([](DictionaryEntry &e) { e.defaultFlag = true; }) << true
                                  << "defaultflag=1" << "textureid<0";
    QTest::newRow("disabled flag") << "材质列表" << with([](DictionaryEntry &e) { e.useFlag = true; }) << true
                                   << "useflag=1" << "textureid<0";
    QTest::newRow("everything, in order") << "材质列表" << DictionaryEntry{QStringLiteral("麻"), QStringLiteral("ma"), true, true}
                                          << true << "name='麻',namecode='ma',defaultflag=1,useflag=1" << "name='麻'";
    QTest::newRow("stock-out type renamed") << "出库类型" << with([](DictionaryEntry &e) { e.name = QStringLiteral("赠送"); })
                                            << true << "name='赠送'" << "name='赠送' and typeflag=1";
    QTest::newRow("apostrophe") << "颜色列表" << with([](DictionaryEntry &e) { e.name = QStringLiteral("It's red"); })
                                << true << "name='It''s red'" << "name='It''s red'";
    // The name is compared and sent untrimmed, so a trailing blank is a change: '纯棉 ' is not '纯棉'.
    QTest::newRow("name with a blank is a change") << "材质列表" << with([](DictionaryEntry &e) { e.name += u' '; })
                                                   << true << "name='纯棉 '" << "name='纯棉 '";
}

// The string columns are only checked when an update exists; rows that expect none end after the
// has_value comparison.
void TestLookupsRequests::dictionaryUpdate()
{
    QFETCH(QString, listCaption);
    QFETCH(DictionaryEntry, entry);
    QFETCH(bool, sent);
    const std::optional<RecordUpdate> update = DictionaryUpdate(dictionary(qPrintable(listCaption)), Loaded, entry);
    QCOMPARE(update.has_value(), sent);
    if (!update)
        return;
    QTEST(update->fldcontent, "fldcontent");
    QTEST(update->checkfld, "checkfld");
}

// Maps a lookup's table and extra condition to the dictionary that its "新增" would open. Stores
// match whatever the extra condition is. aa_inouttype needs typeflag=0 or typeflag=1 to choose
// between stock-in and stock-out, and without either it maps to no dictionary.
void TestLookupsRequests::lookupDictionaries_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("extra");
    QTest::addColumn<QString>("listCaption");   // empty: "新增" has no dictionary to add to
    QTest::newRow("units") << "aa_unit" << "" << "计量单位";
    QTest::newRow("stores, any condition") << "AA_STORE" << "storeid>0" << "仓库列表";
    QTest::newRow("stock-in types") << "aa_inouttype" << "typeflag=0" << "入库类型";
    QTest::newRow("stock-out types") << "aa_inouttype" << "typeflag=1" << "出库类型";
    QTest::newRow("types without their half") << "aa_inouttype" << "" << "";
    QTest::newRow("departments") << "aa_department" << "" << "";
}

void TestLookupsRequests::lookupDictionaries()
{
    QFETCH(QString, table);
    QFETCH(QString, extra);
    QFETCH(QString, listCaption);
    const std::optional<Dictionary> d = DictionaryOfLookup(table, extra);
    // A missing dictionary is compared as an empty caption, which is how the data rows write
    // "none".
    QCOMPARE(d ? d->listCaption : QString(), listCaption);
}

// LookupSearchCondition turns the typed text into the search part. LookupReadCondition then
// appends " and a.useflag=0" followed by " and " plus the extra condition, when there is one.
// Empty text gives "1=1". Any other text, even blanks, is matched literally with like '%text%'
// against name and namecode. Two-column lookups on aa_company and v_aa_stafflist search further
// columns specific to each table; other tables searched in two columns use name and namecode only.
// Every result begins with a blank.
void TestLookupsRequests::lookupConditions_data()
{
    QTest::addColumn<LookupKind>("kind");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("extra");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sent");
    const auto one = LookupKind::OneColumn, two = LookupKind::TwoColumn;
    // Traced: empty text gives " 1=1", then the appended " and a.useflag=0", and nothing else
    // because the extra condition is empty.
    QTest::newRow("empty box") << one << "aa_unit" << "" << "" << " 1=1 and a.useflag=0";
    QTest::newRow("stock-in types") << one << "aa_inouttype" << "typeflag=0" << ""
                                    << " 1=1 and a.useflag=0 and typeflag=0";
    QTest::newRow("blanks searched literally") << one << "aa_color" << "" << "  "
                                               << " (a.name like '%  %' or a.namecode like '%  %') and a.useflag=0";
    QTest::newRow("apostrophe doubled") << one << "aa_brand" << "" << "O'N"
                                        << " (a.name like '%O''N%' or a.namecode like '%O''N%') and a.useflag=0";
    QTest::newRow("customers") << two << "aa_company" << "" << "88"
                               << " ((a.name like '%88%' or a.namecode like '%88%') or a.tablecode like '%88%' or "
                                  "a.linkman like '%88%' or a.phone like '%88%' or a.adr like '%88%') and a.useflag=0";
    QTest::newRow("salesmen") << two << "v_aa_stafflist" << "ywy_flag=1" << "张"
                              << " ((a.name like '%张%' or a.namecode like '%张%') or a.tablecode like '%张%' or "
                                 "a.phone like '%张%' or a.adr like '%张%' or a.remark like '%张%') and a.useflag=0 and "
                                 "ywy_flag=1";
    QTest::newRow("salesmen, empty box") << two << "v_aa_stafflist" << "ywy_flag=1" << ""
                                         << " 1=1 and a.useflag=0 and ywy_flag=1";
    QTest::newRow("two-column, other table") << two << "aa_department" << "" << "x"
                                             << " (a.name like '%x%' or a.namecode like '%x%') and a.useflag=0";
}

// Chains the two calls the way a lookup panel does and compares the final condition string.
void TestLookupsRequests::lookupConditions()
{
    QFETCH(LookupKind, kind);
    QFETCH(QString, table);
    QFETCH(QString, extra);
    QFETCH(QString, text);
    QTEST(LookupReadCondition(LookupSearchCondition(kind, table, text), extra), "sent");
}

// The mode picks the body builder. Inserts use only the first two strings; updates use all four.
// Inserting without a code sends tablecode 'mox2020' and an empty tbcode. The namecode comes from
// the name, for example 'TX' for T恤 and 'A' for A. A rename sends name, namecode and tablecode
// with checkfld 'mox2020'. A change of code alone sends just tablecode, with the new code as
// checkfld. Delete-all carries only treeflag 2 and the table.
void TestLookupsRequests::treeBodies_data()
{
    QTest::addColumn<int>("mode");   // 0 insert, 1 update, 2 delete all
    QTest::addColumn<QStringList>("namesAndCodes");   // name, code, original name, original code
    QTest::addColumn<QByteArray>("body");             // empty: nothing is sent
    // The JSON prefix common to every body, built from the login globals set in initTestCase; only
    // the treeflag value that closes it differs by mode.
    const QByteArray head = R"({"loginflag":"0","accountid":"1","opid":"7","treeflag":")";
    QTest::newRow("insert without a code") << 0 << QStringList{"T恤", "", "", ""}
                                           << head + R"(0","tbname":"aa_goodstype","fldcontent":"'T\u6064','TX',3",)"
                                                     R"("condition":"tablecode='mox2020'","keyid":"goodstypeid",)"
                                                     R"("parentid":"3","tbcode":""})";
    QTest::newRow("insert with a code") << 0 << QStringList{"A", "A01", "", ""}
                                        << head + R"(0","tbname":"aa_goodstype","fldcontent":"'A','A',3",)"
                                                  R"("condition":"tablecode='A01'","keyid":"goodstypeid",)"
                                                  R"("parentid":"3","tbcode":"A01"})";
    QTest::newRow("insert, apostrophes") << 0 << QStringList{"O'K", "B'1", "", ""}
                                         << head + R"(0","tbname":"aa_goodstype","fldcontent":"'O''K','O''K',3",)"
                                                   R"("condition":"tablecode='B''1'","keyid":"goodstypeid",)"
                                                   R"("parentid":"3","tbcode":"B''1"})";
    QTest::newRow("renamed") << 1 << QStringList{"衬衫", "0102", "衬衣", "0102"}
                             << head + R"(1","updateflag":"0","tbname":"aa_goodstype",)"
                                       R"("fldcontent":"name='\u886C\u886B',namecode='CS',tablecode='0102'",)"
                                       R"("checkfld":"'mox2020'","keyid":"goodstypeid","tbid":"9","parentid":"3"})";
    QTest::newRow("code changed") << 1 << QStringList{"衬衫", "C'2", "衬衫", "0102"}
                                  << head + R"(1","updateflag":"0","tbname":"aa_goodstype",)"
                                            R"("fldcontent":"tablecode='C''2'","checkfld":"'C''2'",)"
                                            R"("keyid":"goodstypeid","tbid":"9","parentid":"3"})";
    // Name and code both unchanged: BuildCategoryUpdate returns nothing, so sent stays empty and
    // equals the empty expected body.
    QTest::newRow("unchanged") << 1 << QStringList{"衬衫", "0102", "衬衫", "0102"} << QByteArray();
    QTest::newRow("delete all") << 2 << QStringList{} << head + R"(2","tbname":"aa_goodstype"})";
}

void TestLookupsRequests::treeBodies()
{
    QFETCH(int, mode);
    QFETCH(QStringList, namesAndCodes);
    QFETCH(QByteArray, body);
    // Table, key field, parent id 3 and node id 9 are fixed here; they reappear as tbname, keyid,
    // parentid and tbid in the expected bodies.
    const QString table = QStringLiteral("aa_goodstype"), key = QStringLiteral("goodstypeid");
    QByteArray sent;
    if (mode == 0) {
        sent = InsertCategoryBody(table, BuildCategoryInsert(namesAndCodes[0], namesAndCodes[1], 3), key, 3).toJson();
    } else if (mode == 1) {
        const std::optional<CategoryUpdate> update =
            BuildCategoryUpdate(namesAndCodes[0], namesAndCodes[1], namesAndCodes[2], namesAndCodes[3]);
        if (update)
            sent = UpdateCategoryBody(table, *update, key, 9, 3).toJson();
    } else {
        sent = DeleteAllCategoriesBody(table).toJson();
    }
    // A byte-for-byte comparison, so the key order and the escaping in the serialized body are
    // checked too.
    QCOMPARE(sent, body);
}

// A grid pick goes into the current row, a new one when there is none; a cleared pick
// leaves the key null (never an id 0 that names no row).
void TestLookupsRequests::gridPick_data()
{
    QTest::addColumn<int>("rowsBefore");
    QTest::addColumn<int>("current");
    QTest::addColumn<QVariant>("id");
    QTest::addColumn<int>("rowsAfter");
    // A current of -1 skips setRecNo, so the empty grid has no current row and the pick has to
    // append one.
    QTest::newRow("into the current row") << 2 << 1 << QVariant(5) << 2;
    QTest::newRow("into an empty grid") << 0 << -1 << QVariant(5) << 1;
    QTest::newRow("cleared") << 2 << 0 << QVariant() << 2;
}

void TestLookupsRequests::gridPick()
{
    QFETCH(int, rowsBefore);
    QFETCH(int, current);
    QFETCH(QVariant, id);
    QFETCH(int, rowsAfter);
    // A two-field grid: unitid, which is column 0, and by_goodsunit, 50 wide. It is filled with
    // loaded rows whose ids are 1, 2 and so on, all named 旧.
    MemTable rows;
    rows.addField({QStringLiteral("unitid"), FieldType::Int32});
    rows.addField({QStringLiteral("by_goodsunit"), FieldType::WideString, 50});
    rows.open();
    for (int r = 0; r < rowsBefore; ++r)
        rows.appendLoadedRow({r + 1, QStringLiteral("旧")});
    if (current >= 0)
        rows.setRecNo(current);
    // A cleared pick passes an invalid QVariant together with an empty name.
    const QString name = id.isValid() ? QStringLiteral("件") : QString();
    WriteGridPick(rows, QStringLiteral("by_goodsunit"), QStringLiteral("unitid"), name, id);
    QCOMPARE(rows.rowCount(), rowsAfter);
    QCOMPARE(rows.fieldText(u"by_goodsunit"), name);
    // Column 0 is unitid. It must be null exactly when the pick was cleared, even though the row
    // was loaded with an id.
    QCOMPARE(rows.isNull(rows.recNo(), 0), !id.isValid());
    if (id.isValid())
        QCOMPARE(rows.fieldValue(u"unitid").toInt(), id.toInt());
    // The write must end the edit; the grid must not be left in edit state after the pick.
    QCOMPARE(rows.isEditing(), false);
}

QTEST_MAIN(TestLookupsRequests)
#include "tst_lookups_requests.moc"
