// What the notice, note and settings forms send, without a screen: the editors' inserts and
// updates, the list condition of the notes, the reader's line, the log's conditions and the
// idle minutes of my settings.

#include "Clt_CallboardEdit1.h"
#include "Clt_CallboardQuery1.h"
#include "Clt_MyCfg.h"
#include "Clt_NoteEdit1.h"
#include "Clt_NoteList.h"
#include "Clt_SysLog.h"

#include <QtTest>

// Registered so the two field structs can be columns of the data-driven tests.
Q_DECLARE_METATYPE(CallboardFields)
Q_DECLARE_METATYPE(NoteFields)

namespace {

// Fixed moment for every stamp, so it appears as "2024-03-14 09:30:05" in the expected SQL text.
const QDateTime Now(QDate(2024, 3, 14), QTime(9, 30, 5));
// The notice as read back before an edit; the update tests compare the edits against it.
const CallboardFields Loaded{QStringLiteral("盘点"), QStringLiteral("2024-03-01 00:00:00"),
                             QStringLiteral("2024-03-31 00:00:00"), QStringLiteral("月底盘点")};

}  // namespace

class TestAdminRecords : public QObject {
    Q_OBJECT

private slots:
    void noticeInsert();
    void noticeUpdate_data();
    void noticeUpdate();
    void noteUpdate_data();
    void noteUpdate();
    void noteInsertKeepsThePrivateFlag();
    void noteListCondition();
    void readerLine();
    void logSearchCondition();
    void idleMinutes_data();
    void idleMinutes();
    void mySettingsAssignments();
};

void TestAdminRecords::noticeInsert()
{
    // Operator 7 and Now fill the author, time and update columns.
    const RecordInsert insert = CallboardInsert({QStringLiteral("O'Neil 到访"), Loaded.startdate, Loaded.enddate,
                                                 QStringLiteral("第一行\n它's 第二行")},
                                                7, Now);
    QCOMPARE(insert.fldname, QStringLiteral("title,content,opdate,opid,startdate,enddate,updatetime,updateopid"));
    // Each apostrophe is doubled, "O'Neil" becoming 'O''Neil', while the newline is kept as it is;
    // Now and operator 7 appear twice, once for creation and once for the last update.
    QCOMPARE(insert.fldcontent, QStringLiteral("'O''Neil 到访','第一行\n它''s 第二行','2024-03-14 09:30:05',7,"
                                               "'2024-03-01 00:00:00','2024-03-31 00:00:00','2024-03-14 09:30:05',7"));
    // The title, quoted the same way, forms the condition for the repeat check; repeat holds 标题.
    QCOMPARE(insert.condition, QStringLiteral("title='O''Neil 到访'"));
    QCOMPARE(insert.repeat, QStringLiteral("标题"));
}

void TestAdminRecords::noticeUpdate_data()
{
    QTest::addColumn<CallboardFields>("edited");
    QTest::addColumn<QString>("fldcontent");
    QTest::addColumn<QString>("checkfld");
    // Every update ends with the update time and operator.
    const QString stamps = QStringLiteral("updatetime='2024-03-14 09:30:05',updateopid=7");
    CallboardFields content = Loaded;
    content.content = QStringLiteral("改为月中'盘点'");
    // Only changed fields are sent. With the title unchanged the check condition is
    // "callboardid<0", which no row meets, so no repeat check bites.
    QTest::newRow("content only") << content << QStringLiteral("content='改为月中''盘点''',") + stamps << "callboardid<0";
    CallboardFields title = Loaded;
    title.title = QStringLiteral("新盘点");
    // A changed title is checked for repeats under its new value.
    QTest::newRow("title") << title << QStringLiteral("title='新盘点',") + stamps << "title='新盘点'";
    CallboardFields dates = Loaded;
    dates.startdate = QStringLiteral("2024-03-02 08:00:00");
    dates.enddate = QStringLiteral("2024-04-01 00:00:00");
    // Both dates changed: each goes in, in field order, before the stamps.
    QTest::newRow("both dates") << dates
                                << QStringLiteral("startdate='2024-03-02 08:00:00',enddate='2024-04-01 00:00:00',") + stamps
                                << "callboardid<0";
}

void TestAdminRecords::noticeUpdate()
{
    QFETCH(CallboardFields, edited);
    QFETCH(QString, fldcontent);
    QFETCH(QString, checkfld);
    const std::optional<RecordUpdate> update = CallboardUpdate(Loaded, edited, 7, Now);
    QVERIFY(update);
    QCOMPARE(update->fldcontent, fldcontent);
    QCOMPARE(update->checkfld, checkfld);
    // Nothing changed gives no update at all.
    QVERIFY(!CallboardUpdate(Loaded, Loaded, 7, Now));
}

void TestAdminRecords::noteUpdate_data()
{
    QTest::addColumn<NoteFields>("loaded");
    QTest::addColumn<NoteFields>("edited");
    QTest::addColumn<QString>("fldcontent");
    QTest::addColumn<QString>("checkfld");
    // A private note; operator 3 goes into the stamps.
    const NoteFields note{QStringLiteral("客户回访"), QStringLiteral("周五回访"), true};
    const QString stamps = QStringLiteral("updatetime='2024-03-14 09:30:05',updateopid=3");
    NoteFields shared = note;
    shared.privateNote = false;
    // Private maps to flag=1 and shared to flag=0, in either direction.
    QTest::newRow("made shared") << note << shared << QStringLiteral("flag=0,") + stamps << "noteid<0";
    QTest::newRow("made private") << shared << note << QStringLiteral("flag=1,") + stamps << "noteid<0";
    NoteFields renamed = note;
    renamed.title = QStringLiteral("回访");
    renamed.content = QStringLiteral("周六");
    // The check condition is the new title, since the title changed.
    QTest::newRow("title and content") << note << renamed << QStringLiteral("title='回访',content='周六',") + stamps
                                       << "title='回访'";
}

void TestAdminRecords::noteUpdate()
{
    QFETCH(NoteFields, loaded);
    QFETCH(NoteFields, edited);
    QFETCH(QString, fldcontent);
    QFETCH(QString, checkfld);
    const std::optional<RecordUpdate> update = NoteUpdate(loaded, edited, 3, Now);
    QVERIFY(update);
    QCOMPARE(update->fldcontent, fldcontent);
    QCOMPARE(update->checkfld, checkfld);
    QVERIFY(!NoteUpdate(loaded, loaded, 3, Now));
}

void TestAdminRecords::noteInsertKeepsThePrivateFlag()
{
    const RecordInsert privateNote = NoteInsert({QStringLiteral("t"), QStringLiteral("c"), true}, 3, Now);
    QCOMPARE(privateNote.fldname, QStringLiteral("title,content,opdate,opid,flag,updatetime,updateopid"));
    // The flag sits between opid and the update time: 1 for a private note.
    QCOMPARE(privateNote.fldcontent, QStringLiteral("'t','c','2024-03-14 09:30:05',3,1,'2024-03-14 09:30:05',3"));
    QCOMPARE(privateNote.condition, QStringLiteral("title='t'"));
    // A shared note writes 0 in that place, after operator 3.
    QVERIFY(NoteInsert({QStringLiteral("t"), QStringLiteral("c"), false}, 3, Now).fldcontent.contains(QStringLiteral(",3,0,")));
}

void TestAdminRecords::noteListCondition()
{
    // Own notes of any flag, or another operator's shared ones.
    QCOMPARE(NoteListCondition(12), QStringLiteral("(opid=12) or (opid<>12 and flag=0)"));
}

void TestAdminRecords::readerLine()
{
    // Read count 12 and character count 34.
    const QString line = CallboardInfoLine(QStringLiteral("管理员"), QDateTime(QDate(2024, 3, 1), QTime(8, 5, 59)), 12, 34);
    // The seconds are dropped, 08:05:59 shown as 08:05, and the parts are separated by six spaces.
    QCOMPARE(line, QStringLiteral("发布人：管理员      发布时间：2024-03-01 08:05      阅读：12      字符数：34"));
}

void TestAdminRecords::logSearchCondition()
{
    // No text lists everything.
    QCOMPARE(SysLogSearchCondition(QString()), QStringLiteral("1=1"));
    // The text is used as typed, leading space included, with its apostrophe doubled, and matched
    // in each of five columns.
    QCOMPARE(SysLogSearchCondition(QStringLiteral(" O'K")),
             QStringLiteral("(billcode like '% O''K%' or opdate like '% O''K%' or opcontent like '% O''K%' or "
                            "by_op like '% O''K%' or by_opcode like '% O''K%')"));
    // Day and week differences against the database's current date; 上周 is one week back.
    QCOMPARE(SysLogPeriodCondition(QStringLiteral("今日")), QStringLiteral("datediff(day,opdate,getdate())=0"));
    QCOMPARE(SysLogPeriodCondition(QStringLiteral("上周")), QStringLiteral("datediff(week,opdate,getdate())=1"));
    // The root node adds no period.
    QCOMPARE(SysLogPeriodCondition(QStringLiteral("全部")), QStringLiteral("1=1"));
}

void TestAdminRecords::idleMinutes_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    // Any text that is not a whole number of minutes from zero up comes back as "0".
    QTest::newRow("letters") << "abc" << "0";
    QTest::newRow("negative") << "-5" << "0";
    QTest::newRow("minutes") << "7" << "7";
    QTest::newRow("empty") << "" << "0";
    // A number past the range the conversion accepts also gives "0".
    QTest::newRow("too large") << "99999999999" << "0";
}

void TestAdminRecords::idleMinutes()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QCOMPARE(IdleMinutesText(typed), kept);
}

void TestAdminRecords::mySettingsAssignments()
{
    // Print way 0 is stored as null; an idle time of 0 is sent as it is.
    QCOMPARE(MyCfgAssignments(7, 0), QStringLiteral("idlemin=7,printwayid=null"));
    QCOMPARE(MyCfgAssignments(0, 2), QStringLiteral("idlemin=0,printwayid=2"));
}

QTEST_GUILESS_MAIN(TestAdminRecords)
#include "tst_admin_records.moc"
