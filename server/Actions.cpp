/*
 * Implements the server's named actions: connection test and login, generic paged reads, inserts,
 * updates and deletes, bill auditing, and tools such as backups and file fetches. findAction maps
 * each action name to its handler and its session policy. Handlers read request fields from
 * ActionContext, take a pooled database connection and answer with a Reply. Writes translate the
 * client's condition and assignment texts through sqlg::Translator, scoped to one writable table,
 * check write rights first and run inside a transaction.
 */
#include "Actions.h"

#include "BillNumbers.h"
#include "DataSets.h"
#include "DataSetStream.h"
#include "ReadQuery.h"
#include "SqlTranslator.h"
#include "PinyinInitials.h"
#include "WriteRights.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <limits>

using sqlg::SqlError;

namespace {

// ---------- helpers

QString fileNameOrEmpty(const QString &name)
{
    // Only plain names inside the server's own folders.
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name.contains(QLatin1String(".."))
        || name.startsWith(u'.') || name.contains(u':'))
        return QString();
    // Any control character, code below 32, also rejects the name.
    for (QChar c : name)
        if (c.unicode() < 32)
            return QString();
    return name;
}

QString fileAsBase64(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    // A missing or unreadable file gives an empty string, the same as an empty file.
    return QString::fromLatin1(f.readAll().toBase64());
}

// A copy of a relation reduced to the named columns.
Relation restricted(const Relation &r, const QStringList &columns)
{
    // Columns follow the order of the columns list; unknown names are skipped, and keyColumn is
    // not copied.
    Relation out;
    out.name = r.name;
    out.isView = r.isView;
    for (const QString &c : columns)
        if (const FieldDef *f = r.column(c))
            out.columns.push_back(*f);
    return out;
}

const Relation &writableTable(const Schema &schema, const QString &name)
{
    // Only relations that are tables and have a key column can be written; anything else throws
    // SqlError.
    const Relation &r = namedRelation(schema, sqlg::parseTableRef(name));
    if (r.isView || r.keyColumn.isEmpty())
        throw SqlError(QStringLiteral("不能写入视图：") + r.name);
    return r;
}

struct TableScope {
    // A scope of one table with an empty alias and name.
    explicit TableScope(const Relation &r) { scope.add(QString(), QString(), &r); }
    sqlg::Scope scope;
};

QString whereOrAll(const std::optional<sqlg::Fragment> &where)
{
    return where ? QStringLiteral(" WHERE ") + where->sql : QString();
}

qint64 countWhere(Database &db, const Relation &table, const std::optional<sqlg::Fragment> &where,
                  const QString &extra = QString(), const QVariantList &extraParams = {})
{
    // extra is joined with AND to the translated condition, or stands alone as the WHERE. Its
    // parameters come after where's, matching the placeholder order.
    QString sql = QStringLiteral("SELECT count(*) FROM ") + sqlg::quoteIdentifier(table.name) + whereOrAll(where);
    QVariantList params = where ? where->params : QVariantList();
    if (!extra.isEmpty()) {
        sql += (where ? QStringLiteral(" AND ") : QStringLiteral(" WHERE ")) + extra;
        params += extraParams;
    }
    return db.scalar(sql, params).toLongLong();
}

void writeLog(Database &db, int logFlag, qint64 billId, qint64 opId, const QDateTime &now, const QString &billCode,
              const QString &content)
{
    db.run(QStringLiteral("INSERT INTO xt_log (logflag, billid, loginflag, opid, opdate, billcode, opcontent) "
                          "VALUES (?,?,0,?,?,?,?)"),
           {logFlag, billId, opId, dateTimeText(now), billCode, content});
}

FieldDef intField(const QString &name)
{
    FieldDef f;
    f.name = name;
    f.type = FieldType::Int32;
    return f;
}

// ---------- connection test and login

Reply linkServer(ActionContext &ctx)
{
    const ServerSettings &s = ctx.server.settings();
    // Both header credentials must match before the reply tells anything about the server.
    bool authorised = secretsEqual(ctx.headers.dsAuthUser, s.dsAuthUser)
                      && secretsEqual(ctx.headers.dsAuthPassword, s.dsAuthPassword);
    if (!authorised)
        return Reply().add(QStringLiteral("linkstatus"), QStringLiteral("refused"));
    // A wrong access code still links; srv_pwd only tells the client whether it matched.
    bool codeRight = secretsEqual(ctx.text("cltpwd"), s.accessCode);
    return Reply()
        .add(QStringLiteral("linkstatus"), QStringLiteral("ok"))
        .add(QStringLiteral("srv_version"), ServerBuild)
        .add(QStringLiteral("srv_sys_dbver"), ServerSysDbVersion)
        .add(QStringLiteral("srv_act_dbver"), ServerActDbVersion)
        .add(QStringLiteral("srv_status"), QStringLiteral("1"))
        .add(QStringLiteral("srv_pwd"), codeRight ? QStringLiteral("1") : QStringLiteral("0"));
}

bool accountSetActive(Database &db, qint64 accountId)
{
    // useflag=0 marks an active account set.
    return db.scalar(QStringLiteral("SELECT count(*) FROM xt_sysinfo WHERE sysinfoid=? AND useflag=0"), {accountId})
               .toInt() > 0;
}

// The login dialog reads before any login: only the columns it shows and searches.
Reply loginData(ActionContext &ctx)
{
    const Schema &schema = ctx.server.schema();
    auto db = ctx.server.pool().acquire();
    sqlg::Scope scope;
    QString sql;
    QVariantList params;
    std::vector<FieldDef> fields;
    // Only these columns go into the translator's scope below.
    Relation accounts = restricted(*schema.relation(u"xt_sysinfo"),
                                   {QStringLiteral("sysinfoid"), QStringLiteral("accountname"), QStringLiteral("useflag")});
    Relation staff = restricted(*schema.relation(u"aa_staff"),
                                {QStringLiteral("staffid"), QStringLiteral("tablecode"), QStringLiteral("name"),
                                 QStringLiteral("namecode"), QStringLiteral("loginflag_p")});
    Relation departments = restricted(*schema.relation(u"aa_department"), {QStringLiteral("name")});
    QString failText;
    // loadflag 1 lists the active staff of an active account set; any other value lists the
    // account sets.
    if (ctx.integer("loadflag") == 1) {
        failText = QStringLiteral("登陆账套失败！");
        if (!accountSetActive(*db, ctx.integer("accountid")))
            return Reply().add(QStringLiteral("datacontent"), QString()).add(QStringLiteral("msg"),
                                                                               QStringLiteral("账套不存在或已停用！"));
        scope.add(QStringLiteral("a"), QStringLiteral("a"), &staff);
        scope.add(QStringLiteral("b"), QStringLiteral("b"), &departments);
        sql = QStringLiteral("SELECT a.staffid, a.tablecode, a.name, a.namecode, b.name FROM aa_staff AS a "
                             "LEFT JOIN aa_department AS b ON b.departmentid=a.departmentid WHERE a.useflag=0");
        fields = {*staff.column(u"staffid"), *staff.column(u"tablecode"), *staff.column(u"name"),
                  *staff.column(u"namecode"), *departments.column(u"name")};
        // The joined department name goes out as by_department, so it does not clash with the
        // staff name.
        fields.back().name = QStringLiteral("by_department");
    } else {
        scope.add(QStringLiteral("a"), QStringLiteral("a"), &accounts);
        sql = QStringLiteral("SELECT a.sysinfoid, a.accountname FROM xt_sysinfo AS a WHERE 1=1");
        fields = {*accounts.column(u"sysinfoid"), *accounts.column(u"accountname")};
    }
    sqlg::Translator translator(scope, ctx.now);
    // The client's condition is joined with AND, since both queries already end in a WHERE.
    if (auto where = translator.condition(ctx.text("condition"))) {
        sql += QStringLiteral(" AND ") + where->sql;
        params = where->params;
    }
    sql += ctx.integer("loadflag") == 1 ? QStringLiteral(" ORDER BY a.tablecode, a.staffid")
                                        : QStringLiteral(" ORDER BY a.sysinfoid");
    return Reply()
        .add(QStringLiteral("datacontent"), queryAsDataContent(*db, sql, params, fields))
        .add(QStringLiteral("msg"), QStringLiteral("ok"));
}

QSet<QString> rightCodesOf(Database &db, qint64 staffId)
{
    QSet<QString> codes;
    Statement s = db.query(QStringLiteral("SELECT tablecode FROM xt_authoritydetail WHERE staffid=?"), {staffId});
    while (s.step())
        codes.insert(s.text(0));
    return codes;
}

Reply refusedLogin(const QString &msg)
{
    // myresult 2 marks a refused login.
    return Reply().add(QStringLiteral("myresult"), 2).add(QStringLiteral("msg"), msg);
}

Reply logout(ActionContext &ctx, const QString &guid)
{
    std::optional<Session> session = ctx.server.sessions().find(guid);
    // The session ends only when the request's account and operator match it; otherwise nothing
    // happens and the reply is the same empty message.
    if (session && session->accountId == ctx.integer("accountid") && session->opId == ctx.integer("oldopid")) {
        auto db = ctx.server.pool().acquire();
        writeLog(*db, 0, 0, session->opId, ctx.now, QString(),
                 QStringLiteral("退出系统：") + ctx.text("loginclt") + u' ' + ctx.text("loginmachine"));
        ctx.server.sessions().end(guid);
    }
    return Reply::message(QString());
}

Reply loginUser(ActionContext &ctx)
{
    // The header's login id takes precedence over the one in the body.
    QString guid = ctx.headers.loginGuid.isEmpty() ? ctx.text("loginguid") : ctx.headers.loginGuid;
    // A loginstatus of -1 is a logout.
    if (ctx.text("loginstatus").trimmed() == QLatin1String("-1"))
        return logout(ctx, guid);
    if (guid.trimmed().isEmpty())
        return refusedLogin(QStringLiteral("登陆错误：缺少登陆标识！"));
    qint64 accountId = ctx.integer("accountid");
    qint64 opId = ctx.integer("newopid");
    LoginThrottle &throttle = ctx.server.throttle();
    // Logins are throttled per account and operator before the database is touched.
    if (int wait = throttle.waitSeconds(accountId, opId); wait > 0)
        return refusedLogin(QStringLiteral("登陆失败次数过多，请") + QString::number(wait) + QStringLiteral("秒后再试！"));

    auto db = ctx.server.pool().acquire();
    if (!accountSetActive(*db, accountId))
        return refusedLogin(QStringLiteral("账套不存在或已停用！"));
    Statement staff = db->query(
        QStringLiteral("SELECT s.name, s.gly_flag, s.idlemin, s.departmentid, d.name, s.printwayid, p.name, w.pwdhash "
                       "FROM aa_staff s LEFT JOIN aa_department d ON d.departmentid=s.departmentid "
                       "LEFT JOIN aa_printway p ON p.printwayid=s.printwayid "
                       "LEFT JOIN sys_password w ON w.staffid=s.staffid "
                       "WHERE s.staffid=? AND s.useflag=0 AND s.loginflag_p=1"),
        {opId});
    bool known = staff.step();
    // An operator who is unknown, disabled or not allowed to log in fails just like a wrong
    // password, and records a failure too.
    if (!known || !ctx.server.hasher().verify(staff.text(7), ctx.text("pwd"))) {
        throttle.recordFailure(accountId, opId);
        return refusedLogin(QStringLiteral("操作员或密码错误，请重新输入！"));
    }
    throttle.recordSuccess(accountId, opId);

    // Rights are read once at login and kept in the session.
    Session session;
    session.guid = guid;
    session.accountId = accountId;
    session.opId = opId;
    session.opName = staff.text(0);
    session.administrator = staff.integer(1) != 0;
    session.rights = rightCodesOf(*db, opId);
    ctx.server.sessions().bind(session);
    writeLog(*db, 0, 0, opId, ctx.now, QString(),
             QStringLiteral("登陆系统：") + ctx.text("loginclt") + u' ' + ctx.text("loginmachine"));

    // Sorted, so rightdetail lists the codes in a fixed order.
    QStringList codes(session.rights.begin(), session.rights.end());
    codes.sort();
    return Reply()
        .add(QStringLiteral("myresult"), 0)
        .add(QStringLiteral("msg"), QString())
        .add(QStringLiteral("rightname"), session.administrator ? AdministratorRightName : OperatorRightName)
        .add(QStringLiteral("rightdetail"), codes.join(u','))
        .add(QStringLiteral("leavemin"), staff.integer(2))
        .add(QStringLiteral("departmentid"), staff.integer(3))
        .add(QStringLiteral("departmentname"), staff.text(4))
        .add(QStringLiteral("printwayid"), staff.integer(5))
        .add(QStringLiteral("printwayname"), staff.text(6));
}

Reply userInfo(ActionContext &ctx)
{
    auto db = ctx.server.pool().acquire();
    Statement s = db->query(
        QStringLiteral("SELECT reg_name, reg_tel, reg_fax, reg_adr, reg_zip FROM xt_sysinfo WHERE sysinfoid=?"),
        {ctx.session->accountId});
    Reply r;
    bool found = s.step();
    // An unknown account set gives five empty values.
    const char *keys[] = {"reg_name", "reg_tel", "reg_fax", "reg_adr", "reg_zip"};
    for (int i = 0; i < 5; ++i)
        r.add(QLatin1String(keys[i]), found ? s.text(i) : QString());
    return r.add(QStringLiteral("msg"), QString());
}

Reply loginPassword(ActionContext &ctx)
{
    const Session &session = *ctx.session;
    // The request must come from the session's own operator.
    if (ctx.integer("oldopid") != session.opId)
        return Reply::message(QStringLiteral("登陆已失效，请重新登陆！"));
    int editFlag = int(ctx.integer("editflag"));
    qint64 target = ctx.integer("newopid");
    auto db = ctx.server.pool().acquire();
    const PasswordHasher &hasher = ctx.server.hasher();
    QString newPassword = ctx.text("newpwd");
    // editflag 1: an administrator sets any existing staff member's password without the old one.
    // 0 and 2: operators change only their own, after the old password checks; 0 sets it to the
    // empty password.
    if (editFlag == 1) {
        if (!session.administrator)
            return Reply::message(QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：增加管理员权限！"));
        if (db->scalar(QStringLiteral("SELECT count(*) FROM aa_staff WHERE staffid=?"), {target}).toInt() == 0)
            return Reply::message(QStringLiteral("员工不存在！"));
    } else if (editFlag == 0 || editFlag == 2) {
        if (target != session.opId)
            return Reply::message(QStringLiteral("只能修改自己的密码！"));
        QString stored = db->scalar(QStringLiteral("SELECT pwdhash FROM sys_password WHERE staffid=?"), {target}).toString();
        if (!hasher.verify(stored, ctx.text("oldpwd")))
            return Reply::message(QStringLiteral("旧密码不正确，请重新输入！"));
        if (editFlag == 0)
            newPassword.clear();
    } else {
        return Reply::message(QStringLiteral("无效的操作标志！"));
    }
    // An upsert keyed on staffid, so a staff member without a password row gets one.
    db->run(QStringLiteral("INSERT INTO sys_password (staffid, pwdhash) VALUES (?,?) "
                           "ON CONFLICT(staffid) DO UPDATE SET pwdhash=excluded.pwdhash"),
            {target, hasher.hash(newPassword)});
    return Reply::message(QString());
}

// ---------- generic reads and writes

struct PageCounts {
    qint64 rows = 0;
    qint64 pages = 0;
};

// The asked page, or the last one when it lies beyond, into target. A page that
// ends the list before it is full tells the number of rows without a count.
PageCounts readPage(Database &db, const ReadQuery &q, qint64 askedPage, qint64 pageSize, MemTable &target)
{
    // Clamped so that (tried - 1) * pageSize cannot overflow; pages below 1 become 1.
    const qint64 tried = std::clamp<qint64>(askedPage, 1, std::numeric_limits<qint64>::max() / pageSize);
    readQuery(db, q.selectSql(pageSize, (tried - 1) * pageSize), q.params, q.fields, target);
    PageCounts counts;
    // A short page that is not empty is the last, so the row count follows without a query: page 3
    // of size 20 holding 7 rows gives 47. An empty or full page needs countSql.
    if (target.rowCount() > 0 && target.rowCount() < pageSize)
        counts.rows = (tried - 1) * pageSize + target.rowCount();
    else
        counts.rows = db.scalar(q.countSql(), q.params).toLongLong();
    counts.pages = (counts.rows + pageSize - 1) / pageSize;
    // A page beyond the end is replaced by the last: with 47 rows and page 9 asked, pages is 3 and
    // page 3 is read. With no rows, pages stays 0 and page 1 is read.
    const qint64 shown = std::clamp<qint64>(askedPage, 1, std::max<qint64>(counts.pages, 1));
    if (shown != tried)
        readQuery(db, q.selectSql(pageSize, (shown - 1) * pageSize), q.params, q.fields, target);
    return counts;
}

Reply getPackData(ActionContext &ctx)
{
    ReadQuery q = buildReadQuery(ctx.server.schema(), ctx.text("tablename"), ctx.text("fldname"), ctx.text("sort"),
                                 ctx.text("condition"), ctx.now);
    auto db = ctx.server.pool().acquire();
    MemTable rows;
    PageCounts counts;
    // flag 1 reads one page; otherwise every row comes in one read, reported as one page, or zero
    // pages when empty.
    if (ctx.integer("flag") == 1) {
        // A page size below 1 in the settings is treated as 1, so readPage never divides by zero.
        counts = readPage(*db, q, ctx.integer("curpage"), std::max(1, ctx.server.settings().pageSize), rows);
    } else {
        readQuery(*db, q.selectSql(-1, 0), q.params, q.fields, rows);
        counts.rows = rows.rowCount();   // every row was read
        counts.pages = counts.rows > 0 ? 1 : 0;
    }
    return Reply()
        .add(QStringLiteral("msg"), QString())
        .add(QStringLiteral("datacontent"), dataSetToBase64(rows))
        .add(QStringLiteral("datapage"), counts.pages)
        .add(QStringLiteral("datacount"), counts.rows);
}

Reply insertRow(ActionContext &ctx)
{
    const Relation &table = writableTable(ctx.server.schema(), ctx.text("tbname"));
    if (QString refusal = checkWriteRight(*ctx.session, table.name, WriteKind::Insert); !refusal.isEmpty())
        return Reply::message(refusal).add(QStringLiteral("mytbid"), 0);
    // tbid must name the table's key column, compared case-insensitively.
    if (ctx.text("tbid").trimmed().compare(table.keyColumn, Qt::CaseInsensitive) != 0)
        throw SqlError(QStringLiteral("主键字段不正确：") + ctx.text("tbid"));
    TableScope ts(table);
    sqlg::Translator translator(ts.scope, ctx.now);
    sqlg::InsertParts parts = translator.insert(ctx.text("fldname"), ctx.text("fldcontent"));
    std::optional<sqlg::Fragment> duplicate = translator.condition(ctx.text("condition"));
    // Numbering applies only for billflag 1 and only to tables that have a tablecode column.
    bool numbered = ctx.integer("billflag") == 1 && table.column(u"tablecode");

    auto db = ctx.server.pool().acquire();
    qint64 newId = 0;
    QString msg;
    db->transaction([&] {
        // The duplicate check runs in the same transaction as the insert. On a duplicate, msg is
        // set and newId stays 0.
        if (duplicate && countWhere(*db, table, duplicate) > 0) {
            msg = QStringLiteral("【") + ctx.text("repeat") + QStringLiteral("】已存在，请重新输入！");
            return;
        }
        db->run(QStringLiteral("INSERT INTO ") + sqlg::quoteIdentifier(table.name) + QStringLiteral(" (")
                    + parts.columns + QStringLiteral(") VALUES (") + parts.values.sql + u')',
                parts.values.params);
        newId = db->lastInsertId();
        // A row inserted with a null or empty code gets the next bill number; a code sent with the
        // insert is kept.
        if (numbered) {
            QString key = sqlg::quoteIdentifier(table.keyColumn);
            QString code = db->scalar(QStringLiteral("SELECT ifnull(tablecode,'') FROM ") + sqlg::quoteIdentifier(table.name)
                                          + QStringLiteral(" WHERE ") + key + QStringLiteral("=?"),
                                      {newId})
                               .toString();
            if (code.isEmpty())
                db->run(QStringLiteral("UPDATE ") + sqlg::quoteIdentifier(table.name) + QStringLiteral(" SET tablecode=? WHERE ")
                            + key + QStringLiteral("=?"),
                        {nextBillNumber(*db, ctx.integer("billid"), table.name, ctx.now), newId});
        }
    });
    return Reply::message(msg).add(QStringLiteral("mytbid"), newId);
}

// Updates every operator may make without the table's right: counters they
// advance by reading or printing, and their own personal settings.
struct FreeUpdate {
    QString table;
    QStringList columns;
    QString right;          // needed code; empty: none
    // Limits the update to the row whose key equals the operator's id.
    bool ownRowOnly = false;
};

const std::vector<FreeUpdate> &freeUpdates()
{
    static const std::vector<FreeUpdate> list = {
        {QStringLiteral("oa_callboard"), {QStringLiteral("viewcnt")}, QString(), false},
        {QStringLiteral("aa_goods"), {QStringLiteral("printqty")}, QStringLiteral("0100909"), false},
        {QStringLiteral("aa_staff"), {QStringLiteral("idlemin"), QStringLiteral("printwayid")}, QString(), true},
    };
    return list;
}

// Returns the first entry for this table whose columns cover every assigned column.
const FreeUpdate *freeUpdateFor(const Relation &table, const QString &assignments)
{
    QSet<QString> assigned;
    for (const sqlg::Assignment &a : sqlg::parseAssignments(assignments))
        assigned.insert(a.column);
    for (const FreeUpdate &f : freeUpdates()) {
        if (f.table.compare(table.name, Qt::CaseInsensitive) != 0)
            continue;
        QSet<QString> allowed(f.columns.begin(), f.columns.end());
        // True when every assigned column is allowed; column names compare case-sensitively here,
        // while table names above do not.
        if (allowed.contains(assigned))
            return &f;
    }
    return nullptr;
}

Reply updateRows(ActionContext &ctx)
{
    const Relation &table = writableTable(ctx.server.schema(), ctx.text("tbname"));
    TableScope ts(table);
    sqlg::Translator translator(ts.scope, ctx.now);
    sqlg::Fragment set = translator.assignments(ctx.text("fldcontent"));
    std::optional<sqlg::Fragment> where = translator.condition(ctx.text("condition"));
    std::optional<sqlg::Fragment> checkId = translator.condition(ctx.text("checkid"));
    std::optional<sqlg::Fragment> checkField = translator.condition(ctx.text("checkfld"));
    // An update needs a condition; without one it throws instead of touching every row.
    if (!where)
        throw SqlError(QStringLiteral("修改条件不能为空"));

    QString ownRowCondition;
    QVariantList ownRowParams;
    // Without the table's update right, only a listed free update passes, and only with its own
    // right when it names one.
    if (QString refusal = checkWriteRight(*ctx.session, table.name, WriteKind::Update); !refusal.isEmpty()) {
        const FreeUpdate *free = freeUpdateFor(table, ctx.text("fldcontent"));
        if (!free || (!free->right.isEmpty() && !hasRight(*ctx.session, free->right)))
            return Reply::message(refusal);
        if (free->ownRowOnly) {
            // Narrows the update to the operator's own row: the key, such as aa_staff's staffid,
            // must equal the session's operator id.
            ownRowCondition = sqlg::quoteIdentifier(table.keyColumn) + QStringLiteral("=?");
            ownRowParams = {ctx.session->opId};
        }
    }

    auto db = ctx.server.pool().acquire();
    QString msg;
    db->transaction([&] {
        // Duplicate test: rows that match checkfld but not checkid. With checkid naming the edited
        // row, that row does not count against itself; without checkid every match counts.
        if (checkField) {
            QString notSelf;
            QVariantList notSelfParams;
            if (checkId) {
                notSelf = QStringLiteral("NOT ") + checkId->sql;
                notSelfParams = checkId->params;
            }
            if (countWhere(*db, table, checkField, notSelf, notSelfParams) > 0) {
                msg = QStringLiteral("数据已存在，请重新输入！");
                return;
            }
        }
        QString sql = QStringLiteral("UPDATE ") + sqlg::quoteIdentifier(table.name) + QStringLiteral(" SET ") + set.sql
                      + whereOrAll(where);
        // Parameters in placeholder order: those of SET, then those of WHERE, then the own-row id.
        QVariantList params = set.params + where->params;
        if (!ownRowCondition.isEmpty()) {
            sql += QStringLiteral(" AND ") + ownRowCondition;
            params += ownRowParams;
        }
        db->run(sql, params);
    });
    return Reply::message(msg);
}

Reply deleteRows(ActionContext &ctx)
{
    const Relation &table = writableTable(ctx.server.schema(), ctx.text("tbname"));
    if (QString refusal = checkWriteRight(*ctx.session, table.name, WriteKind::Delete); !refusal.isEmpty())
        return Reply::message(refusal);
    TableScope ts(table);
    sqlg::Translator translator(ts.scope, ctx.now);
    std::optional<sqlg::Fragment> where = translator.condition(ctx.text("condition"));
    // A delete needs a condition; without one it throws instead of emptying the table.
    if (!where)
        throw SqlError(QStringLiteral("删除条件不能为空"));
    auto db = ctx.server.pool().acquire();
    db->transaction([&] {
        db->run(QStringLiteral("DELETE FROM ") + sqlg::quoteIdentifier(table.name) + whereOrAll(where), where->params);
    });
    return Reply::message(QString());
}

// ---------- bills

Reply auditOrDeleteBill(ActionContext &ctx)
{
    int billFlag = int(ctx.integer("billflag"));
    int proFlag = int(ctx.integer("proflag"));
    // billflag picks the bill kind, 0 or 1. proflag picks the step: 0 audits (state 0 to 1), 1
    // reverses it (1 to 0), 2 deletes (state 0 only).
    if ((billFlag != 0 && billFlag != 1) || proFlag < 0 || proFlag > 2)
        return Reply::message(QStringLiteral("单据类型或操作无效！"));
    static const char *modules[] = {"017", "019"};
    static const char *actions[] = {"06", "07", "05"};
    // The right code joins "01", the kind's part and the step's part: billflag 1 and proflag 2
    // give "0101905".
    QString code = QStringLiteral("01") + QLatin1String(modules[billFlag]) + QLatin1String(actions[proFlag]);
    if (!hasRight(*ctx.session, code))
        return Reply::message(QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！"));
    auto db = ctx.server.pool().acquire();
    QString msg;
    db->transaction([&] {
        Statement bill = db->query(QStringLiteral("SELECT billstate, ifnull(billcode,'') FROM st_inout "
                                                  "WHERE inoutid=? AND billtype=?"),
                                   {ctx.integer("tbid"), billFlag});
        if (!bill.step()) {
            msg = QStringLiteral("单据不存在！");
            return;
        }
        qint64 state = bill.integer(0);
        QString billCode = bill.text(1);
        // Each step needs its own starting state; reading and changing the bill share one
        // transaction.
        static const qint64 requiredState[] = {0, 1, 0};
        static const char *stateText[] = {"只有待审核的单据才能审核！", "只有已审核的单据才能反审核！",
                                          "只有待审核的单据才能删除！"};
        if (state != requiredState[proFlag]) {
            msg = QString::fromUtf8(stateText[proFlag]);
            return;
        }
        if (proFlag == 2)
            db->run(QStringLiteral("DELETE FROM st_inout WHERE inoutid=?"), {ctx.integer("tbid")});
        else
            db->run(QStringLiteral("UPDATE st_inout SET billstate=? WHERE inoutid=?"),
                    {proFlag == 0 ? 1 : 0, ctx.integer("tbid")});
        static const char *logText[] = {"审核单据", "反审核单据", "删除单据"};
        // The log flag is 2 or 3 by bill kind; the entry keeps the bill's id and code.
        writeLog(*db, billFlag + 2, ctx.integer("tbid"), ctx.session->opId, ctx.now, billCode,
                 QString::fromUtf8(logText[proFlag]));
    });
    return Reply::message(msg);
}

// ---------- server tools

// Tables whose mnemonic code follows the name.
const QStringList &mnemonicTables()
{
    static const QStringList tables = {
        QStringLiteral("aa_texture"), QStringLiteral("aa_parea"),     QStringLiteral("aa_unit"),
        QStringLiteral("aa_brand"),   QStringLiteral("aa_color"),     QStringLiteral("aa_store"),
        QStringLiteral("aa_inouttype"), QStringLiteral("aa_printway"), QStringLiteral("aa_department"),
        QStringLiteral("aa_staff"),   QStringLiteral("aa_company"),   QStringLiteral("aa_goods"),
    };
    return tables;
}

void refillMnemonicCodes(Database &db)
{
    for (const QString &table : mnemonicTables()) {
        // The key is the table name without its first three characters, plus "id": aa_texture
        // gives textureid.
        const QString key = table == QLatin1String("aa_department") ? QStringLiteral("departmentid")
                                                                      : table.mid(3) + QStringLiteral("id");
        std::vector<std::pair<qint64, QString>> rows;
        {
            // Only rows whose namecode is null or empty are filled.
            Statement s = db.query(QStringLiteral("SELECT %1, name FROM %2 WHERE ifnull(namecode,'')=''").arg(key, table));
            while (s.step())
                rows.emplace_back(s.integer(0), s.text(1));
        }
        for (const auto &[id, name] : rows)
            db.run(QStringLiteral("UPDATE %1 SET namecode=? WHERE %2=?").arg(table, key), {PinyinInitials(name), id});
    }
}

Reply refresh(ActionContext &ctx)
{
    switch (ctx.integer("refreshflag")) {
    case 0:   // views are always current
    case 1:   // keys are assigned by the database itself
        return Reply::message(QString());
    case 2: {
        // Refilling the codes is for administrators only and runs as one transaction.
        if (!ctx.session->administrator)
            return Reply::message(QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：增加管理员权限！"));
        auto db = ctx.server.pool().acquire();
        db->transaction([&] { refillMnemonicCodes(*db); });
        return Reply::message(QString());
    }
    default:
        return Reply::message(QStringLiteral("无效的刷新标志！"));
    }
}

Reply backupData(ActionContext &ctx)
{
    if (!hasRight(*ctx.session, QStringLiteral("0102303")))
        return Reply::message(QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！")).add(QStringLiteral("backfile"), QString());
    const ServerSettings &s = ctx.server.settings();
    // The name carries the request time down to milliseconds.
    QString name = QStringLiteral("mox_") + ctx.now.toString(QStringLiteral("yyyyMMdd_HHmmss_zzz")) + QStringLiteral(".db");
    QString path = QDir(s.backupDir).filePath(name);
    auto db = ctx.server.pool().acquire();
    db->backupTo(path);
    // Recording the name lets backupFile serve only backups listed here.
    db->run(QStringLiteral("INSERT INTO sys_backup (backupname, created) VALUES (?,?)"), {name, dateTimeText(ctx.now)});
    return Reply::message(QString()).add(QStringLiteral("backfile"), QDir::toNativeSeparators(path));
}

QString backupFile(ActionContext &ctx, const QString &fileUid)
{
    if (!ctx.session->administrator)
        return QString();
    // Only the part of fileUid after its last separator of either kind is kept. It must be a plain
    // name that is listed in sys_backup.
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
    // A name starting with "s_" or "l_" is checked against the record of the name without that
    // prefix, but the prefixed file itself is read.
    if (stored.startsWith(QLatin1String("s_")) || stored.startsWith(QLatin1String("l_")))
        stored = stored.mid(2);
    auto db = ctx.server.pool().acquire();
    bool confidential = db->scalar(QStringLiteral("SELECT count(*) FROM aa_picfile WHERE filename=? AND bm=1"),
                                   {stored}).toInt() > 0;
    // Files marked bm=1 need right 0102502; other files go to any session.
    if (confidential && !hasRight(*ctx.session, QStringLiteral("0102502")))
        return QString();
    return fileAsBase64(QDir(ctx.server.settings().filesDir).filePath(name));
}

Reply getFile(ActionContext &ctx)
{
    QString fileUid = ctx.text("fileuid");
    QString content;
    // fileflag 0 reads backups, 1 attachments, 2 templates. Any other value, and any refusal,
    // gives empty content with an empty message.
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

Reply stockWarnings(ActionContext &ctx)
{
    auto db = ctx.server.pool().acquire();
    // Counts active samples below their minimum and above their maximum stock; a limit of 0 counts
    // as no limit.
    QString sql = QStringLiteral(
        "SELECT sum(CASE WHEN minstock<>0 AND stock<minstock THEN 1 ELSE 0 END),"
        " sum(CASE WHEN maxstock<>0 AND stock>maxstock THEN 1 ELSE 0 END)"
        " FROM v_aa_goodslist WHERE useflag=0");
    return Reply::message(QString()).add(QStringLiteral("datacontent"),
                                         queryAsDataContent(*db, sql, {}, {intField(QStringLiteral("kc_dy")),
                                                                           intField(QStringLiteral("kc_gy"))}));
}

Reply printStyles(ActionContext &ctx)
{
    const Relation &styles = *ctx.server.schema().relation(u"pr_printcfg");
    std::vector<FieldDef> fields;
    QString select;
    // Every column except the key, in schema order.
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

const ActionDef *findAction(const QString &name)
{
    // SessionPolicy tells whether an action runs without a login (None) or only with a session
    // (Required), whose handlers read ctx.session.
    static const QHash<QString, ActionDef> actions = {
        {QStringLiteral("AA_LinkSrv"), {linkServer, SessionPolicy::None}},
        {QStringLiteral("AA_GetLoginData"), {loginData, SessionPolicy::None}},
        {QStringLiteral("XT_LoginUser"), {loginUser, SessionPolicy::None}},
        {QStringLiteral("XT_GetUserInfo"), {userInfo, SessionPolicy::Required}},
        {QStringLiteral("XT_LoginPWD"), {loginPassword, SessionPolicy::Required}},
        {QStringLiteral("AA_GetPackData"), {getPackData, SessionPolicy::Required}},
        {QStringLiteral("AA_Insert1"), {insertRow, SessionPolicy::Required}},
        {QStringLiteral("AA_Update1"), {updateRows, SessionPolicy::Required}},
        {QStringLiteral("AA_Delete1"), {deleteRows, SessionPolicy::Required}},
        {QStringLiteral("AA_YesNoDelBill"), {auditOrDeleteBill, SessionPolicy::Required}},
        {QStringLiteral("XT_Refresh"), {refresh, SessionPolicy::Required}},
        {QStringLiteral("XT_BakMyData"), {backupData, SessionPolicy::Required}},
        {QStringLiteral("AA_GetFile"), {getFile, SessionPolicy::Required}},
        {QStringLiteral("XT_Warn"), {stockWarnings, SessionPolicy::Required}},
        {QStringLiteral("PR_Warn"), {printStyles, SessionPolicy::Required}},
    };
    auto it = actions.constFind(name);
    // An unknown name gives nullptr.
    return it == actions.constEnd() ? nullptr : &it.value();
}
