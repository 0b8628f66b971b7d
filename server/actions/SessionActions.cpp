/*
 * Registers the actions a client calls around a session: linking to the server, reading the login
 * dialog's lists, logging in and out, reading the account set's registration data, and changing
 * passwords. Logins and checks of an old password share the server's LoginThrottle. waitSeconds
 * refuses an attempt that is still locked out, takeCheckTurn spaces out the password checks of one
 * operator, and recordFailure or recordSuccess reports the result afterwards. A pool connection is
 * taken only after any throttling wait. A successful login binds a Session that holds the
 * operator's rights and the access version read at login.
 */
#include "ActionRegistry.h"
#include "ActionSupport.h"
#include "DataSets.h"
#include "DomainActions.h"
#include "OperatorAccess.h"
#include "SqlTranslator.h"

#include <chrono>
#include <thread>

namespace {

// Sent as rightname: the first for an administrator, the second for any other operator.
const QString AdministratorRightName = QStringLiteral("管理员权限");
const QString OperatorRightName = QStringLiteral("普通权限");

// Both header credentials must match the settings before anything else is reported. The access
// code in cltpwd does not block the link; srv_pwd only tells the client whether it matched (1) or
// not (0).
Reply linkServer(ActionContext &ctx)
{
    const ServerSettings &s = ctx.server.settings();
    bool authorised = secretsEqual(ctx.headers.dsAuthUser, s.dsAuthUser)
                      && secretsEqual(ctx.headers.dsAuthPassword, s.dsAuthPassword);
    if (!authorised)
        return Reply().add(QStringLiteral("linkstatus"), QStringLiteral("refused"));
    bool codeRight = secretsEqual(ctx.text("cltpwd"), s.accessCode);
    return Reply()
        .add(QStringLiteral("linkstatus"), QStringLiteral("ok"))
        .add(QStringLiteral("srv_version"), ServerBuild)
        .add(QStringLiteral("srv_sys_dbver"), ServerSysDbVersion)
        .add(QStringLiteral("srv_act_dbver"), ServerActDbVersion)
        .add(QStringLiteral("srv_status"), QStringLiteral("1"))
        .add(QStringLiteral("srv_pwd"), codeRight ? QStringLiteral("1") : QStringLiteral("0"));
}

// An account set counts as active only when its row exists and its useflag is 0.
bool accountSetActive(Database &db, qint64 accountId)
{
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
    // The scope registers these trimmed relations instead of the schema's full ones, so the
    // client's condition is translated against them alone.
    Relation accounts = restricted(*schema.relation(u"xt_sysinfo"),
                                   {QStringLiteral("sysinfoid"), QStringLiteral("accountname"), QStringLiteral("useflag")});
    Relation staff = restricted(*schema.relation(u"aa_staff"),
                                {QStringLiteral("staffid"), QStringLiteral("tablecode"), QStringLiteral("name"),
                                 QStringLiteral("namecode"), QStringLiteral("loginflag_p")});
    Relation departments = restricted(*schema.relation(u"aa_department"), {QStringLiteral("name")});
    QString failText;
    // loadflag 1 lists the active staff of one account set for choosing an operator; any other
    // value lists the account sets.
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
        // The department's name is sent under the name by_department, apart from the staff
        // member's own name.
        fields.back().name = QStringLiteral("by_department");
    } else {
        scope.add(QStringLiteral("a"), QStringLiteral("a"), &accounts);
        // WHERE 1=1 lets the optional condition always be joined with AND, as in the staff query.
        sql = QStringLiteral("SELECT a.sysinfoid, a.accountname FROM xt_sysinfo AS a WHERE 1=1");
        fields = {*accounts.column(u"sysinfoid"), *accounts.column(u"accountname")};
    }
    sqlg::Translator translator(scope, ctx.now);
    // Only when the translator returns a condition are its SQL and parameters added; otherwise the
    // listing is unfiltered.
    if (auto where = translator.condition(ctx.text("condition"))) {
        sql += QStringLiteral(" AND ") + where->sql;
        params = where->params;
    }
    sql += ctx.integer("loadflag") == 1 ? QStringLiteral(" ORDER BY a.tablecode, a.staffid")
                                        : QStringLiteral(" ORDER BY a.sysinfoid");
    return Reply()
        .addBase64(QStringLiteral("datacontent"), queryAsDataContent(*db, sql, params, fields, ctx.room))
        .add(QStringLiteral("msg"), QStringLiteral("ok"));
}

// A failed password, counted against its operator and address; a burst against one operator is
// logged once.
void recordFailedPassword(ActionContext &ctx, const QString &action, const LoginAttempt &attempt, bool knownOperator)
{
    // knownOperator tells the throttle whether the operator exists. A warning is written only when
    // recordFailure returns a burst.
    const std::optional<LoginBurst> burst = ctx.server.throttle().recordFailure(attempt, knownOperator);
    if (burst)
        ctx.server.requestLog().warning(action, QStringLiteral("%1 failed passwords for operator %2 of account set %3 "
                                                               "from %4 addresses; the addresses that failed are slowed down")
                                                    .arg(burst->failures)
                                                    .arg(attempt.opId)
                                                    .arg(attempt.accountId)
                                                    .arg(burst->addresses));
}

// Waits for the turn of the attempt's password check; false when the operator's turns are taken
// too far ahead, and the attempt is to be tried again later.
bool waitForCheckTurn(ActionContext &ctx, const LoginAttempt &attempt)
{
    LoginThrottle &throttle = ctx.server.throttle();
    // No value means the operator's turns are taken too far ahead. A value of zero or less means
    // the check may start at once. A positive value is the number of milliseconds to sleep, after
    // which endWait reports that the wait is over.
    const std::optional<qint64> wait = throttle.takeCheckTurn(attempt);
    if (wait && *wait > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(*wait));
        throttle.endWait();
    }
    return wait.has_value();
}

const QString CrowdedChecksText = QStringLiteral("该操作员的密码正被频繁尝试，请稍后再试！");

// What a login reads of its operator.
struct StaffLogin {
    QString name;
    bool administrator = false;
    qint64 idleMinutes = 0;
    qint64 departmentId = 0;
    QString departmentName;
    qint64 printWayId = 0;
    QString printWayName;
    QString passwordHash;
};

// myresult 2 marks a refused login, and 0 marks a successful one.
Reply refusedLogin(const QString &msg)
{
    return Reply().add(QStringLiteral("myresult"), 2).add(QStringLiteral("msg"), msg);
}

// The session ends only when the guid's session matches both the account and oldopid. The reply is
// the same either way, so the client cannot tell whether a session was found.
Reply logout(ActionContext &ctx, const QString &guid)
{
    std::optional<Session> session = ctx.server.sessions().find(guid);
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
    // The guid in the header takes precedence over the one in the body.
    QString guid = ctx.headers.loginGuid.isEmpty() ? ctx.text("loginguid") : ctx.headers.loginGuid;
    // loginstatus -1 is a logout. No password is checked, so it bypasses the throttle.
    if (ctx.text("loginstatus").trimmed() == QLatin1String("-1"))
        return logout(ctx, guid);
    if (guid.trimmed().isEmpty())
        return refusedLogin(QStringLiteral("登陆错误：缺少登陆标识！"));
    qint64 accountId = ctx.integer("accountid");
    qint64 opId = ctx.integer("newopid");
    // Set before any check, so the context carries the operator on refused attempts as well.
    ctx.operatorId = opId;
    const LoginAttempt attempt{accountId, opId, ctx.headers.clientAddress};
    LoginThrottle &throttle = ctx.server.throttle();
    // The refusal gives the remaining seconds of the lockout.
    if (int wait = throttle.waitSeconds(attempt); wait > 0)
        return refusedLogin(QStringLiteral("登陆失败次数过多，请") + QString::number(wait) + QStringLiteral("秒后再试！"));
    // Before a connection of the pool is taken: the wait holds none.
    if (!waitForCheckTurn(ctx, attempt))
        return refusedLogin(CrowdedChecksText);

    auto db = ctx.server.pool().acquire();
    // A missing or stopped account set is counted as a failed password for an unknown operator, so
    // probing account sets is slowed down too.
    if (!accountSetActive(*db, accountId)) {
        recordFailedPassword(ctx, QStringLiteral("XT_LoginUser"), attempt, false);
        return refusedLogin(QStringLiteral("账套不存在或已停用！"));
    }
    // Read before the staff row and kept on the session as the access version of this login.
    const qint64 version = accessVersion(*db);
    // Read whole before the hash and the log's write: a statement left open would keep its read,
    // and a write over a read that another commit overtook fails at once.
    std::optional<StaffLogin> staff;
    {
        Statement s = db->query(
            QStringLiteral("SELECT s.name, s.gly_flag, s.idlemin, s.departmentid, d.name, s.printwayid, p.name, w.pwdhash "
                           "FROM aa_staff s LEFT JOIN aa_department d ON d.departmentid=s.departmentid "
                           "LEFT JOIN aa_printway p ON p.printwayid=s.printwayid "
                           "LEFT JOIN sys_password w ON w.staffid=s.staffid "
                           "WHERE s.staffid=? AND s.useflag=0 AND s.loginflag_p=1"),
            {opId});
        // Only a staff member who is active (useflag 0) and allowed to log in (loginflag_p 1)
        // yields a row. Anyone else gets the same refusal as a wrong password.
        if (s.step())
            staff = StaffLogin{s.text(0), s.integer(1) != 0, s.integer(2), s.integer(3), s.text(4), s.integer(5), s.text(6),
                               s.text(7)};
    }
    // An unknown operator and a wrong password get the same message; only the throttle learns
    // which of the two it was.
    if (!staff || !ctx.server.hasher().verify(staff->passwordHash, ctx.text("pwd"))) {
        recordFailedPassword(ctx, QStringLiteral("XT_LoginUser"), attempt, staff.has_value());
        return refusedLogin(QStringLiteral("操作员或密码错误，请重新输入！"));
    }
    throttle.recordSuccess(attempt);

    Session session;
    session.guid = guid;
    session.accountId = accountId;
    session.opId = opId;
    session.opName = staff->name;
    session.administrator = staff->administrator;
    session.rights = readOperatorAccess(*db, opId).rights;
    session.accessVersion = version;
    // Binds the session under its guid, with the request time in milliseconds since the epoch.
    ctx.server.sessions().bind(session, ctx.now.toMSecsSinceEpoch());
    writeLog(*db, 0, 0, opId, ctx.now, QString(),
             QStringLiteral("登陆系统：") + ctx.text("loginclt") + u' ' + ctx.text("loginmachine"));

    // Sorting gives rightdetail a stable order. For example, the rights {"0102603","0102303"} are
    // sent as "0102303,0102603".
    QStringList codes(session.rights.begin(), session.rights.end());
    codes.sort();
    return Reply()
        .add(QStringLiteral("myresult"), 0)
        .add(QStringLiteral("msg"), QString())
        .add(QStringLiteral("rightname"), session.administrator ? AdministratorRightName : OperatorRightName)
        .add(QStringLiteral("rightdetail"), codes.join(u','))
        .add(QStringLiteral("leavemin"), staff->idleMinutes)
        .add(QStringLiteral("departmentid"), staff->departmentId)
        .add(QStringLiteral("departmentname"), staff->departmentName)
        .add(QStringLiteral("printwayid"), staff->printWayId)
        .add(QStringLiteral("printwayname"), staff->printWayName);
}

// An unknown account set yields the five fields empty rather than an error.
Reply userInfo(ActionContext &ctx)
{
    auto db = ctx.server.pool().acquire();
    Statement s = db->query(
        QStringLiteral("SELECT reg_name, reg_tel, reg_fax, reg_adr, reg_zip FROM xt_sysinfo WHERE sysinfoid=?"),
        {ctx.session->accountId});
    Reply r;
    bool found = s.step();
    const char *keys[] = {"reg_name", "reg_tel", "reg_fax", "reg_adr", "reg_zip"};
    for (int i = 0; i < 5; ++i)
        r.add(QLatin1String(keys[i]), found ? s.text(i) : QString());
    return r.add(QStringLiteral("msg"), QString());
}

// editflag 0 checks the old password and stores an empty one. editflag 2 checks the old password
// and stores newpwd. editflag 1 lets an administrator set any staff member's password without the
// old one. Any other flag is refused after the connection is taken.
Reply loginPassword(ActionContext &ctx)
{
    const Session &session = *ctx.session;
    // The request must name the session's own operator in oldopid.
    if (ctx.integer("oldopid") != session.opId)
        return Reply::message(QStringLiteral("登陆已失效，请重新登陆！"));
    int editFlag = int(ctx.integer("editflag"));
    qint64 target = ctx.integer("newopid");
    const LoginAttempt attempt{session.accountId, session.opId, ctx.headers.clientAddress};
    const bool checksOldPassword = editFlag == 0 || editFlag == 2;
    LoginThrottle &throttle = ctx.server.throttle();
    if (checksOldPassword) {
        // A change that checks the old password may only target the caller, so guesses are
        // throttled against the caller's own record.
        if (target != session.opId)
            return Reply::message(QStringLiteral("只能修改自己的密码！"));
        // Guesses of the old password are slowed down as logins are, before a connection is taken.
        if (int wait = throttle.waitSeconds(attempt); wait > 0)
            return Reply::message(QStringLiteral("密码错误次数过多，请") + QString::number(wait) + QStringLiteral("秒后再试！"));
        if (!waitForCheckTurn(ctx, attempt))
            return Reply::message(CrowdedChecksText);
    }
    auto db = ctx.server.pool().acquire();
    const PasswordHasher &hasher = ctx.server.hasher();
    QString newPassword = ctx.text("newpwd");
    if (editFlag == 1) {
        if (!session.administrator)
            return Reply::message(NoAdministratorText);
        // Checks only that the staff row exists, not whether the member is active.
        if (db->scalar(QStringLiteral("SELECT count(*) FROM aa_staff WHERE staffid=?"), {target}).toInt() == 0)
            return Reply::message(QStringLiteral("员工不存在！"));
    } else if (checksOldPassword) {
        QString stored = db->scalar(QStringLiteral("SELECT pwdhash FROM sys_password WHERE staffid=?"), {target}).toString();
        if (!hasher.verify(stored, ctx.text("oldpwd"))) {
            // A failure is counted as one for a known operator, since the session's operator
            // exists.
            recordFailedPassword(ctx, QStringLiteral("XT_LoginPWD"), attempt, true);
            return Reply::message(QStringLiteral("旧密码不正确，请重新输入！"));
        }
        throttle.recordSuccess(attempt);
        // With editflag 0, newpwd is ignored and the stored password becomes the hash of the empty
        // text.
        if (editFlag == 0)
            newPassword.clear();
    } else {
        return Reply::message(QStringLiteral("无效的操作标志！"));
    }
    // The upsert also creates the password row for a staff member who had none.
    db->run(QStringLiteral("INSERT INTO sys_password (staffid, pwdhash) VALUES (?,?) "
                           "ON CONFLICT(staffid) DO UPDATE SET pwdhash=excluded.pwdhash"),
            {target, hasher.hash(newPassword)});
    return Reply::message(QString());
}

}  // namespace

// Linking, the login lists and logging in need no session; the other two require one. No right
// code is demanded for any of them.
void registerSessionActions(ActionRegistry &registry)
{
    registry.add(QStringLiteral("AA_LinkSrv"), linkServer, SessionPolicy::None);
    registry.add(QStringLiteral("AA_GetLoginData"), loginData, SessionPolicy::None);
    registry.add(QStringLiteral("XT_LoginUser"), loginUser, SessionPolicy::None);
    registry.add(QStringLiteral("XT_GetUserInfo"), userInfo, SessionPolicy::Required);
    registry.add(QStringLiteral("XT_LoginPWD"), loginPassword, SessionPolicy::Required);
}
