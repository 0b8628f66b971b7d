/*
 * Tests for the data-set stream: tables written by writeDataSetStream are read back by
 * readDataSetStream, and hand-built JSON streams check how each value form, text, date and member
 * is read. The helpers column and stream build the JSON pieces that most tests splice together, so
 * their literal text is what the string replacements in the refusal tests search for. Every
 * refused stream must throw DataSetStreamError and leave the target table closed. LoadDataContent
 * is tested on Base64 text, raw or with JSON escapes. The last test reads the reader's per-thread
 * buffer sizes after a small load and after a large one.
 */
#include "DataSetStream.h"

#include <QTest>

#include <bit>
#include <cstdlib>

namespace {

// Builds one "Column" object whose SourceName and OriginColName repeat the name. `extra` is pasted
// just before the closing brace, so it must begin with a comma, as in ",\"Size\":40"; an empty
// `extra` adds nothing.
QByteArray column(const QByteArray &name, const QByteArray &type, const QByteArray &extra = {})
{
    // Every column carries the same fixed flags and source id; only the name, the type and `extra`
    // differ between calls.
    return "{\"class\":\"Column\",\"Name\":\"" + name + "\",\"SourceName\":\"" + name
         + "\",\"SourceID\":1,\"DataType\":\"" + type + "\",\"Searchable\":true,\"AllowNull\":true,\"Base\":true"
         + ",\"OAllowNull\":true,\"OInUpdate\":true,\"OInWhere\":true,\"OriginColName\":\"" + name + "\"" + extra + "}";
}

// A whole stream with one table, its options and the lists the client skips.
QByteArray stream(const QByteArray &columns, const QByteArray &rows)
{
    // The single table is named "T". `columns` and `rows` are pasted between the list brackets as
    // they stand, so callers pass comma-joined objects without brackets, and an empty `rows` gives
    // "RowList":[]. The refusal tests search this exact text for "]}],\"RelationList\"",
    // "\"TableList\"", "\"Manager\"" and "\"ConstraintList\"", so changing it changes what those
    // tests build.
    return "{\"FDBS\":{\"Version\":15,\"Manager\":{\"UpdatesRegistry\":true,\"TableList\":[{\"class\":\"Table\","
           "\"Name\":\"T\",\"SourceName\":\"T\",\"SourceID\":1,\"TabID\":0,\"EnforceConstraints\":false,"
           "\"MinimumCapacity\":50,\"ColumnList\":["
         + columns + "],\"ConstraintList\":[],\"ViewList\":[],\"RowList\":[" + rows
         + "]}],\"RelationList\":[],\"UpdatesJournal\":{\"Changes\":[]}}}}";
}

// goodsid (Int32) first, then goodsname (WideString of size 40): the tests below index fields by
// position and check size 40, so this order and size are relied on.
QByteArray twoColumns()
{
    return column("goodsid", "Int32") + "," + column("goodsname", "WideString", ",\"Size\":40");
}

// Collects one row's values in field order, so that a whole row is compared in a single QCOMPARE
// against a vector.
std::vector<QVariant> rowValues(const MemTable &table, int row)
{
    std::vector<QVariant> values;
    for (int col = 0; col < table.fieldCount(); ++col)
        values.push_back(table.value(row, col));
    return values;
}

} // namespace

// Each slot builds its own MemTable objects, so no state passes from one test to the next.
class TestDataSetStream : public QObject {
    Q_OBJECT

private slots:
    // One row per field type, with a value at or near the edge of its range. Integers are given as
    // qint64, except UInt64 as quint64, so the typeId check in the test also checks which variant
    // type the reader hands back.
    void roundTripKeepsEveryType_data()
    {
        QTest::addColumn<FieldType>("type");
        QTest::addColumn<QVariant>("value");

        // Every byte value once, so the Blob row shows that no byte is lost or altered on the way
        // through the writer and reader.
        QByteArray allBytes;
        for (int i = 0; i < 256; ++i)
            allBytes += char(i);
        QTest::newRow("Boolean") << FieldType::Boolean << QVariant(false);
        QTest::newRow("SByte") << FieldType::SByte << QVariant(qint64(-128));
        QTest::newRow("Int16") << FieldType::Int16 << QVariant(qint64(-32768));
        QTest::newRow("Int32") << FieldType::Int32 << QVariant(qint64(2147483647));
        QTest::newRow("Int64") << FieldType::Int64 << QVariant(std::numeric_limits<qint64>::min());
        QTest::newRow("Byte") << FieldType::Byte << QVariant(qint64(255));
        QTest::newRow("UInt16") << FieldType::UInt16 << QVariant(qint64(65535));
        QTest::newRow("UInt32") << FieldType::UInt32 << QVariant(qint64(4294967295LL));
        QTest::newRow("UInt64") << FieldType::UInt64 << QVariant(std::numeric_limits<quint64>::max());
        QTest::newRow("Single") << FieldType::Single << QVariant(0.25);
        QTest::newRow("Double") << FieldType::Double << QVariant(1.0 / 3);
        QTest::newRow("Extended") << FieldType::Extended << QVariant(-6.02214076e23);
        QTest::newRow("Currency") << FieldType::Currency << QVariant(12345.6789);
        QTest::newRow("BCD") << FieldType::BCD << QVariant(0.1);
        QTest::newRow("FmtBCD") << FieldType::FmtBCD << QVariant(-0.000001);
        // Year 1 and 9999-12-31 sit at the two ends of the date range; 2024-02-29 below is a leap
        // day.
        QTest::newRow("DateTime") << FieldType::DateTime << QVariant(QDateTime(QDate(1, 1, 1), QTime(0, 0, 1)));
        QTest::newRow("DateTimeStamp") << FieldType::DateTimeStamp << QVariant(QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59)));
        QTest::newRow("Date") << FieldType::Date << QVariant(QDate(2024, 2, 29));
        QTest::newRow("Time") << FieldType::Time << QVariant(QTime(23, 59, 59));
        // A negative time is held as signed milliseconds: -3723000 ms is -(3600 + 120 + 3) s, that
        // is minus 1 h 2 min 3 s.
        QTest::newRow("Time negative") << FieldType::Time << QVariant(qint64(-3723000));
        QTest::newRow("AnsiString") << FieldType::AnsiString << QVariant(QStringLiteral("tab\there"));
        QTest::newRow("Memo") << FieldType::Memo << QVariant(QStringLiteral("a\r\nb \"quoted\" back\\slash /"));
        QTest::newRow("HMemo") << FieldType::HMemo << QVariant(QStringLiteral("\x01\x1f"));
        QTest::newRow("WideString") << FieldType::WideString << QVariant(QStringLiteral("样品编号 It's 😀"));
        // An empty, non-null text: the second row of each test is null, so this row checks that
        // empty and null stay apart.
        QTest::newRow("WideString empty") << FieldType::WideString << QVariant(QString(""));
        QTest::newRow("WideMemo") << FieldType::WideMemo << QVariant(QStringLiteral("备注\n第二行"));
        QTest::newRow("XML") << FieldType::XML << QVariant(QStringLiteral("<a b=\"1\"/>"));
        QTest::newRow("WideHMemo") << FieldType::WideHMemo << QVariant(QStringLiteral("x"));
        QTest::newRow("ByteString") << FieldType::ByteString << QVariant(QByteArray("\x00\x7f", 2));
        QTest::newRow("Blob") << FieldType::Blob << QVariant(allBytes);
        QTest::newRow("HBlob empty") << FieldType::HBlob << QVariant(QByteArray(""));
        QTest::newRow("HBFile") << FieldType::HBFile << QVariant(QByteArray("PK\x03\x04"));
        QTest::newRow("GUID") << FieldType::GUID << QVariant(QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"));
    }

    // The Value field is given size 20, precision 18, scale 4 and non-default flags so that each
    // check below shows its attribute survived. Row 1 carries the value and row 2 a null; rows
    // added by appendLoadedRow must come back with no pending changes.
    void roundTripKeepsEveryType()
    {
        QFETCH(FieldType, type);
        QFETCH(QVariant, value);

        MemTable source;
        source.addField({QStringLiteral("Id"), FieldType::Int32});
        source.addField({QStringLiteral("Value"), type, 20, 18, 4, true, false});
        source.open();
        source.appendLoadedRow({qint64(1), value});
        source.appendLoadedRow({qint64(2), QVariant()});

        MemTable target;
        // The writer's output goes straight to the reader, with no Base64 step between them.
        readDataSetStream(writeDataSetStream(source), target);
        QCOMPARE(target.fieldCount(), 2);
        QCOMPARE(target.field(1).name, QStringLiteral("Value"));
        QCOMPARE(target.field(1).type, type);
        QCOMPARE(target.field(1).size, 20);
        QCOMPARE(target.field(1).precision, 18);
        QCOMPARE(target.field(1).scale, 4);
        QVERIFY(target.field(1).readOnly);
        QCOMPARE(target.rowCount(), 2);
        QCOMPARE(target.value(0, 1), value);
        // QVariant equality can hold between different numeric types, so the type id is compared
        // on its own to catch a value that comes back as another type.
        QCOMPARE(target.value(0, 1).typeId(), value.typeId());
        QVERIFY(target.isNull(1, 1));
        QVERIFY(!target.hasChanges());
    }

    // Three loaded rows, then one edit that sets a name to null, a deletion of the first row and
    // one appended row with only goodsid set: 3 - 1 + 1 leaves 3 rows, and the log holds all three
    // changes.
    void roundTripKeepsRowStates()
    {
        MemTable source;
        source.addField({QStringLiteral("goodsid"), FieldType::Int32});
        source.addField({QStringLiteral("goodsname"), FieldType::WideString});
        source.open();
        for (int i = 1; i <= 3; ++i)
            source.appendLoadedRow({qint64(i), QStringLiteral("n%1").arg(i)});
        source.setRecNo(1);
        source.edit();
        source.setFieldValue(u"goodsname", QVariant());
        source.post();
        source.first();
        source.deleteRow();
        source.append();
        source.setFieldValue(u"goodsid", 4);
        source.post();

        MemTable target;
        readDataSetStream(writeDataSetStream(source), target);
        QCOMPARE(target.rowCount(), 3);
        // Each expected change is looked up by its state and values rather than by position, so
        // the test does not depend on the order the log lists them in; the original values of the
        // match are then compared too.
        const auto expected = source.changes();
        const auto log = target.changes();
        QCOMPARE(log.size(), expected.size());
        for (const RowChange &change : expected) {
            const auto same = std::find_if(log.begin(), log.end(), [&](const RowChange &c) {
                return c.state == change.state && c.values == change.values;
            });
            QVERIFY2(same != log.end(), "a change was lost");
            QCOMPARE(same->original, change.original);
        }
    }

    void writerUsesTheStreamForms()
    {
        MemTable table;
        table.addField({QStringLiteral("goodsid"), FieldType::Int32});
        table.addField({QStringLiteral("remark"), FieldType::WideString});
        table.addField({QStringLiteral("billdate"), FieldType::DateTimeStamp});
        table.addField({QStringLiteral("ok"), FieldType::Boolean});
        table.addField({QStringLiteral("price"), FieldType::Currency});
        table.addField({QStringLiteral("empty"), FieldType::WideString});
        table.open();
        table.appendLoadedRow({qint64(7), QStringLiteral("a\"b\\\x01样"), QDateTime(QDate(2024, 1, 31), QTime(10, 11, 12)),
                               true, 2.5, QVariant()});
        const QByteArray json = writeDataSetStream(table, QStringLiteral("goods"));
        QVERIFY(json.startsWith("{\"FDBS\":{\"Version\":15,\"Manager\":{"));
        QVERIFY(json.contains("\"Name\":\"goods\""));
        QVERIFY(json.contains("\"DataType\":\"DateTimeStamp\""));
        QVERIFY2(json.contains("\"RowList\":[{\"RowID\":0,\"Original\":{\"goodsid\":7,\"remark\":\"a\\\"b\\\\\\u0001"
                               "\xE6\xA0\xB7\",\"billdate\":\"20240131T101112\",\"ok\":true,\"price\":2.5}}]"),
                 json.constData());
    }

    // The writer looks at texts eight bytes at a time: each character it must escape (and
    // UTF-8 beside it, whose high bytes must not pass for one) at every place of a word, in
    // texts that end at every place of the words after it, and a field name to escape.
    void writtenTextsReadBackAsTheyWere()
    {
        // A mix of characters JSON requires escaped (quote, backslash and three control
        // characters) and ones it does not (a Chinese character, '/', space).
        const QString specials[] = {QStringLiteral("\""), QStringLiteral("\\"), QStringLiteral("\x01"),
                                    QStringLiteral("\n"), QStringLiteral("\x1F"), QStringLiteral("样"),
                                    QStringLiteral("/"), QStringLiteral(" ")};
        MemTable table;
        table.addField({QStringLiteral("text"), FieldType::WideMemo});
        // A field name holding a quote and a backslash, to check that names are escaped and read
        // back as well as values.
        table.addField({QStringLiteral("q\"name\\"), FieldType::WideString, 40});
        table.open();
        QStringList texts;
        // `at` runs from 0 to 16, over more than two eight-byte words, and `length` steps by 5
        // from at + 1. For example, at = 3 gives lengths 4, 9, 14, 19 and 24, so the text ends at
        // several offsets after the special character.
        for (const QString &special : specials)
            for (int at = 0; at < 17; ++at)
                for (int length = at + 1; length < 27; length += 5) {
                    QString text(length, u'a');
                    text.replace(at, 1, special);
                    // Only lengths of 21 or more get the two-byte character, at length - 2 (at
                    // least 19), which is always past `at` (at most 16), so it never overwrites
                    // the special character.
                    if (length > 20)
                        text[length - 2] = QChar(0x00E9);   // two UTF-8 bytes late in the text
                    texts << text;
                }
        // The texts are at most 26 characters long, so left(40) keeps each whole while still
        // fitting the field's size of 40.
        for (const QString &text : texts)
            table.appendLoadedRow({text, text.left(40)});
        MemTable back;
        readDataSetStream(writeDataSetStream(table), back);
        QCOMPARE(back.field(1).name, QStringLiteral("q\"name\\"));
        // Rows come back in the order they were appended, so row i is compared with texts[i].
        QCOMPARE(back.rowCount(), int(texts.size()));
        for (int row = 0; row < back.rowCount(); ++row) {
            QCOMPARE(back.value(row, 0).toString(), texts[row]);
            QCOMPARE(back.value(row, 1).toString(), texts[row].left(40));
        }
    }

    // Each row gives a column type, the raw JSON text of one value and the variant the reader must
    // produce for it.
    void valueForms_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QVariant>("expected");

        QTest::newRow("boolean") << QByteArray("Boolean") << QByteArray("true") << QVariant(true);
        // -(2^53 + 1) has no exact double, so this value only survives if it is read as an integer
        // rather than through a double.
        QTest::newRow("integer") << QByteArray("Int64") << QByteArray("-9007199254740993") << QVariant(qint64(-9007199254740993LL));
        QTest::newRow("UInt64 above Int64") << QByteArray("UInt64") << QByteArray("18446744073709551615")
                                            << QVariant(std::numeric_limits<quint64>::max());
        QTest::newRow("float") << QByteArray("Double") << QByteArray("1.25") << QVariant(1.25);
        // A Currency value written without a fraction still comes back as the double 3.0.
        QTest::newRow("float written as integer") << QByteArray("Currency") << QByteArray("3") << QVariant(3.0);
        QTest::newRow("float with exponent") << QByteArray("Extended") << QByteArray("-1.5E-3") << QVariant(-0.0015);
        QTest::newRow("date-time stamp with time") << QByteArray("DateTimeStamp") << QByteArray("\"20240131T235959\"")
                                                   << QVariant(QDateTime(QDate(2024, 1, 31), QTime(23, 59, 59)));
        // A stamp holding only a date reads as that day at midnight.
        QTest::newRow("date-time stamp as date") << QByteArray("DateTimeStamp") << QByteArray("\"20240131\"")
                                                 << QVariant(QDateTime(QDate(2024, 1, 31), QTime(0, 0)));
        QTest::newRow("date-time") << QByteArray("DateTime") << QByteArray("\"19991231T000001\"")
                                   << QVariant(QDateTime(QDate(1999, 12, 31), QTime(0, 0, 1)));
        QTest::newRow("date") << QByteArray("Date") << QByteArray("\"20000229\"") << QVariant(QDate(2000, 2, 29));
        QTest::newRow("time") << QByteArray("Time") << QByteArray("\"123456\"") << QVariant(QTime(12, 34, 56));
        // "-013000" is minus 1 h 30 min: -(3600 + 1800) s = -5400000 ms, held as qint64.
        QTest::newRow("negative time") << QByteArray("Time") << QByteArray("\"-013000\"") << QVariant(qint64(-5400000));
        QTest::newRow("ansi string with escapes") << QByteArray("AnsiString") << QByteArray("\"a\\u0001\\n\\\"\\/\"")
                                                  << QVariant(QStringLiteral("a\x01\n\"/"));
        QTest::newRow("wide string as UTF-8") << QByteArray("WideString") << QByteArray("\"\xE6\xA0\xB7\xE5\x93\x81\"")
                                              << QVariant(QStringLiteral("样品"));
        QTest::newRow("wide string as \\u") << QByteArray("WideMemo") << QByteArray("\"\\u6837\\uD83D\\uDE00\"")
                                            << QVariant(QStringLiteral("样😀"));
        // Hex digits in either case are accepted: "00FF7f" gives the three bytes 00, FF, 7F.
        QTest::newRow("blob") << QByteArray("Blob") << QByteArray("\"00FF7f\"") << QVariant(QByteArray("\x00\xff\x7f", 3));
        QTest::newRow("GUID") << QByteArray("GUID") << QByteArray("\"{00000000-0000-0000-0000-000000000001}\"")
                              << QVariant(QStringLiteral("{00000000-0000-0000-0000-000000000001}"));
        // A JSON null gives an invalid QVariant, whatever the column type.
        QTest::newRow("null") << QByteArray("WideString") << QByteArray("null") << QVariant();
    }

    // Wraps the value in a one-column stream (column "v") with a single row, RowID 0, under
    // "Original".
    void valueForms()
    {
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, json);
        QFETCH(QVariant, expected);
        MemTable table;
        readDataSetStream(stream(column("v", type), "{\"RowID\":0,\"Original\":{\"v\":" + json + "}}"), table);
        QCOMPARE(table.rowCount(), 1);
        QCOMPARE(table.value(0, 0), expected);
    }

    // A stream with columns and no rows still opens the table with its fields; first() reports
    // false on the empty table.
    void structureWithoutRowsOpensAnEmptyTable()
    {
        MemTable table;
        readDataSetStream(stream(twoColumns(), ""), table);
        QVERIFY(table.isOpen());
        QVERIFY(table.isEmpty());
        QCOMPARE(table.fieldCount(), 2);
        QCOMPARE(table.field(1).type, FieldType::WideString);
        QCOMPARE(table.field(1).size, 40);
        QVERIFY(!table.first());
    }

    void byteOrderMarkAndAbsentMembers()
    {
        // No "Version", no options, a column with its name and type only, a row
        // without "RowID", keys in another case and order, unknown members.
        const QByteArray json = "\xEF\xBB\xBF {\"FDBS\":{\"Manager\":{\"TableList\":[{\"class\":\"Table\",\"Extra\":[1,{}],"
                                "\"ColumnList\":[{\"Name\":\"GoodsId\",\"DataType\":\"Int32\"},"
                                "{\"Name\":\"goodsname\",\"DataType\":\"WideString\",\"Caption\":\"x\"},"
                                "{\"Name\":\"qty\",\"DataType\":\"Double\"}],"
                                "\"RowList\":[{\"Original\":{\"qty\":2,\"GOODSID\":5,\"unknown\":{\"a\":[1]}}},"
                                "{\"RowID\":1,\"RowPriorState\":\"Unchanged\",\"Original\":{}}]}]}}}\n";
        MemTable table;
        readDataSetStream(json, table);
        // A column given without "Size" gets size 0.
        QCOMPARE(table.fieldCount(), 3);
        QCOMPARE(table.field(0).size, 0);
        QCOMPARE(table.rowCount(), 2);
        // "GOODSID" finds the column "GoodsId" in any case, the integer 2 in a Double column reads
        // as 2.0, the absent goodsname is null, and the unknown member's nested object is skipped;
        // the second row's empty "Original" gives all nulls.
        QCOMPARE(rowValues(table, 0), (std::vector<QVariant>{qint64(5), QVariant(), 2.0}));
        QCOMPARE(rowValues(table, 1), (std::vector<QVariant>{QVariant(), QVariant(), QVariant()}));
        QVERIFY(!table.hasChanges());
    }

    // A second table (or list, manager, stream object) would be read against the
    // first table's columns: "b" then "a" put each value under the other's name.
    void streamsOfMoreThanOneTableAreRefused_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("message");
        const QByteArray first = stream(column("a", "Int32") + "," + column("b", "Int32"),
                                        "{\"RowID\":0,\"Original\":{\"a\":1,\"b\":2}}");
        const QByteArray secondTable = "{\"class\":\"Table\",\"ColumnList\":[" + column("b", "Int32") + ","
                                     + column("a", "Int32") + "],\"RowList\":[{\"Original\":{\"b\":3,\"a\":4}}]}";
        // Takes the text from "\"Manager\"" up to, but not including, the last two closing braces
        // (those of FDBS and of the outer object), which is the whole Manager member with its own
        // closing brace.
        const QByteArray manager = first.mid(first.indexOf("\"Manager\""), first.size() - 2 - first.indexOf("\"Manager\""));
        // Drops the outer braces, leaving the member "\"FDBS\":{...}" to be written twice in one
        // object.
        const QByteArray fdbs = first.mid(1, first.size() - 2);
        QByteArray twoTables = first;
        // "]}]," ends the row list, the table and the table list; the second table is inserted as
        // a second element of the same list.
        twoTables.replace("]}],\"RelationList\"", "]}," + secondTable + "],\"RelationList\"");
        QByteArray twoLists = first;
        // Puts a whole second TableList member, holding the second table, before the original one.
        twoLists.replace("\"TableList\"", "\"TableList\":[" + secondTable + "],\"TableList\"");
        QByteArray twoManagers = first;
        twoManagers.replace("\"Manager\"", manager + ",\"Manager\"");
        QByteArray columnsTwice = first;
        // A second ColumnList member inside the same table, placed before its ConstraintList.
        columnsTwice.replace("\"ConstraintList\"", "\"ColumnList\":[" + column("c", "Int32") + "],\"ConstraintList\"");
        // RowList comes before ColumnList in the table object, so the rows arrive while no columns
        // are known.
        QByteArray rowsFirst = "{\"FDBS\":{\"Manager\":{\"TableList\":[{\"RowList\":[],\"ColumnList\":[" + column("a", "Int32")
                             + "]}]}}}";
        QTest::newRow("second table") << twoTables << "more than one table";
        QTest::newRow("second table list") << twoLists << "more than one \"TableList\"";
        QTest::newRow("second manager") << twoManagers << "more than one \"Manager\"";
        QTest::newRow("second stream object") << "{" + fdbs + "," + fdbs + "}" << "more than one \"FDBS\"";
        QTest::newRow("second column list") << columnsTwice << "more than one \"ColumnList\"";
        QTest::newRow("rows before columns") << rowsFirst << "rows come before the columns";
    }

    // The message is matched as a substring of what(), and the table must not be left open after
    // the refusal.
    void streamsOfMoreThanOneTableAreRefused()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, message);
        MemTable table;
        try {
            readDataSetStream(json, table);
            QFAIL("the stream was read");
        } catch (const DataSetStreamError &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(message), e.what());
        }
        QVERIFY(!table.isOpen());
    }

    // Four rows are streamed, but the deleted one is not counted among the table's rows, giving 3.
    // A Modified row shows its "Current" values in the table and keeps "Original" in the log; an
    // Inserted row has only "Current"; a Deleted row's log entry holds its "Original" values. The
    // log indices checked follow the order of the rows in the stream.
    void changedRowsEnterTheChangeLog()
    {
        const QByteArray rows =
            "{\"RowID\":0,\"RowState\":\"Unchanged\",\"Original\":{\"goodsid\":1,\"goodsname\":\"a\"}},"
            "{\"RowID\":1,\"RowState\":\"Modified\",\"Original\":{\"goodsid\":2,\"goodsname\":\"old\"},"
            "\"Current\":{\"goodsid\":2,\"goodsname\":\"new\"}},"
            "{\"RowID\":2,\"RowState\":\"Inserted\",\"Current\":{\"goodsid\":3,\"goodsname\":\"added\"}},"
            "{\"RowID\":3,\"RowState\":\"Deleted\",\"Original\":{\"goodsid\":4,\"goodsname\":\"gone\"}}";
        MemTable table;
        readDataSetStream(stream(twoColumns(), rows), table);
        QCOMPARE(table.rowCount(), 3);
        QCOMPARE(table.rowState(0), RowState::Unchanged);
        QCOMPARE(table.value(1, 1), QVariant(QStringLiteral("new")));
        const auto log = table.changes();
        QCOMPARE(log.size(), size_t(3));
        QCOMPARE(log[0].state, RowState::Modified);
        QCOMPARE(log[0].original[1], QVariant(QStringLiteral("old")));
        QCOMPARE(log[1].state, RowState::Inserted);
        QCOMPARE(log[1].values[1], QVariant(QStringLiteral("added")));
        QCOMPARE(log[2].state, RowState::Deleted);
        QCOMPARE(log[2].values[0], QVariant(qint64(4)));
    }

    // Each row names one flaw; every stream must be refused.
    void brokenStreamsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("json");
        const QByteArray row = "{\"RowID\":0,\"Original\":{\"goodsid\":1}}";
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not JSON") << QByteArray("hello");
        QTest::newRow("array") << QByteArray("[1,2]");
        // A lowercase "fdbs" is expected to count as no FDBS at all, while column names elsewhere
        // match in any case.
        QTest::newRow("no FDBS") << QByteArray("{\"fdbs\":{}}");
        QTest::newRow("FDBS not an object") << QByteArray("{\"FDBS\":[]}");
        QTest::newRow("no Manager") << QByteArray("{\"FDBS\":{\"Version\":15}}");
        QTest::newRow("no TableList") << QByteArray("{\"FDBS\":{\"Manager\":{}}}");
        QTest::newRow("empty TableList") << QByteArray("{\"FDBS\":{\"Manager\":{\"TableList\":[]}}}");
        QTest::newRow("text after the stream") << stream(twoColumns(), row) + " {}";
        QTest::newRow("unknown data type") << stream(column("a", "Variant"), "");
        QTest::newRow("column without type") << stream("{\"Name\":\"a\"}", "");
        // "a" and "A" count as the same name, so this is a duplicate.
        QTest::newRow("duplicate column") << stream(column("a", "Int32") + "," + column("A", "Int32"), "");
        QTest::newRow("text in integer") << stream(twoColumns(), "{\"Original\":{\"goodsid\":\"1\"}}");
        QTest::newRow("fraction in integer") << stream(twoColumns(), "{\"Original\":{\"goodsid\":1.5}}");
        // 40000 is above the Int16 maximum of 32767.
        QTest::newRow("integer out of range") << stream(column("s", "Int16"), "{\"Original\":{\"s\":40000}}");
        QTest::newRow("number in text") << stream(twoColumns(), "{\"Original\":{\"goodsname\":1}}");
        QTest::newRow("impossible date") << stream(column("d", "Date"), "{\"Original\":{\"d\":\"20231345\"}}");
        // Only seven digits where the date needs eight.
        QTest::newRow("short date") << stream(column("d", "DateTime"), "{\"Original\":{\"d\":\"2023010\"}}");
        // Hour 24 is out of range.
        QTest::newRow("bad time of day") << stream(column("d", "DateTimeStamp"), "{\"Original\":{\"d\":\"20230101T246000\"}}");
        QTest::newRow("broken hex") << stream(column("b", "Blob"), "{\"Original\":{\"b\":\"0G\"}}");
        // Three hex digits cannot make whole bytes.
        QTest::newRow("odd hex") << stream(column("b", "Blob"), "{\"Original\":{\"b\":\"ABC\"}}");
        QTest::newRow("unknown row state") << stream(twoColumns(), "{\"RowState\":\"Weird\",\"Original\":{}}");
        QTest::newRow("row not an object") << stream(twoColumns(), "[1]");
        // 0xC3 starts a two-byte UTF-8 sequence, but 0x28 is not a continuation byte.
        QTest::newRow("invalid UTF-8") << stream(twoColumns(), "{\"Original\":{\"goodsname\":\"\xC3\x28\"}}");
    }

    // The table is opened with an old field first, so `!isOpen()` after the throw shows that a
    // failed read closes a table that was open.
    void brokenStreamsAreRefused()
    {
        QFETCH(QByteArray, json);
        MemTable table;
        table.addField({QStringLiteral("old"), FieldType::Int32});
        table.open();
        QVERIFY_THROWS_EXCEPTION(DataSetStreamError, readDataSetStream(json, table));
        QVERIFY(!table.isOpen());
    }

    // Each prefix of a valid stream, from 0 bytes up to one byte short, must be refused; a fresh
    // table is used for each prefix.
    void everyTruncatedStreamIsRefused()
    {
        MemTable source;
        source.addField({QStringLiteral("id"), FieldType::Int32});
        source.addField({QStringLiteral("name"), FieldType::WideString});
        source.addField({QStringLiteral("at"), FieldType::DateTime});
        source.open();
        source.appendLoadedRow({qint64(1), QStringLiteral("样品"), QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9))});
        const QByteArray json = writeDataSetStream(source);
        for (qsizetype length = 0; length < json.size(); ++length) {
            MemTable table;
            QVERIFY_THROWS_EXCEPTION(DataSetStreamError, readDataSetStream(json.left(length), table));
        }
    }

    // One stream with two rows, turned into Base64 several ways; each row says whether
    // LoadDataContent must accept it.
    void loadDataContent_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("loaded");

        QByteArray json = stream(twoColumns(), "{\"RowID\":0,\"Original\":{\"goodsid\":1}},"
                                               "{\"RowID\":1,\"Original\":{\"goodsid\":2}}");
        if (json.size() % 3 == 0)
            json += '\n';   // so that the Base64 text ends with "="
        // Three more bytes leave size % 3 unchanged, so the padding chosen above still holds after
        // this prepend.
        json.prepend("\xEF\xBB\xBF");   // a byte-order mark, whose Base64 "77u/" holds a "/"
        const QByteArray base64 = json.toBase64();
        QVERIFY(base64.contains('/'));
        QByteArray wrapped, escapedBreaks;
        // Wraps at 76 characters, once with real CR LF and once with the two JSON escapes written
        // as text; the last line ends with a break too.
        for (qsizetype i = 0; i < base64.size(); i += 76) {
            wrapped += base64.mid(i, 76) + "\r\n";
            escapedBreaks += base64.mid(i, 76) + "\\r\\n";
        }
        QByteArray escapedSlashes = base64;
        escapedSlashes.replace("/", "\\/");
        // Empty text gives false rather than throwing, unlike the blank text in
        // brokenContentThrows.
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("plain") << base64 << true;
        QTest::newRow("with line breaks") << wrapped << true;
        QTest::newRow("with escaped line breaks") << escapedBreaks << true;
        QTest::newRow("with escaped slashes") << escapedSlashes << true;
        QTest::newRow("with a slash as \\u002f")
            << QByteArray(escapedSlashes).replace("\\/", "\\u002f") << true;
    }

    // The table starts open with one row in an unrelated field. On success it holds the stream's
    // two rows with the record at row 0 (goodsid 1); when the load is refused it ends closed with
    // no rows, so the old content is gone either way.
    void loadDataContent()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, loaded);
        MemTable table;
        table.addField({QStringLiteral("old"), FieldType::Int32});
        table.open();
        table.appendLoadedRow({qint64(9)});
        QCOMPARE(LoadDataContent(text, table), loaded);
        QCOMPARE(table.isOpen(), loaded);
        QCOMPARE(table.rowCount(), loaded ? 2 : 0);
        if (loaded) {
            QCOMPARE(table.recNo(), 0);
            QCOMPARE(table.fieldValue(u"goodsid"), QVariant(qint64(1)));
        }
    }

    // A table loaded again keeps its fields only when the stream has the same columns; either
    // way it holds the second stream's rows alone.
    void loadingAgainReplacesTheRows_data()
    {
        QTest::addColumn<QByteArray>("columns");
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<QVariantList>("expected");   // the second stream's cells, row by row
        const QByteArray nameAndId = column("goodsname", "WideString", ",\"Size\":40") + "," + column("goodsid", "Int32");
        // Row 0 sets only goodsname and row 1 only goodsid, so the cells row by row are null, "b",
        // 7, null.
        QTest::newRow("same columns, nulls where values were")
            << twoColumns() << QByteArray("{\"RowID\":0,\"Original\":{\"goodsname\":\"b\"}},"
                                          "{\"RowID\":1,\"Original\":{\"goodsid\":7}}")
            << QVariantList{QVariant(), QStringLiteral("b"), qint64(7), QVariant()};
        // The fields follow the second stream's order, so each row's cells run goodsname, then
        // goodsid.
        QTest::newRow("columns in another order")
            << nameAndId << QByteArray("{\"RowID\":0,\"Original\":{\"goodsname\":\"b\",\"goodsid\":7}}")
            << QVariantList{QStringLiteral("b"), qint64(7)};
        // Size 20 against the first load's 40 makes the columns differ, so the fields are
        // replaced.
        QTest::newRow("a column of another size")
            << column("goodsid", "Int32") + "," + column("goodsname", "WideString", ",\"Size\":20")
            << QByteArray("{\"RowID\":0,\"Original\":{\"goodsid\":7}}") << QVariantList{qint64(7), QVariant()};
        // No rows: rowCount() * fieldCount() is 0, matching the empty list.
        QTest::newRow("no rows") << twoColumns() << QByteArray() << QVariantList{};
    }

    // The first load has 100 rows, all named "first", so a left-over row would show up. The second
    // stream is also read into a fresh table, and the reloaded table's fields must equal that
    // table's fields one by one.
    void loadingAgainReplacesTheRows()
    {
        QFETCH(QByteArray, columns);
        QFETCH(QByteArray, rows);
        QFETCH(QVariantList, expected);
        QByteArray first;
        for (int row = 0; row < 100; ++row)
            first += QByteArray(row ? "," : "") + "{\"RowID\":" + QByteArray::number(row)
                   + ",\"Original\":{\"goodsid\":" + QByteArray::number(row) + ",\"goodsname\":\"first\"}}";
        MemTable table;
        readDataSetStream(stream(twoColumns(), first), table);
        const QByteArray second = stream(columns, rows);
        readDataSetStream(second, table);
        MemTable fresh;
        readDataSetStream(second, fresh);
        QCOMPARE(table.fieldCount(), fresh.fieldCount());
        for (int col = 0; col < table.fieldCount(); ++col)
            QVERIFY(table.field(col) == fresh.field(col));
        QCOMPARE(table.rowCount() * table.fieldCount(), int(expected.size()));
        for (int row = 0; row < table.rowCount(); ++row)
            for (int col = 0; col < table.fieldCount(); ++col)
                QCOMPARE(table.value(row, col), expected[row * table.fieldCount() + col]);
    }

    // Texts LoadDataContent must reject by throwing: bad characters, misplaced padding, escapes
    // that are no JSON or stand for characters outside Base64, and Base64 that decodes to
    // something other than a stream.
    void brokenContentThrows_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("not Base64") << QByteArray("@@@@");
        QTest::newRow("padding inside") << QByteArray("QUJD=QUJD");
        // Blank text throws, unlike the empty text in loadDataContent_data, which gives false.
        QTest::newRow("blank") << QByteArray("   ");
        QTest::newRow("non-Latin character") << QStringLiteral("QUJ样").toUtf8();
        QTest::newRow("escaped non-Latin character") << QByteArray("QUJ\\u6837");
        QTest::newRow("escaped quote") << QByteArray("QU\\\"JD");
        QTest::newRow("unknown escape") << QByteArray("QUJ\\D");
        QTest::newRow("cut escape") << QByteArray("QUJD\\u00");
        QTest::newRow("lone backslash at the end") << QByteArray("QUJD\\");
        QTest::newRow("decodes to text") << QByteArray("not a stream").toBase64();
        QTest::newRow("decodes to JSON without FDBS") << QByteArray("{\"a\":1}").toBase64();
    }

    // The target is never opened beforehand, and it must still be closed after the throw.
    void brokenContentThrows()
    {
        QFETCH(QByteArray, text);
        MemTable table;
        QVERIFY_THROWS_EXCEPTION(DataSetStreamError, LoadDataContent(text, table));
        QVERIFY(!table.isOpen());
    }

    // Plain numbers are read from their text, every other form by the JSON parser: the two
    // must give the same double to the last bit, and refuse the same texts.
    void numbersReadAsTheParserReadsThem_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("valid");

        const QList<QByteArray> decimals = {
            "0", "-0", "0.0", "-0.0", "7", "1.25", "-1249.625", "0.1", "0.000001", "123456.789",
            "4503599627370497.5",   // 17 digits, more than a double's 53 bits
            "2658408702877249.3",   // its digits as a double, then divided, round wrongly
            "9007199254740993",     // 2^53 + 1
            "9007199254740992", "123456789012345678", "1234567890123456789", "0.30000000000000004",
            "1.7976931348623157e308", "5e-324", "1E3", "-2.5e-2"};
        for (const QByteArray &text : decimals)
            QTest::newRow("Double " + text) << QByteArray("Double") << text << true;
        const QList<QByteArray> integers = {"0", "-0", "42", "-42", "123456789012345678", "-123456789012345678",
                                            "1234567890123456789", "9223372036854775807", "-9223372036854775808"};
        for (const QByteArray &text : integers)
            QTest::newRow("Int64 " + text) << QByteArray("Int64") << text << true;
        // Leading zeros, a lone minus, a trailing or leading dot, an exponent without digits, a
        // plus sign, trailing letters and hex are all outside JSON's number grammar.
        const QList<QByteArray> refused = {"01", "-01", "00", "-", "1.", ".5", "1.5e", "+1", "1x", "0x10"};
        for (const QByteArray &text : refused) {
            QTest::newRow("Double refuses " + text) << QByteArray("Double") << text << false;
            QTest::newRow("Int64 refuses " + text) << QByteArray("Int64") << text << false;
        }
        QTest::newRow("Int64 refuses a fraction") << QByteArray("Int64") << QByteArray("1.0") << false;
        QTest::newRow("Int64 refuses an exponent") << QByteArray("Int64") << QByteArray("1e3") << false;
        // 2^63 is one past the largest Int64.
        QTest::newRow("Int64 refuses 2^63") << QByteArray("Int64") << QByteArray("9223372036854775808") << false;
        QTest::newRow("Double refuses a string") << QByteArray("Double") << QByteArray("\"1\"") << false;
    }

    // Each valid text is compared with the C library's own reading of it; invalid ones must throw.
    void numbersReadAsTheParserReadsThem()
    {
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, json);
        QFETCH(bool, valid);
        // Spaces around the value, as a pretty-printed stream has them.
        const QByteArray data = stream(column("v", type), "{\"RowID\":0,\"Original\":{\"v\": " + json + " \n}}");
        MemTable table;
        if (!valid) {
            QVERIFY_THROWS_EXCEPTION(DataSetStreamError, readDataSetStream(data, table));
            return;
        }
        readDataSetStream(data, table);
        const QVariant value = table.value(0, 0);
        if (type == "Int64") {
            // strtoll reads "-0" as 0, and the value must match that.
            QCOMPARE(value.toLongLong(), std::strtoll(json.constData(), nullptr, 10));
        } else {
            const double expected = std::strtod(json.constData(), nullptr);   // correctly rounded
            // The bits are compared, because QCOMPARE on doubles allows a small difference; this
            // also tells "-0" (negative zero) apart from "0".
            QCOMPARE(std::bit_cast<quint64>(value.toDouble()), std::bit_cast<quint64>(expected));
        }
    }

    // Texts without escapes are taken as they stand, the others unescaped by the parser.
    void textsWithAndWithoutEscapes_data()
    {
        // Each row is the raw JSON text of a string value and the text it must read as.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QByteArray("\"\"") << QString("");
        QTest::newRow("ASCII") << QByteArray("\"Sample 12\"") << QStringLiteral("Sample 12");
        QTest::newRow("Chinese") << QByteArray("\"\xE6\xB7\xB1\xE5\x9C\xB3\"") << QStringLiteral("深圳");
        QTest::newRow("four-byte UTF-8") << QByteArray("\"\xF0\x9F\x98\x80!\"") << QStringLiteral("😀!");
        QTest::newRow("escaped quote first") << QByteArray("\"\\\"new\"") << QStringLiteral("\"new");
        QTest::newRow("escaped quote last") << QByteArray("\"It's \\\"new\\\"\"") << QStringLiteral("It's \"new\"");
        QTest::newRow("only an escape") << QByteArray("\"\\\\\"") << QStringLiteral("\\");
        QTest::newRow("escaped Chinese beside UTF-8") << QByteArray("\"\\u6837\xE5\x93\x81\"") << QStringLiteral("样品");
        // Characters that end JSON values outside a string must not end it inside one.
        QTest::newRow("characters JSON names") << QByteArray("\"a,b:c}d]e{f[\"") << QStringLiteral("a,b:c}d]e{f[");
        // Whitespace after the closing quote and before the comma is skipped.
        QTest::newRow("spaces behind") << QByteArray("\"x\"  \r\n\t") << QStringLiteral("x");
    }

    // The Int32 column after the text checks that reading goes on at the right place once the
    // string has been read.
    void textsWithAndWithoutEscapes()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        MemTable table;
        readDataSetStream(stream(column("t", "WideString") + "," + column("n", "Int32"),
                                 "{\"RowID\":0,\"Original\":{\"t\":" + json + ",\"n\":5}}"),
                          table);
        QCOMPARE(table.value(0, 0), QVariant(expected));
        QCOMPARE(table.value(0, 1), QVariant(qint64(5)));
    }

    // Every day of the years where the calendar's rules bite, read as QDate counts them.
    void everyDateOfTheCalendarsEdges()
    {
        QByteArray rows;
        std::vector<QDate> days;
        // Of these years, 100, 1900 and 2100 are century years without 29 February under the
        // Gregorian rule, 2000 and 2024 are leap years, and 1 and 9999 are the range's ends.
        for (const int year : {1, 4, 100, 1582, 1900, 2000, 2024, 2100, 9999}) {
            // The loop stops when the date turns invalid or runs into the next year, so each year
            // contributes all of its days.
            for (QDate day(year, 1, 1); day.isValid() && day.year() == year; day = day.addDays(1)) {
                if (!rows.isEmpty())
                    rows += ',';
                // RowID is the number of days collected so far, which keeps row ids in order, and
                // each row pairs the date with a stamp of the same day at 23:59:58.
                rows += "{\"RowID\":" + QByteArray::number(days.size()) + ",\"Original\":{\"d\":\""
                      + day.toString(QStringLiteral("yyyyMMdd")).toLatin1() + "\",\"t\":\""
                      + day.toString(QStringLiteral("yyyyMMdd")).toLatin1() + "T235958\"}}";
                days.push_back(day);
            }
        }
        MemTable table;
        readDataSetStream(stream(column("d", "Date") + "," + column("t", "DateTimeStamp"), rows), table);
        QCOMPARE(table.rowCount(), int(days.size()));
        for (int row = 0; row < table.rowCount(); ++row) {
            QCOMPARE(table.value(row, 0), QVariant(days[size_t(row)]));
            QCOMPARE(table.value(row, 1), QVariant(QDateTime(days[size_t(row)], QTime(23, 59, 58))));
        }
    }

    void impossibleDatesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("text");
        // 29 February in years without it, year 0000, 31 April, month 13, month or day 00, a
        // letter in the date, second 60, hour 24, a space or lowercase 't' for 'T', a five-digit
        // time, stray characters in the time, separators, an empty text, and a text of non-ASCII
        // bytes.
        for (const QByteArray &text : {QByteArray("19000229"), QByteArray("21000229"), QByteArray("20230229"),
                                       QByteArray("00000101"), QByteArray("20230431"), QByteArray("20231301"),
                                       QByteArray("20230010"), QByteArray("20230100"), QByteArray("2023010a"),
                                       QByteArray("20230101T235960"), QByteArray("20230101T240000"),
                                       QByteArray("20230101 120000"), QByteArray("20230101T12000"), QByteArray(""),
                                       QByteArray("20230101T12a000"), QByteArray("20230101T12000:"),
                                       QByteArray("20230101t120000"), QByteArray("2023/101"), QByteArray("2023-1-1"),
                                       QByteArray("\xEF\xBC\x92\xEF\xBC\x90\xEF\xBC\x92\xEF\xBC\x93")})
            QTest::newRow(text.isEmpty() ? "empty" : text.constData()) << text;
    }

    // Each text goes into a DateTime column and must be refused.
    void impossibleDatesAreRefused()
    {
        QFETCH(QByteArray, text);
        MemTable table;
        QVERIFY_THROWS_EXCEPTION(
            DataSetStreamError,
            readDataSetStream(stream(column("d", "DateTime"), "{\"Original\":{\"d\":\"" + text + "\"}}"), table));
    }

    // Names around the eight-byte words they are compared in, names that begin others,
    // members out of column order, in another case, or naming no column.
    void membersFindTheirColumns()
    {
        // Name lengths 1, 2, 7, 8, 9, 16 and 17 sit around the eight-byte words, each shorter name
        // begins the longer ones, and the last name holds an escaped quote.
        const QList<QByteArray> names = {"a", "ab", "abcdefg", "abcdefgh", "abcdefghi", "abcdefghijklmnop",
                                         "abcdefghijklmnopq", "q\\\"uote"};
        QByteArray columns;
        for (const QByteArray &name : names)
            columns += (columns.isEmpty() ? "" : ",") + column(name, "Int32");
        // "ABCDEFGH" is the fourth column in another case, "other" names no column and is ignored,
        // and "abcdefghi" is absent, so column 5 reads null.
        const QByteArray row = "{\"RowID\":0,\"Original\":{\"abcdefghijklmnopq\":7,\"ab\":2,\"other\":99,"
                               "\"ABCDEFGH\":4,\"a\":1,\"abcdefghijklmnop\":6,\"q\\\"uote\":8,\"abcdefg\":3}}";
        MemTable table;
        readDataSetStream(stream(columns, row), table);
        QCOMPARE(table.fieldCount(), names.size());
        const QList<QVariant> expected = {qint64(1), qint64(2), qint64(3), qint64(4), QVariant(), qint64(6),
                                          qint64(7), qint64(8)};
        for (int col = 0; col < table.fieldCount(); ++col)
            QCOMPARE(table.value(0, col), expected[col]);
    }

    // The writer's Base64 form, with non-ASCII text, must be accepted by LoadDataContent and read
    // back unchanged.
    void base64RoundTrip()
    {
        MemTable source;
        source.addField({QStringLiteral("name"), FieldType::WideString});
        source.open();
        source.appendLoadedRow({QStringLiteral("名称")});
        MemTable target;
        QVERIFY(LoadDataContent(dataSetToBase64Bytes(source), target));
        QCOMPARE(target.fieldValue(u"name"), QVariant(QStringLiteral("名称")));
    }

    // A small load keeps the reader's room for the next one; a large one gives it back, so that
    // one large list does not stay held twice over.
    void aLargeLoadGivesItsRoomBack()
    {
        // Builds one WideMemo row of `textBytes` x's, sends it through dataSetToBase64Bytes and
        // LoadDataContent, and checks that the whole text came back.
        const auto loadOf = [](qsizetype textBytes) {
            MemTable source;
            source.addField({QStringLiteral("memo"), FieldType::WideMemo});
            source.open();
            source.appendLoadedRow({QString(textBytes, u'x')});
            const QByteArray content = dataSetToBase64Bytes(source);
            MemTable target;
            QVERIFY(LoadDataContent(content, target));
            QCOMPARE(target.fieldValue(u"memo").toString().size(), textBytes);
        };
        loadOf(1000);
        // Read on the test's own thread, the room kept after a 1000-character load must exceed
        // 1000 in both the decode buffer and the parser.
        const DataSetReaderRoom small = DataSetReaderRoomOfThread();
        QVERIFY(small.decodeBuffer > 1000);
        QVERIFY(small.parser > 1000);
        // A load twice DataSetReaderKeptRoom in size must leave each part's room no larger than
        // DataSetReaderKeptRoom.
        loadOf(2 * DataSetReaderKeptRoom);
        const DataSetReaderRoom large = DataSetReaderRoomOfThread();
        QVERIFY2(large.decodeBuffer <= DataSetReaderKeptRoom, QByteArray::number(large.decodeBuffer));
        QVERIFY2(large.parser <= DataSetReaderKeptRoom, QByteArray::number(large.parser));
    }
};

// Runs the slots without creating an application object; the .moc include is required because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_APPLESS_MAIN(TestDataSetStream)
#include "tst_datasetstream.moc"
