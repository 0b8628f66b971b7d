// Databases of earlier schema versions upgraded in place at the server's start: every row and key
// kept, what the triggers keep made again from the rows, new keys past the old ones, a backup of
// the old file beside it; and the databases the server must refuse left as they were.

#include "AppServer.h"
#include "Database.h"
#include "Schema.h"
#include "SchemaUpgrade.h"
#include "actions/TablePolicies.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// What servers lacked before they kept the stock, the counts per use state and the access version.
const char *BeforeKeptStock = R"sql(
    DROP VIEW v_aa_goodslist; DROP VIEW v_st_partstock; DROP VIEW sys_stockchange;
    DROP TRIGGER tr_stock_line_insert; DROP TRIGGER tr_stock_line_delete; DROP TRIGGER tr_stock_line_update;
    DROP TRIGGER tr_stock_bill_update; DROP TRIGGER tr_stock_bill_delete;
    DROP TRIGGER tr_goodscount_insert; DROP TRIGGER tr_goodscount_delete; DROP TRIGGER tr_goodscount_update;
    DROP TRIGGER tr_access_rights_insert; DROP TRIGGER tr_access_rights_update; DROP TRIGGER tr_access_rights_delete;
    DROP TRIGGER tr_access_staff_update; DROP TRIGGER tr_access_staff_delete;
    DROP INDEX ix_goods_belowmin; DROP INDEX ix_goods_abovemax;
    DROP TABLE sys_stock; DROP TABLE sys_goodscount; DROP TABLE sys_accessversion;
    ALTER TABLE aa_goods DROP COLUMN stock;
)sql";

// The samples' trigram index as schema version 7 had it: four columns of every sample, read from
// the samples themselves.
const char *Version7TextIndex = R"sql(
    DROP TRIGGER tr_goodssearch_insert; DROP TRIGGER tr_goodssearch_delete; DROP TRIGGER tr_goodssearch_update;
    DROP TABLE sys_goodssearch; DROP VIEW sys_goodssearchtexts; DROP INDEX ix_inoutdetail_goods_inout;
    CREATE VIRTUAL TABLE sys_goodssearch USING fts5(
      tablecode, name, namecode, goodsmodal, content='aa_goods', content_rowid='goodsid', tokenize='trigram');
    CREATE TRIGGER tr_goodssearch_insert AFTER INSERT ON aa_goods
    BEGIN
      INSERT INTO sys_goodssearch (rowid, tablecode, name, namecode, goodsmodal)
      VALUES (NEW.goodsid, NEW.tablecode, NEW.name, NEW.namecode, NEW.goodsmodal);
    END;
    CREATE TRIGGER tr_goodssearch_delete AFTER DELETE ON aa_goods
    BEGIN
      INSERT INTO sys_goodssearch (sys_goodssearch, rowid, tablecode, name, namecode, goodsmodal)
      VALUES ('delete', OLD.goodsid, OLD.tablecode, OLD.name, OLD.namecode, OLD.goodsmodal);
    END;
    CREATE TRIGGER tr_goodssearch_update AFTER UPDATE OF goodsid, tablecode, name, namecode, goodsmodal ON aa_goods
    BEGIN
      INSERT INTO sys_goodssearch (sys_goodssearch, rowid, tablecode, name, namecode, goodsmodal)
      VALUES ('delete', OLD.goodsid, OLD.tablecode, OLD.name, OLD.namecode, OLD.goodsmodal);
      INSERT INTO sys_goodssearch (rowid, tablecode, name, namecode, goodsmodal)
      VALUES (NEW.goodsid, NEW.tablecode, NEW.name, NEW.namecode, NEW.goodsmodal);
    END;
    INSERT INTO sys_goodssearch (sys_goodssearch) VALUES ('rebuild');
    PRAGMA user_version = 7;
)sql";

// What the upgrade makes anew instead of copying, as table or table.column.
const QStringList Remade = {QStringLiteral("sys_stock"), QStringLiteral("sys_goodscount"),
                            QStringLiteral("sys_goodstypecount"), QStringLiteral("sys_accessversion"), QStringLiteral("aa_goods.stock"),
                            QStringLiteral("aa_picfile.referdetailid"), QStringLiteral("st_inout.totalqty"),
                            QStringLiteral("st_inout.totalamt"), QStringLiteral("st_quotation.totalqty"),
                            QStringLiteral("st_quotation.totalamt")};

int versionOf(Database &db)
{
    return db.scalar(QStringLiteral("PRAGMA user_version")).toInt();
}

// Free pages given back by PRAGMA incremental_vacuum.
constexpr int IncrementalVacuum = 2;

int autoVacuumOf(Database &db)
{
    return db.scalar(QStringLiteral("PRAGMA auto_vacuum")).toInt();
}

QStringList tableNames(Database &db)
{
    QStringList names;
    for (Statement s = db.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"));
         s.step();)
        names << s.text(0);
    return names;
}

QStringList columnNames(Database &db, const QString &table)
{
    QStringList names;
    for (Statement s = db.query(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table}); s.step();)
        names << s.text(0);
    return names;
}

QStringList quotedColumns(const QStringList &columns)
{
    QStringList quoted;
    for (const QString &c : columns)
        quoted << u'"' + c + u'"';
    return quoted;
}

// Each row of the table as "table: value,value" of the expressions, in text order.
QStringList rowsOf(Database &db, const QString &table, const QStringList &expressions)
{
    QStringList values;
    for (const QString &e : expressions)
        values << QStringLiteral("quote(%1)").arg(e);
    QStringList rows;
    const QString sql =
        QStringLiteral("SELECT %1 AS r FROM \"%2\" ORDER BY r").arg(values.join(QStringLiteral("||','||")), table);
    for (Statement s = db.query(sql); s.step();)
        rows << table + QStringLiteral(": ") + s.text(0);
    return rows;
}

QString declarationOf(Database &db, const QString &name)
{
    return db.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name=?"), {name}).toString();
}

QStringList schemaOf(Database &db)
{
    QStringList objects;
    for (Statement s = db.query(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY type, name"));
         s.step();)
        objects << s.text(0) + u' ' + s.text(1) + u' ' + s.text(2);
    return objects;
}

// Everything the file holds: its version, its schema and every row.
QStringList contents(const QString &path)
{
    Database db(path);
    QStringList lines = schemaOf(db);
    lines << QStringLiteral("version %1").arg(versionOf(db));
    for (const QString &table : tableNames(db))
        lines << rowsOf(db, table, quotedColumns(columnNames(db, table)));
    return lines;
}

void startServer(const QString &databasePath)
{
    ServerSettings settings;
    settings.databasePath = databasePath;
    AppServer server(settings);
}

}  // namespace

class TestServerUpgrade : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void freshDatabaseHasTheCurrentVersion();
    void upgradeKeepsRowsAndKeys_data();
    void upgradeKeepsRowsAndKeys();
    void upgradedDatabaseOpensWithoutWork();
    void rebuildKeepsTheKeysOfDeletedRows();
    void everyIdColumnIsAKnownReference();
    void sampleShowsItsPictureNotItsFirstFile();
    void untouchedFactoryLineColumnsBecomeEditable();
    void tickedFlagsStoredAsMinusOneBecomeOne();
    void textIndexOfAnEarlierLayoutIsMadeAgain();
    void billsTakeTheirStampAndTheirLinesTotals();
    void refusedDatabaseStaysAsItWas_data();
    void refusedDatabaseStaysAsItWas();

private:
    // A database as the server left it before the schema had a version, with changes made after.
    void makeOldDatabase(const QString &path, const QString &changes);
    QString serverPath() const { return dir_->filePath(QStringLiteral("server.db")); }
    // The same database, never opened by a server, to compare with.
    QString referencePath() const { return dir_->filePath(QStringLiteral("reference/old.db")); }
    QStringList backups() const
    {
        return QDir(dir_->path()).entryList({QStringLiteral("*-backup*")}, QDir::Files, QDir::Name);
    }

    QString fixture_;
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestServerUpgrade::initTestCase()
{
    QFile file(QStringLiteral(TEST_SOURCE_DIR "/tests/fixtures/server/schema-v0.sql"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    fixture_ = QString::fromUtf8(file.readAll());
}

void TestServerUpgrade::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("reference")));
}

void TestServerUpgrade::makeOldDatabase(const QString &path, const QString &changes)
{
    Database db(path);
    db.exec(fixture_);
    db.exec(changes);
}

void TestServerUpgrade::freshDatabaseHasTheCurrentVersion()
{
    startServer(serverPath());
    QVERIFY(backups().isEmpty());
    Database db(serverPath());
    QVERIFY(currentSchemaVersion() >= 1);
    QCOMPARE(versionOf(db), currentSchemaVersion());
    QCOMPARE(autoVacuumOf(db), IncrementalVacuum);
    // Every single integer key hands out new ids only, but those of the server's one-row and
    // one-to-one tables, which never make ids of their own, and of the tables SQLite keeps for
    // a trigram index.
    QStringList sequenced;
    for (const QString &table : tableNames(db)) {
        const QString keyTypes =
            db.scalar(QStringLiteral("SELECT group_concat(type) FROM pragma_table_info(?) WHERE pk > 0"), {table}).toString();
        const QString kind = db.scalar(QStringLiteral("SELECT type FROM pragma_table_list WHERE name=?"), {table}).toString();
        if (keyTypes != QLatin1String("INTEGER") || table == QLatin1String("sys_password")
            || table == QLatin1String("sys_accessversion") || kind == QLatin1String("shadow"))
            continue;
        QVERIFY2(declarationOf(db, table).contains(QLatin1String("PRIMARY KEY AUTOINCREMENT")), qPrintable(table));
        sequenced << table;
    }
    QVERIFY(sequenced.contains(QLatin1String("aa_staff")) && sequenced.contains(QLatin1String("st_inoutdetail")));
    const Schema schema = Schema::load(db);
    for (const QString &name : schema.relationNames()) {
        const Relation *r = schema.relation(name);
        QVERIFY2(r->isView || !r->keyColumn.isEmpty(), qPrintable(name));
    }
}

void TestServerUpgrade::upgradeKeepsRowsAndKeys_data()
{
    QTest::addColumn<QString>("changes");
    QTest::newRow("made by the last server without a version") << QString();
    QTest::newRow("made before the stock was kept") << QString::fromUtf8(BeforeKeptStock);
    QTest::newRow("kept values out of step with the rows")
        << "UPDATE aa_goods SET stock = stock + 1; UPDATE sys_stock SET stock = 0; UPDATE sys_goodscount SET n = n + 1";
}

void TestServerUpgrade::upgradeKeepsRowsAndKeys()
{
    QFETCH(QString, changes);
    makeOldDatabase(referencePath(), changes);
    makeOldDatabase(serverPath(), changes);
    startServer(serverPath());
    const QString freshPath = dir_->filePath(QStringLiteral("reference/fresh.db"));
    startServer(freshPath);

    // The old file, as it was, beside the database.
    QCOMPARE(backups(), QStringList{QStringLiteral("server-version0-backup.db")});
    QCOMPARE(contents(dir_->filePath(backups().constFirst())), contents(referencePath()));

    Database before(referencePath());
    Database after(serverPath());
    Database fresh(freshPath);
    QCOMPARE(versionOf(after), currentSchemaVersion());
    QCOMPARE(schemaOf(after), schemaOf(fresh));
    QCOMPARE(autoVacuumOf(before), 0);
    QCOMPARE(autoVacuumOf(after), IncrementalVacuum);

    // Every row with its key, by the columns both schemas have.
    for (const QString &table : tableNames(before)) {
        if (Remade.contains(table))
            continue;
        QStringList shared;
        const QStringList afterColumns = columnNames(after, table);
        for (const QString &column : columnNames(before, table))
            if (afterColumns.contains(column) && !Remade.contains(table + u'.' + column))
                shared << column;
        QCOMPARE(rowsOf(after, table, quotedColumns(shared)), rowsOf(before, table, quotedColumns(shared)));
    }

    // What the triggers keep is what they make of the copied rows: neither the old rows again on
    // top nor missing where the old server kept none.
    QCOMPARE(rowsOf(after, QStringLiteral("sys_stock"), {"goodsid", "storeid", "round(stock, 6)", "lines"}),
             QStringList({"sys_stock: 1,0,1.0,1", "sys_stock: 1,1,7.1,3", "sys_stock: 2,1,5.5,1",
                          "sys_stock: 3,0,2.25,1"}));
    QCOMPARE(rowsOf(after, QStringLiteral("aa_goods"), {"goodsid", "round(stock, 6)"}),
             QStringList({"aa_goods: 1,8.1", "aa_goods: 2,5.5", "aa_goods: 3,2.25", "aa_goods: 4,0.0"}));
    QCOMPARE(rowsOf(after, QStringLiteral("sys_goodscount"), {"useflag", "n"}),
             QStringList({"sys_goodscount: 0,3", "sys_goodscount: 1,1"}));
    QCOMPARE(after.scalar(QStringLiteral("SELECT (SELECT ifnull(sum(n), 0) FROM sys_goodstypecount) - count(*) FROM aa_goods"))
                 .toInt(),
             0);
    QCOMPARE(after.scalar(QStringLiteral("SELECT count(*) FROM (SELECT useflag, goodstypeid, count(*) AS n FROM aa_goods "
                                         "GROUP BY useflag, goodstypeid) g WHERE NOT EXISTS (SELECT 1 FROM sys_goodstypecount k "
                                         "WHERE k.useflag IS g.useflag AND k.goodstypeid IS g.goodstypeid AND k.n = g.n)"))
                 .toInt(),
             0);
    QCOMPARE(rowsOf(after, QStringLiteral("aa_picfile"), {"picfileid", "refermasterid", "referdetailid"}),
             QStringList({"aa_picfile: 1,1,1", "aa_picfile: 2,2,2", "aa_picfile: 3,2,2", "aa_picfile: 4,3,3"}));

    // A new row of any table gets a key past every key of the old file.
    for (const QString &table : tableNames(before)) {
        if (!declarationOf(after, table).contains(QLatin1String("AUTOINCREMENT")))
            continue;
        const QString key =
            after.scalar(QStringLiteral("SELECT name FROM pragma_table_info(?) WHERE pk = 1"), {table}).toString();
        const qint64 oldMax =
            before.scalar(QStringLiteral("SELECT ifnull(max(\"%1\"), 0) FROM \"%2\"").arg(key, table)).toLongLong();
        const qint64 sequence =
            after.scalar(QStringLiteral("SELECT ifnull(max(seq), 0) FROM sqlite_sequence WHERE name=?"), {table}).toLongLong();
        QVERIFY2(sequence >= oldMax,
                 qPrintable(QStringLiteral("%1: sequence %2, old key %3").arg(table).arg(sequence).arg(oldMax)));
    }
    // The newest staff member of the old file was 4; the next after a deleted newcomer is new too.
    after.run(QStringLiteral("INSERT INTO aa_staff (name) VALUES ('新同事')"));
    QCOMPARE(after.lastInsertId(), qint64(5));
    after.run(QStringLiteral("DELETE FROM aa_staff WHERE staffid=5"));
    after.run(QStringLiteral("INSERT INTO aa_staff (name) VALUES ('又一位')"));
    QCOMPARE(after.lastInsertId(), qint64(6));
}

void TestServerUpgrade::upgradedDatabaseOpensWithoutWork()
{
    makeOldDatabase(serverPath(), QString());
    startServer(serverPath());
    const QStringList files = QDir(dir_->path()).entryList(QDir::Files);
    const QStringList stored = contents(serverPath());
    startServer(serverPath());
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), files);
    QCOMPARE(contents(serverPath()), stored);
}

// A later step that rebuilds the tables again must keep the mark of a deleted newest key, which
// only the sequence knows of.
void TestServerUpgrade::rebuildKeepsTheKeysOfDeletedRows()
{
    makeOldDatabase(serverPath(), QString());
    startServer(serverPath());
    {
        Database db(serverPath());
        db.exec(QStringLiteral("INSERT INTO aa_staff (staffid, name) VALUES (5, '新同事');"
                               "DELETE FROM aa_staff WHERE staffid = 5;"
                               "PRAGMA user_version = 0;"));
    }
    startServer(serverPath());
    QCOMPARE(backups(), QStringList({"server-version0-backup-2.db", "server-version0-backup.db"}));
    Database db(serverPath());
    QCOMPARE(versionOf(db), currentSchemaVersion());
    db.run(QStringLiteral("INSERT INTO aa_staff (name) VALUES ('又一位')"));
    QCOMPARE(db.lastInsertId(), qint64(6));
}

// The upgrade raises each sequence past the ids that the columns referring to its table hold: a
// column of ids that it does not know of would let it hand them out again.
void TestServerUpgrade::everyIdColumnIsAKnownReference()
{
    startServer(serverPath());
    Database db(serverPath());
    // Numbers that no table hands out: series, the client's account set, the server's one row,
    // and what the triggers keep from the rows that name what still exists.
    QStringList known = {"xt_billconfig.billid", "sys_billno.billid", "pr_printcfg.postaccountid",
                         "sys_requestreply.accountid", "sys_requestdone.accountid", "sys_accessversion.id", "sys_stock.goodsid", "sys_stock.storeid",
                         "sys_goodstypecount.goodstypeid"};
    const std::vector<ColumnReference> references = columnReferences(db);
    for (const ColumnReference &r : references)
        known << (r.table + u'.' + r.column).toLower();
    for (const QString &table : schemaTablesIn(db)) {
        const QString key = integerKeyOf(db, table);
        for (Statement c = db.query(QStringLiteral("SELECT name FROM pragma_table_info(?) WHERE upper(type) IN "
                                                   "('INT','INTEGER','BIGINT') AND name LIKE '%id'"),
                                    {table});
             c.step();) {
            const QString column = (table + u'.' + c.text(0)).toLower();
            QVERIFY2(c.text(0) == key || known.contains(column), qPrintable(column));
        }
    }
    // What a delete takes with a record names it.
    for (const TablePolicy &policy : tablePolicies())
        for (const OwnedRows &owned : policy.owns)
            QVERIFY2(std::any_of(references.begin(), references.end(),
                                 [&](const ColumnReference &r) {
                                     return r.table == owned.table && r.column == owned.column && r.referred == policy.name;
                                 }),
                     qPrintable(owned.table + u'.' + owned.column));
}

// A sample whose first attachment is a PDF shows its picture: the default one, else the first.
// A database of version 2, whose view took the first file of any kind, gets the new view.
void TestServerUpgrade::sampleShowsItsPictureNotItsFirstFile()
{
    makeOldDatabase(serverPath(), QString());
    startServer(serverPath());
    const auto pictureOf = [this](qint64 goodsId) {
        Database db(serverPath());
        return db.scalar(QStringLiteral("SELECT by_filename FROM v_aa_goodslist WHERE goodsid=?"), {goodsId}).toString();
    };
    QString view;
    {
        Database db(serverPath());
        view = declarationOf(db, QStringLiteral("v_aa_goodslist"));
        // Sample 3: a PDF first, then two pictures, none of them the default.
        db.exec(QStringLiteral(
            "INSERT INTO aa_picfile (referbilltype, refermasterid, referdetailid, defaultflag, filename, filetype, showflag) "
            "VALUES (0, 3, 3, 0, 'first.pdf', '.pdf', 0), (0, 3, 3, 0, 'second.jpg', '.jpg', 1),"
            " (0, 3, 3, 0, 'third.png', '.png', 1)"));
    }
    QCOMPARE(pictureOf(3), QStringLiteral("second.jpg"));
    {
        Database db(serverPath());
        db.exec(QStringLiteral("UPDATE aa_picfile SET defaultflag = -1 WHERE filename = 'third.png'"));
    }
    QCOMPARE(pictureOf(3), QStringLiteral("third.png"));
    QCOMPARE(pictureOf(2), QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964F2}.png"));

    {
        Database db(serverPath());
        QString old = view;
        old.replace(QStringLiteral(" AND p.showflag = 1"), QString());
        QVERIFY(old != view);
        db.exec(QStringLiteral("DROP VIEW v_aa_goodslist; PRAGMA user_version = 2;"));
        db.exec(old);
        db.exec(QStringLiteral("UPDATE aa_picfile SET defaultflag = 0"));
    }
    QCOMPARE(pictureOf(3), QStringLiteral("first.pdf"));
    startServer(serverPath());
    Database db(serverPath());
    QCOMPARE(versionOf(db), currentSchemaVersion());
    QCOMPARE(declarationOf(db, QStringLiteral("v_aa_goodslist")), view);
    QCOMPARE(pictureOf(3), QStringLiteral("second.jpg"));
}

// A database of version 7 whose raw-material line columns code, name and model were read-only:
// the rows as the factory made them become editable, a row an operator changed stays as he left it.
void TestServerUpgrade::untouchedFactoryLineColumnsBecomeEditable()
{
    startServer(serverPath());
    const QString insert = QStringLiteral(
        "INSERT INTO aa_stafflvcfg (staffid, gridname, d_colcaption, s_truecolname, s_bycolname, m_colcaption, m_colwidth,"
        " m_colno, m_showflag, d_colproperties, d_readonly, d_decimalplaces, d_coldisplayformat, d_popupcontrolflag,"
        " d_group, d_groupfooter, d_groupfooterkind, d_groupfooterposition, d_footer, d_totalfooterkind,"
        " d_totalfooterposition) VALUES (?, ?, ?, ?, '', ?, ?, ?, '1', '0', '1', '0', '', '0', '0', '0', '4', '0', '0', '4', '0')");
    {
        Database db(serverPath());
        db.run(QStringLiteral("INSERT INTO aa_staff (name) VALUES ('未改'), ('改过')"));
        const QVariant untouched = db.scalar(QStringLiteral("SELECT staffid FROM aa_staff WHERE name='未改'"));
        const QVariant changed = db.scalar(QStringLiteral("SELECT staffid FROM aa_staff WHERE name='改过'"));
        const QString grid = QStringLiteral("样品目录明细1");
        for (const QVariant &staff : {untouched, changed}) {
            const bool wider = staff == changed;
            db.run(insert, {staff, grid, QStringLiteral("产品编号"), QStringLiteral("tablecode"), QStringLiteral("产品编号"),
                            QStringLiteral("100"), QStringLiteral("1")});
            db.run(insert, {staff, grid, QStringLiteral("产品名称"), QStringLiteral("name"), QStringLiteral("产品名称"),
                            wider ? QStringLiteral("200") : QStringLiteral("160"), QStringLiteral("2")});
            db.run(insert, {staff, grid, QStringLiteral("规格型号"), QStringLiteral("goodsmodal"),
                            wider ? QStringLiteral("型号") : QStringLiteral("规格型号"), QStringLiteral("100"),
                            QStringLiteral("3")});
        }
        // The same column of another grid is not a line column.
        db.run(insert, {untouched, QStringLiteral("样品目录主项"), QStringLiteral("产品名称"), QStringLiteral("name"),
                        QStringLiteral("产品名称"), QStringLiteral("160"), QStringLiteral("2")});
        db.exec(QStringLiteral("PRAGMA user_version = 7"));
    }
    startServer(serverPath());
    Database db(serverPath());
    QCOMPARE(versionOf(db), currentSchemaVersion());
    QStringList rows;
    for (Statement r = db.query(QStringLiteral("SELECT s.name, c.gridname, c.s_truecolname, c.d_readonly FROM aa_stafflvcfg c "
                                               "JOIN aa_staff s ON s.staffid = c.staffid WHERE s.name IN ('未改', '改过') "
                                               "ORDER BY c.stafflvcfgid"));
         r.step();)
        rows << QStringList{r.text(0), r.text(1), r.text(2), r.text(3)}.join(u',');
    QCOMPARE(rows, QStringList({"未改,样品目录明细1,tablecode,0", "未改,样品目录明细1,name,0", "未改,样品目录明细1,goodsmodal,0",
                                "改过,样品目录明细1,tablecode,0", "改过,样品目录明细1,name,1", "改过,样品目录明细1,goodsmodal,1",
                                "未改,样品目录主项,name,1"}));
}

// Flags that earlier servers stored as the client sent them, -1, read as ticked after the upgrade;
// other values and other columns stay as they were.
void TestServerUpgrade::tickedFlagsStoredAsMinusOneBecomeOne()
{
    startServer(serverPath());
    {
        Database db(serverPath());
        db.exec(QStringLiteral("INSERT INTO aa_color (name, defaultflag, useflag) VALUES ('负一', -1, 0), ('零', 0, -1);"
                               "INSERT INTO aa_stafflvcfg (staffid, gridname, s_truecolname, m_colno, m_showflag) "
                               "VALUES (1, '旗', 'x', -1, -1);"
                               "PRAGMA user_version = 9"));
    }
    startServer(serverPath());
    Database db(serverPath());
    QCOMPARE(versionOf(db), currentSchemaVersion());
    QCOMPARE(db.scalar(QStringLiteral("SELECT group_concat(name||defaultflag||useflag, ',') FROM "
                                      "(SELECT * FROM aa_color WHERE name IN ('负一', '零') ORDER BY colorid)")).toString(),
             QStringLiteral("负一10,零01"));
    // m_colno counts columns: a number, not a flag.
    QCOMPARE(db.scalar(QStringLiteral("SELECT m_colno||'/'||m_showflag FROM aa_stafflvcfg WHERE gridname='旗'")).toString(),
             QStringLiteral("-1/1"));
}

// The index of the version before holds every sample's texts in one set of columns; the upgrade
// makes it again with those of the samples in use apart, filled from the samples, and its
// triggers follow the samples' changes from then on.
void TestServerUpgrade::textIndexOfAnEarlierLayoutIsMadeAgain()
{
    makeOldDatabase(serverPath(), QString());
    startServer(serverPath());
    const QString freshPath = dir_->filePath(QStringLiteral("reference/fresh.db"));
    startServer(freshPath);
    {
        Database db(serverPath());
        db.exec(QString::fromUtf8(Version7TextIndex));
    }
    startServer(serverPath());
    Database db(serverPath());
    Database fresh(freshPath);
    QCOMPARE(versionOf(db), currentSchemaVersion());
    QCOMPARE(schemaOf(db), schemaOf(fresh));
    const auto found = [&](const char *match) {
        QStringList keys;
        for (Statement s = db.query(QStringLiteral("SELECT rowid FROM sys_goodssearch WHERE sys_goodssearch MATCH ? ORDER BY rowid"),
                                    {QString::fromUtf8(match)});
             s.step();)
            keys << s.text(0);
        return keys.join(u',');
    };
    QCOMPARE(found("name : \"面料\""), QString());   // two characters: no trigram
    QCOMPARE(found("name : \"新面料\""), QStringLiteral("4"));
    QCOMPARE(found("stopped_name : \"旧面料\""), QStringLiteral("3"));
    QCOMPARE(found("name : \"旧面料\""), QString());
    db.exec(QStringLiteral("UPDATE aa_goods SET useflag=1 WHERE goodsid=4; UPDATE aa_goods SET name='旧面料二' WHERE goodsid=1"));
    QCOMPARE(found("stopped_name : \"新面料\""), QStringLiteral("4"));
    QCOMPARE(found("name : \"新面料\""), QString());
    QCOMPARE(found("name : \"旧面料\""), QStringLiteral("1"));
    // The index holds just what the samples' texts give.
    db.exec(QStringLiteral("INSERT INTO sys_goodssearch (sys_goodssearch, rank) VALUES ('integrity-check', 1)"));
}

// Bills of the version before their update stamps: the upgrade adds the stamp's columns, their
// views show the stamp, and every header's totals become the sums of its lines.
void TestServerUpgrade::billsTakeTheirStampAndTheirLinesTotals()
{
    makeOldDatabase(serverPath(), QString());
    startServer(serverPath());
    {
        Database db(serverPath());
        db.exec(QStringLiteral("DROP VIEW v_st_inout; DROP VIEW v_st_quotation;"
                               "ALTER TABLE st_inout DROP COLUMN updatetime; ALTER TABLE st_inout DROP COLUMN updateopid;"
                               "ALTER TABLE st_quotation DROP COLUMN updatetime; ALTER TABLE st_quotation DROP COLUMN updateopid;"
                               "UPDATE st_inout SET totalqty = 99, totalamt = 99 WHERE inoutid = 1;"
                               "PRAGMA user_version = 9;"));
    }
    startServer(serverPath());
    Database db(serverPath());
    QCOMPARE(versionOf(db), currentSchemaVersion());
    const QStringList totals = {"round(totalqty, 6)", "round(totalamt, 6)", "updatetime", "by_updateop"};
    QCOMPARE(rowsOf(db, QStringLiteral("v_st_inout"), QStringList{"inoutid"} + totals),
             QStringList({"v_st_inout: 1,15.6,25.7,NULL,NULL", "v_st_inout: 2,3.0,6.0,NULL,NULL",
                          "v_st_inout: 3,100.0,300.0,NULL,NULL", "v_st_inout: 4,3.25,4.25,NULL,NULL"}));
    QCOMPARE(rowsOf(db, QStringLiteral("v_st_quotation"), QStringList{"quotationid"} + totals),
             QStringList{"v_st_quotation: 1,4.0,5.0,NULL,NULL"});
    db.run(QStringLiteral("UPDATE st_quotation SET updatetime = '2026-02-03 04:05:06', updateopid = 1"));
    QCOMPARE(db.scalar(QStringLiteral("SELECT updatetime || ' ' || by_updateop FROM v_st_quotation")).toString(),
             QStringLiteral("2026-02-03 04:05:06 ") + db.scalar(QStringLiteral("SELECT name FROM aa_staff WHERE staffid = 1")).toString());
}

void TestServerUpgrade::refusedDatabaseStaysAsItWas_data()
{
    QTest::addColumn<QString>("changes");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("backedUp");
    QTest::newRow("newer than the server") << "PRAGMA user_version = 99" << "schema version 99" << false;
    // The rows would break a foreign key once the rebuild checks them.
    QTest::newRow("step fails")
        << "PRAGMA foreign_keys = OFF;"
           "INSERT INTO st_inoutdetail (inoutdetailid, inoutid, goodsid, qty) VALUES (100, 1, 99, 1)"
        << "row 100 of st_inoutdetail" << true;
}

void TestServerUpgrade::refusedDatabaseStaysAsItWas()
{
    QFETCH(QString, changes);
    QFETCH(QString, message);
    QFETCH(bool, backedUp);
    makeOldDatabase(referencePath(), changes);
    makeOldDatabase(serverPath(), changes);
    QString refusal;
    try {
        startServer(serverPath());
    } catch (const DbError &e) {
        refusal = QString::fromUtf8(e.what());
    }
    QVERIFY2(refusal.contains(message), qPrintable(refusal));
    QCOMPARE(contents(serverPath()), contents(referencePath()));
    QCOMPARE(backups().size(), backedUp ? 1 : 0);
    if (backedUp) {
        const QString backup = dir_->filePath(backups().constFirst());
        QVERIFY2(refusal.contains(QDir::toNativeSeparators(backup)), qPrintable(refusal));
        QCOMPARE(contents(backup), contents(referencePath()));
    }
}

QTEST_GUILESS_MAIN(TestServerUpgrade)
#include "tst_server_upgrade.moc"
