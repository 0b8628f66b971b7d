#include "SchemaUpgrade.h"

#include "ColumnValues.h"
#include "Database.h"
#include "SqlTranslator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

// Views and triggers name the tables about to be renamed, and indexes would keep their names.
// The trigram indexes go too (with their own tables): the triggers fill them again from the
// rows copied.
void dropViewsTriggersAndIndexes(Database &db)
{
    std::vector<std::pair<QString, QString>> objects;
    for (Statement s = db.query(QStringLiteral("SELECT type, name FROM sqlite_master "
                                               "WHERE (type IN ('view','trigger','index') AND sql IS NOT NULL) "
                                               "OR (type='table' AND sql LIKE 'CREATE VIRTUAL TABLE%')"));
         s.step();)
        objects.emplace_back(s.text(0).toUpper(), s.text(1));
    // A view takes its own triggers with it.
    for (const auto &[type, name] : objects)
        db.exec(QStringLiteral("DROP %1 IF EXISTS %2").arg(type, sqlg::quoteIdentifier(name)));
}

// The mark of the highest key the table ever handed out, which the old table takes with it.
void keepSequence(Database &db, const QString &table, const QString &from)
{
    const QVariant mark = db.scalar(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name=?"), {from});
    if (mark.isNull())
        return;
    db.run(QStringLiteral("UPDATE sqlite_sequence SET seq=max(seq, ?) WHERE name=?"), {mark, table});
    if (db.changes() == 0)
        db.run(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"), {table, mark});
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

// Every table made again from the schema files, with its rows and keys, and the views,
// indexes and triggers with them. The tables are filled in the order the files make them,
// parents first, so that the stock triggers find the bill of every line copied. Needs the
// foreign keys off: the old tables are dropped, and the rows come in whatever order.
void rebuildTables(Database &db)
{
    dropViewsTriggersAndIndexes(db);
    const QStringList oldTables = tableNames(db);
    for (const QString &table : oldTables)
        db.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2")
                    .arg(sqlg::quoteIdentifier(table), sqlg::quoteIdentifier(OldTablePrefix + table)));
    createSchemaObjects(db);
    for (const QString &table : tableNames(db))
        if (oldTables.contains(table, Qt::CaseInsensitive) && !isTriggerKept(table))
            copyRows(db, table, OldTablePrefix + table);
    for (const QString &table : oldTables)
        db.exec(QStringLiteral("DROP TABLE %1").arg(sqlg::quoteIdentifier(OldTablePrefix + table)));
}

// The copied rows must satisfy the foreign keys that were off while they came.
void checkForeignKeys(Database &db)
{
    Statement s = db.query(QStringLiteral("PRAGMA foreign_key_check"));
    if (s.step())
        throw DbError(QStringLiteral("row %1 of %2 refers to a missing row of %3")
                          .arg(QString::number(s.integer(1)), s.text(0), s.text(2))
                          .toStdString());
}

// --- The steps

// Integer keys become AUTOINCREMENT. Attachments name their owner in referdetailid too, where
// the attachment browser looks for it and the picture import had stored 0.
void toVersion1(Database &db)
{
    rebuildTables(db);
    db.exec(QStringLiteral("UPDATE aa_picfile SET referdetailid = refermasterid WHERE referdetailid = 0"));
}

// The replies kept for repeated write requests.
void toVersion2(Database &db)
{
    db.exec(resourceText(QStringLiteral(":/schema/requests.sql")));
}

// Every date column holds its dates as text of one form, the date-times as "yyyy-mm-dd hh:mm:ss"
// (their fractions of a second kept), without a 'T', as the writes store them: the searches
// compare the stored texts as ranges. What is no date is kept as the text the searches saw of it.
void rewriteStoredDates(Database &db)
{
    for (const QString &table : tableNames(db)) {
        for (Statement c = db.query(QStringLiteral("SELECT name, type FROM pragma_table_info(?)"), {table}); c.step();) {
            const QString declared = c.text(1).trimmed().toUpper();
            if (declared != QLatin1String("DATE") && declared != QLatin1String("DATETIME"))
                continue;
            const FieldType type = declared == QLatin1String("DATE") ? FieldType::Date : FieldType::DateTime;
            const QString name = sqlg::quoteIdentifier(table), column = sqlg::quoteIdentifier(c.text(0));
            std::vector<std::pair<qint64, QVariant>> rewritten;
            for (Statement v = db.query(QStringLiteral("SELECT rowid, %1 FROM %2 WHERE %1 IS NOT NULL").arg(column, name)); v.step();) {
                const QVariant stored = v.value(1);
                const QString seen = stored.toString().replace(u'T', u' ');
                const std::optional<QVariant> fitted = sqlg::fittedValue(type, seen);
                const QVariant value = fitted && !fitted->isNull() ? *fitted : QVariant(seen);
                if (value != stored || stored.typeId() != QMetaType::QString)
                    rewritten.emplace_back(v.integer(0), value);
            }
            for (const auto &[row, value] : rewritten)
                db.run(QStringLiteral("UPDATE %1 SET %2=? WHERE rowid=?").arg(name, column), {value, row});
        }
    }
}

// Dates in one form; the indexes of the category and date searches; the samples' trigram index.
void toVersion3(Database &db)
{
    rewriteStoredDates(db);
    db.exec(resourceText(QStringLiteral(":/schema/search.sql")));
    db.exec(QStringLiteral("INSERT INTO sys_goodssearch (sys_goodssearch) VALUES ('rebuild')"));
}

// A sample's picture is its default picture, else its first one; other files are no pictures.
// The views of the views file are made again from it (the others, with their triggers, stay).
void toVersion4(Database &db)
{
    const QString views = resourceText(QStringLiteral(":/schema/views.sql"));
    static const QRegularExpression created(QStringLiteral("CREATE VIEW (\\w+)"), QRegularExpression::CaseInsensitiveOption);
    for (auto match = created.globalMatch(views); match.hasNext();)
        db.exec(QStringLiteral("DROP VIEW IF EXISTS %1").arg(sqlg::quoteIdentifier(match.next().captured(1))));
    db.exec(views);
}

// The samples counted per use state and category, for the category counts. Counted anew: the
// first step made the table with today's files, and its triggers counted the rows it copied.
void toVersion5(Database &db)
{
    db.exec(resourceText(QStringLiteral(":/schema/counts.sql")));
    db.exec(QStringLiteral("DELETE FROM sys_goodstypecount"));
    db.exec(QStringLiteral("INSERT INTO sys_goodstypecount (useflag, goodstypeid, n) "
                           "SELECT useflag, goodstypeid, count(*) FROM aa_goods GROUP BY useflag, goodstypeid"));
}

// A kept reply names the body it answered, and each operator's replies are found together.
void toVersion6(Database &db)
{
    if (!columnNames(db, QStringLiteral("sys_requestreply")).contains(QStringLiteral("bodydigest")))
        db.exec(QStringLiteral("ALTER TABLE sys_requestreply ADD COLUMN bodydigest BLOB"));
    db.exec(resourceText(QStringLiteral(":/schema/requests.sql")));
}

// The step at index n brings version n to n + 1, with the foreign keys off.
// The first step builds the tables of today's schema files, so a later step that changes a
// table calls rebuildTables instead of altering it.
using UpgradeStep = void (*)(Database &db);
constexpr UpgradeStep Steps[] = {
    toVersion1,
    toVersion2,
    toVersion3,
    toVersion4,
    toVersion5,
    toVersion6,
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
void runSteps(Database &db, int from)
{
    const QString backup = freeBackupPath(db.path(), from);
    db.backupTo(backup);
    const int to = currentVersion();
    try {
        db.transaction([&] {
            for (int step = from; step < to; ++step)
                Steps[step](db);
            checkForeignKeys(db);
            setVersion(db, to);
        });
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

void createCurrentSchema(Database &db)
{
    db.transaction([&] {
        createSchemaObjects(db);
        setVersion(db, currentSchemaVersion());
    });
}

void upgradeSchema(Database &db)
{
    const int version = storedVersion(db);
    if (version == currentSchemaVersion())
        return;
    if (version < 0 || version > currentSchemaVersion())
        throw DbError(QStringLiteral("%1 has schema version %2, which this server does not know (it knows up to %3): "
                                     "it needs a newer server")
                          .arg(QDir::toNativeSeparators(db.path()), QString::number(version),
                               QString::number(currentSchemaVersion()))
                          .toStdString());
    // A connection of its own: foreign keys can be turned off only outside a transaction, and
    // the caller's connection keeps them on.
    Database upgrading(db.path());
    upgrading.exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
    runSteps(upgrading, version);
}
