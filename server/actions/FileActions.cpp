#include "ActionRegistry.h"
#include "ActionSupport.h"
#include "Database.h"
#include "DomainActions.h"

#include <QDir>
#include <QRegularExpression>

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

// Attachments are stored only under a braced GUID and their extension; their thumbnails add
// "s_" or "l_" before it. Any other name asks for nothing.
bool isStoredAttachmentName(const QString &name)
{
    static const QRegularExpression form(QStringLiteral(
        "^(s_|l_)?\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}(\\.[0-9A-Za-z]{1,10})?$"));
    return form.match(name).hasMatch();
}

QString attachmentFile(ActionContext &ctx, const QString &fileUid)
{
    const QString name = fileUid;
    if (!isStoredAttachmentName(name))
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
