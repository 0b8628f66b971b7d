// Stored values as the server loads them into data sets, and the reply's JSON text.

#include "DataSetStream.h"
#include "DataSets.h"
#include "Database.h"
#include "JsonReply.h"
#include "Reply.h"

#include <QtTest>

#include <ctime>

namespace {

// The single value of "SELECT <expression>" loaded into a column of the given type.
void loadOne(Database &db, FieldType type, const QString &expression, MemTable &table)
{
    // The expression is pasted into the SQL as it stands, so a text value must carry its own
    // quotes, as the rows of storedValuesLoad_data do.
    Statement s = db.query(QStringLiteral("SELECT ") + expression);
    // One column named v of the asked type; a value its type cannot hold throws MemTableError,
    // while one that does not parse loads as a null QVariant.
    readRows(s, {FieldDef{QStringLiteral("v"), type}}, table);
}

// Sets TZ for the life of the object.
class ZoneGuard {
public:
    // Whether TZ was set is kept apart from its value, so the destructor can tell an unset TZ from
    // one set to empty.
    explicit ZoneGuard(const char *zone) : had_(qEnvironmentVariableIsSet("TZ")), old_(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        // The C library reads TZ only when tzset is called, so without it local-time conversions
        // could keep the old zone.
        tzset();
    }
    ~ZoneGuard()
    {
        // A TZ that was unset is unset again rather than left empty, since an empty value would
        // not restore the state it had.
        if (had_)
            qputenv("TZ", old_);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool had_;
    QByteArray old_;
};

}  // namespace

// Every data function feeds the slot of the same name, which runs once per row against the shared
// db_.
class TestServerData : public QObject {
    Q_OBJECT

private slots:
    void storedValuesLoad_data();
    void storedValuesLoad();
    void streamedRowsAreTheTablesStream_data();
    void streamedRowsAreTheTablesStream();
    void streamedRowsRefuseWhatTheirColumnCannotHold_data();
    void streamedRowsRefuseWhatTheirColumnCannotHold();
    void dateTimesKeepTheirWallClockInAnyZone();
    void dateTimeTextIsThePatternsText_data();
    void dateTimeTextIsThePatternsText();
    void replyText_data();
    void replyText();
    void base64ReplyText_data();
    void base64ReplyText();

private:
    // One in-memory database for all slots and rows; the tests only run SELECTs of literals, so no
    // row leaves state for the next.
    Database db_{QStringLiteral(":memory:")};
};

void TestServerData::storedValuesLoad_data()
{
    QTest::addColumn<FieldType>("type");
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QVariant>("expected");
    const QDate day(2022, 3, 1);
    // A QDateTime made without a zone is local time, which the loaded value must equal.
    QTest::newRow("date-time") << FieldType::DateTime << "'2022-03-01 10:11:12'" << QVariant(QDateTime(day, QTime(10, 11, 12)));
    QTest::newRow("date-time with T") << FieldType::DateTimeStamp << "'2022-03-01T10:11:12'"
                                      << QVariant(QDateTime(day, QTime(10, 11, 12)));
    QTest::newRow("date-time, fraction dropped") << FieldType::DateTime << "'2022-03-01 10:11:12.345'"
                                                 << QVariant(QDateTime(day, QTime(10, 11, 12)));
    QTest::newRow("date-time to the minute") << FieldType::DateTime << "'2022-03-01 10:11'" << QVariant(QDateTime(day, QTime(10, 11)));
    QTest::newRow("date-time as a date") << FieldType::DateTime << "'2022-03-01'" << QVariant(QDateTime(day, QTime(0, 0)));
    // Rows expecting an empty QVariant show that an unreadable date-time loads as null rather than
    // throwing.
    QTest::newRow("date-time, T before minutes") << FieldType::DateTime << "'2022-03-01T10:11'" << QVariant();
    QTest::newRow("date-time, no such day") << FieldType::DateTime << "'2022-02-30 10:00:00'" << QVariant();
    QTest::newRow("date-time, no such hour") << FieldType::DateTime << "'2022-03-01 24:00:00'" << QVariant();
    QTest::newRow("date-time, year 0") << FieldType::DateTime << "'0000-01-01 00:00:00'" << QVariant();
    QTest::newRow("date-time, words") << FieldType::DateTime << "'yesterday'" << QVariant();
    // A stored integer is not read as a date, even though its digits spell one.
    QTest::newRow("date-time, a number") << FieldType::DateTime << "20220301" << QVariant();
    QTest::newRow("date-time, null") << FieldType::DateTime << "NULL" << QVariant();
    QTest::newRow("date of a date-time") << FieldType::Date << "'2022-03-01 10:11:12'" << QVariant(day);
    QTest::newRow("date, no such month") << FieldType::Date << "'2022-13-01'" << QVariant();
    QTest::newRow("time") << FieldType::Time << "'23:59:59'" << QVariant(QTime(23, 59, 59));
    QTest::newRow("time without seconds") << FieldType::Time << "'23:59'" << QVariant();
    QTest::newRow("text") << FieldType::WideString << "'样品 \"a\"'" << QVariant(QStringLiteral("样品 \"a\""));
    QTest::newRow("text of a number") << FieldType::WideString << "12" << QVariant(QStringLiteral("12"));
    // An invalid UTF-8 byte becomes U+FFFD. The next rows put it within and past the first eight
    // bytes, and sixteen plain ASCII bytes follow.
    QTest::newRow("text of broken UTF-8") << FieldType::WideString << "CAST(x'41FF' AS TEXT)"
                                          << QVariant(QStringLiteral("A\uFFFD"));
    QTest::newRow("text, a byte above 127 in the first eight") << FieldType::WideString << "CAST(x'4141414141FF414141' AS TEXT)"
                                                               << QVariant(QStringLiteral("AAAAA\uFFFDAAA"));
    QTest::newRow("text, a byte above 127 after eight") << FieldType::WideString << "CAST(x'414141414141414141FF' AS TEXT)"
                                                        << QVariant(QStringLiteral("AAAAAAAAA\uFFFD"));
    QTest::newRow("ASCII text of two words") << FieldType::WideString << "'abcdefghijklmnop'"
                                             << QVariant(QStringLiteral("abcdefghijklmnop"));
    // Integers load as qint64 whatever the column's width.
    QTest::newRow("integer") << FieldType::Int32 << "42" << QVariant(qint64(42));
    QTest::newRow("integer of a text") << FieldType::Int32 << "'42'" << QVariant(qint64(42));
    // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly, so the value must not pass
    // through a double.
    QTest::newRow("integer beyond a double's digits") << FieldType::Int64 << "9007199254740993"
                                                      << QVariant(qint64(9007199254740993LL));
    QTest::newRow("float") << FieldType::Double << "-2.75" << QVariant(-2.75);
    QTest::newRow("flag") << FieldType::Boolean << "-1" << QVariant(true);
    QTest::newRow("flag off") << FieldType::Boolean << "0" << QVariant(false);
    QTest::newRow("float of an integer") << FieldType::Double << "3" << QVariant(3.0);
    // The explicit length keeps the leading zero byte as part of the data.
    QTest::newRow("blob") << FieldType::Blob << "x'00FF'" << QVariant(QByteArray("\x00\xff", 2));
}

// Loaded into a table, and written as a reply's stream straight from the statement: the stream
// is the one the table writes.
void TestServerData::storedValuesLoad()
{
    QFETCH(FieldType, type);
    QFETCH(QString, expression);
    QFETCH(QVariant, expected);
    MemTable table;
    loadOne(db_, type, expression, table);
    QCOMPARE(table.rowCount(), 1);
    QCOMPARE(table.value(0, 0), expected);
    // Collects the bytes the streamed reply takes.
    BudgetHold room;
    const StreamedRows streamed = streamQuery(db_, QStringLiteral("SELECT ") + expression, {}, {FieldDef{QStringLiteral("v"), type}}, room);
    QCOMPARE(streamed.rows, 1);
    // The stream written straight from the statement must match, byte for byte, the one written
    // from the loaded table.
    QCOMPARE(streamed.stream, writeDataSetStream(table));
    // Greater than zero even for a null value: the streamed row still charges room.
    QVERIFY(room.bytes() > 0);
}

// Rows of many columns, nulls among them, and no rows at all: the same stream either way.
void TestServerData::streamedRowsAreTheTablesStream_data()
{
    QTest::addColumn<QString>("sql");
    // Backslash, quote, control characters, -0.0, the T form, an empty blob and a NULL in each
    // column are covered.
    QTest::newRow("rows") << "SELECT 1, 'a\\b\"c', 2.5, '2022-03-01 10:00:00', NULL, x'0A', 1 UNION ALL "
                             "SELECT 2, NULL, NULL, NULL, '2022-03-02', NULL, 0 UNION ALL "
                             "SELECT 3, char(1,10,9), -0.0, '2022-03-03T04:05:06', '1999-12-31 23:59:59', x'', -1";
    // WHERE 0 gives no rows, so only the columns' part of the stream is compared.
    QTest::newRow("no rows") << "SELECT 1, 'a', 2.5, NULL, NULL, NULL, 1 WHERE 0";
}

void TestServerData::streamedRowsAreTheTablesStream()
{
    QFETCH(QString, sql);
    // The seven fields match the seven selected columns in order; the non-ASCII name tests the
    // column names in the stream.
    const std::vector<FieldDef> fields = {{QStringLiteral("id"), FieldType::Int32}, {QStringLiteral("名称"), FieldType::WideString},
                                          {QStringLiteral("price"), FieldType::Double}, {QStringLiteral("at"), FieldType::DateTime},
                                          {QStringLiteral("day"), FieldType::Date}, {QStringLiteral("pic"), FieldType::Blob},
                                          {QStringLiteral("used"), FieldType::Boolean}};
    BudgetHold room;
    MemTable table;
    // The same SQL is run twice, once into the table and once streamed, with one room for both.
    readQuery(db_, sql, {}, fields, table, room);
    const StreamedRows streamed = streamQuery(db_, sql, {}, fields, room);
    QCOMPARE(streamed.rows, qint64(table.rowCount()));
    QCOMPARE(streamed.stream, writeDataSetStream(table));
}

// A stored value beyond what its column holds is refused, not passed on cut short.
void TestServerData::streamedRowsRefuseWhatTheirColumnCannotHold_data()
{
    QTest::addColumn<FieldType>("type");
    QTest::addColumn<QString>("expression");
    // 4294967296 is 2^32, beyond Int32; -40000 is below the Int16 minimum of -32768.
    QTest::newRow("beyond Int32") << FieldType::Int32 << "4294967296";
    QTest::newRow("below Int16") << FieldType::Int16 << "-40000";
    QTest::newRow("a negative byte") << FieldType::Byte << "-1";
}

void TestServerData::streamedRowsRefuseWhatTheirColumnCannotHold()
{
    QFETCH(FieldType, type);
    QFETCH(QString, expression);
    MemTable table;
    // The two paths refuse with different exception types: MemTableError from the table,
    // DataSetStreamError from the stream.
    QVERIFY_THROWS_EXCEPTION(MemTableError, loadOne(db_, type, expression, table));
    BudgetHold room;
    QVERIFY_THROWS_EXCEPTION(DataSetStreamError,
                             streamQuery(db_, QStringLiteral("SELECT ") + expression, {}, {FieldDef{QStringLiteral("v"), type}}, room));
}

// The stream carries no zone: a stored time is passed on as it reads, also one
// that a zone's clock change skips.
void TestServerData::dateTimesKeepTheirWallClockInAnyZone()
{
    // On this day New York clocks jump from 02:00 to 03:00, so 02:30 never occurs there; the guard
    // restores TZ when the slot ends.
    ZoneGuard zone("America/New_York");
    MemTable table;
    loadOne(db_, FieldType::DateTime, QStringLiteral("'2024-03-10 02:30:00'"), table);
    // The wall clock is a Julian day plus milliseconds of the day, so 02:30 stays 02:30 with no
    // shift through the zone.
    std::optional<WallClock> moment = table.wallClock(0, 0);
    QVERIFY(moment);
    QCOMPARE(QDate::fromJulianDay(moment->julianDay), QDate(2024, 3, 10));
    QCOMPARE(QTime::fromMSecsSinceStartOfDay(moment->msecsOfDay), QTime(2, 30));
}

void TestServerData::dateTimeTextIsThePatternsText_data()
{
    QTest::addColumn<QDateTime>("moment");
    QTest::newRow("afternoon") << QDateTime(QDate(2024, 11, 28), QTime(17, 45, 59));
    QTest::newRow("single digits") << QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5));
    // The pattern has no fraction, so the 999 milliseconds do not appear.
    QTest::newRow("midnight, milliseconds dropped") << QDateTime(QDate(2023, 12, 31), QTime(0, 0, 0, 999));
    QTest::newRow("year of three digits") << QDateTime(QDate(999, 7, 8), QTime(9, 10, 11));
    QTest::newRow("year past 9999") << QDateTime(QDate(12345, 6, 7), QTime(8, 9, 10));
    // The pattern has no zone field, so the UTC moment's own clock reading is the expected text.
    QTest::newRow("in UTC") << QDateTime(QDate(2024, 6, 1), QTime(23, 59, 1), Qt::UTC);
    // Whatever toString gives for an invalid moment, dateTimeText must give too.
    QTest::newRow("invalid") << QDateTime();
}

// As the pattern formats it, which the tables' texts were written with.
void TestServerData::dateTimeTextIsThePatternsText()
{
    QFETCH(QDateTime, moment);
    // The expected text is Qt's own formatting of the same pattern.
    QCOMPARE(dateTimeText(moment), moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

void TestServerData::replyText_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("json");
    // In text values '/' is written as \/.
    QTest::newRow("Base64") << "ab+/9=" << QByteArray(R"({"result":[{"k":"ab+\/9="}]})");
    QTest::newRow("empty") << "" << QByteArray(R"({"result":[{"k":""}]})");
    QTest::newRow("quote and backslash") << "a\"b\\c" << QByteArray(R"({"result":[{"k":"a\"b\\c"}]})");
    QTest::newRow("Chinese") << "样品" << QByteArray(R"({"result":[{"k":"\u6837\u54C1"}]})");
    QTest::newRow("controls") << "a\tb\n\x01" << QByteArray(R"({"result":[{"k":"a\tb\n\u0001"}]})");
    // DEL (0x7f) is written as the raw byte.
    QTest::newRow("delete kept") << "a\x7f" << QByteArray("{\"result\":[{\"k\":\"a\x7f\"}]}");
}

void TestServerData::replyText()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, json);
    // add returns the reply, so calls chain; toJson wraps the fields in one object inside the
    // result array.
    QCOMPARE(Reply().add(QStringLiteral("k"), value).toJson(), json);
}

// A Base64 value kept as bytes is written as it is, without the escapes of a text's '/', and
// reads back as the same text.
void TestServerData::base64ReplyText_data()
{
    QTest::addColumn<QByteArray>("base64");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("no slash") << QByteArray("QUJD+w==");
    QTest::newRow("slashes first, last and together") << QByteArray("/ab//c+/");
    QTest::newRow("only slashes") << QByteArray("////");
    QByteArray bytes;
    // 37 is odd and so coprime with 256, so every 256 consecutive values of i give every byte
    // value once.
    for (int i = 0; i < 3000; ++i)
        bytes += char(i * 37);
    // Standard Base64, whose alphabet includes '+' and '/'.
    QTest::newRow("3000 bytes of every value") << bytes.toBase64();
}

void TestServerData::base64ReplyText()
{
    QFETCH(QByteArray, base64);
    // Base64 is ASCII, so the Latin-1 reading gives the same characters.
    const QString text = QString::fromLatin1(base64);
    Reply reply;
    reply.add(QStringLiteral("msg"), QStringLiteral("x")).addBase64(QStringLiteral("k"), base64);
    // The bytes go in unescaped, unlike the \/ a text value gets in replyText.
    QCOMPARE(reply.toJson(), R"({"result":[{"msg":"x","k":")" + base64 + R"("}]})");
    // Parsing the JSON back must turn the unescaped slashes into the same text.
    const std::optional<JsonFields> read = readReplyObject(reply.toJson());
    QVERIFY(read);
    QCOMPARE(read->text(u"k"), std::optional<QString>(text));
    // The reply itself also gives the bytes back as text.
    QCOMPARE(reply.text(QStringLiteral("k")), text);
    // A later add of the key replaces the bytes.
    QCOMPARE(reply.add(QStringLiteral("k"), QStringLiteral("t")).text(QStringLiteral("k")), QStringLiteral("t"));
}

// Runs with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestServerData)
#include "tst_ServerData.moc"
