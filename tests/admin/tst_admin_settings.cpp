// The rules of the settings dialog that need no server: the example number, the brought-back
// code types and serial starts, the integer settings, the save body of modalflag 100.

#include "AccountSettingRules.h"
#include "BillNumberRule.h"
#include "Clt_SysCfg.h"
#include "JsonReply.h"
#include "JsonWriter.h"
#include "LoginState.h"
#include "MemTable.h"

#include <QtTest>

namespace {

// The day every example number is built from, so the expected text does not depend on when the
// test runs: 14 March 2022 gives the pieces "2022", "03" and "14".
const QDate Fixed(2022, 3, 14);

// Declares the columns in the given order and then opens the table, so each value list passed to
// appendLoadedRow must follow that same column order.
void addFields(MemTable &t, const QList<FieldDef> &fields)
{
    for (const FieldDef &f : fields)
        t.addField(f);
    t.open();
}

// One numbering rule row as the server sends it.
void fillRules(MemTable &t, const QString &codetype, const QString &startno, const QString &example)
{
    addFields(t, {{QStringLiteral("billconfigid"), FieldType::Int32}, {QStringLiteral("billtype"), FieldType::WideString, 50},
                  {QStringLiteral("billmark"), FieldType::WideString, 20}, {QStringLiteral("codetype"), FieldType::WideString, 20},
                  {QStringLiteral("separator"), FieldType::WideString, 5}, {QStringLiteral("startno"), FieldType::WideString, 10},
                  {QStringLiteral("dateseparator"), FieldType::Boolean}, {QStringLiteral("notype"), FieldType::Boolean},
                  {QStringLiteral("departmentlimit"), FieldType::Boolean}, {QStringLiteral("example"), FieldType::WideString, 50}});
    // The row goes in as loaded rather than inserted, so until it is edited it counts as neither
    // an insert nor an edit. Its id 4, mark "RK", separator "-" and dateseparator true are the
    // values the later expectations such as "RK-0001" and "billconfigid=4" are built from.
    t.appendLoadedRow({4, QStringLiteral("入库单"), QStringLiteral("RK"), codetype, QStringLiteral("-"), startno, true, false,
                       false, example});
}

void fillSettings(MemTable &t, const QString &key, const QString &value)
{
    addFields(t, {{QStringLiteral("accountsetid"), FieldType::Int32}, {QStringLiteral("typeflag"), FieldType::Int32},
                  {QStringLiteral("cfgkey"), FieldType::WideString, 50}, {QStringLiteral("name"), FieldType::WideString, 100},
                  {QStringLiteral("cfgvalues"), FieldType::WideString, 200}, {QStringLiteral("remark"), FieldType::WideString, 200}});
    // The id 7 and the name 打印图片 are what the checks below look for: a refused value's message
    // starts with this name in 【】 whatever the key, and an edit of this row names accountsetid=7.
    t.appendLoadedRow({7, 0, key, QStringLiteral("打印图片"), value, QStringLiteral("说明")});
}

// Parses the body's JSON text back into fields. It returns "<missing>" for an absent key and "<no
// json>" when the text does not parse, so a failing comparison shows which of the two happened.
QString member(const JsonObject &body, const QString &key)
{
    const std::optional<JsonFields> fields = readJsonObject(body.toJson());
    return fields ? fields->text(key).value_or(QStringLiteral("<missing>")) : QStringLiteral("<no json>");
}

}  // namespace

class TestAdminSettings : public QObject {
    Q_OBJECT

private slots:
    void exampleNumber_data();
    void exampleNumber();
    void codeTypeAndStartNormalised_data();
    void codeTypeAndStartNormalised();
    void postedRowGetsItsExample();
    void integerSettingsChecked_data();
    void integerSettingsChecked();
    void settingsReadAsTheirChoices_data();
    void settingsReadAsTheirChoices();
    void saveBodyWithoutEdits();
    void saveBodyWithOneEditPerBlock();
};

// Crosses six code types, the date separator on and off, and three separators (empty, "-", "."),
// giving 36 rows. For example 年月 with separators and "-" gives the date part "2022-03" and the
// example "RK-2022-03-0001", while 年月 without separators and "." gives "RK.202203.0001".
void TestAdminSettings::exampleNumber_data()
{
    QTest::addColumn<QString>("codetype");
    QTest::addColumn<bool>("dateseparator");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("example");
    struct Row {
        const char *type;
        const char *withSeparators;   // the date part with "-" between its pieces
        const char *joined;           // without
    };
    // An S marks each place where the separator goes between date pieces. 自定义 has no date part, so
    // its example is only mark, separator and start number, e.g. "RK-0001", or "RK0001" with the
    // empty separator.
    const Row types[] = {{"年", "2022", "2022"},           {"年月", "2022S03", "202203"},
                         {"月年", "03S2022", "032022"},     {"年月日", "2022S03S14", "20220314"},
                         {"月日年", "03S14S2022", "03142022"}, {"自定义", "", ""}};
    for (const Row &type : types)
        for (bool dateSeparator : {true, false})
            for (const QString separator : {QString(), QStringLiteral("-"), QStringLiteral(".")}) {
                QString datePart = QString::fromUtf8(dateSeparator ? type.withSeparators : type.joined);
                datePart.replace(u'S', separator);
                // The separator sits both between the mark and the date part and between the date
                // part and the start number. With the empty separator, 年月日 and separators on gives
                // "RK202203140001".
                const QString example = datePart.isEmpty()
                                            ? QStringLiteral("RK") + separator + QStringLiteral("0001")
                                            : QStringLiteral("RK") + separator + datePart + separator + QStringLiteral("0001");
                QTest::addRow("%s %s sep '%s'", type.type, dateSeparator ? "with" : "without", qPrintable(separator))
                    << QString::fromUtf8(type.type) << dateSeparator << separator << example;
            }
}

void TestAdminSettings::exampleNumber()
{
    QFETCH(QString, codetype);
    QFETCH(bool, dateseparator);
    QFETCH(QString, separator);
    QFETCH(QString, example);
    // The braces fill the rule in the order mark, code type, separator, start number,
    // date-separator flag; only the code type, separator and flag vary between rows.
    const BillNumberRule rule{QStringLiteral("RK"), codetype, separator, QStringLiteral("0001"), dateseparator};
    QCOMPARE(BillNumberExample(rule, Fixed), example);
}

// A code type is kept only when it is one of the offered types; a blank, empty or other text
// becomes 自定义. For start numbers, "1", "0000", the empty text and nine digits all fall back to
// "0001", while "01" and eight digits are kept as typed.
void TestAdminSettings::codeTypeAndStartNormalised_data()
{
    QTest::addColumn<bool>("isCodeType");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::newRow("code type offered") << true << "年月" << "年月";
    QTest::newRow("code type blank") << true << " " << "自定义";
    QTest::newRow("code type other text") << true << "季度" << "自定义";
    QTest::newRow("code type empty") << true << "" << "自定义";
    QTest::newRow("start 1") << false << "1" << "0001";
    QTest::newRow("start 0000") << false << "0000" << "0001";
    QTest::newRow("start 01") << false << "01" << "01";
    QTest::newRow("start eight digits") << false << "00000001" << "00000001";
    QTest::newRow("start nine digits") << false << "000000001" << "0001";
    QTest::newRow("start empty") << false << "" << "0001";
}

void TestAdminSettings::codeTypeAndStartNormalised()
{
    QFETCH(bool, isCodeType);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QCOMPARE(isCodeType ? NormalisedCodeType(typed) : NormalisedStartNumber(typed), kept);
}

void TestAdminSettings::postedRowGetsItsExample()
{
    MemTable rules;
    fillRules(rules, QStringLiteral("年月日"), QStringLiteral("0001"), QStringLiteral("from the server"));
    // Unchanged rules keep the server's example, even on another day.
    ApplyNumberingRule(rules, 0, Fixed);
    QCOMPARE(rules.value(0, u"example").toString(), QStringLiteral("RK-2022-03-14-0001"));

    // 按季 is not an offered code type and "1" is not kept as a start number, so both are replaced.
    // The example is rebuilt from the replaced values, 自定义 giving "RK-0001" with no date part, and
    // the row ends in the Modified state.
    MemTable typed;
    fillRules(typed, QStringLiteral("按季"), QStringLiteral("1"), QString());
    ApplyNumberingRule(typed, 0, Fixed);
    QCOMPARE(typed.value(0, u"codetype").toString(), QStringLiteral("自定义"));
    QCOMPARE(typed.value(0, u"startno").toString(), QStringLiteral("0001"));
    QCOMPARE(typed.value(0, u"example").toString(), QStringLiteral("RK-0001"));
    QCOMPARE(typed.rowState(0), RowState::Modified);
}

// Only some keys carry a number check. printpreview takes "1" but not a word, printpicflag takes 2
// but not -1, and pagesize_p refuses 0 and the empty text. softname takes any text. The
// capitalised HIDEZEROSTOCK with "x" is still refused, so the key is matched regardless of case.
void TestAdminSettings::integerSettingsChecked_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("flag 1") << "printpreview" << "1" << true;
    QTest::newRow("flag as word") << "printpreview" << "是" << false;
    QTest::newRow("pictures 2") << "printpicflag" << "2" << true;
    QTest::newRow("pictures negative") << "printpicflag" << "-1" << false;
    QTest::newRow("page size 0") << "pagesize_p" << "0" << false;
    QTest::newRow("page size empty") << "pagesize_p" << "" << false;
    QTest::newRow("soft name any text") << "softname" << "我的样品" << true;
    QTest::newRow("key in capitals") << "HIDEZEROSTOCK" << "x" << false;
}

void TestAdminSettings::integerSettingsChecked()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(bool, accepted);
    MemTable settings;
    fillSettings(settings, key, value);
    // No problem is reported as row -1 with an empty text. Otherwise the row is the index of the
    // offending setting, 0 here because each table holds a single row.
    const SettingProblem problem = FirstSettingProblem(settings);
    QCOMPARE(problem.text.isEmpty(), accepted);
    QCOMPARE(problem.row, accepted ? -1 : 0);
    if (!accepted)
        QVERIFY2(problem.text.startsWith(QStringLiteral("【打印图片】")), qPrintable(problem.text));
}

// Flag keys read 0 as 否 and any other value, such as 7, as 是, with two choices; DefaultPrint in
// mixed case is still read as a flag. printpicflag reads 0, 1 and anything above 1 as its three
// texts, and shows a refused value such as "x" as typed. Keys with no choices, such as softname
// and pagesize_p, are shown as stored.
void TestAdminSettings::settingsReadAsTheirChoices_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("choices");
    QTest::newRow("flag off") << "printpreview" << "0" << "否" << 2;
    QTest::newRow("flag on") << "DefaultPrint" << "1" << "是" << 2;
    QTest::newRow("any other flag value is on") << "hidezerostock" << "7" << "是" << 2;
    QTest::newRow("no pictures") << "printpicflag" << "0" << "不打印图片" << 3;
    QTest::newRow("full pictures") << "printpicflag" << "1" << "打印原图" << 3;
    QTest::newRow("thumbnails above 1") << "printpicflag" << "5" << "打印缩略图" << 3;
    QTest::newRow("a refused value as typed") << "printpicflag" << "x" << "x" << 3;
    QTest::newRow("free text") << "softname" << "1" << "1" << 0;
    QTest::newRow("page size is a number") << "pagesize_p" << "30" << "30" << 0;
}

void TestAdminSettings::settingsReadAsTheirChoices()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, text);
    QFETCH(int, choices);
    QCOMPARE(AccountSettingText(key, value), text);
    const QList<SettingChoice> offered = AccountSettingChoices(key);
    QCOMPARE(int(offered.size()), choices);
    for (const SettingChoice &choice : offered)   // each choice reads as itself and may be saved
        QVERIFY(AccountSettingText(key, choice.value) == choice.text && AccountSettingProblem(key, key, choice.value).isEmpty());
}

void TestAdminSettings::saveBodyWithoutEdits()
{
    // Sets the logged-in account and operator ids that the body reports as accountid and opid.
    AccountId = 1;
    OpId = 1;
    MemTable settings, rules;
    fillSettings(settings, QStringLiteral("printpicflag"), QStringLiteral("2"));
    fillRules(rules, QStringLiteral("年"), QStringLiteral("0001"), QStringLiteral("RK-2022-0001"));
    // Block 0 is the settings table, sent as xt_accountset, and block 1 the rules table, sent as
    // xt_billconfig. Both tables hold only loaded rows, so every insert, edit and delete count is
    // 0.
    const JsonObject body = SysCfgSaveBody(settings, rules);
    const QList<std::pair<QString, QString>> expected = {
        {"loginflag", "0"}, {"accountid", "1"}, {"opid", "1"}, {"modalflag", "100"}, {"billflag", "0"},
        {"updateflag", "0"}, {"tbid", "0"}, {"masterpk", ""}, {"masterfldname", ""}, {"masterfldcontent", ""},
        {"passflag", "0"}, {"tbcnt", "2"}, {"picfilecnt", "0"}, {"billid", ""},
        {"detailtbname0", "xt_accountset"}, {"insertcnt0", "0"}, {"editcnt0", "0"}, {"delcnt0", "0"},
        {"detailtbname1", "xt_billconfig"}, {"insertcnt1", "0"}, {"editcnt1", "0"}, {"delcnt1", "0"}};
    for (const auto &[key, value] : expected)
        QCOMPARE(member(body, key), value);
    // With no edits, the editdata key is left out altogether rather than written empty.
    QCOMPARE(member(body, "editdata0"), QStringLiteral("<missing>"));
}

void TestAdminSettings::saveBodyWithOneEditPerBlock()
{
    MemTable settings, rules;
    fillSettings(settings, QStringLiteral("printpicflag"), QStringLiteral("2"));
    fillRules(rules, QStringLiteral("年"), QStringLiteral("0001"), QStringLiteral("RK-2022-0001"));
    // Moving to the row, then edit, set and post, is the sequence that makes the loaded row count
    // as edited in the save body.
    settings.setRecNo(0);
    settings.edit();
    settings.setFieldValue(u"cfgvalues", QStringLiteral("1"));
    settings.post();
    rules.setRecNo(0);
    rules.edit();
    rules.setFieldValue(u"billmark", QStringLiteral("IN"));
    rules.post();
    const JsonObject body = SysCfgSaveBody(settings, rules);
    // Each table contributes one edit. Because the numbering carries on across blocks, the
    // settings edit becomes editdata0 and the rule edit editdata1, rather than each block starting
    // again at 0.
    QCOMPARE(member(body, "editcnt0"), QStringLiteral("1"));
    QCOMPARE(member(body, "editcnt1"), QStringLiteral("1"));
    // The edit numbers run on over both blocks.
    const QString first = member(body, "editdata0");
    const QString second = member(body, "editdata1");
    // Each edit text holds the changed column with its quoted new value and the row's key column
    // with its value, 7 and 4 as set by the fillers.
    QVERIFY2(first.contains(QStringLiteral("cfgvalues='1'")), qPrintable(first));
    QVERIFY2(first.contains(QStringLiteral("accountsetid=7")), qPrintable(first));
    QVERIFY2(second.contains(QStringLiteral("billmark='IN'")), qPrintable(second));
    QVERIFY2(second.contains(QStringLiteral("billconfigid=4")), qPrintable(second));
}

QTEST_GUILESS_MAIN(TestAdminSettings)
#include "tst_admin_settings.moc"
