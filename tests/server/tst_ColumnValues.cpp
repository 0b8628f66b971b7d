// What each kind of column takes from a write, and how it stores what it takes.

#include "ColumnValues.h"

#include <QtTest>

namespace {

// Stands in the table for a value that does not fit.
struct Refusal {};
// Refused holds a value of the private Refusal type, so its metaType differs from any type
// fittedValue returns; fittedValues compares metaTypes to tell a refusal row from a row that
// expects a stored value.
const QVariant Refused = QVariant::fromValue(Refusal{});
// A default QVariant with no type; rows that give Null in and expect Null out check that a missing
// value passes through as null instead of being refused.
const QVariant Null;

QVariant I(qint64 v) { return QVariant(v); }
QVariant R(double v) { return QVariant(v); }
QVariant T(const char *v) { return QVariant(QString::fromUtf8(v)); }

// Sets only name, type and size on a FieldDef; size 0 is what textsWithinTheirLength_data gives
// the memo and number columns, and a 10000-character text into that memo is expected to pass.
FieldDef column(const char *name, FieldType type, int size = 0)
{
    FieldDef f;
    f.name = QString::fromLatin1(name);
    f.type = type;
    f.size = size;
    return f;
}

}  // namespace

class TestColumnValues : public QObject {
    Q_OBJECT

private slots:
    void fittedValues_data();
    void fittedValues();
    void misfitsNameTheirColumn();
    void textsWithinTheirLength_data();
    void textsWithinTheirLength();
};

// Each row gives a column type, an input value and what sqlg::fittedValue must return for it.
void TestColumnValues::fittedValues_data()
{
    QTest::addColumn<FieldType>("type");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("stored");   // Refused when the value does not fit

    using F = FieldType;
    QTest::newRow("int: integer") << F::Int32 << I(5) << I(5);
    QTest::newRow("int: negative") << F::Int32 << I(-3) << I(-3);
    // A real goes into an integer column only without a fraction: 3.0 becomes the integer 3, while
    // 100.5 and 1e19, which lies past the qint64 range, are refused.
    QTest::newRow("int: integral real") << F::Int32 << R(3.0) << I(3);
    QTest::newRow("int: fraction") << F::Int32 << R(100.5) << Refused;
    QTest::newRow("int: real beyond 64 bits") << F::Int32 << R(1e19) << Refused;
    // Integer texts are trimmed and must then be decimal digits with an optional sign; "3.0",
    // "1e3", full-width digits and a 20-digit number are all refused.
    QTest::newRow("int: text of an integer, blanks around") << F::Int32 << T(" 42 ") << I(42);
    QTest::newRow("int: text with a sign") << F::Int32 << T("-7") << I(-7);
    QTest::newRow("int: letter") << F::Int32 << T("x") << Refused;
    QTest::newRow("int: empty text") << F::Int32 << T("") << Refused;
    QTest::newRow("int: text of a real") << F::Int32 << T("3.0") << Refused;
    QTest::newRow("int: text with an exponent") << F::Int32 << T("1e3") << Refused;
    QTest::newRow("int: text beyond 64 bits") << F::Int32 << T("99999999999999999999") << Refused;
    QTest::newRow("int: full-width digits") << F::Int32 << T("１２") << Refused;
    // A byte array is refused even when its bytes spell a number, so only text and numeric
    // variants are parsed.
    QTest::newRow("int: bytes") << F::Int32 << QVariant(QByteArray("1")) << Refused;
    QTest::newRow("int: null") << F::Int32 << Null << Null;
    // The client's ticked flag is -1; readers look for 1.
    QTest::newRow("flag: minus one") << F::Boolean << I(-1) << I(1);
    // Flag columns take only -1, 0 and 1, as numbers or trimmed text, and store -1 as 1; 2, -2,
    // 0.5 and the word "true" are refused.
    QTest::newRow("flag: text of minus one") << F::Boolean << T(" -1 ") << I(1);
    QTest::newRow("flag: zero") << F::Boolean << I(0) << I(0);
    QTest::newRow("flag: text of one") << F::Boolean << T("1") << I(1);
    QTest::newRow("flag: two") << F::Boolean << I(2) << Refused;
    QTest::newRow("flag: minus two") << F::Boolean << I(-2) << Refused;
    QTest::newRow("flag: fraction") << F::Boolean << R(0.5) << Refused;
    QTest::newRow("flag: word") << F::Boolean << T("true") << Refused;

    // An integer into a float column comes back as a double (100 becomes 100.0), so keeping it as
    // an integer would fail the metaType comparison.
    QTest::newRow("float: integer") << F::Double << I(100) << R(100);
    QTest::newRow("float: real") << F::Double << R(2.5) << R(2.5);
    QTest::newRow("float: text of an integer") << F::Double << T("100") << R(100);
    QTest::newRow("float: text of a decimal, blanks around") << F::Double << T(" -0.25 ") << R(-0.25);
    QTest::newRow("float: text without leading digit") << F::Double << T(".5") << R(0.5);
    QTest::newRow("float: letters") << F::Double << T("abc") << Refused;
    QTest::newRow("float: empty text") << F::Double << T("") << Refused;
    // Only a dot separator is accepted; a comma, an exponent, the text "inf" and non-finite reals
    // are all refused.
    QTest::newRow("float: decimal comma") << F::Double << T("1,5") << Refused;
    QTest::newRow("float: exponent") << F::Double << T("1e5") << Refused;
    QTest::newRow("float: infinity") << F::Double << R(qInf()) << Refused;
    QTest::newRow("float: minus infinity") << F::Double << R(-qInf()) << Refused;
    QTest::newRow("float: not a number") << F::Double << R(qQNaN()) << Refused;
    QTest::newRow("float: text of infinity") << F::Double << T("inf") << Refused;
    // An integer column also refuses infinity, checked here beside the float rows.
    QTest::newRow("int: infinity") << F::Int32 << R(qInf()) << Refused;
    QTest::newRow("float: null") << F::Double << Null << Null;

    // Date texts are kept exactly as sent, a time part included; "0000-00-00" means no date and is
    // stored as null, while an impossible day, a one-digit month, another field order, empty text
    // or a number are refused.
    QTest::newRow("date: date") << F::Date << T("2022-03-14") << T("2022-03-14");
    QTest::newRow("date: with a time") << F::Date << T("2022-03-14 10:30:00") << T("2022-03-14 10:30:00");
    QTest::newRow("date: no date") << F::Date << T("0000-00-00") << Null;
    QTest::newRow("date: day beyond the month") << F::Date << T("2022-02-30") << Refused;
    QTest::newRow("date: one-digit month") << F::Date << T("2022-3-14") << Refused;
    QTest::newRow("date: other order") << F::Date << T("14/03/2022") << Refused;
    QTest::newRow("date: empty text") << F::Date << T("") << Refused;
    QTest::newRow("date: number") << F::Date << I(20220314) << Refused;
    QTest::newRow("date-time: seconds") << F::DateTime << T("2022-03-14 10:30:00") << T("2022-03-14 10:30:00");
    // Date-time texts are normalised to "yyyy-MM-dd HH:mm:ss": missing seconds become ":00", a T
    // becomes a blank, a trimmed bare date gains "00:00:00", and a millisecond fraction is kept.
    QTest::newRow("date-time: minutes") << F::DateTime << T("2022-03-14 10:30") << T("2022-03-14 10:30:00");
    QTest::newRow("date-time: fraction") << F::DateTime << T("2022-03-14 10:30:00.125") << T("2022-03-14 10:30:00.125");
    QTest::newRow("date-time: T stored as a blank") << F::DateTime << T("2022-03-14T10:30") << T("2022-03-14 10:30:00");
    QTest::newRow("date-time: date only") << F::DateTime << T(" 2022-03-14 ") << T("2022-03-14 00:00:00");
    QTest::newRow("date-time: no date") << F::DateTime << T("0000-00-00 00:00:00") << Null;
    // Hour 25, an hour without minutes and a real day count are refused.
    QTest::newRow("date-time: hour 25") << F::DateTime << T("2022-03-14 25:00:00") << Refused;
    QTest::newRow("date-time: hour alone") << F::DateTime << T("2022-03-14 10") << Refused;
    QTest::newRow("date-time: real") << F::DateTime << R(44634.5) << Refused;

    // Text, memo and blob columns take their input unchanged: a number stays an integer in a text
    // column, and "0000-00-00" in a memo is not turned into null.
    QTest::newRow("text: text") << F::WideString << T("abc") << T("abc");
    QTest::newRow("text: number") << F::WideString << I(5) << I(5);
    QTest::newRow("memo: no date text kept") << F::WideMemo << T("0000-00-00") << T("0000-00-00");
    QTest::newRow("picture: bytes") << F::Blob << QVariant(QByteArray("\x89PNG")) << QVariant(QByteArray("\x89PNG"));
}

// A refusal row needs an empty optional, and the failure message prints what came back instead;
// otherwise type and value must both match, which tells 100 apart from 100.0.
void TestColumnValues::fittedValues()
{
    QFETCH(FieldType, type);
    QFETCH(QVariant, value);
    QFETCH(QVariant, stored);
    const std::optional<QVariant> fitted = sqlg::fittedValue(type, value);
    if (stored.metaType() == Refused.metaType()) {
        QVERIFY2(!fitted, qPrintable(fitted ? fitted->toString() : QString()));
        return;
    }
    QVERIFY(fitted);
    QCOMPARE(fitted->metaType(), stored.metaType());
    QCOMPARE(*fitted, stored);
}

void TestColumnValues::misfitsNameTheirColumn()
{
    // misfitText puts the column name in brackets and the offending value after the colon; a
    // 500-character value must be cut short enough that the whole message stays under 100
    // characters.
    QCOMPARE(sqlg::misfitText(QStringLiteral("maxstock"), T("abc")), QStringLiteral("【maxstock】的值类型不正确：abc"));
    QCOMPARE(sqlg::misfitText(QStringLiteral("printqty"), R(100.5)), QStringLiteral("【printqty】的值类型不正确：100.5"));
    const QString longText(500, u'x');
    QVERIFY(sqlg::misfitText(QStringLiteral("maxstock"), longText).size() < 100);

    // Back out of the error SQLite reports for it, and for a null its column refuses; other
    // errors carry none.
    const QString refusal = sqlg::misfitText(QStringLiteral("maxstock"), T("abc"));
    // misfitError wraps the message into an error text from which misfitInError recovers it, even
    // behind a "step: " prefix; a NOT NULL failure yields the same kind of message for the column
    // after the table name, with the value shown as null; other constraint errors yield nullopt.
    QCOMPARE(sqlg::misfitInError(QStringLiteral("step: ") + sqlg::misfitError(refusal)), refusal);
    QCOMPARE(sqlg::misfitInError(u"step: NOT NULL constraint failed: aa_goods.minstock"),
             QStringLiteral("【minstock】的值类型不正确：null"));
    QCOMPARE(sqlg::misfitInError(u"step: FOREIGN KEY constraint failed"), std::nullopt);
}

void TestColumnValues::textsWithinTheirLength_data()
{
    // Rows name the target column, the value written and the refusal text expected, empty when the
    // value is stored.
    QTest::addColumn<FieldDef>("target");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("refusal");   // empty: stored as it is
    const FieldDef name = column("name", FieldType::WideString, 5);
    const FieldDef memo = column("remark", FieldType::WideMemo);
    const FieldDef price = column("inprice", FieldType::Double);
    // The expected refusal for the five-character name column, naming the column and its limit.
    const QString tooLong = QStringLiteral("【name】的内容过长，最多5个字符！");
    QTest::newRow("as long as the column") << name << T("abcde") << "";
    QTest::newRow("one character more") << name << T("abcdef") << tooLong;
    // Length counts QString characters, so five Chinese characters fit a column of size 5.
    QTest::newRow("Chinese characters count one each") << name << T("样品名称五") << "";
    // A number is measured by its text: 123456 has six digits and is refused by the five-character
    // column.
    QTest::newRow("a number's text") << name << I(123456) << tooLong;
    QTest::newRow("null") << name << Null << "";
    QTest::newRow("a text without a length") << memo << QVariant(QString(10000, u'x')) << "";
    // A text into a number column gets the type misfit message, so fitColumn also applies the same
    // type check as fittedValue.
    QTest::newRow("a number column") << price << T("abc") << "【inprice】的值类型不正确：abc";
}

void TestColumnValues::textsWithinTheirLength()
{
    QFETCH(FieldDef, target);
    QFETCH(QVariant, value);
    QFETCH(QString, refusal);
    // fitColumn returns a value exactly when the refusal is empty, and for these rows the stored
    // value must equal the input unchanged.
    const sqlg::ColumnFit fit = sqlg::fitColumn(target, value);
    QCOMPARE(fit.refusal, refusal);
    QCOMPARE(fit.value.has_value(), refusal.isEmpty());
    if (fit.value)
        QCOMPARE(*fit.value, value);
}

// Runs the suite without a GUI application object.
QTEST_GUILESS_MAIN(TestColumnValues)
#include "tst_ColumnValues.moc"
