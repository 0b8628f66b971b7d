#include "SchemaUpgrade.h"

#include "ColumnValues.h"
#include "Database.h"
#include "Schema.h"
#include "SqlTranslator.h"
#include "actions/BillTotals.h"
#include "actions/RowUses.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <iterator>
#include <utility>
#include <vector>

namespace {

QString resourceText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(("missing resource " + path).toStdString());
    return QString::fromUtf8(file.readAll());
}

// The schema files, each building on those before it.
void createSchemaObjects(Database &db)
{
    for (const char *file : {"tables.sql", "views.sql", "indexes.sql", "access.sql", "requests.sql", "search.sql", "counts.sql"})
        db.exec(resourceText(QStringLiteral(":/schema/") + QLatin1String(file)));
}

int storedVersion(Database &db)
{
    return db.scalar(QStringLiteral("PRAGMA user_version")).toInt();
}

void setVersion(Database &db, int version)
{
    db.exec(QStringLiteral("PRAGMA user_version=%1").arg(version));
}

// The type of everything the schema files make, by lower-case name: what they make of an empty
// database.
const QHash<QString, QString> &currentSchemaObjects()
{
    static const QHash<QString, QString> objects = [] {
        Database scratch(QStringLiteral(":memory:"));
        createSchemaObjects(scratch);
        QHash<QString, QString> types;
        for (Statement s = scratch.query(QStringLiteral("SELECT lower(name), type FROM sqlite_master "
                                                        "WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"));
             s.step();)
            types.insert(s.text(0), s.text(1));
        return types;
    }();
    return objects;
}

bool isSchemaTable(const QString &name)
{
    return typeInCurrentSchema(name) == QLatin1String("table");
}

// Free pages are given back by incremental vacuum, never by a full VACUUM that holds every
// writer up while the server serves: chosen before the tables are made, or by one VACUUM.
void useIncrementalVacuum(Database &db)
{
    constexpr int Incremental = 2;
    if (db.scalar(QStringLiteral("PRAGMA auto_vacuum")).toInt() == Incremental)
        return;
    try {
        db.exec(QStringLiteral("PRAGMA auto_vacuum=INCREMENTAL; VACUUM"));
    } catch (const DbError &e) {
        throw DbError(QStringLiteral("cannot turn on incremental vacuum in %1 (%2)")
                          .arg(QDir::toNativeSeparators(db.path()), QString::fromUtf8(e.what()))
                          .toStdString());
    }
}

// What the steps share: the connection, and what they leave to the server.
struct Upgrade {
    Database &db;
    UpgradeReport report;
};

// --- Rebuilding the tables

const QString OldTablePrefix = QStringLiteral("upgrade_old_");

// What the schema's triggers keep, as a table or table.column: never copied, but made again by
// the triggers from the rows copied before, so that it is exactly what they make of those rows.
bool isTriggerKept(const QString &name)
{
    static const QStringList kept = {QStringLiteral("sys_stock"), QStringLiteral("sys_goodscount"),
                                     QStringLiteral("sys_goodstypecount"), QStringLiteral("sys_accessversion"),
                                     QStringLiteral("aa_goods.stock")};
    return kept.contains(name, Qt::CaseInsensitive);
}

// In the order they were made.
QStringList tableNames(Database &db)
{
    QStringList names;
    for (Statement s = db.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' "
                                               "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid"));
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

// The schema's views, and the triggers and indexes of its tables, name the tables about to be
// renamed, and would keep their names. Its trigram index goes too (with its own tables): the
// triggers fill it again from the rows copied. What belongs to other tables stays.
void dropSchemaObjects(Database &db)
{
    std::vector<std::pair<QString, QString>> objects;
    for (Statement s = db.query(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master WHERE sql IS NOT NULL"));
         s.step();) {
        const QString type = s.text(0), name = s.text(1);
        const bool isVirtual = s.text(3).startsWith(QLatin1String("CREATE VIRTUAL TABLE"), Qt::CaseInsensitive);
        if ((type != QLatin1String("table") || isVirtual) && (!typeInCurrentSchema(name).isEmpty() || isSchemaTable(s.text(2))))
            objects.emplace_back(type.toUpper(), name);
    }
    // A view takes its own triggers with it.
    for (const auto &[type, name] : objects)
        db.exec(QStringLiteral("DROP %1 IF EXISTS %2").arg(type, sqlg::quoteIdentifier(name)));
}

// The table's next key past mark, an id it handed out.
void raiseSequence(Database &db, const QString &table, const QVariant &mark)
{
    db.run(QStringLiteral("UPDATE sqlite_sequence SET seq=max(seq, ?) WHERE name=?"), {mark, table});
    if (db.changes() == 0)
        db.run(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"), {table, mark});
}

// The mark of the highest key the table ever handed out, which the old table takes with it.
void keepSequence(Database &db, const QString &table, const QString &from)
{
    const QVariant mark = db.scalar(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name=?"), {from});
    if (!mark.isNull())
        raiseSequence(db, table, mark);
}

// By the columns both tables have; the copied keys move the table's sequence past them.
void copyRows(Database &db, const QString &table, const QString &from)
{
    const QStringList fromColumns = columnNames(db, from);
    QStringList shared;
    for (const QString &column : columnNames(db, table))
        if (fromColumns.contains(column, Qt::CaseInsensitive) && !isTriggerKept(table + u'.' + column))
            shared << sqlg::quoteIdentifier(column);
    const QString columns = shared.join(u',');
    db.exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3")
                .arg(sqlg::quoteIdentifier(table), columns, sqlg::quoteIdentifier(from)));
    keepSequence(db, table, from);
}

// Every table of the schema made again from the schema files, with its rows and keys, and the
// views, indexes and triggers with them. The tables are filled in the order the files make them,
// parents first, so that the stock triggers find the bill of every line copied. Needs the
// foreign keys off: the old tables are dropped, and the rows come in whatever order. The other
// tables stay as they are; the renames leave what names the tables (their foreign keys, views,
// triggers) as it is, so that it names the new tables.
void rebuildTables(Database &db)
{
    dropSchemaObjects(db);
    QStringList oldTables;
    db.exec(QStringLiteral("PRAGMA legacy_alter_table=ON"));
    for (const QString &table : tableNames(db)) {
        if (!isSchemaTable(table))
            continue;
        db.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2")
                    .arg(sqlg::quoteIdentifier(table), sqlg::quoteIdentifier(OldTablePrefix + table)));
        oldTables << table;
    }
    db.exec(QStringLiteral("PRAGMA legacy_alter_table=OFF"));
    createSchemaObjects(db);
    for (const QString &table : tableNames(db))
        if (oldTables.contains(table, Qt::CaseInsensitive) && !isTriggerKept(table))
            copyRows(db, table, OldTablePrefix + table);
    for (const QString &table : oldTables)
        db.exec(QStringLiteral("DROP TABLE %1").arg(sqlg::quoteIdentifier(OldTablePrefix + table)));
}

// The schema's rows must satisfy the foreign keys that were off while they came.
void checkForeignKeys(Database &db)
{
    for (const QString &table : schemaTablesIn(db)) {
        Statement s = db.query(QStringLiteral("SELECT \"table\", rowid, parent FROM pragma_foreign_key_check(?)"), {table});
        if (s.step())
            throw DbError(QStringLiteral("row %1 of %2 refers to a missing row of %3")
                              .arg(QString::number(s.integer(1)), s.text(0), s.text(2))
                              .toStdString());
    }
}

// The values of one column to store, by rowid.
using NewValues = std::vector<std::pair<qint64, QVariant>>;

// A column of the schema's tables, by the stream type its declared type gives it.
struct TypedColumn {
    QString table;
    QString column;
    FieldType type;
};

std::vector<TypedColumn> schemaColumns(Database &db, bool (*takes)(FieldType))
{
    std::vector<TypedColumn> columns;
    for (const QString &table : schemaTablesIn(db))
        for (Statement c = db.query(QStringLiteral("SELECT name, type FROM pragma_table_info(?)"), {table}); c.step();)
            if (const std::optional<FieldDef> f = streamFieldOf(c.text(0), c.text(1)); f && takes(f->type))
                columns.push_back({table, f->name, f->type});
    return columns;
}

// The column's stored values that are of one of the storage classes, by rowid.
Statement storedValues(Database &db, const TypedColumn &c, const QString &classes)
{
    return db.query(QStringLiteral("SELECT rowid, %1 FROM %2 WHERE typeof(%1) IN (%3)")
                        .arg(sqlg::quoteIdentifier(c.column), sqlg::quoteIdentifier(c.table), classes));
}

void store(Database &db, const TypedColumn &c, const NewValues &values)
{
    const QString sql = QStringLiteral("UPDATE %1 SET %2=? WHERE rowid=?")
                            .arg(sqlg::quoteIdentifier(c.table), sqlg::quoteIdentifier(c.column));
    for (const auto &[row, value] : values)
        db.run(sql, {value, row});
}

// --- The steps

// Integer keys become AUTOINCREMENT. Attachments name their owner in referdetailid too, where
// the attachment browser looks for it and the picture import had stored 0.
void toVersion1(Upgrade &u)
{
    Database &db = u.db;
    rebuildTables(db);
    db.exec(QStringLiteral("UPDATE aa_picfile SET referdetailid = refermasterid WHERE referdetailid = 0"));
}

// The replies kept for repeated write requests.
void toVersion2(Upgrade &u)
{
    u.db.exec(resourceText(QStringLiteral(":/schema/requests.sql")));
}

// Every date column holds its dates as text of one form, the date-times as "yyyy-mm-dd hh:mm:ss"
// (their fractions of a second kept), without a 'T', as the writes store them: the searches
// compare the stored texts as ranges. What is no date stays as it is.
void rewriteStoredDates(Upgrade &u)
{
    for (const TypedColumn &c : schemaColumns(u.db, isDateTimeType)) {
        NewValues rewritten;
        for (Statement v = storedValues(u.db, c, QStringLiteral("'text'")); v.step();) {
            const QVariant stored = v.text(1);
            const std::optional<QVariant> date = sqlg::fittedValue(c.type, stored);
            if (date && !date->isNull() && *date != stored)
                rewritten.emplace_back(v.integer(0), *date);
        }
        store(u.db, c, rewritten);
    }
}

// The search file's indexes, and the samples' trigram index in its current layout: an index of
// an earlier layout (without the columns of the samples not in use) is made again, with its
// triggers, and filled from the samples.
void makeSearchIndexes(Database &db)
{
    const bool current = columnNames(db, QStringLiteral("sys_goodssearch")).contains(QStringLiteral("stopped_name"));
    if (!current)
        db.exec(QStringLiteral("DROP TRIGGER IF EXISTS tr_goodssearch_insert; DROP TRIGGER IF EXISTS tr_goodssearch_delete; "
                               "DROP TRIGGER IF EXISTS tr_goodssearch_update; DROP TABLE IF EXISTS sys_goodssearch"));
    db.exec(resourceText(QStringLiteral(":/schema/search.sql")));
    if (!current)
        db.exec(QStringLiteral("INSERT INTO sys_goodssearch (sys_goodssearch) VALUES ('rebuild')"));
}

// Dates in one form; the indexes of the category and date searches; the samples' trigram index.
void toVersion3(Upgrade &u)
{
    rewriteStoredDates(u);
    makeSearchIndexes(u.db);
}

// The views of the views file made again from it (the others, with their triggers, stay).
void remakeViews(Database &db)
{
    const QString views = resourceText(QStringLiteral(":/schema/views.sql"));
    static const QRegularExpression created(QStringLiteral("CREATE VIEW (\\w+)"), QRegularExpression::CaseInsensitiveOption);
    for (auto match = created.globalMatch(views); match.hasNext();)
        db.exec(QStringLiteral("DROP VIEW IF EXISTS %1").arg(sqlg::quoteIdentifier(match.next().captured(1))));
    db.exec(views);
}

// A sample's picture is its default picture, else its first one; other files are no pictures.
void toVersion4(Upgrade &u)
{
    remakeViews(u.db);
}

// The samples counted per use state and category, for the category counts. Counted anew: the
// first step made the table with today's files, and its triggers counted the rows it copied.
void toVersion5(Upgrade &u)
{
    Database &db = u.db;
    db.exec(resourceText(QStringLiteral(":/schema/counts.sql")));
    db.exec(QStringLiteral("DELETE FROM sys_goodstypecount"));
    db.exec(QStringLiteral("INSERT INTO sys_goodstypecount (useflag, goodstypeid, n) "
                           "SELECT useflag, goodstypeid, count(*) FROM aa_goods GROUP BY useflag, goodstypeid"));
}

// Each sequence past every id that its table handed out and a row still names: its own keys
// (which the sequence passes already) and the ids in the columns that refer to it, whether or
// not what they name is still there.
void raiseSequencesPastNamedIds(Database &db)
{
    for (const ColumnReference &r : columnReferences(db)) {
        QString sql = QStringLiteral("SELECT max(%1) FROM %2 WHERE typeof(%1)='integer' AND %1>0")
                          .arg(sqlg::quoteIdentifier(r.column), sqlg::quoteIdentifier(r.table));
        if (!r.condition.isEmpty())
            sql += QStringLiteral(" AND (") + r.condition + u')';
        if (const QVariant highest = db.scalar(sql); !highest.isNull())
            raiseSequence(db, r.referred, highest);
    }
}

// The rows whose foreign key deletes them with what it names, which deletes made while the
// foreign keys were off left behind.
void deleteCascadeOrphans(Database &db)
{
    for (const QString &table : schemaTablesIn(db)) {
        std::vector<QString> deletes;
        for (Statement f = db.query(QStringLiteral("SELECT \"table\", \"from\", \"to\" FROM pragma_foreign_key_list(?) "
                                                   "WHERE on_delete='CASCADE'"),
                                    {table});
             f.step();) {
            const QString key = f.isNull(2) ? integerKeyOf(db, f.text(0)) : f.text(2);
            deletes.push_back(QStringLiteral("DELETE FROM %1 WHERE %2 NOT IN (SELECT %3 FROM %4)")
                                  .arg(sqlg::quoteIdentifier(table), sqlg::quoteIdentifier(f.text(1)),
                                       sqlg::quoteIdentifier(key), sqlg::quoteIdentifier(f.text(0))));
        }
        for (const QString &sql : deletes)
            db.run(sql);
    }
}

bool isNumberType(FieldType type)
{
    return isIntegerType(type) || isFloatType(type) || type == FieldType::Boolean;
}

// A stored value for the server's log: quoted, a blob in hex, the start of a long one, and
// control characters escaped so that no value makes a line of its own.
QString shownStoredValue(const Statement &v, int i)
{
    constexpr int Shown = 32;
    if (v.stored(i) == Statement::Stored::Blob) {
        const QByteArray bytes = v.blob(i);
        return QStringLiteral("x'") + QString::fromLatin1(bytes.left(Shown).toHex().toUpper()) + u'\''
               + (bytes.size() > Shown ? QStringLiteral("...") : QString());
    }
    const QString text = v.text(i);
    QString shown;
    for (const QChar c : text.left(Shown))
        shown += c.unicode() < 0x20 || c.unicode() == 0x7f
                     ? QStringLiteral("\\x") + QString::number(c.unicode(), 16).rightJustified(2, u'0')
                     : QString(c);
    return u'\'' + shown + u'\'' + (text.size() > Shown ? QStringLiteral("...") : QString());
}

// Texts and blobs in number and flag columns, which reads show as 0: those that read as a
// number (a blob by its bytes as text) become that number; the others stay as they are and are
// listed for the server's log, by table, key and column.
void fitStoredNumbers(Upgrade &u)
{
    for (const TypedColumn &c : schemaColumns(u.db, isNumberType)) {
        const QString key = integerKeyOf(u.db, c.table);
        NewValues numbers;
        for (Statement v = storedValues(u.db, c, QStringLiteral("'text','blob'")); v.step();) {
            const QString text = v.stored(1) == Statement::Stored::Blob ? QString::fromUtf8(v.blob(1)) : v.text(1);
            if (const std::optional<QVariant> number = sqlg::fittedValue(c.type, text); number && !number->isNull())
                numbers.emplace_back(v.integer(0), *number);
            else
                u.report.keptMisfits << QStringLiteral("%1 %2=%3: %4 holds %5, which is no number; kept as it is")
                                            .arg(c.table, key.isEmpty() ? QStringLiteral("rowid") : key,
                                                 QString::number(v.integer(0)), c.column, shownStoredValue(v, 1));
        }
        store(u.db, c, numbers);
    }
}

// Records keep their identity across the upgrade. The deletes of the earlier schema left what a
// record owned: no new record gets the id of a deleted one, and what it owned goes as a delete
// takes it now. Texts and blobs in number columns become numbers where they read as one.
void toVersion6(Upgrade &u)
{
    raiseSequencesPastNamedIds(u.db);
    deleteCascadeOrphans(u.db);
    u.report.freedFiles += deleteOrphanedRows(u.db);
    fitStoredNumbers(u);
}

// A kept reply names the body it answered, and each operator's replies are found together.
void toVersion7(Upgrade &u)
{
    if (!columnNames(u.db, QStringLiteral("sys_requestreply")).contains(QStringLiteral("bodydigest")))
        u.db.exec(QStringLiteral("ALTER TABLE sys_requestreply ADD COLUMN bodydigest BLOB"));
    u.db.exec(resourceText(QStringLiteral(":/schema/requests.sql")));
}

// The factory columns of the raw-material lines that an operator can now edit: code, name and
// model. Only a row that still holds every value the factory gave it changes; one an operator
// changed in any way is his and stays.
void toVersion8(Upgrade &u)
{
    static const char *const FactoryColumns[] = {"gridname", "d_colcaption", "s_truecolname", "s_bycolname",
        "m_colcaption", "m_colwidth", "m_colno", "m_showflag", "d_colproperties", "d_readonly", "d_decimalplaces",
        "d_coldisplayformat", "d_popupcontrolflag", "d_group", "d_groupfooter", "d_groupfooterkind",
        "d_groupfooterposition", "d_footer", "d_totalfooterkind", "d_totalfooterposition"};
    static const char *const FactoryRows[][std::size(FactoryColumns)] = {
        {"样品目录明细1", "产品编号", "tablecode", "", "产品编号", "100", "1", "1", "0", "1", "0", "", "0", "0", "0", "4", "0", "0", "4", "0"},
        {"样品目录明细1", "产品名称", "name", "", "产品名称", "160", "2", "1", "0", "1", "0", "", "0", "0", "0", "4", "0", "0", "4", "0"},
        {"样品目录明细1", "规格型号", "goodsmodal", "", "规格型号", "100", "3", "1", "0", "1", "0", "", "0", "0", "0", "4", "0", "0", "4", "0"},
    };
    QStringList tests;
    for (const char *column : FactoryColumns)
        tests << QStringLiteral("ifnull(cast(%1 AS TEXT), '') = ?").arg(sqlg::quoteIdentifier(QLatin1String(column)));
    const QString sql = QStringLiteral("UPDATE aa_stafflvcfg SET d_readonly = 0 WHERE ") + tests.join(QStringLiteral(" AND "));
    for (const auto &row : FactoryRows) {
        QVariantList values;
        for (const char *value : row)
            values << QString::fromUtf8(value);
        u.db.run(sql, values);
    }
}

// The trigram index serves every searched text of the samples, those in use apart; the bills are
// found from their lines' samples by an index of the lines alone.
void toVersion9(Upgrade &u)
{
    makeSearchIndexes(u.db);
}

// The flag columns hold 1 where earlier servers stored the client's ticked flag as it came, -1:
// the reads test them for 1.
void toVersion10(Upgrade &u)
{
    for (const TypedColumn &c : schemaColumns(u.db, [](FieldType type) { return type == FieldType::Boolean; }))
        u.db.run(QStringLiteral("UPDATE %1 SET %2=1 WHERE %2=-1").arg(sqlg::quoteIdentifier(c.table), sqlg::quoteIdentifier(c.column)));
}

// A write whose kept reply went to keep its operator within his bound is remembered as done.
void toVersion11(Upgrade &u)
{
    u.db.exec(resourceText(QStringLiteral(":/schema/requests.sql")));
}

// Bills and quotations carry the update stamp that the server sets on each of their writes, and
// their views show it; every header's totals are the sums of its stored lines.
void toVersion12(Upgrade &u)
{
    Database &db = u.db;
    for (const BillTables &bills : {StockBills, Quotations}) {
        const QString table = QString::fromLatin1(bills.table);
        const QStringList columns = columnNames(db, table);
        for (const char *stamp : {"updatetime DATETIME", "updateopid INT"})
            if (!columns.contains(QString::fromLatin1(stamp).section(u' ', 0, 0)))
                db.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(sqlg::quoteIdentifier(table), QLatin1String(stamp)));
        storeLineTotals(db, bills, std::nullopt);
    }
    remakeViews(db);
}

// The step at index n brings version n to n + 1, with the foreign keys off.
// The first step builds the tables of today's schema files, so a later step that changes a
// table calls rebuildTables instead of altering it.
using UpgradeStep = void (*)(Upgrade &u);
constexpr UpgradeStep Steps[] = {
    toVersion1,
    toVersion2,
    toVersion3,
    toVersion4,
    toVersion5,
    toVersion6,
    toVersion7,
    toVersion8,
    toVersion9,
    toVersion10,
    toVersion11,
    toVersion12,
};

// Beside the database, named after the version it holds; never a file that exists.
QString freeBackupPath(const QString &databasePath, int version)
{
    const QFileInfo database(databasePath);
    const QString suffix = database.suffix().isEmpty() ? QString() : u'.' + database.suffix();
    const QString stem =
        database.absoluteDir().filePath(database.completeBaseName() + QStringLiteral("-version%1-backup").arg(version));
    QString path = stem + suffix;
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = stem + u'-' + QString::number(n) + suffix;
    return path;
}

int currentVersion() { return int(std::size(Steps)); }

// One backup of the file as it was, then every step in one transaction: a failure leaves the
// database at the version it had.
UpgradeReport runSteps(Database &db, int from)
{
    const QString backup = freeBackupPath(db.path(), from);
    db.backupTo(backup);
    const int to = currentVersion();
    Upgrade upgrade{db, {}};
    try {
        db.transaction([&] {
            for (int step = from; step < to; ++step)
                Steps[step](upgrade);
            checkForeignKeys(db);
            setVersion(db, to);
        });
        return upgrade.report;
    } catch (const std::exception &e) {
        throw DbError(QStringLiteral("cannot upgrade %1 from schema version %2 to %3 (%4); it is left as it was, "
                                     "and its copy from before the upgrade is %5")
                          .arg(QDir::toNativeSeparators(db.path()), QString::number(from), QString::number(to),
                               QString::fromUtf8(e.what()), QDir::toNativeSeparators(backup))
                          .toStdString());
    }
}

}  // namespace

int currentSchemaVersion()
{
    return currentVersion();
}

QString typeInCurrentSchema(const QString &name)
{
    return currentSchemaObjects().value(name.toLower());
}

void createCurrentSchema(Database &db)
{
    useIncrementalVacuum(db);
    db.transaction([&] {
        createSchemaObjects(db);
        setVersion(db, currentSchemaVersion());
    });
}

UpgradeReport upgradeSchema(Database &db)
{
    const int version = storedVersion(db);
    if (version < 0 || version > currentSchemaVersion())
        throw DbError(QStringLiteral("%1 has schema version %2, which this server does not know (it knows up to %3): "
                                     "it needs a newer server")
                          .arg(QDir::toNativeSeparators(db.path()), QString::number(version),
                               QString::number(currentSchemaVersion()))
                          .toStdString());
    UpgradeReport report;
    if (version < currentSchemaVersion()) {
        // A connection of its own: foreign keys can be turned off only outside a transaction,
        // and the caller's connection keeps them on.
        Database upgrading(db.path());
        upgrading.exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
        report = runSteps(upgrading, version);
    }
    useIncrementalVacuum(db);
    return report;
}
