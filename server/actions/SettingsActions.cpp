/*
 * Saves the system settings dialog: two detail blocks, xt_accountset and then xt_billconfig, which
 * may only be edited, written in one transaction. Each edit's condition must name one row by its
 * key. From its assignments only the listed columns are taken, and each value must be a literal.
 * Account setting values must pass AccountSettingProblem, and numbering fields are normalised
 * before updateRow writes them. Any ActionRefusal thrown while saving leaves the transaction's
 * lambda, and its message is the refusal.
 */
#include "AccountSettingRules.h"
#include "ActionRegistry.h"
#include "ActionSupport.h"
#include "BillNumberRule.h"
#include "Database.h"
#include "DetailBlocks.h"
#include "DomainActions.h"
#include "SqlGrammar.h"
#include "SqlTranslator.h"

#include <QHash>

// "AA_EditBill/" with modalflag 100: the account set's settings and numbering rules.

namespace {

// The columns each settings table takes from the dialog; the others are shown read-only.
const QStringList AccountSetColumns = {QStringLiteral("cfgvalues")};
// The numbering rule columns a client may change.
const QStringList BillConfigColumns = {QStringLiteral("billmark"),  QStringLiteral("codetype"),
                                       QStringLiteral("separator"), QStringLiteral("startno"),
                                       QStringLiteral("dateseparator"), QStringLiteral("notype"),
                                       QStringLiteral("departmentlimit"), QStringLiteral("example")};

// The literal values an edit assigns to the taken columns, by column name in lower case.
QHash<QString, QVariant> takenValues(const QString &assignments, const QStringList &taken)
{
    QHash<QString, QVariant> values;
    // Columns outside taken are skipped without refusal. Names are compared in lower case, so
    // "CfgValues" counts as cfgvalues.
    for (const sqlg::Assignment &a : sqlg::parseAssignments(assignments)) {
        const QString column = a.column.toLower();
        if (!taken.contains(column))
            continue;
        const sqlg::Expr &e = *a.value;
        using Kind = sqlg::Expr::Kind;
        // Only constants are accepted, because each value is bound as a parameter; a column
        // reference or a function call is refused.
        if (e.kind != Kind::Text && e.kind != Kind::Integer && e.kind != Kind::Real && e.kind != Kind::Null)
            throw ActionRefusal(QStringLiteral("设置值只能是常量：") + a.column);
        // A NULL literal is stored as a null QVariant. A column assigned twice keeps the later
        // value.
        values.insert(column, e.kind == Kind::Null ? QVariant() : e.value);
    }
    return values;
}

qint64 editedId(const DetailEdit &edit, const QString &keyColumn)
{
    // A negative result is taken to mean the condition is not a plain match on the key.
    const qint64 id = keyConditionId(edit.condition, keyColumn);
    if (id < 0)
        throw ActionRefusal(QStringLiteral("明细数据格式不正确！"));
    return id;
}

void updateRow(Database &db, const QString &table, const QString &keyColumn, qint64 id,
               const QHash<QString, QVariant> &values)
{
    // With no taken columns, no statement runs and the existence of the row is not checked here.
    if (values.isEmpty())
        return;
    QStringList sets;
    QVariantList params;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // Column names come from the taken lists and are quoted; table and keyColumn are only the
        // constants passed by the save functions.
        sets << sqlg::quoteIdentifier(it.key()) + QStringLiteral("=?");
        params << it.value();
    }
    params << id;
    db.run(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + sets.join(u',') + QStringLiteral(" WHERE ")
               + keyColumn + QStringLiteral("=?"),
           params);
    // No changed row is taken to mean that the key names no row.
    if (db.changes() == 0)
        throw ActionRefusal(QStringLiteral("设置项不存在：") + QString::number(id));
}

void saveAccountSettings(Database &db, const DetailBlock &block)
{
    for (const DetailEdit &edit : block.edits) {
        const qint64 id = editedId(edit, QStringLiteral("accountsetid"));
        QHash<QString, QVariant> values = takenValues(edit.assignments, AccountSetColumns);
        // The row is read even when cfgvalues is not taken, so an unknown id is refused in either
        // case.
        Statement row = db.query(QStringLiteral("SELECT cfgkey, ifnull(name,'') FROM xt_accountset WHERE accountsetid=?"), {id});
        if (!row.step())
            throw ActionRefusal(QStringLiteral("设置项不存在：") + QString::number(id));
        if (values.contains(QStringLiteral("cfgvalues"))) {
            // The new value is judged against the row's key and name; an empty name is passed as
            // empty text through ifnull.
            const QString problem = AccountSettingProblem(row.text(0), row.text(1), values.value(QStringLiteral("cfgvalues")).toString());
            if (!problem.isEmpty())
                throw ActionRefusal(problem);
        }
        updateRow(db, QStringLiteral("xt_accountset"), QStringLiteral("accountsetid"), id, values);
    }
}

void saveNumberingRules(Database &db, const DetailBlock &block)
{
    for (const DetailEdit &edit : block.edits) {
        const qint64 id = editedId(edit, QStringLiteral("billconfigid"));
        QHash<QString, QVariant> values = takenValues(edit.assignments, BillConfigColumns);
        // The dialog brings these back to the offered values; a request from elsewhere may not.
        if (values.contains(QStringLiteral("codetype")))
            values[QStringLiteral("codetype")] = NormalisedCodeType(values.value(QStringLiteral("codetype")).toString());
        if (values.contains(QStringLiteral("startno")))
            values[QStringLiteral("startno")] = NormalisedStartNumber(values.value(QStringLiteral("startno")).toString());
        updateRow(db, QStringLiteral("xt_billconfig"), QStringLiteral("billconfigid"), id, values);
    }
}

}  // namespace

Reply saveSettings(ActionContext &ctx)
{
    if (!ctx.session->administrator)
        return Reply::message(NoAdministratorText);
    // The request must declare exactly two detail tables.
    if (ctx.integer("tbcnt") != 2)
        return Reply::message(QStringLiteral("系统设置的明细表数目不正确！"));
    const std::vector<DetailBlock> blocks = readDetailBlocks(ctx.body, 2);
    // The blocks must come in this order; the table names are compared without regard to case.
    if (blocks[0].table.compare(u"xt_accountset", Qt::CaseInsensitive) != 0
        || blocks[1].table.compare(u"xt_billconfig", Qt::CaseInsensitive) != 0)
        return Reply::message(QStringLiteral("系统设置的明细表不正确！"));
    // A block with any insert or delete refuses the whole save before a connection is taken.
    for (const DetailBlock &block : blocks)
        if (!block.inserts.empty() || !block.deletes.isEmpty())
            return Reply::message(QStringLiteral("系统设置只能修改，不能新增或删除！"));
    auto db = ctx.server.pool().acquire();
    db->transaction([&] {
        saveAccountSettings(*db, blocks[0]);
        saveNumberingRules(*db, blocks[1]);
    });
    // tbid is always 0, since no row is inserted.
    return Reply::message(QString()).add(QStringLiteral("tbid"), 0);
}
