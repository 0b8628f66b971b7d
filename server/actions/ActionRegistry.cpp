#include "ActionRegistry.h"

#include "DomainActions.h"

#include <QSet>

namespace {

// Every action that changes data ("PR_Print/" counts prints).
bool changesData(const QString &action)
{
    static const QSet<QString> writes = {
        QStringLiteral("AA_Insert1"),   QStringLiteral("AA_Update1"),     QStringLiteral("AA_Delete1"),
        QStringLiteral("AA_EditMulit"), QStringLiteral("AA_EditBill"),    QStringLiteral("AA_YesNoDelBill"),
        QStringLiteral("AA_PostFile"),  QStringLiteral("AA_InputData"),   QStringLiteral("AA_InputFile"),
        QStringLiteral("XT_ColCfg"),    QStringLiteral("XT_ColCopy"),     QStringLiteral("AA_Tree1"),
        QStringLiteral("PR_File"),      QStringLiteral("PR_Print"),       QStringLiteral("XT_Refresh"),
        QStringLiteral("XT_LoginPWD"),
    };
    return writes.contains(action);
}

}  // namespace

std::optional<QByteArray> ActionContext::base64(const char *key) const
{
    return body.base64(QString::fromLatin1(key));
}

void ActionRegistry::add(const QString &name, ActionFunction run, SessionPolicy policy, const QString &right)
{
    Q_ASSERT(!actions_.contains(name));
    actions_.insert(name, ActionDef{run, policy, right, changesData(name)});
}

const ActionDef *ActionRegistry::find(const QString &name) const
{
    auto it = actions_.constFind(name);
    return it == actions_.constEnd() ? nullptr : &it.value();
}

ActionRegistry allActions()
{
    ActionRegistry registry;
    registerSessionActions(registry);
    registerDataActions(registry);
    registerBillActions(registry);
    registerFileActions(registry);
    registerPrintActions(registry);
    registerSystemActions(registry);
    registerGridConfigActions(registry);
    registerEditMultiActions(registry);
    registerTreeActions(registry);
    registerImportActions(registry);
    return registry;
}
