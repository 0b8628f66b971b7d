#include "Schema.h"

#include "Database.h"
#include "SchemaUpgrade.h"
#include "SqlTranslator.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// Columns of views that are computed rather than taken from a table.
const QHash<QString, QString> &computedColumnTypes()
{
    static const QHash<QString, QString> types = {
        {QStringLiteral("by_filename"), QStringLiteral("NVARCHAR(100)")},
        {QStringLiteral("picfile"), QStringLiteral("IMAGE")},
        {QStringLiteral("stock"), QStringLiteral("FLOAT")},
        {QStringLiteral("storeid"), QStringLiteral("INT")},
        {QStringLiteral("qty_sel"), QStringLiteral("FLOAT")},
        {QStringLiteral("signedqty"), QStringLiteral("FLOAT")},
        {QStringLiteral("inqty"), QStringLiteral("FLOAT")},
        {QStringLiteral("outqty"), QStringLiteral("FLOAT")},
        {QStringLiteral("by_refercode"), QStringLiteral("NVARCHAR(50)")},
        {QStringLiteral("by_refername"), QStringLiteral("NVARCHAR(200)")},
    };
    return types;
}

// A table a view left-joins on its key: its key and the base table's column that names it.
struct ViewJoin {
    QString table;
    QString key;
    // Differs from key only where the base names the joined row under another column, as
    // aa_staff's staffid is named by updateopid.
    QString baseColumn;
};

// Views with one row for each row of their base table (their other tables are
// left-joined on their keys), by the column that carries the base table's key, with
// the joins whose table the view joins once.
struct RowPreservingView {
    // Becomes the view Relation's rowKey in place of the keyColumn, which views never get.
    QString rowKey;
    QString baseTable;
    std::vector<ViewJoin> joins;
};
// For a join whose base column has the joined key's own name: joinOnKey("aa_unit", "unitid") gives
// {aa_unit, unitid, unitid}.
ViewJoin joinOnKey(const char *table, const char *key)
{
    return {QString::fromLatin1(table), QString::fromLatin1(key), QString::fromLatin1(key)};
}
const QHash<QString, RowPreservingView> &rowPreservingViews()
{
    // Keys are lower-case, since load looks views up by name.toLower().
    static const QHash<QString, RowPreservingView> views = {
        {QStringLiteral("v_aa_goodslist"),
         {QStringLiteral("goodsid"),
          QStringLiteral("aa_goods"),
          {joinOnKey("aa_goodstype", "goodstypeid"), joinOnKey("aa_texture", "textureid"), joinOnKey("aa_parea", "pareaid"),
           joinOnKey("aa_unit", "unitid"), joinOnKey("aa_brand", "brandid"), joinOnKey("aa_color", "colorid"),
           joinOnKey("aa_company", "companyid"), joinOnKey("aa_store", "storeid"),
           {QStringLiteral("aa_staff"), QStringLiteral("staffid"), QStringLiteral("updateopid")}}}},
        {QStringLiteral("v_st_inout"),
         {QStringLiteral("inoutid"),
          QStringLiteral("st_inout"),
          {joinOnKey("aa_store", "storeid"), joinOnKey("aa_inouttype", "inouttypeid"), joinOnKey("aa_company", "companyid"),
           joinOnKey("aa_department", "departmentid")}}},
        {QStringLiteral("v_st_quotation"),
         {QStringLiteral("quotationid"),
          QStringLiteral("st_quotation"),
          {joinOnKey("aa_company", "companyid"), joinOnKey("aa_department", "departmentid")}}},
    };
    return views;
}

// Columns that the stock triggers keep.
const QHash<QString, QStringList> &serverKeptColumns()
{
    // Becomes Relation::serverKept; a table not listed gets an empty list.
    static const QHash<QString, QStringList> kept = {
        {QStringLiteral("aa_goods"), {QStringLiteral("stock")}},
    };
    return kept;
}

// Tables whose rows per value of a column the triggers count: the column and the counts' table.
const QHash<QString, std::pair<QString, QString>> &keptCounts()
{
    // The pair is (counted column, counts table), stored as countedColumn and countsTable.
    static const QHash<QString, std::pair<QString, QString>> counts = {
        {QStringLiteral("aa_goods"), {QStringLiteral("useflag"), QStringLiteral("sys_goodscount")}},
    };
    return counts;
}

// Tables whose rows per values of several columns the triggers count: the counts' table and
// the columns.
const QHash<QString, std::pair<QString, QStringList>> &keptGroupCounts()
{
    // Unlike keptCounts, the pair is (counts table, columns).
    static const QHash<QString, std::pair<QString, QStringList>> counts = {
        {QStringLiteral("aa_goods"),
         {QStringLiteral("sys_goodstypecount"), {QStringLiteral("useflag"), QStringLiteral("goodstypeid")}}},
    };
    return counts;
}

// Where SQLite reports the view's columns to come from: the base's own columns, under their
// own names or others, and the columns of the tables it joins.
void setColumnOrigins(Database &db, Relation &view, const RowPreservingView &declared)
{
    // LIMIT 0 returns no rows; the statement is used only for its column names and origins.
    Statement s = db.query(QStringLiteral("SELECT * FROM %1 LIMIT 0").arg(sqlg::quoteIdentifier(view.name)));
    for (int i = 0; i < s.columnCount(); ++i) {
        const QString name = s.columnName(i), table = s.originTable(i), column = s.originColumn(i);
        // A column taken from the base under the same name, compared without case, goes to
        // baseColumns. One renamed by the view is stored as lower-case view name to base column,
        // so baseRowsOf can read it under the base's name.
        if (table.compare(declared.baseTable, Qt::CaseInsensitive) == 0) {
            if (column.compare(name, Qt::CaseInsensitive) == 0)
                view.baseColumns << name;
            else
                view.renamedBaseColumns.insert(name.toLower(), column);
            continue;
        }
        // Only a joined-table column that the view has is recorded. A computed column has no
        // origin table, so it matches neither the base nor any join and lands in no list.
        for (const ViewJoin &join : declared.joins)
            if (table.compare(join.table, Qt::CaseInsensitive) == 0 && view.column(name))
                view.joinedColumns.push_back({*view.column(name), join.table, join.key, join.baseColumn, column});
    }
}

// The trigram indexes of tables, which also serve the views that have the table as their base.
const QHash<QString, TextSearchIndex> &textSearchIndexes()
{
    // Looked up by the table's lower-case name, and for a view by its baseTable, so v_aa_goodslist
    // shares aa_goods's index.
    static const QHash<QString, TextSearchIndex> indexes = {
        {QStringLiteral("aa_goods"),
         {QStringLiteral("sys_goodssearch"), QStringLiteral("goodsid"),
          {QStringLiteral("tablecode"), QStringLiteral("name"), QStringLiteral("namecode"), QStringLiteral("goodsmodal"),
           QStringLiteral("providerno"), QStringLiteral("barcode"), QStringLiteral("remark")},
          QStringLiteral("useflag"), QStringLiteral("stopped_")}},
    };
    return indexes;
}

// The view's rows as its base table holds them.
Relation baseRowsOf(const Relation &view, const Relation &base)
{
    // Copies everything else of the base, including its key and text search, then replaces its
    // columns.
    Relation rows = base;
    rows.clearColumns();
    // A base column is kept only when both the base and the view have it, with the base's
    // FieldDef.
    for (const QString &c : view.baseColumns)
        if (const FieldDef *f = base.column(c); f && view.column(c))
            rows.addColumn(*f);
    // A renamed column keeps the view's FieldDef and name but is quoted as the base's column. For
    // a view column "x" taken from the base's "y", reads of baseRows select "y" and name it x.
    for (auto it = view.renamedBaseColumns.constBegin(); it != view.renamedBaseColumns.constEnd(); ++it)
        if (const FieldDef *f = view.column(it.key()))
            rows.addColumn(*f, it.value());
    // Joined columns are carried over so that reads built on baseRows can still reach them through
    // their joins.
    rows.joinedColumns = view.joinedColumns;
    return rows;
}

// Columns of the schema's tables that name the staff member who made, audited or changed a row.
const QStringList OperatorColumns = {QStringLiteral("opid"), QStringLiteral("empid"), QStringLiteral("updateopid")};

// An empty condition becomes an empty QString, which means every row of the table.
ColumnReference reference(const char *table, const char *column, const char *condition, const char *referred)
{
    return {QString::fromLatin1(table), QString::fromLatin1(column), QString::fromLatin1(condition), QString::fromLatin1(referred)};
}

// Columns that hold keys without a foreign key: their rows stay when what they name goes, or
// they name rows of several tables.
const std::vector<ColumnReference> &undeclaredReferences()
{
    // The conditions are SQL over the referring table; raiseSequencesPastNamedIds appends them in
    // parentheses to its WHERE clause.
    static const std::vector<ColumnReference> references = {
        reference("aa_stafflvcfg", "staffid", "", "aa_staff"),
        reference("aa_goodstype", "parentid", "", "aa_goodstype"),
        reference("aa_companytype", "parentid", "", "aa_companytype"),
        // The attachments of samples (0) and of staff (1).
        reference("aa_picfile", "refermasterid", "referbilltype=0", "aa_goods"),
        reference("aa_picfile", "referdetailid", "referbilltype=0", "aa_goods"),
        reference("aa_picfile", "refermasterid", "referbilltype=1", "aa_staff"),
        reference("aa_picfile", "referdetailid", "referbilltype=1", "aa_staff"),
        // The log rows of samples (1), stock-in and stock-out bills (2, 3) and quotations (4).
        reference("xt_log", "billid", "logflag=1", "aa_goods"),
        reference("xt_log", "billid", "logflag IN (2,3)", "st_inout"),
        reference("xt_log", "billid", "logflag=4", "st_quotation"),
    };
    return references;
}

bool isSchemaObject(const QString &name)
{
    // True when the schema files, run on an empty database, make an object of this name, compared
    // without case.
    return !typeInCurrentSchema(name).isEmpty();
}

bool isServerOnly(const QString &name)
{
    // Case-sensitive: a name such as "SYS_x" is not caught here.
    return name.startsWith(QLatin1String("sys_")) || name.startsWith(QLatin1String("sqlite_"));
}

}  // namespace

void Relation::addColumn(FieldDef field)
{
    // The three members stay in step. The hash maps the lower-case name to the position in
    // columns_, and quotedName finds a FieldDef's quoted name by that same position. A second
    // column with the same name, ignoring case, replaces the hash entry, so column() finds the
    // later one while both stay in columns_.
    columnIndex_.insert(field.name.toLower(), qsizetype(columns_.size()));
    quotedNames_.push_back(sqlg::quoteIdentifier(field.name));
    columns_.push_back(std::move(field));
}

void Relation::addColumn(FieldDef field, const QString &sqlName)
{
    addColumn(std::move(field));
    // Only the quoted SQL name changes; column() still finds it by field.name.
    quotedNames_.back() = sqlg::quoteIdentifier(sqlName);
}

void Relation::clearColumns()
{
    columns_.clear();
    quotedNames_.clear();
    columnIndex_.clear();
}

const FieldDef *Relation::column(QStringView columnName) const
{
    // The returned pointer is into columns_; a later addColumn may reallocate it.
    const auto it = columnIndex_.constFind(columnName.toString().toLower());
    return it == columnIndex_.constEnd() ? nullptr : &columns_[size_t(*it)];
}

bool Relation::isServerKept(QStringView columnName) const
{
    // Linear and case-insensitive; serverKept lists are short.
    return std::any_of(serverKept.begin(), serverKept.end(),
                       [&](const QString &c) { return QStringView(c).compare(columnName, Qt::CaseInsensitive) == 0; });
}

const JoinedColumn *Relation::joinedColumn(QStringView columnName) const
{
    // Returns the first entry whose view-side name matches, without case; nullptr when none does.
    for (const JoinedColumn &j : joinedColumns)
        if (QStringView(j.field.name).compare(columnName, Qt::CaseInsensitive) == 0)
            return &j;
    return nullptr;
}

std::optional<FieldDef> streamFieldOf(const QString &name, const QString &declaredType)
{
    FieldDef f;
    f.name = name;
    // Trimmed and upper-cased, so "nvarchar(50) " matches as NVARCHAR(50).
    QString t = declaredType.trimmed().toUpper();
    // "NVARCHAR(50)" and "VARCHAR(50)" give WideString of size 50; "NVARCHAR(MAX)" or a bare
    // "NVARCHAR" matches nothing and gives nullopt.
    static const QRegularExpression sized(QStringLiteral("^N?VARCHAR\\((\\d+)\\)$"));
    auto m = sized.match(t);
    if (m.hasMatch()) {
        f.type = FieldType::WideString;
        f.size = m.captured(1).toInt();
    } else if (t == QLatin1String("INTEGER") || t == QLatin1String("INT")) {
        f.type = FieldType::Int32;
    } else if (t == QLatin1String("BIGINT")) {
        f.type = FieldType::Int64;
    } else if (t == QLatin1String("FLOAT")) {
        f.type = FieldType::Double;
    } else if (t == QLatin1String("BIT")) {
        f.type = FieldType::Boolean;
    } else if (t == QLatin1String("DATE")) {
        f.type = FieldType::Date;
    } else if (t == QLatin1String("DATETIME")) {
        f.type = FieldType::DateTime;
    } else if (t == QLatin1String("IMAGE")) {
        f.type = FieldType::Blob;
    } else if (t == QLatin1String("NTEXT")) {
        f.type = FieldType::WideMemo;
    } else {
        // Any other type, the empty string included, has no stream type.
        return std::nullopt;
    }
    return f;
}

FieldDef fieldFromDeclaredType(const QString &name, const QString &declaredType)
{
    if (std::optional<FieldDef> f = streamFieldOf(name, declaredType))
        return *f;
    // The message names the column and its declared type.
    throw DbError(("column " + name + " has no stream type: " + declaredType).toStdString());
}

QString integerKeyOf(Database &db, const QString &table)
{
    // Rows with pk > 0 are the primary-key columns. The first must be declared INTEGER, the only
    // type SQLite makes an alias of rowid, and a second row, from a composite key, gives empty.
    // "id INTEGER PRIMARY KEY" gives "id"; "id INT PRIMARY KEY" gives empty.
    Statement s = db.query(QStringLiteral("SELECT name, upper(type) FROM pragma_table_info(?) WHERE pk > 0"), {table});
    if (!s.step() || s.text(1) != QLatin1String("INTEGER"))
        return QString();
    const QString key = s.text(0);
    return s.step() ? QString() : key;
}

QStringList schemaTablesIn(Database &db)
{
    QStringList tables;
    for (Statement s = db.query(QStringLiteral("SELECT name FROM pragma_table_list WHERE schema='main' AND type='table'"));
         s.step();)
        if (typeInCurrentSchema(s.text(0)) == QLatin1String("table"))
            tables << s.text(0);
    return tables;
}

std::vector<ColumnReference> columnReferences(Database &db)
{
    // Starts from a copy of the fixed list, then adds what each table declares.
    std::vector<ColumnReference> references = undeclaredReferences();
    for (const QString &table : schemaTablesIn(db)) {
        // Any schema table with an operator column, matched without case, refers to aa_staff on
        // every row.
        for (Statement c = db.query(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table}); c.step();)
            if (OperatorColumns.contains(c.text(0), Qt::CaseInsensitive))
                references.push_back({table, c.text(0), QString(), QStringLiteral("aa_staff")});
        for (Statement f = db.query(QStringLiteral("SELECT \"table\", \"from\", \"to\" FROM pragma_foreign_key_list(?)"), {table});
             f.step();) {
            const QString referred = f.text(0);
            // A null "to" means the foreign key names the parent's primary key. A named column is
            // kept only when it is the parent's integer key, so foreign keys to other columns, or
            // to a parent without an integer key, are skipped.
            if (f.isNull(2) || f.text(2).compare(integerKeyOf(db, referred), Qt::CaseInsensitive) == 0)
                references.push_back({table, f.text(1), QString(), referred});
        }
    }
    return references;
}

UpgradeReport Schema::create(Database &db)
{
    // The presence of aa_goods alone decides. Such a database goes to upgradeSchema, which checks
    // its stored version; one without it gets the full current schema and an empty report.
    if (db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name='aa_goods'")).toInt() != 0)
        return upgradeSchema(db);
    createCurrentSchema(db);
    return {};
}

Schema Schema::load(Database &db)
{
    Schema schema;
    // The names are gathered first, and the listing statement ends with its block before the
    // per-relation queries run.
    std::vector<std::pair<QString, bool>> names;
    {
        Statement list = db.query(QStringLiteral(
            "SELECT name, type FROM sqlite_master WHERE type IN ('table','view') ORDER BY name"));
        while (list.step())
            names.emplace_back(list.text(0), list.text(1) == QLatin1String("view"));
    }
    for (const auto &[name, isView] : names) {
        // sys_ and sqlite_ tables, and objects the schema files do not make, are never offered to
        // clients.
        if (isServerOnly(name) || !isSchemaObject(name))
            continue;
        Relation r;
        r.name = name;
        r.isView = isView;
        Statement info = db.query(QStringLiteral("SELECT name, type, pk FROM pragma_table_info(?)"), {name});
        while (info.step()) {
            QString column = info.text(0);
            QString declared = info.text(1);
            // View columns computed by an expression have no declared type; their type comes from
            // the fixed table.
            if (declared.isEmpty())
                declared = computedColumnTypes().value(column.toLower());
            r.addColumn(fieldFromDeclaredType(column, declared));
            // pk == 1 is the first primary-key column; views never get a keyColumn.
            if (!isView && info.integer(2) == 1)
                r.keyColumn = column;
        }
        // Stays empty for views not listed as row-preserving.
        r.rowKey = r.keyColumn;
        // Applied only to views: a table of a listed name keeps its own key.
        if (const auto view = rowPreservingViews().constFind(name.toLower()); isView && view != rowPreservingViews().constEnd()) {
            r.rowKey = view->rowKey;
            r.baseTable = view->baseTable;
            setColumnOrigins(db, r, *view);
        }
        if (const auto counts = keptCounts().constFind(name.toLower()); counts != keptCounts().constEnd()) {
            r.countedColumn = counts->first;
            r.countsTable = counts->second;
        }
        if (const auto counts = keptGroupCounts().constFind(name.toLower()); counts != keptGroupCounts().constEnd()) {
            r.groupCountsTable = counts->first;
            r.groupCountedColumns = counts->second;
        }
        r.serverKept = serverKeptColumns().value(name.toLower());
        r.textSearch = textSearchIndexes().value((r.baseTable.isEmpty() ? name : r.baseTable).toLower());
        // Keyed lower-case, matching the lookup in relation().
        schema.relations_.insert(name.toLower(), std::move(r));
    }
    // Runs after the loop, so a base is found whatever its place in the name order. A view whose
    // base was skipped keeps a null baseRows.
    for (Relation &r : schema.relations_)
        if (const Relation *base = schema.relation(r.baseTable); base && !r.baseTable.isEmpty())
            r.baseRows = std::make_shared<const Relation>(baseRowsOf(r, *base));
    return schema;
}

const Relation *Schema::relation(QStringView name) const
{
    // Looks up the lower-cased name; nullptr when the relation is unknown.
    auto it = relations_.constFind(name.toString().toLower());
    return it == relations_.constEnd() ? nullptr : &it.value();
}

std::vector<QString> Schema::relationNames() const
{
    std::vector<QString> names;
    // In QHash order, which is not sorted by name.
    for (const Relation &r : relations_)
        names.push_back(r.name);
    return names;
}
