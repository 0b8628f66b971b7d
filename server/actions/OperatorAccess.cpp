/*
 * Reads each operator's login and administrator flags and their rights rows, and guards writes
 * that could change them. writeGuardingAccess snapshots every operator's access, runs the caller's
 * work, and snapshots again, all inside one transaction. It then compares the two snapshots and
 * throws ActionRefusal from inside that transaction to refuse the write. readOperatorAccess serves
 * a single operator, and accessVersion reads one counter row.
 */
#include "OperatorAccess.h"

#include "ActionRegistry.h"
#include "ActionSupport.h"
#include "Database.h"
#include "TablePolicies.h"

#include <algorithm>

namespace {

// Yields columns 0 staff id, 1 can log in (useflag 0 and loginflag_p 1) and 2 administrator
// (gly_flag nonzero). Callers append either a WHERE clause or nothing.
const QString AccessColumns = QStringLiteral("staffid, useflag=0 AND loginflag_p=1, gly_flag<>0 FROM aa_staff");

const QString AccessRightsCode = QStringLiteral("0102603");

// Operators whose administrator flag or rights differ; a new operator counts from none,
// one removed is left out.
QList<qint64> changedAccess(const QHash<qint64, OperatorAccess> &before, const QHash<qint64, OperatorAccess> &after)
{
    QList<qint64> changed;
    for (auto it = after.constBegin(); it != after.constEnd(); ++it) {
        const OperatorAccess was = before.value(it.key());
        if (was.administrator != it->administrator || was.rights != it->rights)
            changed << it.key();
    }
    return changed;
}

bool administratorCanLogIn(const QHash<qint64, OperatorAccess> &all)
{
    // An administrator counts only while able to log in, so a disabled administrator does not keep
    // the system administrable.
    return std::any_of(all.begin(), all.end(), [](const OperatorAccess &a) { return a.administrator && a.canLogIn; });
}

}  // namespace

qint64 accessVersion(Database &db)
{
    return db.scalar(QStringLiteral("SELECT version FROM sys_accessversion WHERE id=1")).toLongLong();
}

OperatorAccess readOperatorAccess(Database &db, qint64 staffId)
{
    OperatorAccess access;
    Statement staff = db.query(QStringLiteral("SELECT ") + AccessColumns + QStringLiteral(" WHERE staffid=?"), {staffId});
    // With no staff row, the default access is returned and no rights are read.
    if (!staff.step())
        return access;
    access.canLogIn = staff.integer(1) != 0;
    access.administrator = staff.integer(2) != 0;
    Statement rights = db.query(QStringLiteral("SELECT tablecode FROM xt_authoritydetail WHERE staffid=?"), {staffId});
    while (rights.step())
        access.rights.insert(rights.text(0));
    return access;
}

QHash<qint64, OperatorAccess> readAllOperatorAccess(Database &db)
{
    QHash<qint64, OperatorAccess> all;
    {
        Statement staff = db.query(QStringLiteral("SELECT ") + AccessColumns);
        while (staff.step()) {
            // Each staff row creates its entry here, so rights rows for ids without one are
            // skipped below.
            OperatorAccess &a = all[staff.integer(0)];
            a.canLogIn = staff.integer(1) != 0;
            a.administrator = staff.integer(2) != 0;
        }
    }
    Statement rights = db.query(QStringLiteral("SELECT staffid, tablecode FROM xt_authoritydetail"));
    while (rights.step()) {
        auto it = all.find(rights.integer(0));
        if (it != all.end())
            it->rights.insert(rights.text(1));
    }
    return all;
}

void writeGuardingAccess(const Session &session, Database &db, QStringView table, const std::function<void()> &work)
{
    const TablePolicy *policy = tablePolicy(table);
    // Tables without a policy, or whose policy holds no access, get a plain transaction with no
    // snapshots.
    if (!policy || !policy->holdsAccess) {
        db.transaction(work);
        return;
    }
    db.transaction([&] {
        const QHash<qint64, OperatorAccess> before = readAllOperatorAccess(db);
        work();
        // Read inside the same transaction, this snapshot sees work's uncommitted changes. The
        // administrator check refuses only a loss, so a system that already lacked a login-capable
        // administrator may still be written.
        const QHash<qint64, OperatorAccess> after = readAllOperatorAccess(db);
        // Nobody could administer the system again without editing the database by hand.
        if (!administratorCanLogIn(after) && administratorCanLogIn(before))
            throw ActionRefusal(QStringLiteral("操作被阻止！\r\n原因：至少要保留一个可以登录的管理员！"));
        // The login flag alone is not compared, so changing only that needs neither the right nor
        // the self check.
        const QList<qint64> changed = changedAccess(before, after);
        // Tested before the right, so even a holder of the right cannot change their own access.
        if (changed.contains(session.opId))
            throw ActionRefusal(QStringLiteral("操作被阻止！\r\n原因：不能修改自己的管理员标志或权限！"));
        if (!changed.isEmpty() && !hasRight(session, AccessRightsCode))
            throw ActionRefusal(NoRightText);
    });
}
