#include "ActionRegistry.h"
#include "ActionSupport.h"
#include "Database.h"
#include "DomainActions.h"

#include <QDir>

namespace {

QString backupFile(ActionContext &ctx, const QString &fileUid)
{
    if (!ctx.session->administrator)
        return QString();
    QString name = fileNameOrEmpty(fileUid.mid(std::max(fileUid.lastIndexOf(u'/'), fileUid.lastIndexOf(u'\\')) + 1));
    auto db = ctx.server.pool().acquire();
    if (name.isEmpty()
        || db->scalar(QStringLiteral("SELECT count(*) FROM sys_backup WHERE backupname=?"), {name}).toInt() == 0)
        return QString();
    return fileAsBase64(QDir(ctx.server.settings().backupDir).filePath(name));
}

QString attachmentFile(ActionContext &ctx, const QString &fileUid)
{
    QString name = fileNameOrEmpty(fileUid);
    if (name.isEmpty())
        return QString();
    QString stored = name;
    if (stored.startsWith(QLatin1String("s_")) || stored.startsWith(QLatin1String("l_")))
        stored = stored.mid(2);
    auto db = ctx.server.pool().acquire();
    bool confidential = db->scalar(QStringLiteral("SELECT count(*) FROM aa_picfile WHERE filename=? AND bm=1"),
                                   {stored}).toInt() > 0;
    if (confidential && !hasRight(*ctx.session, QStringLiteral("0102502")))
        return QString();
    return fileAsBase64(QDir(ctx.server.settings().filesDir).filePath(name));
}

Reply getFile(ActionContext &ctx)
{
    QString fileUid = ctx.text("fileuid");
    QString content;
    switch (ctx.integer("fileflag")) {
    case 0:
        content = backupFile(ctx, fileUid);
        break;
    case 1:
        content = attachmentFile(ctx, fileUid);
        break;
    case 2:
        if (QString name = fileNameOrEmpty(fileUid); !name.isEmpty())
            content = fileAsBase64(QDir(ctx.server.settings().templatesDir).filePath(name));
        break;
    default:
        break;
    }
    return Reply::message(QString()).add(QStringLiteral("filecontent"), content);
}

}  // namespace

void registerFileActions(ActionRegistry &registry)
{
    registry.add(QStringLiteral("AA_GetFile"), getFile, SessionPolicy::Required);
}
