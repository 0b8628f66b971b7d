/*
 * Decides whether selected rows may be deleted, and deletes the rows that depend on deleted
 * owners, following each table's policy from tablePolicy. rowUseRefusal turns the caller's where
 * into a subquery that selects keys. It counts, through that subquery, the children left outside
 * the selection and the rows of other tables that still use a selected row. deleteOwnedRows
 * deletes each owned-rows entry, or hands attachments to removeAttachments. deleteOrphanedRows
 * runs deleteOwnedRows again with a NOT IN condition on each owning table's integer key. The where
 * and condition texts are spliced into the SQL as given, so params must match their placeholders
 * in order.
 */
#include "RowUses.h"

#include <stdexcept>

#include "Database.h"
#include "FileStore.h"
#include "Schema.h"
#include "SqlTranslator.h"
#include "TablePolicies.h"

QString rowUseRefusal(Database &db, const Relation &table, const QString &where, const QVariantList &params)
{
    // A table without a policy has no uses to check, so its rows are never refused here.
    const TablePolicy *policy = tablePolicy(table.name);
    if (!policy)
        return QString();
    const QString name = sqlg::quoteIdentifier(table.name);
    const QString key = sqlg::quoteIdentifier(table.keyColumn);
    // selected yields the keys of the rows to be deleted, or every key of the table when where is
    // empty.
    const QString selected = QStringLiteral("SELECT ") + key + QStringLiteral(" FROM ") + name
                             + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where);
    // Deleting the whole table cannot leave a child outside the selection, so only a partial
    // selection is checked. It counts rows whose parent is selected but which are not selected
    // themselves.
    if (policy->tree && !where.isEmpty()) {
        const QString children = QStringLiteral("SELECT count(*) FROM ") + name + QStringLiteral(" WHERE parentid IN (")
                                 + selected + QStringLiteral(") AND ") + key + QStringLiteral(" NOT IN (") + selected
                                 + QStringLiteral(")");
        // selected appears twice in this statement, so its parameters are bound twice. For
        // example, where "x=?" with params {5} binds {5,5}.
        if (db.scalar(children, params + params).toLongLong() > 0)
            return QStringLiteral("该类别包含下级分类，请先删除下级分类！");
    }
    // The first using table with a match decides the refusal, and its userWord goes into the
    // message.
    for (const RowUse &use : policy->usedBy) {
        const QString used = QStringLiteral("SELECT count(*) FROM ") + sqlg::quoteIdentifier(use.table)
                             + QStringLiteral(" WHERE ") + sqlg::quoteIdentifier(use.column) + QStringLiteral(" IN (")
                             + selected + QStringLiteral(")");
        if (db.scalar(used, params).toLongLong() > 0)
            return QStringLiteral("该数据已被") + use.userWord + QStringLiteral("使用，不能删除！");
    }
    return QString();
}

QStringList deleteOwnedRows(Database &db, const QString &ownerTable, const QString &owners, const QVariantList &params)
{
    QStringList freed;
    const TablePolicy *policy = tablePolicy(ownerTable);
    if (!policy)
        return freed;
    for (const OwnedRows &owned : policy->owns) {
        // owners follows the owning column directly, so it must be a complete right-hand condition
        // such as "IN (...)".
        QString where = sqlg::quoteIdentifier(owned.column) + u' ' + owners;
        if (!owned.condition.isEmpty())
            where += QStringLiteral(" AND ") + owned.condition;
        // Attachment rows go through removeAttachments, which also reports their files; other
        // owned rows are deleted in one statement.
        if (owned.attachments)
            freed += removeAttachments(db, where, params);
        else
            db.run(QStringLiteral("DELETE FROM ") + sqlg::quoteIdentifier(owned.table) + QStringLiteral(" WHERE ") + where,
                   params);
    }
    return freed;
}

QStringList deleteOrphanedRows(Database &db)
{
    QStringList freed;
    for (const TablePolicy &policy : tablePolicies()) {
        if (policy.owns.empty())
            continue;
        const QString key = integerKeyOf(db, policy.name);
        // Without a key every owned row would count as an orphan.
        if (key.isEmpty())
            throw std::runtime_error("the owning table " + policy.name.toStdString() + " has no integer key");
        const QString owners = QStringLiteral("NOT IN (SELECT ") + sqlg::quoteIdentifier(key)
                               + QStringLiteral(" FROM ") + sqlg::quoteIdentifier(policy.name) + u')';
        // This owners text has no placeholders, so no parameters are passed.
        freed += deleteOwnedRows(db, policy.name, owners, {});
    }
    return freed;
}
