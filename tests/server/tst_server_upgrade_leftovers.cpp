// A database of the earlier schema with what its servers left behind, upgraded by a real
// appserver as it starts: no id that a row names is handed out again, what deleted records
// owned goes with its files, the site's own table stays as it was, only dates and numbers are
// rewritten and what no column can read is logged, and an id at the end of its range is
// refused by its table's name.

#include "Database.h"
#include "HttpClient.h"
#include "JsonReply.h"
#include "LoginState.h"
#include "MemTable.h"
#include "Passwords.h"
#include "Requests.h"
#include "RunningServer.h"
#include "ServerLogin.h"
#include "ServerRows.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <limits>
#include <memory>

namespace {

// The staff id whose password hash makeOldDatabase sets; every test that logs in as someone else
// logs back in with it, so later tests keep the administrator's rights.
constexpr int AdminId = 1;
// The confidential pictures of staff member 5 and sample 5, the newest of each, deleted before
// the upgrade without what they owned; and a picture of sample 2, which stays.
const QStringList OrphanedPictures = {QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964F5}.png"),
                                      QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964F6}.png")};
// Written beside the orphaned pictures so that orphanedFilesGo can show the cleanup removes only
// files of deleted owners, while all three copies of this one stay.
const QString KeptPicture = QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964F2}.png");
// Each stored picture exists under three names: the bare name and the same name after "l_" and
// after "s_". writeStoredPicture creates all three and orphanedFilesGo checks all three, so a
// prefix added here changes both sides together.
const QStringList StoredPrefixes = {QString(), QStringLiteral("l_"), QStringLiteral("s_")};

QString fixtureText(const QString &name)
{
    QFile file(QStringLiteral(TEST_SOURCE_DIR "/tests/fixtures/server/") + name);
    // A missing or unreadable fixture yields an empty string rather than a failure, so a wrong
    // name only shows later as a database without the expected tables or rows.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The old file, with the administrator's password "demo".
void makeOldDatabase(const QString &path)
{
    Database db(path);
    // The schema script must run before the leftovers script, whose rows go into the tables it
    // declares.
    db.exec(fixtureText(QStringLiteral("schema-v0.sql")));
    db.exec(fixtureText(QStringLiteral("schema-v0-leftovers.sql")));
    // The minimum libsodium operation and memory limits keep computing the hash quick in a test.
    const PasswordHasher hasher(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    // Only the administrator's row is rewritten; other staff keep whatever hash the leftovers
    // script gave them.
    db.run(QStringLiteral("UPDATE sys_password SET pwdhash=? WHERE staffid=?"), {hasher.hash(QStringLiteral("demo")), AdminId});
}

// A stored picture with its two thumbnails.
void writeStoredPicture(const QString &filesDir, const QString &name)
{
    // mkpath creates missing parents and also returns true when the folder already exists, so
    // writing several pictures into one folder in a row works.
    QDir().mkpath(filesDir);
    for (const QString &prefix : StoredPrefixes) {
        QFile file(QDir(filesDir).filePath(prefix + name));
        // A file that cannot be opened is skipped without error; the loss would only show in
        // orphanedFilesGo as a missing kept picture.
        if (file.open(QIODevice::WriteOnly))
            file.write("picture bytes");
    }
}

}  // namespace

// Qt Test runs the private slots in declaration order after initTestCase. All tests share one
// upgraded server, one client session and the log captured at start.
class TestServerUpgradeLeftovers : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void newRecordsGetNewIdsAndInheritNothing();
    void sequencesPassEveryNamedId_data();
    void sequencesPassEveryNamedId();
    void orphanedRowsGo_data();
    void orphanedRowsGo();
    void orphanedFilesGo();
    void foreignTableStaysAsItWas();
    void storedValues_data();
    void storedValues();
    void lastIdIsRefusedByName_data();
    void lastIdIsRefusedByName();

private:
    // The tests treat an empty msg as success; a refused insert is expected to return 0 with the
    // server's message in msg.
    qint64 insert(const QString &table, const QString &key, const QString &fields, const QString &values, QString *msg)
    {
        return InsertRow(client_, table, key, fields, values, msg);
    }
    std::unique_ptr<MemTable> read(const QString &relation, const QString &condition)
    {
        return ReadRows(client_, relation, condition);
    }
    // Opens the server's database file directly instead of going through the HTTP client, so it
    // can read and change what requests cannot reach, such as sqlite_sequence.
    QVariant scalar(const QString &sql, const QVariantList &params = {});
    QString filesDir() const { return server_->app().settings().filesDir; }
    QString folder() const { return server_->folder(); }

    std::unique_ptr<RunningServer> server_;
    HttpClient client_;
    // Read once in initTestCase, so storedValues sees only what was logged up to then, including
    // the upgrade, and not what later requests add.
    QString log_;   // the server's log after its start
};

void TestServerUpgradeLeftovers::initTestCase()
{
    // The callback builds the old database and picture files at the paths the settings point to,
    // so they are in place when the server starts and upgrades them.
    server_ = std::make_unique<RunningServer>(20, [](ServerSettings &s) {
        const QDir dir = QFileInfo(s.databasePath).dir();
        s.demo = false;
        s.filesDir = dir.filePath(QStringLiteral("files"));
        // initTestCase reads server.log back from folder(), so this path must stay in the
        // database's directory.
        s.requestLogPath = dir.filePath(QStringLiteral("server.log"));
        makeOldDatabase(s.databasePath);
        // All three pictures get files; after the upgrade only KeptPicture's files should remain.
        for (const QString &name : OrphanedPictures + QStringList{KeptPicture})
            writeStoredPicture(s.filesDir, name);
    });
    QVERIFY(server_->isListening());
    BaseUrl = server_->baseUrl();
    // A failure here stops the whole test case, since every later test relies on this session.
    QVERIFY(LoginDemoOperator(client_, AdminId));
    QFile log(QDir(folder()).filePath(QStringLiteral("server.log")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    log_ = QString::fromUtf8(log.readAll());
}

QVariant TestServerUpgradeLeftovers::scalar(const QString &sql, const QVariantList &params)
{
    // A fresh connection per call: nothing is cached between queries, so each sees the server's
    // latest writes.
    Database db(server_->app().settings().databasePath);
    return db.scalar(sql, params);
}

// Past the deleted newest ones, 5, rows name staff member 8 and sample 9: the new ones come after.
void TestServerUpgradeLeftovers::newRecordsGetNewIdsAndInheritNothing()
{
    QVERIFY(LoginDemoOperator(client_, AdminId));
    QString msg;
    const qint64 newcomer = insert("aa_staff", "staffid", "tablecode,name,loginflag_p", "'YG-N','新同事',1", &msg);
    QCOMPARE(msg, QString());
    // Ids above 8 and 9 show the counters passed the ids that rows still name, although the newest
    // records, 5, were deleted.
    QVERIFY2(newcomer > 8, qPrintable(QString::number(newcomer)));
    const qint64 sample = insert("aa_goods", "goodsid", "tablecode,name", "'YP-N','新样品'", &msg);
    QCOMPARE(msg, QString());
    QVERIFY2(sample > 9, qPrintable(QString::number(sample)));

    // Picture rows use referbilltype 0 for samples and 1 for staff, as in orphanedRowsGo_data; a
    // new record must find no picture, list file name or right left behind under its id.
    QCOMPARE(read("v_aa_picfilelist", QStringLiteral("referbilltype=0 and refermasterid=%1").arg(sample))->rowCount(), 0);
    QCOMPARE(read("v_aa_goodslist", QStringLiteral("goodsid=%1").arg(sample))->value(0, u"by_filename").toString(), QString());
    QCOMPARE(read("v_aa_picfilelist", QStringLiteral("referbilltype=1 and refermasterid=%1").arg(newcomer))->rowCount(), 0);
    QCOMPARE(read("xt_authoritydetail", QStringLiteral("staffid=%1").arg(newcomer))->rowCount(), 0);

    // Without the notes' browse right he reads his own notes and grid rows only: none.
    QVERIFY(LoginDemoOperator(client_, int(newcomer), QString()));
    // The condition 1=1 asks for everything this operator may see, so any row returned would be
    // one he should not read.
    const auto notes = read("v_oa_note", "1=1");
    QVERIFY(notes->isOpen());
    QCOMPARE(notes->rowCount(), 0);
    const auto grids = read("aa_stafflvcfg", "1=1");
    QVERIFY(grids->isOpen());
    QCOMPARE(grids->rowCount(), 0);
    // Restores the administrator's login so the tests after this one run with full rights.
    QVERIFY(LoginDemoOperator(client_, AdminId));
}

void TestServerUpgradeLeftovers::sequencesPassEveryNamedId_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<qint64>("named");
    QTest::newRow("a leaver the log names as its operator") << "aa_staff" << qint64(8);
    QTest::newRow("a sample its log rows name") << "aa_goods" << qint64(9);
    QTest::newRow("a stock bill its log rows name") << "st_inout" << qint64(12);
    QTest::newRow("a quotation its log rows name") << "st_quotation" << qint64(7);
    QTest::newRow("a category a subcategory names") << "aa_goodstype" << qint64(5);
}

void TestServerUpgradeLeftovers::sequencesPassEveryNamedId()
{
    QFETCH(QString, table);
    QFETCH(qint64, named);
    // sqlite_sequence holds the largest AUTOINCREMENT id handed out per table and new ids are
    // taken above it, so seq >= named means the named id is never reused. A table with no row here
    // reads as 0 and fails.
    const qint64 sequence = scalar("SELECT seq FROM sqlite_sequence WHERE name=?", {table}).toLongLong();
    QVERIFY2(sequence >= named, qPrintable(QString::number(sequence)));
}

void TestServerUpgradeLeftovers::orphanedRowsGo_data()
{
    QTest::addColumn<QString>("rows");
    QTest::addColumn<int>("count");
    QTest::newRow("the leaver's private note") << "oa_note WHERE opid=5 AND flag<>0" << 0;
    QTest::newRow("the leaver's public note, which a delete keeps") << "oa_note WHERE opid=5 AND flag=0" << 1;
    QTest::newRow("the leaver's grid rows") << "aa_stafflvcfg WHERE staffid=5" << 0;
    QTest::newRow("the leaver's rights") << "xt_authoritydetail WHERE staffid=5" << 0;
    QTest::newRow("the leaver's password") << "sys_password WHERE staffid=5" << 0;
    QTest::newRow("the leaver's pictures") << "aa_picfile WHERE referbilltype=1 AND refermasterid=5" << 0;
    QTest::newRow("the deleted sample's pictures") << "aa_picfile WHERE referbilltype=0 AND refermasterid=5" << 0;
    QTest::newRow("the other pictures") << "aa_picfile" << 4;
}

void TestServerUpgradeLeftovers::orphanedRowsGo()
{
    QFETCH(QString, rows);
    QFETCH(int, count);
    // rows is spliced in as a whole fragment after FROM, table and condition together.
    QCOMPARE(scalar("SELECT count(*) FROM " + rows).toInt(), count);
}

void TestServerUpgradeLeftovers::orphanedFilesGo()
{
    const QDir files(filesDir());
    for (const QString &prefix : StoredPrefixes) {
        for (const QString &name : OrphanedPictures)
            QVERIFY2(!files.exists(prefix + name), qPrintable(prefix + name));
        QVERIFY2(files.exists(prefix + KeptPicture), qPrintable(prefix + KeptPicture));
    }
}

// Its declaration, its index and its rows, as the copy from before the upgrade has them.
void TestServerUpgradeLeftovers::foreignTableStaysAsItWas()
{
    // The upgrade is expected to leave this copy beside the database; without it the test fails
    // before comparing anything.
    const QString backup = QDir(folder()).filePath(QStringLiteral("server-version0-backup.db"));
    QVERIFY(QFileInfo::exists(backup));
    // Lists the table's sqlite_master entries, then its rows through quote(), which keeps each
    // value's type visible: a date rewritten or a blob turned into text would make the lists
    // differ.
    const auto contents = [](const QString &path) {
        Database db(path);
        QStringList lines;
        for (Statement s = db.query("SELECT type || ' ' || name || ' ' || sql FROM sqlite_master "
                                    "WHERE tbl_name='site_visits' ORDER BY name");
             s.step();)
            lines << s.text(0);
        for (Statement s = db.query("SELECT quote(visitid) || ',' || quote(staffid) || ',' || quote(visited) || ',' || "
                                    "quote(note) FROM site_visits ORDER BY visitid");
             s.step();)
            lines << s.text(0);
        return lines;
    };
    const QStringList kept = contents(backup);
    // Pinning the count keeps two empty lists from comparing equal when the table is missing in
    // both files.
    QCOMPARE(kept.size(), 4);
    QCOMPARE(contents(server_->app().settings().databasePath), kept);
}

void TestServerUpgradeLeftovers::storedValues_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("column");
    // quote() output: text in single quotes, blobs as X'…' in upper-case hex, numbers bare.
    QTest::addColumn<QString>("stored");   // quoted
    QTest::addColumn<QString>("logged");   // what the server's log says of it; empty: nothing
    // For example, a stored '2026-02-01T08:30:00' is expected back with a space in place of the T.
    QTest::newRow("a date-time with a T") << "oa_callboard" << "callboardid=2" << "startdate" << "'2026-02-01 08:30:00'"
                                          << QString();
    QTest::newRow("a date in a date-time column")
        << "oa_callboard" << "callboardid=2" << "enddate" << "'2026-02-01 00:00:00'" << QString();
    QTest::newRow("a text that is no date") << "oa_callboard" << "callboardid=3" << "startdate" << "'Tomorrow at Ten'"
                                            << QString();
    QTest::newRow("a date of the site's own table") << "site_visits" << "visitid=1" << "visited" << "'2026-01-05T10:00:00'"
                                                    << QString();
    // A blob holding the digits of a decimal is expected to be rewritten as the real number 12.5,
    // so quote() shows it bare.
    QTest::newRow("a blob of a decimal number") << "aa_goods" << "goodsid=4" << "inprice" << "12.5" << QString();
    QTest::newRow("a blob of an integer") << "aa_goods" << "goodsid=4" << "printqty" << "7" << QString();
    QTest::newRow("a text that is no number")
        << "aa_goods" << "goodsid=4" << "maxstock" << "'abc'" << "aa_goods goodsid=4: maxstock holds 'abc'";
    QTest::newRow("a blob that is no number")
        << "aa_goods" << "goodsid=4" << "minstock" << "X'DEADBEEF'" << "aa_goods goodsid=4: minstock holds x'DEADBEEF'";
    QTest::newRow("a text that would break the log's line")
        << "aa_goods" << "goodsid=4" << "fuserdef1" << "'a\nb'" << "aa_goods goodsid=4: fuserdef1 holds 'a\\x0ab'";
    QTest::newRow("a blob of the site's own table") << "site_visits" << "visitid=2" << "note" << "X'DEADBEEF'" << QString();
}

void TestServerUpgradeLeftovers::storedValues()
{
    QFETCH(QString, table);
    QFETCH(QString, row);
    QFETCH(QString, column);
    QFETCH(QString, stored);
    QFETCH(QString, logged);
    // arg fills %1 with the column, %2 with the table and %3 with the row condition.
    QCOMPARE(scalar(QStringLiteral("SELECT quote(%1) FROM %2 WHERE %3").arg(column, table, row)).toString(), stored);
    // The common start of every entry about this cell; with logged empty, no entry of any value
    // may mention it.
    const QString mention = QStringLiteral("%1 %2: %3 holds").arg(table, row, column);
    if (logged.isEmpty())
        QVERIFY2(!log_.contains(mention), qPrintable(log_));
    else
        QVERIFY2(log_.contains(logged), qPrintable(log_));
}

void TestServerUpgradeLeftovers::lastIdIsRefusedByName_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("fields");
    QTest::addColumn<QString>("values");
    QTest::addColumn<QString>("spent");   // the table whose ids are spent; the test spends those of another
    // Here spent equals table, so the test leaves the counter alone: a row of the old file must
    // already hold the last id.
    QTest::newRow("the colours, by a row of the old file") << "aa_color" << "colorid" << "name" << "'新颜色'" << "aa_color";
    // Inserting a sample writes a row to xt_log, so the refusal is expected to name xt_log
    // although aa_goods still has ids left.
    QTest::newRow("the log, which a new sample writes to")
        << "aa_goods" << "goodsid" << "tablecode,name" << "'YP-L','记日志的样品'" << "xt_log";
}

void TestServerUpgradeLeftovers::lastIdIsRefusedByName()
{
    QFETCH(QString, table);
    QFETCH(QString, key);
    QFETCH(QString, fields);
    QFETCH(QString, values);
    QFETCH(QString, spent);
    const QString sequence = QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name=?");
    const qint64 mark = scalar(sequence, {spent}).toLongLong();
    const auto setMark = [&](qint64 seq) { scalar("UPDATE sqlite_sequence SET seq=? WHERE name=?", {seq, spent}); };
    // With the counter at the largest qint64, the next id in that table cannot be handed out.
    if (spent != table)
        setMark(std::numeric_limits<qint64>::max());
    const QString rows = QStringLiteral("SELECT count(*) FROM %1").arg(table);
    const int before = scalar(rows).toInt();
    QString msg;
    const qint64 id = insert(table, key, fields, values, &msg);
    // Restored before any QCOMPARE, because a failing compare returns at once and would leave
    // xt_log spent for the tests after this row.
    if (spent != table)
        setMark(mark);
    // The message puts the spent table's name between 【 and 】, followed by fixed text.
    QCOMPARE(msg, QStringLiteral("【") + spent + QStringLiteral("】的编号已用尽，无法新增！"));
    QCOMPARE(id, 0);
    // The unchanged count shows the refusal left no partial row in the target table.
    QCOMPARE(scalar(rows).toInt(), before);
    // Every other table still takes new rows.
    QVERIFY(insert("aa_unit", "unitid", "name", "'新单位'", &msg) > 0);
    QCOMPARE(msg, QString());
}

QTEST_GUILESS_MAIN(TestServerUpgradeLeftovers)
#include "tst_server_upgrade_leftovers.moc"
