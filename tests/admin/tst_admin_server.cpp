// The administration's server side against a real appserver on a loopback port: the numbering
// engine, the settings save, the authors' rights over notices and notes, the privacy of notes,
// the system log's periods, search and pruning, and the operator's own settings.

#include "BillNumbers.h"
#include "Clt_CallboardQuery1.h"
#include "Clt_MyCfg.h"
#include "Clt_SysCfg.h"
#include "Clt_SysLog.h"
#include "Database.h"
#include "LoginState.h"
#include "MemTable.h"
#include "Requests.h"
#include "RunningServer.h"
#include "../server/ServerLogin.h"

#include <QtTest>

#include <mutex>
#include <set>
#include <thread>

namespace {

// The administrator holds every right.
constexpr int AdminId = 1;
constexpr int SalesId = 2;   // notices and notes: browse, add, edit, export; no delete
constexpr int StoreId = 3;   // notices and notes: browse only

QString stamp(const QDateTime &moment)
{
    // The text form that the SQL literals and stored times use, to the second.
    return moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDateTime at(const char *text)
{
    // Parses to the minute, seconds zero; text in another form gives an invalid moment.
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm"));
}

// A column's values as text, sorted, so results compare whatever order the rows came in.
QStringList column(const MemTable &t, const char *field)
{
    QStringList values;
    for (int row = 0; row < t.rowCount(); ++row)
        values << t.value(row, QString::fromLatin1(field)).toString();
    values.sort();
    return values;
}

}  // namespace

class TestAdminServer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void numbersOverPeriods_data();
    void numbersOverPeriods();
    void numbersPerDepartment();
    void changedRuleAppliesFromTheNextNumber();
    void eightClientsNeverShareANumber();

    void settingsSaved();
    void settingsRefused_data();
    void settingsRefused();
    void otherBillKindsAnswerAMessage();

    void noticeOfAnotherOperatorRefused();
    void privateNoteOfAnotherNeverRead_data();
    void privateNoteOfAnotherNeverRead();
    void noteTitlesRepeatOnlyWithinOneAuthor();

    void logPeriods_data();
    void logPeriods();
    void logSearch_data();
    void logSearch();
    void logDeletion();

    void ownSettingsOnly();

private:
    // Logs client_ in as the given demo operator; later requests carry that operator's rights.
    bool login(int opId) { return LoginDemoOperator(client_, opId); }
    // Runs SQL directly on a pooled connection, without HTTP and without any operator's rights, to
    // set up or change data.
    void run(const QString &sql, const QVariantList &params = {}) { server_->app().pool().acquire()->run(sql, params); }
    void setRule(qint64 billId, const QString &codetype, const QString &startno, bool notype, bool departmentlimit);
    QString take(qint64 billId, const QDateTime &now, qint64 departmentId = 0);
    qint64 insertNote(const QString &title, int flag);
    std::unique_ptr<MemTable> read(const QString &view, const QString &condition);

    std::unique_ptr<RunningServer> server_;
    HttpClient client_;
};

void TestAdminServer::initTestCase()
{
    // BaseUrl is global, so every HttpClient, including those made on other threads, reaches this
    // server.
    server_ = std::make_unique<RunningServer>(20);
    QVERIFY(server_->isListening());
    BaseUrl = server_->baseUrl();
}

void TestAdminServer::init()
{
    // The clock goes back to real time before each test because logPeriods pins it to a fixed
    // moment.
    server_->app().setClock([] { return QDateTime::currentDateTime(); });
    QVERIFY(login(AdminId));
}

void TestAdminServer::setRule(qint64 billId, const QString &codetype, const QString &startno, bool notype,
                              bool departmentlimit)
{
    // Prefix T, no separator and no date separator, so a code is T, the date part and the counter,
    // e.g. T2024010001.
    run(QStringLiteral("UPDATE xt_billconfig SET billmark='T', codetype=?, separator='', startno=?, dateseparator=0, "
                            "notype=?, departmentlimit=? WHERE billid=?"),
             {codetype, startno, notype ? 1 : 0, departmentlimit ? 1 : 0, billId});
    // Removing the counters makes the next number start again from startno.
    run(QStringLiteral("DELETE FROM sys_billno WHERE billid=?"), {billId});
}

QString TestAdminServer::take(qint64 billId, const QDateTime &now, qint64 departmentId)
{
    BillNumberRequest request;
    request.billId = billId;
    request.table = QStringLiteral("st_inout");
    request.codeColumn = QStringLiteral("billcode");
    request.departmentId = departmentId;
    request.now = now;
    // The number is drawn inside a transaction on one connection.
    auto db = server_->app().pool().acquire();
    QString code;
    db->transaction([&] { code = nextBillNumber(*db, request); });
    return code;
}

void TestAdminServer::numbersOverPeriods_data()
{
    QTest::addColumn<QString>("codetype");
    QTest::addColumn<bool>("notype");
    QTest::addColumn<QDateTime>("first");
    QTest::addColumn<QDateTime>("second");
    QTest::addColumn<QString>("firstCode");
    QTest::addColumn<QString>("secondCode");
    // 年月 puts year and month in the code, and the counter restarts in the new month: T202401 then
    // 0001, T202402 then 0001.
    QTest::newRow("month, last day of a month") << "年月" << false << at("2024-01-31 23:59") << at("2024-02-01 00:00")
                                               << "T2024010001" << "T2024020001";
    // 年 keeps only the year, so 23:59 on 31 December and 00:01 the day after fall under different
    // counters.
    QTest::newRow("year, last day of a year") << "年" << false << at("2023-12-31 23:59") << at("2024-01-01 00:01")
                                             << "T20230001" << "T20240001";
    // Two days in the same month share one counter.
    QTest::newRow("month, within the year's end month") << "年月" << false << at("2023-12-01 08:00")
                                                       << at("2023-12-31 20:00") << "T2023120001" << "T2023120002";
    QTest::newRow("day, one day") << "年月日" << false << at("2024-03-14 10:00") << at("2024-03-14 18:00")
                                 << "T202403140001" << "T202403140002";
    // With notype set the counter runs on across the date change while the date part still follows
    // the day: 0002 on 1 January.
    QTest::newRow("day, running on over the year's end") << "年月日" << true << at("2023-12-31 10:00")
                                                        << at("2024-01-01 10:00") << "T202312310001" << "T202401010002";
    // 自定义 has no date part: T and the counter only.
    QTest::newRow("custom, no period") << "自定义" << false << at("2023-12-31 10:00") << at("2024-01-01 10:00")
                                      << "T0001" << "T0002";
}

void TestAdminServer::numbersOverPeriods()
{
    QFETCH(QString, codetype);
    QFETCH(bool, notype);
    QFETCH(QDateTime, first);
    QFETCH(QDateTime, second);
    QFETCH(QString, firstCode);
    QFETCH(QString, secondCode);
    // Rule 4 with the four-digit start 0001.
    setRule(4, codetype, QStringLiteral("0001"), notype, false);
    QCOMPARE(take(4, first), firstCode);
    QCOMPARE(take(4, second), secondCode);
}

void TestAdminServer::numbersPerDepartment()
{
    // Department marks A and B, used when the rule numbers by department.
    run(QStringLiteral("UPDATE aa_department SET billmark='A' WHERE departmentid=1"));
    run(QStringLiteral("UPDATE aa_department SET billmark='B' WHERE departmentid=2"));
    setRule(5, QStringLiteral("年"), QStringLiteral("001"), false, true);
    const QDateTime now = at("2024-05-01 09:00");
    // Each department has its own counter and its mark after T.
    QCOMPARE(take(5, now, 1), QStringLiteral("TA2024001"));
    QCOMPARE(take(5, now, 2), QStringLiteral("TB2024001"));
    QCOMPARE(take(5, now, 1), QStringLiteral("TA2024002"));
    // Without the option every department shares one counter and no mark.
    setRule(5, QStringLiteral("年"), QStringLiteral("001"), false, false);
    // Without the limit, both departments draw from one counter: 001 then 002.
    QCOMPARE(take(5, now, 1), QStringLiteral("T2024001"));
    QCOMPARE(take(5, now, 2), QStringLiteral("T2024002"));
}

void TestAdminServer::changedRuleAppliesFromTheNextNumber()
{
    setRule(6, QStringLiteral("自定义"), QStringLiteral("0001"), false, false);
    const QDateTime now = at("2024-05-01 09:00");
    QCOMPARE(take(6, now), QStringLiteral("T0001"));
    // A wider start number takes effect from the next number: the counter goes on at 2, now with
    // six digits.
    run(QStringLiteral("UPDATE xt_billconfig SET startno='000001' WHERE billid=6"));
    QCOMPARE(take(6, now), QStringLiteral("T000002"));
    // A changed separator starts the counter over at 000001, with the separator between T and the
    // number.
    run(QStringLiteral("UPDATE xt_billconfig SET separator='-' WHERE billid=6"));
    QCOMPARE(take(6, now), QStringLiteral("T-000001"));
    // A number typed in by hand is passed over.
    run(QStringLiteral("INSERT INTO st_inout (billtype, billcode, billdate, billstate, opid, opdate) "
                       "VALUES (2,'T-000002','2024-05-01',0,1,'2024-05-01 09:00:00')"));
    // T-000002 already stands in st_inout, so the next code passes over it.
    QCOMPARE(take(6, now), QStringLiteral("T-000003"));
}

void TestAdminServer::eightClientsNeverShareANumber()
{
    // Rule 2 numbers by day; the codes checked at the end carry T and today's date.
    setRule(2, QStringLiteral("年月日"), QStringLiteral("0001"), false, false);
    // 8 × 6 = 48 customers inserted at the same time.
    constexpr int Clients = 8;
    constexpr int Each = 6;
    std::mutex lock;
    QStringList failures;
    std::vector<std::thread> threads;
    // Each thread has its own HttpClient; only the shared failure list is locked.
    for (int c = 0; c < Clients; ++c)
        threads.emplace_back([&, c] {
            HttpClient client;
            for (int i = 0; i < Each; ++i) {
                MemTable saved;
                const QString name = QStringLiteral("并发客户%1-%2").arg(c).arg(i);
                // Each name is unique per thread and step, e.g. "并发客户3-5", so no repeat check
                // fails.
                const QString msg = PostInsert1(0, saved, client, QStringLiteral("aa_company"), QStringLiteral("name"),
                                                QStringLiteral("'") + name + QStringLiteral("'"),
                                                QStringLiteral("name='") + name + QStringLiteral("'"),
                                                QStringLiteral("客户名称"), QStringLiteral("companyid"), 1, 2, 0,
                                                QStringLiteral("aa_company"));
                if (!msg.isEmpty()) {
                    std::lock_guard<std::mutex> guard(lock);
                    failures << msg;
                }
            }
        });
    for (std::thread &t : threads)
        t.join();
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
    const auto codes = read(QStringLiteral("aa_company"), QStringLiteral("name like '并发客户%'"));
    // All 48 were stored.
    QCOMPARE(codes->rowCount(), Clients * Each);
    const QStringList all = column(*codes, "tablecode");
    const std::set<QString> unique(all.begin(), all.end());
    // The set drops duplicates, so a size of 48 means no two customers got the same code.
    QCOMPARE(int(unique.size()), Clients * Each);
    // The first code in sorted order shows the rule's mark and today's date.
    QVERIFY2(all.first().startsWith(QStringLiteral("T") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))),
             qPrintable(all.first()));
}

std::unique_ptr<MemTable> TestAdminServer::read(const QString &view, const QString &condition)
{
    auto t = std::make_unique<MemTable>();
    // All columns of the view, page 1, no order, under the condition; callers sort or locate
    // themselves.
    PostGetPackData(*t, client_, 0, view, QStringLiteral("*"), QString(), 1, condition);
    return t;
}

namespace {

// The settings and numbering rules as the dialog reads them, with one edit in each block.
void readSettingsWithEdits(HttpClient &client, MemTable &settings, MemTable &rules, const QString &printPicFlag)
{
    // Settings of type 0, in the order the dialog lists them.
    PostGetPackData(settings, client, 0, QStringLiteral("xt_accountset"), QStringLiteral("*"),
                    QStringLiteral("remark asc,cfgkey asc"), 1, QStringLiteral("typeflag=0"));
    PostGetPackData(rules, client, 0, QStringLiteral("xt_billconfig"), QStringLiteral("*"),
                    QStringLiteral("billconfigid asc"), 1, QString());
    // The picture flag takes the given value; rule 1 gets mark SP and a code type no offer knows.
    QVERIFY(settings.locate(u"cfgkey", QStringLiteral("printpicflag")));
    settings.edit();
    settings.setFieldValue(u"cfgvalues", printPicFlag);
    settings.post();
    QVERIFY(rules.locate(u"billid", 1));
    rules.edit();
    rules.setFieldValue(u"billmark", QStringLiteral("SP"));
    rules.setFieldValue(u"codetype", QStringLiteral("不存在的方式"));
    rules.post();
}

}  // namespace

void TestAdminServer::settingsSaved()
{
    MemTable settings, rules;
    readSettingsWithEdits(client_, settings, rules, QStringLiteral("1"));
    const std::optional<JsonFields> reply = PostJson(client_, QStringLiteral("AA_EditBill/"), SysCfgSaveBody(settings, rules));
    QVERIFY(reply);
    QCOMPARE(reply->text(u"msg").value_or(QStringLiteral("<none>")), QString());
    QCOMPARE(read(QStringLiteral("xt_accountset"), QStringLiteral("cfgkey='printpicflag'"))->fieldText(u"cfgvalues"),
             QStringLiteral("1"));
    const auto stored = read(QStringLiteral("xt_billconfig"), QStringLiteral("billid=1"));
    QCOMPARE(stored->fieldText(u"billmark"), QStringLiteral("SP"));
    // A code type the offer does not know is stored as the custom one.
    QCOMPARE(stored->fieldText(u"codetype"), QStringLiteral("自定义"));
    // The read-only columns went along unchanged and stay as they were.
    QCOMPARE(stored->fieldText(u"billtype"), QStringLiteral("样品"));
}

void TestAdminServer::settingsRefused_data()
{
    QTest::addColumn<int>("opid");
    QTest::addColumn<QString>("printPicFlag");
    // A salesman may not save settings.
    QTest::newRow("not an administrator") << SalesId << "1";
    QTest::newRow("a value the start cannot read") << AdminId << "全部";
    QTest::newRow("a negative picture flag") << AdminId << "-1";
}

void TestAdminServer::settingsRefused()
{
    QFETCH(int, opid);
    QFETCH(QString, printPicFlag);
    auto storedFlag = [this] {
        return read(QStringLiteral("xt_accountset"), QStringLiteral("cfgkey='printpicflag'"))->fieldText(u"cfgvalues");
    };
    auto storedMark = [this] { return read(QStringLiteral("xt_billconfig"), QStringLiteral("billid=1"))->fieldText(u"billmark"); };
    // Stored values are taken first, to check that nothing changed after the refusal.
    const QString flagBefore = storedFlag();
    const QString markBefore = storedMark();
    MemTable settings, rules;
    // The settings are read as the administrator; only the save is sent as opid.
    readSettingsWithEdits(client_, settings, rules, printPicFlag);
    QVERIFY(login(opid));
    const std::optional<JsonFields> reply = PostJson(client_, QStringLiteral("AA_EditBill/"), SysCfgSaveBody(settings, rules));
    QVERIFY(reply);
    // A non-empty message means the save was refused.
    QVERIFY(!reply->text(u"msg").value_or(QString()).isEmpty());
    // Reads go back under the administrator.
    QVERIFY(login(AdminId));
    // Nothing of the request was kept: both blocks are one transaction.
    QCOMPARE(storedFlag(), flagBefore);
    QCOMPARE(storedMark(), markBefore);
}

void TestAdminServer::otherBillKindsAnswerAMessage()
{
    // Flags 0 for modalflag and billflag with one table: the handler still replies, with a
    // message.
    JsonObject body = CommonBody();
    body.add("modalflag", "0").add("billflag", "0").add("tbcnt", "1");
    const std::optional<JsonFields> reply = PostJson(client_, QStringLiteral("AA_EditBill/"), body);
    QVERIFY(reply);
    QVERIFY(!reply->text(u"msg").value_or(QString()).isEmpty());
}

void TestAdminServer::noticeOfAnotherOperatorRefused()
{
    QVERIFY(login(SalesId));
    MemTable saved;
    // The current time quoted as an SQL literal.
    const QString now = QStringLiteral("'") + stamp(QDateTime::currentDateTime()) + u'\'';
    // Inserted as the salesman, operator 2 in both author columns; the row is read back through
    // v_oa_callboard, so saved holds its id.
    QCOMPARE(PostInsert1(1, saved, client_, QStringLiteral("oa_callboard"),
                         QStringLiteral("title,content,opdate,opid,startdate,enddate,updatetime,updateopid"),
                         QStringLiteral("'业务公告','内容',") + now + QStringLiteral(",2,") + now + u',' + now + u',' + now
                             + QStringLiteral(",2"),
                         QStringLiteral("title='业务公告'"), QStringLiteral("标题"), QStringLiteral("callboardid"), 0, 0, 0,
                         QStringLiteral("v_oa_callboard")),
             QString());
    const QString own = QStringLiteral("callboardid=") + saved.fieldText(u"callboardid");
    MemTable t;
    // A second notice with only title, content and opid.
    QCOMPARE(PostInsert1(1, t, client_, QStringLiteral("oa_callboard"), QStringLiteral("title,content,opid"),
                         QStringLiteral("'业务公告二','内容',2"), QStringLiteral("title='业务公告二'"), QStringLiteral("标题"),
                         QStringLiteral("callboardid"), 0, 0, 0, QStringLiteral("v_oa_callboard")),
             QString());
    const qint64 ownToo = t.fieldValue(u"callboardid").toLongLong();
    // The administrator's notice 1 is not the salesman's to change.
    QVERIFY(!PostUpdate1(0, t, client_, QStringLiteral("oa_callboard"), QStringLiteral("title='改'"),
                         QStringLiteral("callboardid=1"), QStringLiteral("callboardid<0"), QStringLiteral("callboardid=1"),
                         QString(), QString())
                 .isEmpty());
    // Nor may a change of his own take another's along, or make his notice another's.
    QVERIFY(!PostUpdate1(0, t, client_, QStringLiteral("oa_callboard"), QStringLiteral("title='改'"), own,
                         QStringLiteral("callboardid<0"), own + QStringLiteral(" or callboardid=1"), QString(), QString())
                 .isEmpty());
    // Setting opid to 1 on his own notice would hand it to the administrator; refused.
    QVERIFY(!PostUpdate1(0, t, client_, QStringLiteral("oa_callboard"), QStringLiteral("opid=1"), own,
                         QStringLiteral("callboardid<0"), own, QString(), QString())
                 .isEmpty());
    // Two of his own at once are his to change.
    QCOMPARE(PostUpdate1(0, t, client_, QStringLiteral("oa_callboard"), QStringLiteral("content='新内容'"), own,
                         QStringLiteral("callboardid<0"), own + QStringLiteral(" or callboardid=") + QString::number(ownToo),
                         QString(), QString()),
             QString());
    // Reading it counts for everybody, as the reader sends it.
    QVERIFY(login(StoreId));
    // The storekeeper, with browse right only, may count a view; viewcnt becomes 1.
    QCOMPARE(CountNoticeView(client_, own), QString());
    // The administrator holds every right, yet the salesman's notice stays the salesman's.
    QVERIFY(login(AdminId));
    // The administrator may neither delete nor change the salesman's notice.
    QVERIFY(!PostDelete1(client_, QStringLiteral("oa_callboard"), own).isEmpty());
    QVERIFY(!PostUpdate1(0, t, client_, QStringLiteral("oa_callboard"), QStringLiteral("title='管理员改'"), own,
                         QStringLiteral("callboardid<0"), own, QString(), QString())
                 .isEmpty());
    const auto stored = read(QStringLiteral("v_oa_callboard"), own);
    // The title stays as inserted; only the salesman's own content change stuck.
    QCOMPARE(stored->fieldText(u"title"), QStringLiteral("业务公告"));
    QCOMPARE(stored->fieldText(u"content"), QStringLiteral("新内容"));
    QCOMPARE(stored->fieldValue(u"viewcnt").toInt(), 1);
    // Notice 1 kept its title through the refused attempts.
    QVERIFY(read(QStringLiteral("v_oa_callboard"), QStringLiteral("callboardid=1"))->fieldText(u"title") != QStringLiteral("改"));
}

qint64 TestAdminServer::insertNote(const QString &title, int flag)
{
    MemTable saved;
    const QString now = QStringLiteral("'") + stamp(QDateTime::currentDateTime()) + u'\'';
    // Inserted under the logged-in operator OpId with the given flag; the row is read back through
    // v_oa_note for its id.
    const QString msg = PostInsert1(1, saved, client_, QStringLiteral("oa_note"),
                                    QStringLiteral("title,content,opdate,opid,flag,updatetime,updateopid"),
                                    u'\'' + title + QStringLiteral("','内容',") + now + u',' + QString::number(OpId) + u','
                                        + QString::number(flag) + u',' + now + u',' + QString::number(OpId),
                                    QStringLiteral("title='") + title + u'\'', QStringLiteral("标题"),
                                    QStringLiteral("noteid"), 0, 0, 0, QStringLiteral("v_oa_note"));
    // Any message, such as a repeated title, gives -1.
    return msg.isEmpty() ? saved.fieldValue(u"noteid").toLongLong() : -1;
}

void TestAdminServer::privateNoteOfAnotherNeverRead_data()
{
    QTest::addColumn<int>("reader");
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("condition");
    // Two readers, two names for the notes and eight conditions: 32 rows. The conditions include
    // attempts to widen the read, such as "opid=2 or 1=1" and "not (flag=0)"; {id} stands for the
    // private note's id.
    for (int reader : {AdminId, StoreId})
        for (const char *view : {"v_oa_note", "oa_note"})
            for (const char *condition : {"", "1=1", "flag=1", "opid=2", "noteid={id}", "(opid=1) or (opid<>1 and flag=0)",
                                          "opid=2 or 1=1", "not (flag=0)"})
                QTest::addRow("%d %s %s", reader, view, condition) << reader << view << condition;
}

void TestAdminServer::privateNoteOfAnotherNeverRead()
{
    QFETCH(int, reader);
    QFETCH(QString, view);
    QFETCH(QString, condition);
    QVERIFY(login(SalesId));
    // The data tag makes each row's titles distinct, as one author may not repeat a title.
    const qint64 secret = insertNote(QStringLiteral("私有记事") + QString::fromLatin1(QTest::currentDataTag()), 1);
    const qint64 shared = insertNote(QStringLiteral("共享记事") + QString::fromLatin1(QTest::currentDataTag()), 0);
    QVERIFY(secret > 0 && shared > 0);
    // Its author reads it.
    QVERIFY(column(*read(view, QString()), "noteid").contains(QString::number(secret)));
    QVERIFY(login(reader));
    // {id} is replaced by the private note's id before the read.
    const QStringList seen =
        column(*read(view, condition.replace(QStringLiteral("{id}"), QString::number(secret))), "noteid");
    // Under no condition does the other reader get the private note.
    QVERIFY(!seen.contains(QString::number(secret)));
    // Without a condition the shared note is still listed, so only what is private is hidden.
    if (condition.isEmpty())
        QVERIFY(seen.contains(QString::number(shared)));
}

void TestAdminServer::noteTitlesRepeatOnlyWithinOneAuthor()
{
    // Each author ends up with one note titled 同名记事.
    QVERIFY(login(AdminId));
    QVERIFY(insertNote(QStringLiteral("同名记事"), 1) > 0);
    QVERIFY(login(SalesId));
    QVERIFY(insertNote(QStringLiteral("同名记事"), 1) > 0);
    // The same author repeating the title is refused, whatever the flag.
    QCOMPARE(insertNote(QStringLiteral("同名记事"), 0), -1);
    // Nor does a rename meet the other author's title.
    const qint64 other = insertNote(QStringLiteral("另一记事"), 1);
    MemTable t;
    const QString key = QStringLiteral("noteid=") + QString::number(other);
    // Renaming to a title the same author already has is refused; the check condition is the new
    // title.
    QVERIFY(!PostUpdate1(0, t, client_, QStringLiteral("oa_note"), QStringLiteral("title='同名记事'"), key,
                         QStringLiteral("title='同名记事'"), key, QString(), QString())
                 .isEmpty());
    QVERIFY(login(AdminId));
    const qint64 mine = insertNote(QStringLiteral("管理员另一记事"), 1);
    const QString mineKey = QStringLiteral("noteid=") + QString::number(mine);
    // The administrator may give his own note the title 另一记事 that the salesman has.
    QCOMPARE(PostUpdate1(0, t, client_, QStringLiteral("oa_note"), QStringLiteral("title='另一记事'"), mineKey,
                         QStringLiteral("title='另一记事'"), mineKey, QString(), QString()),
             QString());
    // A note in another operator's name is refused.
    MemTable saved;
    // Logged in as the administrator, a note naming operator 2 as its author is refused.
    QVERIFY(!PostInsert1(0, saved, client_, QStringLiteral("oa_note"), QStringLiteral("title,content,opid,flag"),
                         QStringLiteral("'冒名','内容',2,1"), QStringLiteral("title='冒名'"), QStringLiteral("标题"),
                         QStringLiteral("noteid"), 0, 0, 0, QString())
                 .isEmpty());
}

namespace {

// Log rows by their billcode, with the moment each happened.
const std::pair<const char *, const char *> LogRows[] = {
    {"L0", "2022-06-01 10:00"}, {"L1", "2023-12-30 10:00"}, {"L2", "2023-12-31 09:00"}, {"L3", "2024-01-01 08:00"},
    {"L4", "2024-03-09 10:00"}, {"L5", "2024-03-10 10:00"}, {"L6", "2024-03-16 10:00"}, {"L7", "2024-03-17 10:00"},
    {"L8", "2024-02-29 10:00"},
};

}  // namespace

void TestAdminServer::logPeriods_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("node");
    QTest::addColumn<QStringList>("codes");
    // Weeks run Sunday to Saturday: 16 March 2024 is a Saturday and 17 March a Sunday, so on the
    // Sunday 上周 holds 10 and 16 March. 31 December 2023 is a Sunday, so its week takes in 1
    // January.
    const QDateTime saturday = at("2024-03-16 12:00"), sunday = at("2024-03-17 12:00");
    const QDateTime yearEnd = at("2023-12-31 12:00"), yearStart = at("2024-01-01 12:00");
    using L = QStringList;
    QTest::newRow("saturday, this week") << saturday << "本周" << L{"L5", "L6"};
    QTest::newRow("saturday, last week") << saturday << "上周" << L{"L4"};
    QTest::newRow("sunday, this week") << sunday << "本周" << L{"L7"};
    QTest::newRow("sunday, last week") << sunday << "上周" << L{"L5", "L6"};
    QTest::newRow("sunday, yesterday") << sunday << "昨日" << L{"L6"};
    QTest::newRow("31 december, today") << yearEnd << "今日" << L{"L2"};
    QTest::newRow("31 december, this week") << yearEnd << "本周" << L{"L2", "L3"};
    QTest::newRow("31 december, this month") << yearEnd << "本月" << L{"L1", "L2"};
    QTest::newRow("31 december, last year") << yearEnd << "去年" << L{"L0"};
    QTest::newRow("1 january, yesterday") << yearStart << "昨日" << L{"L2"};
    QTest::newRow("1 january, this week") << yearStart << "本周" << L{"L2", "L3"};
    QTest::newRow("1 january, last month") << yearStart << "上月" << L{"L1", "L2"};
    // Only 2024 rows, the leap day L8 among them.
    QTest::newRow("1 january, this year") << yearStart << "今年" << L{"L3", "L4", "L5", "L6", "L7", "L8"};
    QTest::newRow("1 january, last year") << yearStart << "去年" << L{"L1", "L2"};
    // The root lists every row.
    QTest::newRow("root") << yearStart << "全部" << L{"L0", "L1", "L2", "L3", "L4", "L5", "L6", "L7", "L8"};
}

void TestAdminServer::logPeriods()
{
    QFETCH(QDateTime, now);
    QFETCH(QString, node);
    QFETCH(QStringList, codes);
    // Every test row's billcode starts with L; clearing them first lets each data row start from
    // the same nine rows of LogRows, and the condition's "billcode like 'L%'" keeps other log rows
    // out.
    run(QStringLiteral("DELETE FROM xt_log WHERE billcode LIKE 'L%'"));
    for (const auto &[code, moment] : LogRows)
        run(QStringLiteral("INSERT INTO xt_log (logflag, billid, loginflag, opid, opdate, billcode, opcontent) "
                           "VALUES (0,0,0,1,?,?,'测试事件')"),
            {stamp(at(moment)), QString::fromLatin1(code)});
    // The server's clock is pinned, and the expected rows only come out if the condition's
    // getdate() reads that moment.
    server_->app().setClock([now] { return now; });
    const QString condition = SysLogPeriodCondition(node) + QStringLiteral(" and billcode like 'L%'");
    QCOMPARE(column(*read(QStringLiteral("v_xt_log a"), condition), "billcode"), codes);
}

void TestAdminServer::logSearch_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("codes");
    using L = QStringList;
    // The time is matched as text, so a date finds the rows of that day.
    QTest::newRow("by the time text") << "2023-12-31" << L{"L2"};
    QTest::newRow("by the time with hours") << "2024-03-16 10:00" << L{"L6"};
    QTest::newRow("by the number") << "L3" << L{"L3"};
    // All rows share the event text and operator 1's name and code.
    QTest::newRow("by the event") << "测试事件" << L{"L0", "L1", "L2", "L3", "L4", "L5", "L6", "L7", "L8"};
    QTest::newRow("by the operator's name") << "管理员" << L{"L0", "L1", "L2", "L3", "L4", "L5", "L6", "L7", "L8"};
    QTest::newRow("by the operator's code") << "001" << L{"L0", "L1", "L2", "L3", "L4", "L5", "L6", "L7", "L8"};
    // The apostrophe is doubled, so the whole text is one pattern and matches no row.
    QTest::newRow("an apostrophe") << "L1' or '1'='1" << L{};
}

void TestAdminServer::logSearch()
{
    QFETCH(QString, text);
    QFETCH(QStringList, codes);
    run(QStringLiteral("DELETE FROM xt_log WHERE billcode LIKE 'L%'"));
    for (const auto &[code, moment] : LogRows)
        run(QStringLiteral("INSERT INTO xt_log (logflag, billid, loginflag, opid, opdate, billcode, opcontent) "
                           "VALUES (0,0,0,1,?,?,'测试事件')"),
            {stamp(at(moment)), QString::fromLatin1(code)});
    const QString condition = SysLogSearchCondition(text) + QStringLiteral(" and billcode like 'L%'");
    QCOMPARE(column(*read(QStringLiteral("v_xt_log a"), condition), "billcode"), codes);
}

void TestAdminServer::logDeletion()
{
    // Inserted directly as the row to delete.
    run(QStringLiteral("INSERT INTO xt_log (logflag, billid, loginflag, opid, opdate, billcode, opcontent) "
                       "VALUES (0,0,0,1,'2024-01-01 08:00:00','DEL1','待删除')"));
    const QString entry = QStringLiteral("billcode='DEL1'");
    QVERIFY(login(SalesId));
    // The salesman may not delete log rows; the row is still there afterwards.
    QVERIFY(!PostDelete1(client_, QStringLiteral("xt_log"), entry).isEmpty());
    QVERIFY(login(AdminId));
    QCOMPARE(read(QStringLiteral("v_xt_log a"), entry)->rowCount(), 1);
    // Log rows recording earlier deletions, counted before.
    const int before = read(QStringLiteral("v_xt_log a"), QStringLiteral("opcontent like '删除系统日志%'"))->rowCount();
    // The administrator's delete succeeds and adds one such row, naming the count deleted, 1,
    // under his name.
    QCOMPARE(PostDelete1(client_, QStringLiteral("xt_log"), entry), QString());
    QCOMPARE(read(QStringLiteral("v_xt_log a"), entry)->rowCount(), 0);
    const auto traces = read(QStringLiteral("v_xt_log a"), QStringLiteral("opcontent like '删除系统日志%'"));
    QCOMPARE(traces->rowCount(), before + 1);
    QVERIFY(traces->locate(u"opcontent", QStringLiteral("删除系统日志 1 条")));
    QCOMPARE(traces->fieldText(u"by_op"), QStringLiteral("管理员"));
}

void TestAdminServer::ownSettingsOnly()
{
    QVERIFY(login(StoreId));
    MemTable t;
    const QString own = QStringLiteral("staffid=3");
    // MyCfgAssignments(7, 0) gives "idlemin=7,printwayid=null" on the storekeeper's own row.
    QCOMPARE(PostUpdate1(0, t, client_, QStringLiteral("aa_staff"), MyCfgAssignments(7, 0), own, QStringLiteral("staffid=0"),
                         own, QStringLiteral("aa_staff"), QStringLiteral("staffid")),
             QString());
    // Another operator's row, alone or along with the own one, is refused as a whole.
    for (const QString &condition : {QStringLiteral("staffid=1"), QStringLiteral("staffid=3 or staffid=1")})
        QVERIFY(!PostUpdate1(0, t, client_, QStringLiteral("aa_staff"), MyCfgAssignments(9, 2), condition,
                             QStringLiteral("staffid=0"), condition, QStringLiteral("aa_staff"), QStringLiteral("staffid"))
                     .isEmpty());
    // Nor does the own row take more than the two settings.
    QVERIFY(!PostUpdate1(0, t, client_, QStringLiteral("aa_staff"), QStringLiteral("idlemin=1,gly_flag=1"), own,
                         QStringLiteral("staffid=0"), own, QStringLiteral("aa_staff"), QStringLiteral("staffid"))
                 .isEmpty());
    QVERIFY(login(AdminId));
    // The administrator's and the storekeeper's rows.
    const auto staff = read(QStringLiteral("v_aa_stafflist a"), QStringLiteral("staffid in (1,3)"));
    QVERIFY(staff->rowCount() == 2);
    for (int row = 0; row < 2; ++row) {
        // Staff 3 holds the saved settings, idle 7 and no print way, and his administrator flag
        // stayed false; staff 1 shows none of the refused values: idle 0, a print way set and the
        // flag still true.
        const bool store = staff->value(row, u"staffid").toInt() == 3;
        QCOMPARE(staff->value(row, u"idlemin").toInt(), store ? 7 : 0);
        QCOMPARE(staff->value(row, u"printwayid").isNull(), store);
        QCOMPARE(staff->value(row, u"gly_flag").toBool(), !store);
    }
}

QTEST_GUILESS_MAIN(TestAdminServer)
#include "tst_admin_server.moc"
