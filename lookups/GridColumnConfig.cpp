/*
 * Loads an operator's column configuration for a named grid, first from the server table
 * aa_stafflvcfg and, when that yields no rows, from the local s_gridcfg defaults. The local
 * defaults are read through a Qt SQL query on the calling thread's LocalStore connection.
 * copyQuery rebuilds a MemTable from that query, and RowReader turns each table row into a
 * GridColumnConfig, keeping struct defaults for absent or null values. The two sources sort
 * differently when hidden rows are included: the server puts shown rows first, the local file puts
 * hidden rows first. The label loaders return an optional, so that an unreadable local file can be
 * told apart from a grid with no rows.
 */
#include "GridColumnConfig.h"

#include "LocalStore.h"
#include "LoginState.h"
#include "MemTable.h"
#include "Requests.h"
#include "TextHelpers.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <exception>

namespace {

const QString ServerTable = QStringLiteral("aa_stafflvcfg");

// Reads one row's values by name; a column the table lacks, or a null value, keeps the default.
class RowReader {
public:
    // Holds a reference, so the table must outlive the reader.
    RowReader(const MemTable &table, int row) : table_(table), row_(row) {}

    void read(const char *name, QString &out) const
    {
        if (const QVariant v = value(name); v.isValid())
            out = v.toString();
    }
    void read(const char *name, int &out) const
    {
        // Reads as 64-bit and then narrows to int.
        if (const QVariant v = value(name); v.isValid())
            out = int(v.toLongLong());
    }
    void read(const char *name, qint64 &out) const
    {
        if (const QVariant v = value(name); v.isValid())
            out = v.toLongLong();
    }
    // Booleans arrive as booleans from the server and as 0/1 (or Access's -1) from local files.
    void read(const char *name, bool &out) const
    {
        // Any non-zero number counts as true, so the -1 that Access uses reads as true.
        if (const QVariant v = value(name); v.isValid())
            out = v.typeId() == QMetaType::Bool ? v.toBool() : v.toLongLong() != 0;
    }

private:
    QVariant value(const char *name) const
    {
        const int col = table_.fieldIndex(QString::fromLatin1(name));
        // Both a missing column and a null cell give an invalid QVariant, which the read overloads
        // skip.
        return col < 0 || table_.isNull(row_, col) ? QVariant() : table_.value(row_, col);
    }

    const MemTable &table_;
    int row_;
};

// Fields the table lacks keep the struct defaults; for example, without m_colwidth the width stays
// 100.
GridColumnConfig configOf(const MemTable &table, int row)
{
    const RowReader r(table, row);
    GridColumnConfig c;
    r.read("stafflvcfgid", c.stafflvcfgid);
    r.read("recid", c.recid);
    r.read("staffid", c.staffid);
    r.read("gridname", c.gridname);
    r.read("d_colcaption", c.d_colcaption);
    r.read("s_truecolname", c.s_truecolname);
    r.read("s_bycolname", c.s_bycolname);
    r.read("m_colcaption", c.m_colcaption);
    r.read("m_colwidth", c.m_colwidth);
    r.read("m_colno", c.m_colno);
    r.read("m_showflag", c.m_showflag);
    r.read("d_colproperties", c.d_colproperties);
    r.read("d_readonly", c.d_readonly);
    r.read("d_decimalplaces", c.d_decimalplaces);
    r.read("d_coldisplayformat", c.d_coldisplayformat);
    r.read("d_popupcontrolflag", c.d_popupcontrolflag);
    r.read("d_group", c.d_group);
    r.read("d_groupfooter", c.d_groupfooter);
    r.read("d_groupfooterkind", c.d_groupfooterkind);
    r.read("d_groupfooterposition", c.d_groupfooterposition);
    r.read("d_footer", c.d_footer);
    r.read("d_totalfooterkind", c.d_totalfooterkind);
    r.read("d_totalfooterposition", c.d_totalfooterposition);
    return c;
}

// Maps the SQL driver's field types to MemTable types; any type not listed, text included, becomes
// WideString. Example: QMetaType::Short gives Int32.
FieldType fieldTypeOf(const QMetaType &type)
{
    switch (type.id()) {
    case QMetaType::Bool: return FieldType::Boolean;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort: return FieldType::Int32;
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return FieldType::Int64;
    case QMetaType::Double:
    case QMetaType::Float: return FieldType::Double;
    case QMetaType::QDate: return FieldType::Date;
    case QMetaType::QDateTime: return FieldType::DateTime;
    case QMetaType::QByteArray: return FieldType::Blob;
    default: return FieldType::WideString;
    }
}

// The local file's order: without shownOnly the hidden rows come first.
QString localQuery(bool shownOnly)
{
    // The single ? is bound to the grid name in readLocal.
    return shownOnly ? QStringLiteral("select * from s_gridcfg where gridname=? and m_showflag=1 order by m_colno asc")
                     : QStringLiteral("select * from s_gridcfg where gridname=? order by m_showflag asc,m_colno asc");
}

// Copies structure and rows of an executed query into table.
void copyQuery(QSqlQuery &query, MemTable &table)
{
    const QSqlRecord record = query.record();
    // The old fields are cleared first, so the table takes the query's structure instead of adding
    // to the old one.
    table.clearFields();
    for (int i = 0; i < record.count(); ++i) {
        FieldDef def;
        def.name = record.fieldName(i);
        def.type = fieldTypeOf(record.field(i).metaType());
        table.addField(def);
    }
    table.open();
    // The batch object stays alive for the whole row loop.
    MemTableChanges batch(table);
    while (query.next()) {
        std::vector<QVariant> values;
        values.reserve(size_t(record.count()));
        for (int i = 0; i < record.count(); ++i)
            values.push_back(query.isNull(i) ? QVariant() : query.value(i));
        table.appendLoadedRow(std::move(values));
    }
    table.first();
}

bool readLocal(MemTable &table, const QString &gridName, const QString &queryText)
{
    // Closing first means every failure path returns with the table closed.
    table.close();
    try {
        QSqlDatabase db = LocalStore::database(LocalFile::GridCfg);
        QSqlQuery query(db);
        // The warning reports the database's error when the connection is not open, and otherwise
        // the prepare error.
        if (!db.isOpen() || !query.prepare(queryText)) {
            qWarning("The local grid columns cannot be read: %s", qPrintable(db.isOpen() ? query.lastError().text()
                                                                                          : db.lastError().text()));
            return false;
        }
        query.addBindValue(gridName);
        if (!query.exec()) {
            qWarning("The local grid columns cannot be read: %s", qPrintable(query.lastError().text()));
            return false;
        }
        copyQuery(query, table);
        return true;
    } catch (const std::exception &e) {
        qWarning("The local grid columns cannot be read: %s", e.what());
        table.close();
        return false;
    }
}

bool hasRows(const MemTable &table)
{
    // A closed table counts as having no rows, which sends the load on to the next source.
    return table.isOpen() && table.rowCount() > 0;
}

} // namespace

GridColumnConfigs GridColumnConfigsOf(const MemTable &table)
{
    GridColumnConfigs rows;
    // A closed table gives an empty list.
    if (!table.isOpen())
        return rows;
    rows.reserve(size_t(table.rowCount()));
    for (int row = 0; row < table.rowCount(); ++row)
        rows.push_back(configOf(table, row));
    return rows;
}

QString GridCfgCondition(int opId, const QString &gridName, bool shownOnly)
{
    // Example: opId 12, grid orders and shownOnly give "staffid=12 and gridname='orders' and
    // m_showflag=1".
    QString condition = QStringLiteral("staffid=") + QString::number(opId) + QStringLiteral(" and gridname='")
                        + QuoteSqlText(gridName) + QStringLiteral("'");
    if (shownOnly)
        condition += QStringLiteral(" and m_showflag=1");
    return condition;
}

QString GridCfgSort(bool shownOnly)
{
    // m_showflag desc puts the shown rows (1) before the hidden ones (0).
    return shownOnly ? QStringLiteral("m_colno asc") : QStringLiteral("m_showflag desc,m_colno asc");
}

bool LoadLocalGridCfgTable(MemTable &table, const QString &gridName, bool shownOnly)
{
    return readLocal(table, gridName, localQuery(shownOnly));
}

GridCfgSource LoadGridCfgTable(MemTable &table, HttpClient &client, const QString &gridName, bool shownOnly)
{
    // A server request that fails or finds nothing leaves the table without rows, which makes the
    // local defaults the fallback.
    PostGetPackData(table, client, 0, ServerTable, QStringLiteral("*"), GridCfgSort(shownOnly), 1,
                    GridCfgCondition(OpId, gridName, shownOnly));
    if (hasRows(table))
        return GridCfgSource::Server;
    // The result of the local read is ignored here; hasRows alone chooses between Local and None.
    LoadLocalGridCfgTable(table, gridName, shownOnly);
    return hasRows(table) ? GridCfgSource::Local : GridCfgSource::None;
}

GridColumnConfigs LoadGridCfg(HttpClient &client, const QString &gridName, bool shownOnly)
{
    MemTable table;
    LoadGridCfgTable(table, client, gridName, shownOnly);
    return GridColumnConfigsOf(table);
}

GridColumnConfigs LoadLocalGridCfg(const QString &gridName, bool shownOnly)
{
    MemTable table;
    LoadLocalGridCfgTable(table, gridName, shownOnly);
    return GridColumnConfigsOf(table);
}

std::optional<GridColumnConfigs> LoadLocalLabelCfg(const QString &gridName)
{
    MemTable table;
    // Only a failed read gives nullopt; a readable file without rows for the grid gives an empty
    // list.
    if (!readLocal(table, gridName, localQuery(false)))
        return std::nullopt;
    return GridColumnConfigsOf(table);
}

std::optional<GridColumnConfigs> LoadLabelCfg(HttpClient &client, const QString &gridName)
{
    MemTable table;
    // The server read takes only shown rows, while the local fallback takes every row of the grid.
    PostGetPackData(table, client, 0, ServerTable, QStringLiteral("*"), GridCfgSort(true), 1,
                    GridCfgCondition(OpId, gridName, true));
    if (hasRows(table))
        return GridColumnConfigsOf(table);
    return LoadLocalLabelCfg(gridName);
}
