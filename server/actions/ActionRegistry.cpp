/*
 * Registers actions by name and builds the full set: each domain's register function adds its own
 * entries to one registry, which is returned by value. ActionContext::base64 charges the memory
 * budget for a decoded upload before it decodes it.
 */
#include "ActionRegistry.h"

#include "DomainActions.h"
#include "WriteActions.h"

std::optional<QByteArray> ActionContext::base64(const char *key) const
{
    const QString name = QString::fromLatin1(key);
    // A missing member gives an empty result, not a refusal; only a present member that is not
    // valid Base64 gives nullopt.
    if (!body.contains(name))
        return QByteArray();
    // A long member (an upload) decodes to three quarters of its text, held until the reply.
    if (const std::optional<QByteArrayView> text = body.jsonText(name))
        room.grow(text->size() / 4 * 3 + JsonPadding);
    return body.base64(name);
}

ActionDef &ActionRegistry::add(const QString &name, ActionFunction run, SessionPolicy policy, const QString &right)
{
    // Names must be unique, but a second registration is caught only in debug builds.
    Q_ASSERT(!actions_.contains(name));
    // The writes flag comes from IsWriteAction on the name, not from the caller. The returned
    // reference lets the caller set further fields, such as repeatRunsAgain.
    return *actions_.insert(name, ActionDef{run, policy, right, IsWriteAction(name)});
}

const ActionDef *ActionRegistry::find(const QString &name) const
{
    auto it = actions_.constFind(name);
    // The pointer points into the hash and stays valid while the registry is not modified.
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
