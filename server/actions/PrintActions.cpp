#include "ActionRegistry.h"
#include "DataSets.h"
#include "Database.h"
#include "DomainActions.h"
#include "SqlTranslator.h"

namespace {

// Every print style without its key, as the client's own style table holds them.
Reply printStyles(ActionContext &ctx)
{
    const Relation &styles = *ctx.server.schema().relation(u"pr_printcfg");
    std::vector<FieldDef> fields;
    QString select;
    for (const FieldDef &f : styles.columns) {
        if (f.name == styles.keyColumn)
            continue;
        fields.push_back(f);
        select += (select.isEmpty() ? QString() : QStringLiteral(",")) + sqlg::quoteIdentifier(f.name);
    }
    auto db = ctx.server.pool().acquire();
    return Reply::message(QString()).add(
        QStringLiteral("datacontent"),
        queryAsDataContent(*db, QStringLiteral("SELECT ") + select + QStringLiteral(" FROM pr_printcfg ORDER BY printcfgid"),
                           {}, fields));
}

}  // namespace

void registerPrintActions(ActionRegistry &registry)
{
    registry.add(QStringLiteral("PR_Warn"), printStyles, SessionPolicy::Required);
}
