/*
 * Implements the staff save and delete checks declared in the header, along with the storage of an
 * empty password. The save check first asks whether the request touches rights rows or the
 * administrator flag. For the flag, it splits the request's field list and values, or its
 * assignments, with splitValues, a comma splitter that respects apostrophes. The delete check
 * reads the current active administrators who can log in and compares them with the ids to be
 * deleted.
 */
#include "StaffRules.h"

#include "ActionSupport.h"
#include "Database.h"
#include "Passwords.h"


namespace {

// The right a caller needs to change rights rows or the administrator flag.
const QString AccessRightsCode = QStringLiteral("0102603");

// The comma-separated items of a value list; commas between apostrophes belong to the value.
QStringList splitValues(const QString &list)
{
    QStringList items;
    QString current;
    bool quoted = false;
    // Each apostrophe toggles quoting and is kept in the item. For example, "a,'b,c',d" gives a,
    // 'b,c' and d. An empty list gives one empty item.
    for (QChar c : list) {
        if (c == u'\'')
            quoted = !quoted;
        if (c == u',' && !quoted) {
            items << current.trimmed();
            current.clear();
        } else {
            current += c;
        }
    }
    items << current.trimmed();
    return items;
}

} // namespace

bool touchesAdministratorFlag(const StaffSaveShape &save)
{
    if (save.insert) {
        const QStringList names = splitValues(save.fldname);
        const QStringList values = splitValues(save.fldcontent);
        for (int i = 0; i < names.size(); ++i)
            if (names[i].compare(u"gly_flag", Qt::CaseInsensitive) == 0)
                return i >= values.size() || values[i] != QLatin1String("0");
        return false;
    }
    // An update touches the flag with any assignment to gly_flag, even one that sets it to 0.
    for (const QString &assignment : splitValues(save.fldcontent)) {
        const QString column = assignment.section(u'=', 0, 0).trimmed();
        if (column.compare(u"gly_flag", Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString checkStaffAccessChange(const Session &session, const StaffSaveShape &save)
{
    const bool rightsChange = save.rightsInserted > 0 || save.rightsDeleted > 0;
    if (!rightsChange && !touchesAdministratorFlag(save))
        return QString();
    // Only an update can target the caller's own record; an insert creates a new member.
    if (!save.insert && save.staffId == session.opId)
        return QStringLiteral("操作被阻止！\r\n原因：不能修改自己的管理员标志或权限！");
    if (!hasRight(session, AccessRightsCode))
        return NoRightText;
    return QString();
}

QString checkStaffDelete(const Session &session, Database &db, const QList<qint64> &staffIds)
{
    if (staffIds.contains(session.opId))
        return QStringLiteral("操作被阻止！\r\n原因：不能删除自己！");
    QList<qint64> administrators;
    // Only active administrators who can log in are counted.
    for (Statement s = db.query(QStringLiteral("SELECT staffid FROM aa_staff WHERE gly_flag<>0 AND useflag=0 AND loginflag_p=1")); s.step();)
        administrators << s.integer(0);
    bool oneRemains = false;
    bool oneGoes = false;
    for (qint64 id : administrators) {
        if (staffIds.contains(id))
            oneGoes = true;
        else
            oneRemains = true;
    }
    // Refuses only when the deletion would leave none of them. When there is no such administrator
    // at all, nothing goes and nothing is refused.
    if (oneGoes && !oneRemains)
        return QStringLiteral("操作被阻止！\r\n原因：不能删除最后一个管理员！");
    return QString();
}

void storeEmptyPassword(Database &db, const PasswordHasher &hasher, qint64 staffId)
{
    db.run(QStringLiteral("INSERT INTO sys_password (staffid, pwdhash) VALUES (?,?) "
                          "ON CONFLICT(staffid) DO UPDATE SET pwdhash=excluded.pwdhash"),
           {staffId, hasher.hash(QString())});
}
