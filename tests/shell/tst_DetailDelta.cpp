/*
 * Checks how AddDetailDelta turns the edits made to a loaded detail table into request members.
 * For each table n it adds detailtbname, insertcnt, editcnt and delcnt, and for each changed row
 * an insertdata, editdata or deldata whose number k runs on across tables. Each data row loads two
 * rows with fillDetail, applies its scripts as edits after the load, then compares the whole
 * request as flattened by describe. ResetDetailDelta has to run before the first table of a
 * request because the numbering lives in shared state: DeltaDeleteSeq, DeltaDeleteList and
 * DeltaDeleteCount.
 */
#include "DetailDelta.h"
#include "JsonWriter.h"
#include "MemTable.h"

#include <QTest>

#include <functional>

using Script = std::function<void(MemTable &)>;
// Registers the edit scripts with Qt's meta-type system so they can serve as a test data column.
Q_DECLARE_METATYPE(Script)

namespace {

// A detail table keyed by keyname, with two loaded rows (ids 11 and 12).
void fillDetail(MemTable &table, const QString &keyname)
{
    // Field order sets the order of fields in the insert and edit texts; the key field named by
    // keyname comes first.
    const std::vector<FieldDef> fields = {
        {keyname, FieldType::Int32}, {"unitid", FieldType::Int32}, {"name", FieldType::WideString},
        {"qty", FieldType::Double}, {"flag", FieldType::Boolean}, {"by_op", FieldType::WideString},
        {"photo", FieldType::Blob}, {"made", FieldType::Date}, {"checked", FieldType::DateTime},
        {"stamp", FieldType::DateTimeStamp}, {"memo", FieldType::Memo},
    };
    for (const FieldDef &def : fields)
        table.addField(def);
    table.open();
    // Rows appended as loaded count as the unchanged state, so only later edits reach the delta;
    // row 11 has every field filled.
    table.appendLoadedRow({qint64(11), qint64(3), "Ash", 1.5, true, "Tom", QByteArray("\x01"), QDate(2024, 1, 2),
                           QDateTime(QDate(2024, 1, 2), QTime(8, 0)), QDateTime(QDate(2024, 1, 2), QTime(9, 30)), "m"});
    // Row 12 gives five values: unitid 0, qty null, and every field after flag left unset.
    table.appendLoadedRow({qint64(12), qint64(0), "Birch", QVariant(), false});
    table.first();
}

// Moves to row index row (0 is id 11, 1 is id 12), then edits and posts one field.
void set(MemTable &table, int row, const QString &field, const QVariant &value)
{
    table.setRecNo(row);
    table.edit();
    table.setFieldValue(field, value);
    table.post();
}

// Each member as "key=text" or "key=[a|b|...]".
QStringList describe(const JsonObject &request)
{
    // Request values are either text or a list. A list is shown bracketed and joined by |, so
    // whole insert and edit entries compare as one string.
    QStringList lines;
    for (int i = 0; i < request.size(); ++i) {
        const auto &value = request.valueAt(i);
        const QString text = std::holds_alternative<QString>(value)
                                 ? std::get<QString>(value)
                                 : QLatin1Char('[') + std::get<QStringList>(value).join(QLatin1Char('|')) + QLatin1Char(']');
        lines << request.keyAt(i) + QLatin1Char('=') + text;
    }
    return lines;
}

// The four members a table n sends when it has nothing to report.
QStringList noChanges(const QString &n, const QString &tablename = QStringLiteral("goodsmaterials"))
{
    return {"detailtbname" + n + "=" + tablename, "insertcnt" + n + "=0", "editcnt" + n + "=0", "delcnt" + n + "=0"};
}

} // namespace

class TestShellDetailDelta : public QObject {
    Q_OBJECT

private slots:
    void requestKeys_data()
    {
        QTest::addColumn<QString>("keyname");
        QTest::addColumn<Script>("editFirst");
        QTest::addColumn<Script>("editSecond");   // empty: one detail table only
        QTest::addColumn<QStringList>("expected");

        const Script none;
        // How row 11's untouched dates appear in an edit: the Date as a day, the DateTime and the
        // DateTimeStamp with their times of day.
        const QString ashUnchanged = "made='2024-01-02',checked='2024-01-02 08:00:00',stamp='2024-01-02 09:30:00'";

        QTest::newRow("no changes still sends the counts")
            << "goodsmaterialsid" << Script([](MemTable &) {}) << none << noChanges("0");

        // A row appended and then deleted was never stored, so it yields neither an insert nor a
        // delete.
        QTest::newRow("inserted then deleted sends nothing")
            << "goodsmaterialsid" << Script([](MemTable &t) {
                   t.append();
                   t.setFieldValue(u"name", "new");
                   t.post();
                   t.deleteRow();
               })
            << none << noChanges("0");

        // An insert entry splits by | into field list, values, key=0, an empty part and the key
        // name. Here unitid 0 goes as null, It's doubles its quote, by_op, photo and unset fields
        // stay out, and stamp goes as null although it was never set.
        QTest::newRow("insert: 0 id as null for a listed key, null stamp, by_ and blob left out")
            << "goodsmaterialsid" << Script([](MemTable &t) {
                   t.append();
                   t.setFieldValue(u"unitid", 0);
                   t.setFieldValue(u"name", "It's");
                   t.setFieldValue(u"by_op", "Tom");
                   t.setFieldValue(u"photo", QByteArray("\x02"));
                   t.post();
               })
            << none
            << QStringList{"detailtbname0=goodsmaterials", "insertcnt0=1",
                           "insertdata0=[unitid,name,stamp|null,'It''s',null|goodsmaterialsid=0||goodsmaterialsid]",
                           "editcnt0=0", "delcnt0=0"};

        // The same 0 unitid stays 0 when the key is sampleid, and the true flag goes as 1.
        QTest::newRow("insert: 0 id as 0 for another key")
            << "sampleid" << Script([](MemTable &t) {
                   t.append();
                   t.setFieldValue(u"unitid", 0);
                   t.setFieldValue(u"flag", true);
                   t.post();
               })
            << none
            << QStringList{"detailtbname0=goodsmaterials", "insertcnt0=1",
                           "insertdata0=[unitid,flag,stamp|0,1,null|sampleid=0||sampleid]", "editcnt0=0", "delcnt0=0"};

        // A Date goes as a day and a DateTime keeps its midnight time. A stamp at midnight goes as
        // a day, while one with a time of day goes in full.
        QTest::newRow("insert: dates per type")
            << "goodsmaterialsid" << Script([](MemTable &t) {
                   t.append();
                   t.setFieldValue(u"made", QDate(2024, 1, 31));
                   t.setFieldValue(u"checked", QDateTime(QDate(2024, 1, 31), QTime(0, 0)));
                   t.setFieldValue(u"stamp", QDateTime(QDate(2024, 1, 31), QTime(0, 0)));
                   t.post();
                   t.append();
                   t.setFieldValue(u"stamp", QDateTime(QDate(2024, 2, 1), QTime(10, 11, 12)));
                   t.post();
               })
            << none
            << QStringList{"detailtbname0=goodsmaterials", "insertcnt0=2",
                           "insertdata0=[made,checked,stamp|'2024-01-31','2024-01-31 00:00:00','2024-01-31'"
                           "|goodsmaterialsid=0||goodsmaterialsid]",
                           "insertdata1=[stamp|'2024-02-01 10:11:12'|goodsmaterialsid=0||goodsmaterialsid]",
                           "editcnt0=0", "delcnt0=0"};

        // An edit entry holds the row's fields that have a value, except the key, by_op and photo,
        // with their latest values, then key=id, key=0 and key=id again. 1/3 goes with 15
        // significant digits.
        QTest::newRow("a row changed twice goes once with its latest values")
            << "goodsmaterialsid" << Script([](MemTable &t) {
                   set(t, 0, "qty", 1.0 / 3);
                   set(t, 0, "name", "Ash's");
               })
            << none
            << QStringList{"detailtbname0=goodsmaterials", "insertcnt0=0", "editcnt0=1",
                           "editdata0=[unitid=3,name='Ash''s',qty=0.333333333333333,flag=1," + ashUnchanged
                               + ",memo='m'|goodsmaterialsid=11|goodsmaterialsid=0|goodsmaterialsid=11]",
                           "delcnt0=0"};

        // On row 12, qty, made, checked and memo were null before and stay out; unitid 0 goes as
        // null and stamp goes as null.
        QTest::newRow("edit: fields null before stay out, the stamp goes as null")
            << "goodsmaterialsid" << Script([](MemTable &t) { set(t, 1, "name", "B"); }) << none
            << QStringList{"detailtbname0=goodsmaterials", "insertcnt0=0", "editcnt0=1",
                           "editdata0=[unitid=null,name='B',flag=0,stamp=null"
                           "|goodsmaterialsid=12|goodsmaterialsid=0|goodsmaterialsid=12]",
                           "delcnt0=0"};

        // Fields that held a value at load and were then cleared go as =null instead of being left
        // out.
        QTest::newRow("edit: a cleared field goes as =null")
            << "goodsmaterialsid" << Script([](MemTable &t) {
                   set(t, 0, "qty", QVariant());
                   set(t, 0, "memo", QVariant());
               })
            << none
            << QStringList{"detailtbname0=goodsmaterials", "insertcnt0=0", "editcnt0=1",
                           "editdata0=[unitid=3,name='Ash',qty=null,flag=1," + ashUnchanged
                               + ",memo=null|goodsmaterialsid=11|goodsmaterialsid=0|goodsmaterialsid=11]",
                           "delcnt0=0"};

        // The modified row 12 counts only as a delete. The deldata numbers follow the order of
        // deletion: 12 first, then 11.
        QTest::newRow("deleted rows, a modified one included")
            << "goodsmaterialsid" << Script([](MemTable &t) {
                   set(t, 1, "qty", 2.0);
                   t.setRecNo(1);
                   t.deleteRow();
                   t.first();
                   t.deleteRow();
               })
            << none
            << QStringList{"detailtbname0=goodsmaterials", "insertcnt0=0", "editcnt0=0", "delcnt0=2",
                           "deldata0=[goodsmaterialsid=12]", "deldata1=[goodsmaterialsid=11]"};

        // The second table's entries continue the numbering: its insert is insertdata2 after the
        // first table's two, its edit is editdata1 and its delete is deldata1. 1e-7 goes as
        // 0.0000001, without an exponent.
        QTest::newRow("k runs on across two detail tables")
            << "saledetailid" << Script([](MemTable &t) {
                   for (const char *name : {"a", "b"}) {
                       t.append();
                       t.setFieldValue(u"name", name);
                       t.post();
                   }
                   set(t, 0, "flag", false);
                   t.setRecNo(1);
                   t.deleteRow();
               })
            << Script([](MemTable &t) {
                   t.append();
                   t.setFieldValue(u"qty", 1e-7);
                   t.post();
                   set(t, 0, "unitid", 0);
                   t.setRecNo(1);
                   t.deleteRow();
               })
            << QStringList{"detailtbname0=goodsmaterials", "insertcnt0=2",
                           "insertdata0=[name,stamp|'a',null|saledetailid=0||saledetailid]",
                           "insertdata1=[name,stamp|'b',null|saledetailid=0||saledetailid]",
                           "editcnt0=1",
                           "editdata0=[unitid=3,name='Ash',qty=1.5,flag=0," + ashUnchanged
                               + ",memo='m'|saledetailid=11|saledetailid=0|saledetailid=11]",
                           "delcnt0=1", "deldata0=[saledetailid=12]",
                           "detailtbname1=second", "insertcnt1=1",
                           "insertdata2=[qty,stamp|0.0000001,null|saledetailid=0||saledetailid]",
                           "editcnt1=1",
                           "editdata1=[unitid=null,name='Ash',qty=1.5,flag=1," + ashUnchanged
                               + ",memo='m'|saledetailid=11|saledetailid=0|saledetailid=11]",
                           "delcnt1=1", "deldata1=[saledetailid=12]"};
    }

    void requestKeys()
    {
        QFETCH(QString, keyname);
        QFETCH(Script, editFirst);
        QFETCH(Script, editSecond);
        QFETCH(QStringList, expected);

        // Numbers start from 0 only after a reset, because they carry over from earlier calls.
        ResetDetailDelta();
        JsonObject request;
        // A member added before the deltas stays first; the deltas are appended after what the
        // request already holds.
        request.add("accountid", "1");
        MemTable first;
        fillDetail(first, keyname);
        editFirst(first);
        AddDetailDelta(first, request, 0, QStringLiteral("goodsmaterials"), keyname);
        // An empty Script converts to false, so rows without a second script check one table only.
        if (editSecond) {
            MemTable second;
            fillDetail(second, keyname);
            editSecond(second);
            AddDetailDelta(second, request, 1, QStringLiteral("second"), keyname);
        }
        QCOMPARE(describe(request), QStringList{"accountid=1"} + expected);
    }

    void resetStartsTheNumbersAgain()
    {
        MemTable table;
        fillDetail(table, QStringLiteral("goodsmaterialsid"));
        // fillDetail leaves the cursor on the first row, so this deletes id 11.
        table.deleteRow();
        JsonObject request;
        // Resetting after the delete but before AddDetailDelta still reports the delete, as number
        // 1 with its key text.
        ResetDetailDelta();
        AddDetailDelta(table, request, 0, QStringLiteral("t"), QStringLiteral("goodsmaterialsid"));
        QCOMPARE(DeltaDeleteSeq, 1);
        QCOMPARE(DeltaDeleteList, QStringList{"goodsmaterialsid=11"});
        ResetDetailDelta();
        QCOMPARE(DeltaDeleteSeq, 0);
        QVERIFY(DeltaDeleteList.isEmpty());
        QCOMPARE(DeltaDeleteCount, 0);
    }

    void unknownKeyFieldThrows()
    {
        MemTable table;
        fillDetail(table, QStringLiteral("goodsmaterialsid"));
        // BuildDeltaTexts throws MemTableError when the key field is not a field of the table.
        QVERIFY_THROWS_EXCEPTION(MemTableError, BuildDeltaTexts(table, QStringLiteral("nosuchid")));
    }
};

QTEST_APPLESS_MAIN(TestShellDetailDelta)
#include "tst_DetailDelta.moc"
