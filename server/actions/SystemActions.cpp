/*
 * Registers three actions: refreshing, backing up the data, and listing stock warnings. Refresh
 * flag 2 lets an administrator fill empty mnemonic codes in every table whose policy asks for
 * them, within one transaction. A backup is serialised by a static mutex. It is written under a
 * name no file in the backup folder has yet, then recorded in sys_backup together with the reply
 * kept for repeats. The backup file is removed if that recording fails.
 */
#include "ActionRegistry.h"
#include "ActionSupport.h"
#include "DataSets.h"
#include "Database.h"
#include "DomainActions.h"
#include "SqlTranslator.h"
#include "StockWarnings.h"
#include "TablePolicies.h"
#include "PinyinInitials.h"

#include <QDir>
#include <QFile>

#include <mutex>

namespace {

// Each policy with mnemonic set and a relation in the schema has its rows with a null or empty
// namecode filled from PinyinInitials of their name.
void refillMnemonicCodes(Database &db, const Schema &schema)
{
    for (const TablePolicy &policy : tablePolicies()) {
        const Relation *table = policy.mnemonic ? schema.relation(policy.name) : nullptr;
        if (!table)
            continue;
        const QString name = sqlg::quoteIdentifier(table->name);
        const QString key = sqlg::quoteIdentifier(table->keyColumn);
        std::vector<std::pair<qint64, QString>> rows;
        {
            // The rows are gathered and the statement is closed before any update runs, so no read
            // stays open across the writes.
            Statement s = db.query(QStringLiteral("SELECT %1, name FROM %2 WHERE ifnull(namecode,'')=''").arg(key, name));
            while (s.step())
                rows.emplace_back(s.integer(0), s.text(1));
        }
        for (const auto &[id, rowName] : rows)
            db.run(QStringLiteral("UPDATE %1 SET namecode=? WHERE %2=?").arg(name, key), {PinyinInitials(rowName), id});
    }
}

Reply refresh(ActionContext &ctx)
{
    // Only flag 2 does any work; flags 0 and 1 succeed without doing anything.
    switch (ctx.integer("refreshflag")) {
    case 0:   // views are always current
    case 1:   // keys are assigned by the database itself
        return Reply::message(QString());
    case 2: {
        if (!ctx.session->administrator)
            return Reply::message(NoAdministratorText);
        auto db = ctx.server.pool().acquire();
        db->transaction([&] { refillMnemonicCodes(*db, ctx.server.schema()); });
        return Reply::message(QString());
    }
    default:
        return Reply::message(QStringLiteral("无效的刷新标志！"));
    }
}

// A name of the moment no backup has yet.
QString freeBackupName(const QDir &folder, const QDateTime &now)
{
    // The stem carries the time down to milliseconds. When a file with the stem's name already
    // exists, the names _2, _3 and so on are tried in turn.
    const QString stem = QStringLiteral("mox_") + now.toString(QStringLiteral("yyyyMMdd_HHmmss_zzz"));
    QString name = stem + QStringLiteral(".db");
    for (int n = 2; folder.exists(name); ++n)
        name = stem + u'_' + QString::number(n) + QStringLiteral(".db");
    return name;
}

Reply backupData(ActionContext &ctx)
{
    // One backup at a time: two at the same moment would write one file.
    static std::mutex backupMutex;
    // The lock covers choosing the name and writing the file, since a name is only free until its
    // file exists.
    std::lock_guard lock(backupMutex);
    const QDir folder(ctx.server.settings().backupDir);
    const QString name = freeBackupName(folder, ctx.now);
    const QString path = folder.filePath(name);
    // The connection is held only for the copy and is released before the write that records it.
    ctx.server.pool().acquire()->backupTo(path);
    const Reply reply = Reply::message(QString()).add(QStringLiteral("backfile"), QDir::toNativeSeparators(path));
    // Its row and its kept reply commit together: a repeat then gets this reply, and no second backup.
    try {
        ctx.server.pool().write([&](Database &db) {
            db.run(QStringLiteral("INSERT INTO sys_backup (backupname, created) VALUES (?,?)"), {name, dateTimeText(ctx.now)});
            replyWithTheWrites(reply);
        });
    } catch (...) {
        QFile::remove(path);   // a backup without its row is no backup the server knows of
        throw;
    }
    return reply;
}

Reply stockWarnings(ActionContext &ctx)
{
    auto db = ctx.server.pool().acquire();
    // The two warning columns are returned as integer fields.
    return Reply::message(QString()).addBase64(QStringLiteral("datacontent"),
                                         queryAsDataContent(*db, stockWarningsSql(), {}, {intField(QStringLiteral("kc_dy")),
                                                                           intField(QStringLiteral("kc_gy"))},
                                                                           ctx.room));
}

}  // namespace

void registerSystemActions(ActionRegistry &registry)
{
    registry.add(QStringLiteral("XT_Refresh"), refresh, SessionPolicy::Required);
    // Backing up also requires right 0102303.
    registry.add(QStringLiteral("XT_BakMyData"), backupData, SessionPolicy::Required, QStringLiteral("0102303"));
    registry.add(QStringLiteral("XT_Warn"), stockWarnings, SessionPolicy::Required);
}
