/*
 * Exercises MemTable, an in-memory table of typed fields with a row cursor, edit and append
 * buffers and a change log, through Qt Test slots that each build their own table. Most tests
 * start from Fixture, whose three loaded rows count as Unchanged. They then drive the cursor,
 * edits, posts, deletes and loads, and check stored values, row states and the entries changes()
 * returns. Fields are added before open(), and setFieldValue is only used after edit() or
 * append(). Calls that fail are expected to throw MemTableError, and a refused value leaves the
 * cell as it was.
 */
#include "MemTable.h"

#include <QTest>

// A small table: id (key), name, qty, loaded with three unchanged rows.
class Fixture {
public:
    // Field names are written in mixed case and looked up in other cases, which the case-blind
    // lookup tests rely on. Birch's qty is loaded as an invalid QVariant, so row 1 holds a null
    // there.
    Fixture()
    {
        // Int32 values come back from value() as qint64, as the comparisons with qint64(1) and
        // qint64(2) in the tests show.
        table.addField({QStringLiteral("GoodsId"), FieldType::Int32});
        // The third member, 40, is the size that copyFrom carries over to the copy, where it is
        // checked as field(1).size.
        table.addField({QStringLiteral("goodsname"), FieldType::WideString, 40});
        table.addField({QStringLiteral("qty"), FieldType::Double});
        table.open();
        // appendLoadedRow without a state argument adds the row as Unchanged, so none of these
        // rows appears in changes().
        table.appendLoadedRow({qint64(1), QStringLiteral("Ash"), 1.5});
        table.appendLoadedRow({qint64(2), QStringLiteral("Birch"), QVariant()});
        table.appendLoadedRow({qint64(3), QStringLiteral("Cedar"), 3.0});
        // The cursor is left on Ash, row 0, which tests that call edit() or deleteRow() without
        // moving act on.
        table.first();
    }
    // Each test constructs its own Fixture, so edits made in one test never reach another.
    MemTable table;
};

// QTest runs each private slot as one test case; a slot with a _data twin runs once per newRow and
// reads that row's columns by name with QFETCH.
class TestDataMemTable : public QObject {
    Q_OBJECT

private slots:
    // Name lookup ignores case for reading and for adding: a second field differing only in case
    // is refused. An unknown name gives -1 from fieldIndex but throws from fieldValue.
    void fieldsAreFoundWithoutRegardToCase()
    {
        Fixture f;
        QCOMPARE(f.table.fieldIndex(u"goodsid"), 0);
        QCOMPARE(f.table.fieldIndex(u"GOODSNAME"), 1);
        QCOMPARE(f.table.fieldIndex(u"missing"), -1);
        QCOMPARE(f.table.fieldValue(u"GOODSNAME"), QVariant(QStringLiteral("Ash")));
        QVERIFY_THROWS_EXCEPTION(MemTableError, f.table.addField({QStringLiteral("GOODSID"), FieldType::Int64}));
        QVERIFY_THROWS_EXCEPTION(MemTableError, f.table.fieldValue(u"missing"));
    }

    // Each row gives the field type, the value passed to setFieldValue, the QVariant value() must
    // return (also compared by type id) and the text fieldText must show. Signed integer kinds and
    // unsigned ones up to UInt32 are expected back as qint64, while UInt64 keeps quint64 so its
    // maximum survives.
    void everyTypeKeepsItsValue_data()
    {
        QTest::addColumn<FieldType>("type");
        QTest::addColumn<QVariant>("input");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("text");

        // One instant reused so DateTime keeps it whole while a Date field keeps only its day.
        const QDateTime moment(QDate(2024, 1, 31), QTime(23, 59, 58));
        QTest::newRow("Boolean") << FieldType::Boolean << QVariant(true) << QVariant(true) << "True";
        QTest::newRow("SByte") << FieldType::SByte << QVariant(-128) << QVariant(qint64(-128)) << "-128";
        QTest::newRow("Int16") << FieldType::Int16 << QVariant(32767) << QVariant(qint64(32767)) << "32767";
        QTest::newRow("Int32 from text") << FieldType::Int32 << QVariant("42") << QVariant(qint64(42)) << "42";
        // 1 << 40 is 1099511627776, past the Int32 range, so this row needs a 64-bit cell.
        QTest::newRow("Int64") << FieldType::Int64 << QVariant(qint64(1) << 40) << QVariant(qint64(1) << 40) << "1099511627776";
        QTest::newRow("Byte") << FieldType::Byte << QVariant(255) << QVariant(qint64(255)) << "255";
        QTest::newRow("UInt16") << FieldType::UInt16 << QVariant(65535) << QVariant(qint64(65535)) << "65535";
        // 4294967295 is the UInt32 maximum; it is passed as long long because it does not fit a
        // signed 32-bit int.
        QTest::newRow("UInt32") << FieldType::UInt32 << QVariant(4294967295LL) << QVariant(qint64(4294967295LL)) << "4294967295";
        QTest::newRow("UInt64") << FieldType::UInt64 << QVariant(quint64(18446744073709551615ULL))
                                << QVariant(quint64(18446744073709551615ULL)) << "18446744073709551615";
        QTest::newRow("Single") << FieldType::Single << QVariant(0.5) << QVariant(0.5) << "0.5";
        // Double text shows 15 significant digits, so 1/3 reads as 0.333333333333333.
        QTest::newRow("Double") << FieldType::Double << QVariant(1.0 / 3) << QVariant(1.0 / 3) << "0.333333333333333";
        QTest::newRow("Extended") << FieldType::Extended << QVariant(-1234.5) << QVariant(-1234.5) << "-1234.5";
        QTest::newRow("Currency") << FieldType::Currency << QVariant(19.99) << QVariant(19.99) << "19.99";
        // 1e20 lies past the qint64 maximum of about 9.2e18, yet BCD text still shows it as plain
        // digits without an exponent.
        QTest::newRow("BCD large") << FieldType::BCD << QVariant(1e20) << QVariant(1e20) << "100000000000000000000";
        QTest::newRow("FmtBCD") << FieldType::FmtBCD << QVariant(0.000125) << QVariant(0.000125) << "0.000125";
        QTest::newRow("DateTime") << FieldType::DateTime << QVariant(moment) << QVariant(moment) << "2024-01-31 23:59:58";
        // A QDate given to a DateTimeStamp field is widened to a QDateTime at midnight.
        QTest::newRow("DateTimeStamp from date") << FieldType::DateTimeStamp << QVariant(QDate(2024, 2, 29))
                                                 << QVariant(QDateTime(QDate(2024, 2, 29), QTime(0, 0))) << "2024-02-29 00:00:00";
        QTest::newRow("Date from date-time") << FieldType::Date << QVariant(moment) << QVariant(QDate(2024, 1, 31)) << "2024-01-31";
        QTest::newRow("Time") << FieldType::Time << QVariant(QTime(7, 8, 9)) << QVariant(QTime(7, 8, 9)) << "07:08:09";
        // -5400000 ms is minus one and a half hours; a Time field also takes a signed millisecond
        // count, keeps it as qint64 and shows it as -01:30:00.
        QTest::newRow("Time negative") << FieldType::Time << QVariant(qint64(-5400000)) << QVariant(qint64(-5400000)) << "-01:30:00";
        QTest::newRow("AnsiString") << FieldType::AnsiString << QVariant("plain") << QVariant("plain") << "plain";
        QTest::newRow("Memo") << FieldType::Memo << QVariant("line1\nline2") << QVariant("line1\nline2") << "line1\nline2";
        QTest::newRow("HMemo") << FieldType::HMemo << QVariant("h") << QVariant("h") << "h";
        QTest::newRow("WideString Chinese") << FieldType::WideString << QVariant(QStringLiteral("样品 It's"))
                                            << QVariant(QStringLiteral("样品 It's")) << QStringLiteral("样品 It's");
        // An empty string is stored as a valid, empty QString rather than null, which the isNull
        // check in the test depends on.
        QTest::newRow("WideString empty is not null") << FieldType::WideString << QVariant(QString(""))
                                                      << QVariant(QString("")) << "";
        QTest::newRow("WideMemo") << FieldType::WideMemo << QVariant("w") << QVariant("w") << "w";
        QTest::newRow("XML") << FieldType::XML << QVariant("<a/>") << QVariant("<a/>") << "<a/>";
        QTest::newRow("WideHMemo") << FieldType::WideHMemo << QVariant("x") << QVariant("x") << "x";
        // The explicit length 2 is needed because the literal starts with a zero byte that would
        // otherwise end it. Byte kinds show as uppercase hex, two digits per byte.
        QTest::newRow("ByteString") << FieldType::ByteString << QVariant(QByteArray("\x00\x01", 2))
                                    << QVariant(QByteArray("\x00\x01", 2)) << "0001";
        QTest::newRow("Blob") << FieldType::Blob << QVariant(QByteArray("\xff\x10", 2)) << QVariant(QByteArray("\xff\x10", 2)) << "FF10";
        // Empty bytes give empty text but, like the empty string, are not null.
        QTest::newRow("HBlob empty") << FieldType::HBlob << QVariant(QByteArray("")) << QVariant(QByteArray("")) << "";
        QTest::newRow("HBFile") << FieldType::HBFile << QVariant(QByteArray("z")) << QVariant(QByteArray("z")) << "7A";
        QTest::newRow("GUID") << FieldType::GUID << QVariant("{6F9619FF-8B86-D011-B42D-00C04FC964FF}")
                              << QVariant("{6F9619FF-8B86-D011-B42D-00C04FC964FF}") << "{6F9619FF-8B86-D011-B42D-00C04FC964FF}";
    }

    // Appends one row with the value and a second row left untouched, then checks that the first
    // keeps its value and type and that the second reads as null, with an invalid QVariant and
    // empty text.
    void everyTypeKeepsItsValue()
    {
        QFETCH(FieldType, type);
        QFETCH(QVariant, input);
        QFETCH(QVariant, stored);
        QFETCH(QString, text);

        MemTable table;
        table.addField({QStringLiteral("f"), type});
        table.open();
        table.append();
        // The field was added as f but is set as F, which relies on the case-blind lookup.
        table.setFieldValue(u"F", input);
        table.post();
        table.append();   // a second row stays null
        table.post();

        QCOMPARE(table.rowCount(), 2);
        QCOMPARE(table.value(0, 0), stored);
        // Comparing type ids catches a value that matches in content but is held as another
        // QVariant type.
        QCOMPARE(table.value(0, 0).typeId(), stored.typeId());
        QVERIFY(!table.isNull(0, 0));
        // fieldText reads at the cursor, so first() moves to row 0 before its text is read and
        // last() moves to row 1 for the null check.
        table.first();
        QCOMPARE(table.fieldText(0), text);
        QVERIFY(table.isNull(1, 0));
        QVERIFY(!table.value(1, 0).isValid());
        table.last();
        QCOMPARE(table.fieldText(0), QString());
    }

    // Each input lies outside what its type holds: 256 is one past the Byte maximum, 1 << 31 is
    // 2147483648, one past the Int32 maximum, and -86400000 ms is a full day, whereas the -1.5
    // hours above is accepted.
    void valuesThatDoNotFitAreRefused_data()
    {
        QTest::addColumn<FieldType>("type");
        QTest::addColumn<QVariant>("input");
        QTest::newRow("text into integer") << FieldType::Int32 << QVariant("abc");
        QTest::newRow("Byte above range") << FieldType::Byte << QVariant(256);
        QTest::newRow("UInt16 negative") << FieldType::UInt16 << QVariant(-1);
        QTest::newRow("Int32 above range") << FieldType::Int32 << QVariant(qint64(1) << 31);
        QTest::newRow("text into float") << FieldType::Double << QVariant("1,5x");
        QTest::newRow("text into date") << FieldType::Date << QVariant("yesterday");
        QTest::newRow("year 10000") << FieldType::DateTime << QVariant(QDateTime(QDate(10000, 1, 1), QTime(0, 0)));
        QTest::newRow("time beyond a day") << FieldType::Time << QVariant(qint64(-86400000));
    }

    // setFieldValue by index must throw and leave the appended row's cell null, so a refused value
    // is never partly stored.
    void valuesThatDoNotFitAreRefused()
    {
        QFETCH(FieldType, type);
        QFETCH(QVariant, input);
        MemTable table;
        table.addField({QStringLiteral("f"), type});
        table.open();
        table.append();
        QVERIFY_THROWS_EXCEPTION(MemTableError, table.setFieldValue(0, input));
        QVERIFY(!table.fieldValue(0).isValid());
    }

    // The load calls fill a row begun by beginLoadedRow without going through QVariant. loadInt on
    // SByte rejects 128, one past its maximum; loadDouble is refused for an integer field and
    // loadInt for a text field. The finished row is not logged as a change.
    void typedLoadChecksKindAndRange()
    {
        MemTable table;
        table.addField({QStringLiteral("small"), FieldType::SByte});
        table.addField({QStringLiteral("name"), FieldType::WideString});
        table.open();
        QVERIFY_THROWS_EXCEPTION(MemTableError, table.loadInt(0, 1));   // no row begun
        table.beginLoadedRow();
        QVERIFY_THROWS_EXCEPTION(MemTableError, table.loadInt(0, 128));
        QVERIFY_THROWS_EXCEPTION(MemTableError, table.loadDouble(0, 1.0));
        QVERIFY_THROWS_EXCEPTION(MemTableError, table.loadInt(1, 1));
        table.loadInt(0, -3);
        // loadText takes a byte string, and value() returns it as the QString holding the same
        // character.
        table.loadText(1, "名");
        table.endLoadedRow();
        QCOMPARE(table.value(0, 0), QVariant(qint64(-3)));
        QCOMPARE(table.value(0, 1), QVariant(QStringLiteral("名")));
        QVERIFY(!table.hasChanges());
        // Once a row holds data the table reports a positive memory use.
        QVERIFY(table.memoryUsage() > 0);
    }

    // The writer's reads without a QVariant: the cell as stored, the current value after an edit.
    void typedReadsGiveTheStoredCells()
    {
        // The loaded rows never give qty, the fourth field, so missing trailing values are left
        // null.
        MemTable table;
        table.addField({QStringLiteral("at"), FieldType::DateTime});
        table.addField({QStringLiteral("name"), FieldType::WideString});
        table.addField({QStringLiteral("pic"), FieldType::Blob});
        table.addField({QStringLiteral("qty"), FieldType::Int32});
        table.open();
        table.appendLoadedRow({QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)), QStringLiteral("名"), QByteArray("\x00\x01", 2)});
        table.appendLoadedRow({});
        // wallClock splits a date-time cell into a Julian day number and milliseconds since
        // midnight. It is empty for a null cell and throws for a field that is not a date-time or
        // for a row past the end.
        const std::optional<WallClock> moment = table.wallClock(0, 0);
        QVERIFY(moment);
        QCOMPARE(moment->julianDay, QDate(2024, 5, 6).toJulianDay());
        QCOMPARE(moment->msecsOfDay, QTime(7, 8, 9).msecsSinceStartOfDay());
        // storedBytes gives the text as stored and the raw blob bytes; a null text gives an empty
        // view, and an Int32 field such as qty throws.
        QCOMPARE(table.storedBytes(0, 1), std::string_view("名"));
        QCOMPARE(table.storedBytes(0, 2), std::string_view("\x00\x01", 2));
        QVERIFY(!table.wallClock(1, 0));
        QVERIFY(table.storedBytes(1, 1).empty());
        QVERIFY_THROWS_EXCEPTION(MemTableError, table.wallClock(0, 1));
        QVERIFY_THROWS_EXCEPTION(MemTableError, table.storedBytes(0, 3));
        QVERIFY_THROWS_EXCEPTION(MemTableError, table.wallClock(2, 0));

        // After edit() and post(), storedBytes returns the posted text rather than the loaded one.
        table.first();
        table.edit();
        table.setFieldValue(1, QStringLiteral("new"));
        table.post();
        QCOMPARE(table.storedBytes(0, 1), std::string_view("new"));
    }

    // Sums read numbers without a QVariant: the same as the value's toDouble() and, exactly,
    // toLongLong() for integers and booleans.
    void numberCellsMatchTheirValues_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<qint64>("whole");
        QTest::newRow("boolean") << int(FieldType::Boolean) << QVariant(true) << qint64(1);
        QTest::newRow("int16") << int(FieldType::Int16) << QVariant(-5) << qint64(-5);
        QTest::newRow("int64 beyond a double") << int(FieldType::Int64) << QVariant((qint64(1) << 62) + 1)
                                               << (qint64(1) << 62) + 1;
        // The UInt64 maximum has all bits set, so read as qint64 it is -1.
        QTest::newRow("uint64 max") << int(FieldType::UInt64) << QVariant(~quint64(0)) << qint64(-1);
        // For a floating field whole is expected to be 0, not 2.5 cut to 2.
        QTest::newRow("double") << int(FieldType::Double) << QVariant(2.5) << qint64(0);
    }

    // The second field makes column 1 a text field, so numberCell there must throw; row 1 is all
    // null, so numberCell on it is empty.
    void numberCellsMatchTheirValues()
    {
        QFETCH(int, type);
        QFETCH(QVariant, value);
        QFETCH(qint64, whole);
        MemTable table;
        table.addField({QStringLiteral("n"), FieldType(type)});
        table.addField({QStringLiteral("name"), FieldType::WideString});
        table.open();
        table.appendLoadedRow({value, QStringLiteral("x")});
        table.appendLoadedRow({});
        const std::optional<NumberCell> cell = table.numberCell(0, 0);
        QVERIFY(cell);
        QCOMPARE(cell->value, table.value(0, 0).toDouble());
        QCOMPARE(cell->whole, whole);
        QVERIFY(!table.numberCell(1, 0));
        QVERIFY_THROWS_EXCEPTION(MemTableError, table.numberCell(0, 1));
    }

    // Setting a value on a browsed row without edit() throws; a table that was never opened has no
    // first row and refuses append().
    void settingNeedsEditOrAppend()
    {
        Fixture f;
        QVERIFY_THROWS_EXCEPTION(MemTableError, f.table.setFieldValue(u"qty", 2.0));
        MemTable closed;
        closed.addField({QStringLiteral("a"), FieldType::Int32});
        QVERIFY(!closed.isOpen());
        QVERIFY(!closed.first());
        QVERIFY_THROWS_EXCEPTION(MemTableError, closed.append());
    }

    // The loop ends with eof set but recNo still 2, not 3. From row 0, prior() returns false, sets
    // bof and stays on row 0; setRecNo past the last row throws.
    void cursorWalksRowsInOrder()
    {
        Fixture f;
        QStringList seen;
        for (f.table.first(); !f.table.eof(); f.table.next())
            seen << f.table.fieldText(u"goodsname");
        QCOMPARE(seen, QStringList({"Ash", "Birch", "Cedar"}));
        QCOMPARE(f.table.recNo(), 2);
        QVERIFY(f.table.last());
        QVERIFY(!f.table.eof());
        QVERIFY(f.table.prior());
        QVERIFY(f.table.prior());
        QVERIFY(!f.table.bof());
        QVERIFY(!f.table.prior());
        QVERIFY(f.table.bof());
        QCOMPARE(f.table.recNo(), 0);
        f.table.setRecNo(1);
        QCOMPARE(f.table.fieldValue(u"goodsid"), QVariant(qint64(2)));
        QVERIFY_THROWS_EXCEPTION(MemTableError, f.table.setRecNo(3));
    }

    // With no rows, first() fails, eof and bof both hold, recNo is -1, fieldValue gives an invalid
    // QVariant and edit() throws.
    void emptyTableHasNoCurrentRow()
    {
        MemTable table;
        table.addField({QStringLiteral("a"), FieldType::Int32});
        table.open();
        QVERIFY(!table.first());
        QVERIFY(table.eof());
        QVERIFY(table.bof());
        QCOMPARE(table.recNo(), -1);
        QVERIFY(!table.fieldValue(0).isValid());
        QVERIFY_THROWS_EXCEPTION(MemTableError, table.edit());
    }

    // locate moves to the first matching row. Text is converted to the field's kind, text is
    // compared with case unless caseInsensitive is set, and an invalid QVariant matches a null
    // cell. A value that cannot be converted, such as x for an integer, is no match rather than an
    // error.
    void locateFindsTheFirstMatch_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("caseInsensitive");
        QTest::addColumn<int>("row");   // -1: not found, cursor stays
        QTest::newRow("integer") << "goodsid" << QVariant(3) << false << 2;
        QTest::newRow("integer as text") << "GOODSID" << QVariant("2") << false << 1;
        QTest::newRow("text exact") << "goodsname" << QVariant("Birch") << false << 1;
        QTest::newRow("text other case") << "goodsname" << QVariant("cedar") << false << -1;
        QTest::newRow("text without case") << "goodsname" << QVariant("cedar") << true << 2;
        QTest::newRow("null") << "qty" << QVariant() << false << 1;
        QTest::newRow("float") << "qty" << QVariant(3.0) << false << 2;
        QTest::newRow("value of another kind") << "goodsid" << QVariant("x") << false << -1;
        QTest::newRow("absent") << "goodsid" << QVariant(9) << false << -1;
    }

    // The cursor starts on row 1 so that a failed locate can be seen to leave it there.
    void locateFindsTheFirstMatch()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(bool, caseInsensitive);
        QFETCH(int, row);
        Fixture f;
        f.table.last();
        f.table.prior();   // start on row 1
        QCOMPARE(f.table.locate(field, value, caseInsensitive), row >= 0);
        QCOMPARE(f.table.recNo(), row >= 0 ? row : 1);
    }

    // Loaded rows count as Unchanged, so the log stays empty.
    void loadedRowsAreUnchanged()
    {
        Fixture f;
        QVERIFY(!f.table.hasChanges());
        QVERIFY(f.table.changes().empty());
        QCOMPARE(f.table.rowState(0), RowState::Unchanged);
    }

    // Deleting an Inserted row removes it from both the rows and the log, as if it had never been
    // added.
    void insertedThenDeletedLeavesNoEntry()
    {
        Fixture f;
        // The appended row becomes row 3, and after post() the cursor stays on it, so deleteRow
        // removes that row.
        f.table.append();
        f.table.setFieldValue(u"goodsid", 4);
        f.table.post();
        QCOMPARE(f.table.rowState(3), RowState::Inserted);
        f.table.deleteRow();
        QCOMPARE(f.table.rowCount(), 3);
        QVERIFY(!f.table.hasChanges());
        QVERIFY(f.table.changes().empty());
    }

    // Two posts to one row merge into one Modified entry: values hold the latest value of each
    // field, and original holds the row as loaded, including Birch's null qty.
    void modifiedTwiceGivesOneEntryWithLatestValues()
    {
        Fixture f;
        f.table.setRecNo(1);
        f.table.edit();
        f.table.setFieldValue(u"qty", 7.0);
        f.table.post();
        f.table.edit();
        f.table.setFieldValue(u"goodsname", QStringLiteral("Beech"));
        f.table.post();

        const auto log = f.table.changes();
        QCOMPARE(log.size(), size_t(1));
        QCOMPARE(log[0].state, RowState::Modified);
        QCOMPARE(log[0].values, (std::vector<QVariant>{qint64(2), QStringLiteral("Beech"), 7.0}));
        QCOMPARE(log[0].original, (std::vector<QVariant>{qint64(2), QStringLiteral("Birch"), QVariant()}));
        QCOMPARE(f.table.originalValue(1, 1), QVariant(QStringLiteral("Birch")));
        QCOMPARE(f.table.rowState(1), RowState::Modified);
    }

    // Log entries keep the order in which each row first changed, not the order of the deletes.
    // Cedar was edited first, so its later delete takes the first slot and carries both the edited
    // values and the loaded originals.
    void logKeepsOrderOfFirstChange()
    {
        Fixture f;
        f.table.setRecNo(2);
        f.table.edit();
        f.table.setFieldValue(u"qty", QVariant());   // cleared to null
        f.table.post();
        f.table.append();
        f.table.setFieldValue(u"goodsid", 9);
        f.table.post();
        f.table.first();
        // Deleting Ash shifts the rows up, so the inserted row is now last and Cedar sits just
        // before it.
        f.table.deleteRow();
        f.table.last();
        f.table.prior();   // the modified Cedar row
        f.table.deleteRow();

        const auto log = f.table.changes();
        QCOMPARE(log.size(), size_t(3));
        QCOMPARE(log[0].state, RowState::Deleted);   // Cedar: modified, then deleted
        QCOMPARE(log[0].values, (std::vector<QVariant>{qint64(3), QStringLiteral("Cedar"), QVariant()}));
        QCOMPARE(log[0].original, (std::vector<QVariant>{qint64(3), QStringLiteral("Cedar"), 3.0}));
        QCOMPARE(log[1].state, RowState::Inserted);
        QCOMPARE(log[1].values[0], QVariant(qint64(9)));
        QCOMPARE(log[2].state, RowState::Deleted);
        QCOMPARE(log[2].values[1], QVariant(QStringLiteral("Ash")));
        // Three loaded rows plus one inserted, less two deletes, leaves two.
        QCOMPARE(f.table.rowCount(), 2);
    }

    // post() compares with the values before the edit, so writing the same text back adds no
    // Modified entry.
    void editThatChangesNothingIsNotLogged()
    {
        Fixture f;
        f.table.edit();
        f.table.setFieldValue(u"goodsname", QStringLiteral("Ash"));
        f.table.post();
        QVERIFY(!f.table.hasChanges());
    }

    void cancelDropsEditAndAppend()
    {
        Fixture f;
        f.table.setRecNo(1);
        f.table.edit();
        f.table.setFieldValue(u"goodsname", QStringLiteral("Elm"));
        QCOMPARE(f.table.fieldValue(u"goodsname"), QVariant(QStringLiteral("Elm")));
        f.table.cancel();
        QCOMPARE(f.table.fieldValue(u"goodsname"), QVariant(QStringLiteral("Birch")));
        // append() adds the row at once, so rowCount counts it; cancel removes it and returns the
        // cursor to row 1, where it was before.
        f.table.append();
        QCOMPARE(f.table.rowCount(), 4);
        f.table.cancel();
        QCOMPARE(f.table.rowCount(), 3);
        QCOMPARE(f.table.recNo(), 1);
        f.table.append();
        f.table.deleteRow();   // a pending append is only cancelled
        QCOMPARE(f.table.rowCount(), 3);
        QVERIFY(!f.table.hasChanges());
    }

    // next() posts the open edit first: editing ends, the new qty lands in row 0 and the log has
    // one entry.
    void movingPostsThePendingEdit()
    {
        Fixture f;
        f.table.edit();
        f.table.setFieldValue(u"qty", 2.5);
        f.table.next();
        QVERIFY(!f.table.isEditing());
        QCOMPARE(f.table.value(0, 2), QVariant(2.5));
        QCOMPARE(f.table.changes().size(), size_t(1));
    }

    // mergeChangeLog accepts the logged work: the deleted Ash stays gone, the edited qty becomes
    // the row's plain value, and the row reads as Unchanged with an empty log.
    void mergeAcceptsEveryChange()
    {
        Fixture f;
        f.table.deleteRow();
        f.table.edit();
        f.table.setFieldValue(u"qty", 1.0);
        f.table.post();
        f.table.mergeChangeLog();
        QVERIFY(!f.table.hasChanges());
        QCOMPARE(f.table.rowCount(), 2);
        QCOMPARE(f.table.rowState(0), RowState::Unchanged);
        QCOMPARE(f.table.value(0, 2), QVariant(1.0));
    }

    // appendLoadedRow can take a state and original values. Inserted and Modified rows are shown
    // and logged, a Deleted row is only logged, and values shorter than the field list leave the
    // trailing fields null.
    void loggedRowsCanBeLoaded()
    {
        Fixture f;
        f.table.appendLoadedRow({qint64(5), QStringLiteral("Fir")}, RowState::Inserted);
        f.table.appendLoadedRow({qint64(6), QStringLiteral("Gum")}, RowState::Deleted);
        // The fourth argument gives the Modified row's original values, which originalValue
        // returns afterwards.
        f.table.appendLoadedRow({qint64(7), QStringLiteral("Hazel")}, RowState::Modified,
                                {qint64(7), QStringLiteral("Holly")});
        QCOMPARE(f.table.rowCount(), 5);   // the deleted row is only in the log
        const auto log = f.table.changes();
        QCOMPARE(log.size(), size_t(3));
        QCOMPARE(log[0].state, RowState::Inserted);
        QVERIFY(!log[0].values[2].isValid());
        QCOMPARE(log[1].state, RowState::Deleted);
        QCOMPARE(log[2].original[1], QVariant(QStringLiteral("Holly")));
        QCOMPARE(f.table.originalValue(4, 1), QVariant(QStringLiteral("Holly")));
    }

    // copyFrom replaces the target's own field with the source's fields, sizes included, and takes
    // the shown rows as Unchanged with the cursor on the first. The deleted Ash is neither copied
    // nor logged.
    void copyTakesRowsAsUnchanged()
    {
        Fixture f;
        f.table.deleteRow();
        MemTable copy;
        copy.addField({QStringLiteral("other"), FieldType::Boolean});
        copy.copyFrom(f.table);
        QCOMPARE(copy.fieldCount(), 3);
        QCOMPARE(copy.field(1).size, 40);
        QCOMPARE(copy.rowCount(), 2);
        QCOMPARE(copy.value(0, 1), QVariant(QStringLiteral("Birch")));
        QVERIFY(copy.isNull(0, 2));
        QVERIFY(!copy.hasChanges());
        QCOMPARE(copy.recNo(), 0);
    }

    // The rows of a fresh read take the shown table's place: its observer hears one Reset and
    // stays, the read table is left closed.
    void takeFromMovesRowsAndKeepsObservers()
    {
        // Records every change kind the table reports; tableDestroyed is overridden with no
        // action.
        struct Listener : MemTableObserver {
            QList<TableChange::Kind> heard;
            void tableChanged(const TableChange &change) override { heard << change.kind; }
            void tableDestroyed() override {}
        } listener;
        MemTable shown;
        shown.addField({QStringLiteral("other"), FieldType::Boolean});
        shown.open();
        // The observer is attached before takeFrom so the test can check that it survives the
        // swap.
        shown.addObserver(&listener);
        Fixture f;
        // The source's cursor on row 2 is carried over, which is why shown reads recNo 2
        // afterwards.
        f.table.setRecNo(2);
        shown.takeFrom(f.table);
        QCOMPARE(shown.fieldCount(), 3);
        QCOMPARE(shown.rowCount(), 3);
        QCOMPARE(shown.value(2, u"goodsname"), QVariant(QStringLiteral("Cedar")));
        QCOMPARE(shown.recNo(), 2);
        QCOMPARE(listener.heard, QList<TableChange::Kind>{TableChange::Reset});
        QVERIFY(!f.table.isOpen());
        listener.heard.clear();
        shown.setRecNo(0);
        shown.edit();
        shown.setFieldValue(u"qty", 9.0);
        shown.post();
        // A single post() after the swap is reported as one RowChanged.
        QCOMPARE(listener.heard, QList<TableChange::Kind>{TableChange::RowChanged});
        shown.removeObserver(&listener);
    }

    // close() drops the rows and the log but keeps the field definitions; opening again gives an
    // empty table, and clearFields then removes the fields.
    void closeDropsRowsAndKeepsFields()
    {
        Fixture f;
        f.table.deleteRow();
        f.table.close();
        QVERIFY(!f.table.isOpen());
        QCOMPARE(f.table.fieldCount(), 3);
        QCOMPARE(f.table.rowCount(), 0);
        QVERIFY(!f.table.hasChanges());
        f.table.open();
        QVERIFY(f.table.isEmpty());
        f.table.clearFields();
        QCOMPARE(f.table.fieldCount(), 0);
    }

    // open() keeps the storage of the rows it drops: rows loaded then, more of them than
    // before, show nothing of the former ones (nulls where those had values, other texts).
    void reopenedTableShowsOnlyItsNewRows()
    {
        // A hundred filled rows are loaded and then dropped by a second open(). Each of the 150
        // new rows fills only one field, so any data left over in the reused storage would show in
        // the other field.
        MemTable table;
        table.addField({QStringLiteral("id"), FieldType::Int32});
        table.addField({QStringLiteral("name"), FieldType::WideString});
        table.open();
        for (int row = 0; row < 100; ++row) {
            table.beginLoadedRow();
            table.loadInt(0, row);
            table.loadText(1, "former former former");
            table.endLoadedRow();
        }
        table.open();
        QVERIFY(table.isEmpty());
        for (int row = 0; row < 150; ++row) {
            table.beginLoadedRow();
            // Odd rows get only a negative id and even rows only a name, so every row has one null
            // cell to check.
            if (row % 2)
                table.loadInt(0, -row);
            else
                table.loadText(1, QByteArray::number(row).toStdString());
            table.endLoadedRow();
        }
        QCOMPARE(table.rowCount(), 150);
        QVERIFY(!table.hasChanges());
        for (int row = 0; row < 150; ++row) {
            QCOMPARE(table.value(row, 0), row % 2 ? QVariant(qint64(-row)) : QVariant());
            QCOMPARE(table.value(row, 1), row % 2 ? QVariant() : QVariant(QString::number(row)));
        }
    }
};

// QTEST_APPLESS_MAIN builds main() without a Qt application object, which fits these tests since
// they use no events or widgets. The moc include is needed because the Q_OBJECT test class is
// declared in this .cpp.
QTEST_APPLESS_MAIN(TestDataMemTable)
#include "tst_memtable.moc"
