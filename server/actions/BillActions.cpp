// Stock-in bills, stock-out bills and quotations: "AA_EditBill/" (a header with its lines and
// an optional audit), "XT_CreateBill/" (the number a new bill will get) and "AA_YesNoDelBill/"
// (audit, un-audit, delete). Every write runs in a savepoint of a transaction shared with the
// writers waiting beside it, leaves a log row and stamps the bill with its operator and time;
// a bill's header totals are the sums of its stored lines, whatever the client sent.

#include "ActionRegistry.h"
#include "ActionSupport.h"
#include "BillNumbers.h"
#include "BillTotals.h"
#include "Database.h"
#include "DetailWrites.h"
#include "DomainActions.h"
#include "SqlGrammar.h"
#include "SqlTranslator.h"

#include <QRegularExpression>

#include <functional>

using sqlg::SqlError;

namespace {

// The modalflag values that editBill and auditOrDeleteBill accept; editBill refuses any other
// value with a message.
constexpr qint64 BillModal = 1;
constexpr qint64 SettingsModal = 100;

// What differs between the kinds of bill; the index is the billflag.
struct BillKind {
    BillTables tables;
    int billType;              // the header's billtype column
    qint64 series;             // numbering series
    const char *entryModule;   // the new-bill window's rights: 03 new, 04 change, 06 audit on save
    const char *queryModule;   // the query's rights: 06 audit, 07 un-audit, 05 delete
    int logFlag;
    bool hasStore;             // stock bills have a store and a stock type
};

// Indexed by billflag. Kinds 0 and 1 share the stock tables and differ in billtype, series,
// modules and log flag; kind 2 uses the quotation tables and has no store. For example, billflag 1
// has entry module 018, so saving a new bill of that kind needs the right 0101803.
const BillKind Kinds[] = {
    {StockBills, 0, 4, "016", "017", 2, true},
    {StockBills, 1, 5, "018", "019", 3, true},
    {Quotations, 0, 6, "014", "015", 4, false},
};

// L turns the Latin-1 names held in BillKind into QString. q also quotes the name as an SQL
// identifier for the statements built below.
QString L(const char *text) { return QString::fromLatin1(text); }
QString q(const char *name) { return sqlg::quoteIdentifier(L(name)); }

// The kind named by a request's "billflag"; nullptr for anything but 0, 1 or 2.
const BillKind *kindOfFlag(const QString &flag)
{
    bool ok = false;
    // Surrounding spaces are ignored: " 2 " gives the quotation kind, while "3", "-1" or "x" give
    // nullptr.
    const int n = flag.trimmed().toInt(&ok);
    return ok && n >= 0 && n <= 2 ? &Kinds[n] : nullptr;
}

const BillKind *kindOfSeries(qint64 series)
{
    // A linear search over the three kinds: series 4, 5 and 6 map to billflag 0, 1 and 2, and any
    // other series gives nullptr.
    for (const BillKind &k : Kinds)
        if (k.series == series)
            return &k;
    return nullptr;
}

QString rightCode(const char *module, const char *action)
{
    return QStringLiteral("01") + L(module) + L(action);
}

// ---- header texts -------------------------------------------------------------------------

const QStringList CommonHeaderColumns = {
    QStringLiteral("billdate"), QStringLiteral("companyid"), QStringLiteral("linkman"), QStringLiteral("phone"),
    QStringLiteral("adr"), QStringLiteral("departmentid"), QStringLiteral("salesmanid"), QStringLiteral("remark"),
    QStringLiteral("totalqty"), QStringLiteral("totalamt")};
const QStringList StoreColumns = {QStringLiteral("storeid"), QStringLiteral("inouttypeid")};
// Set once, on a new bill.
const QStringList NewBillColumns = {QStringLiteral("billsource"), QStringLiteral("opid"), QStringLiteral("billtype")};

// An insert may set the common columns, the store columns for stock kinds, and billsource, opid
// and billtype. An update may set the common and store columns plus billcode, so the number can be
// changed but the operator and the kind cannot.
QStringList headerColumns(const BillKind &kind, bool inserting)
{
    QStringList columns = CommonHeaderColumns;
    if (kind.hasStore)
        columns += StoreColumns;
    if (inserting)
        columns += NewBillColumns;
    else
        columns << QStringLiteral("billcode");
    return columns;
}

void checkHeaderColumn(const QString &column, const QStringList &allowed)
{
    // The comparison ignores case, so BillDate matches billdate.
    if (!allowed.contains(column, Qt::CaseInsensitive))
        throw SqlError(QStringLiteral("单据表头不能保存的字段：") + column);
}

// Header values are constants: texts, numbers (a minus sign allowed) and NULL.
bool isConstant(const sqlg::Expr &e)
{
    using Kind = sqlg::Expr::Kind;
    // A negative number arrives as a unary minus on a literal. A minus applied to anything other
    // than a bare number literal is refused.
    if (e.kind == Kind::Unary && e.op == QLatin1String("-") && e.args.size() == 1)
        return e.args[0]->kind == Kind::Integer || e.args[0]->kind == Kind::Real;
    return e.kind == Kind::Text || e.kind == Kind::Integer || e.kind == Kind::Real || e.kind == Kind::Null;
}

bool isInteger(const sqlg::Expr *e, qint64 value)
{
    // A null e, meaning the column was not sent, fails the test.
    return e && e->kind == sqlg::Expr::Kind::Integer && e->value.toLongLong() == value;
}

void checkHeaderValue(const QString &column, const sqlg::Expr &value)
{
    if (!isConstant(value))
        throw SqlError(QStringLiteral("单据表头的值只能是常量：") + column);
    // billdate must be a text literal shaped yyyy-mm-dd and a real calendar day. A 30th of
    // February matches the pattern but fails the QDate check.
    if (column.compare(u"billdate", Qt::CaseInsensitive) == 0) {
        static const QRegularExpression date(QRegularExpression::anchoredPattern(QStringLiteral("\\d{4}-\\d{2}-\\d{2}")));
        const QString text = value.value.toString();
        if (value.kind != sqlg::Expr::Kind::Text || !date.match(text).hasMatch()
            || !QDate::fromString(text, Qt::ISODate).isValid())
            throw ActionRefusal(QStringLiteral("开单日期不正确！"));
    }
    // A changed number may not be blank. Only updates reach this check, because billcode is not an
    // allowed column on insert.
    if (column.compare(u"billcode", Qt::CaseInsensitive) == 0
        && (value.kind != sqlg::Expr::Kind::Text || value.value.toString().trimmed().isEmpty()))
        throw ActionRefusal(QStringLiteral("单据编号不能为空！"));
}

// One header statement with its bound parameters. An empty sql means the header is left unchanged.
struct HeaderWrite {
    QString sql;
    QVariantList params;
    bool setsCode = false;   // an update that changes the number
};

// A new bill's field and value lists: the operator is the session's, the kind the request's;
// the number, state and time are the server's.
HeaderWrite headerInsert(const ActionContext &ctx, const BillKind &kind, const sqlg::Translator &translator)
{
    const QString fields = ctx.text("masterfldname");
    const QString values = ctx.text("masterfldcontent");
    // Names and values are parsed here only so each can be checked; the statement itself is built
    // by translator.insert from the same two texts.
    const QStringList names = columnNames(fields);
    const std::vector<sqlg::ExprPtr> exprs = sqlg::parseValueList(values);
    if (size_t(names.size()) != exprs.size())
        throw SqlError(QStringLiteral("字段个数与值个数不一致"));
    const QStringList allowed = headerColumns(kind, true);
    const sqlg::Expr *opid = nullptr, *billType = nullptr, *billDate = nullptr;
    for (qsizetype i = 0; i < names.size(); ++i) {
        checkHeaderColumn(names[i], allowed);
        checkHeaderValue(names[i], *exprs[size_t(i)]);
        const QString column = names[i].toLower();
        // The three values that must be tested after the loop are remembered. If a column is sent
        // twice, the last value is kept.
        if (column == QLatin1String("opid"))
            opid = exprs[size_t(i)].get();
        else if (column == QLatin1String("billtype"))
            billType = exprs[size_t(i)].get();
        else if (column == QLatin1String("billdate"))
            billDate = exprs[size_t(i)].get();
    }
    // opid must be an integer literal equal to the session's operator, and billtype one equal to
    // the kind's. A column that was not sent is refused too.
    if (!isInteger(opid, ctx.session->opId))
        throw ActionRefusal(QStringLiteral("开单人必须是当前操作员！"));
    if (!isInteger(billType, kind.billType))
        throw ActionRefusal(QStringLiteral("单据类型不正确！"));
    if (!billDate)
        throw ActionRefusal(QStringLiteral("开单日期不正确！"));
    // The values come back as parameters bound to the statement, not spliced into its text.
    const sqlg::InsertParts parts = translator.insert(fields, values);
    // Neither billcode nor billstate is set here; numberNewBill fills them in after the insert.
    return {QStringLiteral("INSERT INTO ") + q(kind.tables.table) + QStringLiteral(" (") + parts.columns
                + QStringLiteral(") VALUES (") + parts.values.sql + u')',
            parts.values.params};
}

// The changed fields of an existing bill; only unaudited bills are updated.
HeaderWrite headerUpdate(const ActionContext &ctx, const BillKind &kind, const sqlg::Translator &translator, qint64 id)
{
    const QString assignments = ctx.text("masterfldcontent");
    const QStringList allowed = headerColumns(kind, false);
    HeaderWrite write;
    // Each assignment is checked before translation. setsCode records whether the number changes,
    // so that saveBill re-reads the number and tests it for uniqueness.
    for (const sqlg::Assignment &a : sqlg::parseAssignments(assignments)) {
        checkHeaderColumn(a.column, allowed);
        checkHeaderValue(a.column, *a.value);
        write.setsCode = write.setsCode || a.column.compare(u"billcode", Qt::CaseInsensitive) == 0;
    }
    const sqlg::Fragment set = translator.assignments(assignments);
    // An update with nothing to set is refused rather than treated as doing nothing.
    if (set.sql.isEmpty())
        throw SqlError(QStringLiteral("没有要保存的表头字段"));
    // The WHERE also requires billstate=0, so the statement changes nothing on a bill that is not
    // waiting for its audit. The id is bound last, after the SET values.
    write.sql = QStringLiteral("UPDATE ") + q(kind.tables.table) + QStringLiteral(" SET ") + set.sql + QStringLiteral(" WHERE ")
                + q(kind.tables.key) + QStringLiteral("=? AND billstate=0");
    write.params = set.params + QVariantList{id};
    return write;
}

// ---- stored bills -------------------------------------------------------------------------

struct StoredBill {
    bool found = false;
    qint64 state = 0;
    QString code;
};

StoredBill readBill(Database &db, const BillKind &kind, qint64 id)
{
    // Filtering on billtype means an id from the other stock kind, which shares the table, reads
    // as not found.
    Statement s = db.query(QStringLiteral("SELECT billstate, ifnull(billcode,'') FROM ") + q(kind.tables.table)
                               + QStringLiteral(" WHERE ") + q(kind.tables.key) + QStringLiteral("=? AND billtype=?"),
                           {id, kind.billType});
    StoredBill bill;
    // When there is no row, found stays false and state and code keep their defaults.
    if (s.step()) {
        bill.found = true;
        bill.state = s.integer(0);
        bill.code = s.text(1);
    }
    return bill;
}

const QString MissingBillText = QStringLiteral("该单据不存在或已被删除！");

// An existing bill may be changed while it is waiting for its audit.
void checkChangeable(const StoredBill &bill)
{
    // State 0 is waiting for audit and 1 is audited; any other value is refused with a message of
    // its own.
    if (!bill.found)
        throw ActionRefusal(MissingBillText);
    if (bill.state == 1)
        throw ActionRefusal(QStringLiteral("该单据已审核，不能修改！"));
    if (bill.state != 0)
        throw ActionRefusal(QStringLiteral("该单据已作废，不能修改！"));
}

QString storedCode(Database &db, const BillKind &kind, qint64 id)
{
    // Read after the header update, so it returns the number just set, as stored.
    return db.scalar(QStringLiteral("SELECT ifnull(billcode,'') FROM ") + q(kind.tables.table) + QStringLiteral(" WHERE ")
                         + q(kind.tables.key) + QStringLiteral("=?"),
                     {id})
        .toString();
}

void checkUniqueCode(Database &db, const BillKind &kind, qint64 id, const QString &code)
{
    // Counts other rows of the table with the same number, leaving out the bill itself by its key.
    // Both stock kinds share one table, so a stock number must be unique across both kinds.
    const qint64 others = db.scalar(QStringLiteral("SELECT count(*) FROM ") + q(kind.tables.table)
                                        + QStringLiteral(" WHERE billcode=? AND ") + q(kind.tables.key) + QStringLiteral("<>?"),
                                    {code, id})
                              .toLongLong();
    if (others > 0)
        throw ActionRefusal(duplicateText(QStringLiteral("单据编号")));
}

// A new bill's number, taken from its series inside the transaction that stores it.
QString numberNewBill(Database &db, const BillKind &kind, qint64 id, const QDateTime &now)
{
    BillNumberRequest request;
    request.billId = kind.series;
    request.table = L(kind.tables.table);
    request.codeColumn = QStringLiteral("billcode");
    // The department is read from the header just inserted; NULL counts as 0.
    request.departmentId = db.scalar(QStringLiteral("SELECT ifnull(departmentid,0) FROM ") + q(kind.tables.table)
                                         + QStringLiteral(" WHERE ") + q(kind.tables.key) + QStringLiteral("=?"),
                                     {id})
                               .toLongLong();
    request.now = now;
    // The number is taken with the same db handle as the insert, inside the same write.
    const QString code = nextBillNumber(db, request);
    // Sets the number and resets the state, auditor, audit time and print count, whatever the
    // client's insert carried.
    db.run(QStringLiteral("UPDATE ") + q(kind.tables.table) + QStringLiteral(" SET billcode=?, opdate=?, billstate=0, "
                                                                     "empid=NULL, empdate=NULL, printqty=0 WHERE ")
               + q(kind.tables.key) + QStringLiteral("=?"),
           {code, dateTimeText(now), id});
    return code;
}

// Who changed the bill last, and when: set by every write of its header, its lines or its state.
void stampBill(Database &db, const BillKind &kind, qint64 id, qint64 opId, const QDateTime &now)
{
    // Called after every change, so updatetime and updateopid always name the last writer.
    db.run(QStringLiteral("UPDATE ") + q(kind.tables.table) + QStringLiteral(" SET updatetime=?, updateopid=? WHERE ")
               + q(kind.tables.key) + QStringLiteral("=?"),
           {dateTimeText(now), opId, id});
}

// A saved header and its lines: the totals are the sums of the lines as stored now.
void finishSavedBill(Database &db, const BillKind &kind, qint64 id, qint64 opId, const QDateTime &now)
{
    // Totals are recomputed from the lines as stored after writeDetailChanges, then the bill is
    // stamped. saveBill calls this only when something changed.
    storeLineTotals(db, kind.tables, id);
    stampBill(db, kind, id, opId, now);
}

void setAudit(Database &db, const BillKind &kind, qint64 id, bool audited, qint64 opId, const QDateTime &now)
{
    // Auditing sets state 1 and binds the auditor and the time. Un-auditing binds 0, NULL, NULL
    // and the id, which clears both.
    db.run(QStringLiteral("UPDATE ") + q(kind.tables.table) + QStringLiteral(" SET billstate=?, empid=?, empdate=? WHERE ")
               + q(kind.tables.key) + QStringLiteral("=?"),
           {audited ? 1 : 0, audited ? QVariant(opId) : QVariant(), audited ? QVariant(dateTimeText(now)) : QVariant(), id});
    stampBill(db, kind, id, opId, now);
}

// A header or line naming a sample, store, customer or other record that does not exist: the
// database refuses it; the operator is told what is wrong rather than that something failed.
void writeNamingMissingReferences(DatabasePool &pool, const std::function<void(Database &)> &work)
{
    try {
        // A DbError whose text does not mention FOREIGN KEY, or any other exception, passes
        // through unchanged. A foreign-key failure anywhere in the work becomes the operator's
        // refusal.
        pool.write(work);
    } catch (const DbError &e) {
        if (!QString::fromUtf8(e.what()).contains(QLatin1String("FOREIGN KEY")))
            throw;
        throw ActionRefusal(QStringLiteral("单据引用的样品或资料不存在，保存失败！"));
    }
}

QString saveLogText(bool inserted, const DetailChanges &lines)
{
    QString text = inserted ? QStringLiteral("新增单据") : QStringLiteral("修改单据");
    // Line counts are added only when lines changed: 2 inserts, 1 edit and 0 deletes fill the
    // three numbers in that order.
    if (lines.size() > 0)
        text += QStringLiteral("（明细：新增%1，修改%2，删除%3）")
                    .arg(lines.inserts.size())
                    .arg(lines.edits.size())
                    .arg(lines.deletes.size());
    return text;
}

// ---- "AA_EditBill/" -----------------------------------------------------------------------

Reply saveBill(ActionContext &ctx)
{
    // An unknown billflag gets a message reply, not an exception, and tbid is set to 0 so the
    // client still receives that field.
    const BillKind *kind = kindOfFlag(ctx.text("billflag"));
    if (!kind)
        return Reply::message(QStringLiteral("单据类型无效！")).add(QStringLiteral("tbid"), 0);
    // The key column named by the client must be this kind's key, and exactly one detail table may
    // be sent; anything else is refused as an SqlError.
    if (ctx.text("masterpk").trimmed().compare(L(kind->tables.key), Qt::CaseInsensitive) != 0)
        throw SqlError(QStringLiteral("主键字段不正确：") + ctx.text("masterpk"));
    if (ctx.integer("tbcnt") != 1)
        throw SqlError(QStringLiteral("单据的明细表数目不正确"));
    const qint64 updateFlag = ctx.integer("updateflag");
    const qint64 billId = ctx.integer("tbid");
    const bool inserting = updateFlag == 1;
    // updateflag 0 saves lines only, 1 inserts and needs tbid 0, and 2 updates the header and
    // needs a positive tbid. So 1 with tbid 7, or 0 or 2 with tbid 0, is refused.
    if (updateFlag < 0 || updateFlag > 2 || inserting != (billId == 0) || billId < 0)
        throw SqlError(QStringLiteral("保存方式不正确：") + ctx.text("updateflag"));
    const bool audit = ctx.integer("passflag") == 1;
    const std::vector<DetailChanges> details =
        readDetailChanges(ctx, {{L(kind->tables.detailTable), L(kind->tables.key)}}, L(kind->tables.table));
    if (details.size() != 1)
        throw SqlError(QStringLiteral("单据的明细表不正确"));
    const DetailChanges &lines = details.front();
    // changes is false only for updateflag 0 with no line changes. Then only an audit, or nothing
    // at all, happens, and no entry right is needed.
    const bool changes = updateFlag != 0 || lines.size() > 0;

    const Session &session = *ctx.session;
    // Saving needs the entry module's 03 right for a new bill or its 04 right for a change. An
    // audit on save needs the entry module's 06 right, not the query module's.
    if (changes && !hasRight(session, rightCode(kind->entryModule, inserting ? "03" : "04")))
        return Reply::message(NoRightText);
    if (audit && !hasRight(session, rightCode(kind->entryModule, "06")))
        return Reply::message(NoRightText);

    // The header is parsed and checked against the table's schema before the write starts, so a
    // malformed request never opens one.
    const Relation &table = writableTable(ctx.server.schema(), L(kind->tables.table));
    sqlg::Scope scope;
    scope.add(QString(), QString(), &table);
    const sqlg::Translator translator(scope, ctx.now);
    HeaderWrite header;
    // With updateflag 0 the header stays empty and its row is not touched.
    if (inserting)
        header = headerInsert(ctx, *kind, translator);
    else if (updateFlag == 2)
        header = headerUpdate(ctx, *kind, translator, billId);

    qint64 id = billId;
    Reply reply;
    // All steps run in one write. A refusal thrown by any step rolls back the header, the lines
    // and the log rows written before it.
    writeNamingMissingReferences(ctx.server.pool(), [&](Database &db) {
        QString code;
        if (inserting) {
            db.run(header.sql, header.params);
            // The new id is needed before numbering, which reads the department from this row.
            id = db.lastInsertId();
            code = numberNewBill(db, *kind, id, ctx.now);
        } else {
            const StoredBill bill = readBill(db, *kind, id);
            // The state is checked inside the write, so it is the state the change is applied to.
            checkChangeable(bill);
            code = bill.code;
            if (!header.sql.isEmpty()) {
                db.run(header.sql, header.params);
                // The number is re-read and tested only when it changed. The test runs after the
                // update in the same transaction, so a duplicate is rolled back with everything
                // else.
                if (header.setsCode) {
                    code = storedCode(db, *kind, id);
                    checkUniqueCode(db, *kind, id, code);
                }
            }
        }
        // Lines are written against id in every case, including updateflag 0.
        writeDetailChanges(db, lines, id);
        if (changes) {
            finishSavedBill(db, *kind, id, session.opId, ctx.now);
            writeLog(db, kind->logFlag, id, session.opId, ctx.now, code, saveLogText(inserting, lines));
        }
        if (audit) {
            // The audit follows the save in the same transaction and writes its own log row; code
            // is the bill's number, whether new or existing.
            setAudit(db, *kind, id, true, session.opId, ctx.now);
            writeLog(db, kind->logFlag, id, session.opId, ctx.now, code, QStringLiteral("审核单据"));
        }
        // Built inside the write so replyWithTheWrites can keep it with this transaction's commit.
        reply = replyWithTheWrites(Reply::message(QString()).add(QStringLiteral("tbid"), id));
    });
    return reply;
}

Reply editBill(ActionContext &ctx)
{
    // Settings (100) go to saveSettings and bills (1) to saveBill; any other value is answered
    // with a message and tbid 0.
    const qint64 modal = ctx.integer("modalflag");
    if (modal == SettingsModal)
        return saveSettings(ctx);
    if (modal == BillModal)
        return saveBill(ctx);
    return Reply::message(QStringLiteral("该单据类型的保存暂不可用！")).add(QStringLiteral("tbid"), 0);
}

// ---- "XT_CreateBill/" ---------------------------------------------------------------------

// The number the next bill of the series gets, shown in a new bill; it is taken only when the
// bill is saved, so a bill that is never saved leaves no gap.
Reply proposeBillNumber(ActionContext &ctx)
{
    // The kind is found from the series in billid, not from billflag, so only 4, 5 or 6 are
    // accepted.
    const BillKind *kind = kindOfSeries(ctx.integer("billid"));
    if (!kind)
        return Reply::message(QStringLiteral("该编号类型不能在此生成！")).add(QStringLiteral("billcode"), QString());
    // Previewing a number needs the entry module's 02 right.
    if (!hasRight(*ctx.session, rightCode(kind->entryModule, "02")))
        return Reply::message(NoRightText).add(QStringLiteral("billcode"), QString());
    // Uses a plain acquired connection, with no write transaction. The department is taken from
    // the operator's own staff row, whereas numberNewBill reads it from the saved header.
    auto db = ctx.server.pool().acquire();
    BillNumberRequest request;
    request.billId = kind->series;
    request.table = L(kind->tables.table);
    request.codeColumn = QStringLiteral("billcode");
    request.departmentId = db->scalar(QStringLiteral("SELECT ifnull(departmentid,0) FROM aa_staff WHERE staffid=?"),
                                      {ctx.session->opId})
                               .toLongLong();
    request.now = ctx.now;
    // previewBillNumber shows the next number without taking it.
    return Reply::message(QString()).add(QStringLiteral("billcode"), previewBillNumber(*db, request));
}

// ---- "AA_YesNoDelBill/" -------------------------------------------------------------------

enum class BillOperation { Audit = 0, Unaudit = 1, Delete = 2 };

Reply auditOrDeleteBill(ActionContext &ctx)
{
    const BillKind *kind = kindOfFlag(ctx.text("billflag"));
    const qint64 proFlag = ctx.integer("proflag");
    // proflag 0 means audit, 1 un-audit and 2 delete. It is range-checked before the cast and
    // before it indexes the arrays below.
    if (!kind || proFlag < 0 || proFlag > 2 || ctx.integer("modalflag") != BillModal)
        return Reply::message(QStringLiteral("单据类型或操作无效！"));
    const auto operation = BillOperation(proFlag);
    // Query-module rights: deleting a quotation, for example, needs 0101505.
    static const char *actions[] = {"06", "07", "05"};
    if (!hasRight(*ctx.session, rightCode(kind->queryModule, actions[proFlag])))
        return Reply::message(NoRightText);
    // The id is not checked here; readBill reports an id that is not a bill of this kind as
    // missing.
    const qint64 id = ctx.integer("tbid");
    const Reply done = Reply::message(QString());
    ctx.server.pool().write([&](Database &db) {
        const StoredBill bill = readBill(db, *kind, id);
        if (!bill.found)
            throw ActionRefusal(MissingBillText);
        // Audit and delete need state 0 and un-audit needs state 1. Deleting an audited bill
        // (state 1) is therefore refused.
        static const qint64 requiredState[] = {0, 1, 0};
        static const char *stateText[] = {"只有待审核的单据才能审核！", "只有已审核的单据才能反审核！",
                                          "只有待审核的单据才能删除！"};
        if (bill.state != requiredState[proFlag])
            throw ActionRefusal(QString::fromUtf8(stateText[proFlag]));
        // A delete removes the header row and does not stamp it; the other two operations stamp
        // the bill through setAudit.
        if (operation == BillOperation::Delete)
            db.run(QStringLiteral("DELETE FROM ") + q(kind->tables.table) + QStringLiteral(" WHERE ") + q(kind->tables.key)
                        + QStringLiteral("=?"),
                    {id});
        else
            setAudit(db, *kind, id, operation == BillOperation::Audit, ctx.session->opId, ctx.now);
        static const char *logText[] = {"审核单据", "反审核单据", "删除单据"};
        // The log uses the number read before the change, so it still names a deleted bill.
        writeLog(db, kind->logFlag, id, ctx.session->opId, ctx.now, bill.code, QString::fromUtf8(logText[proFlag]));
        // Registers done with the commit; the same reply is returned once the write has ended.
        replyWithTheWrites(done);
    });
    return done;
}

}  // namespace

void registerBillActions(ActionRegistry &registry)
{
    // All three actions need a session. Their rights depend on billflag and proflag, so the
    // actions check them themselves and the registry's right stays empty.
    registry.add(QStringLiteral("AA_EditBill"), editBill, SessionPolicy::Required);
    registry.add(QStringLiteral("XT_CreateBill"), proposeBillNumber, SessionPolicy::Required);
    registry.add(QStringLiteral("AA_YesNoDelBill"), auditOrDeleteBill, SessionPolicy::Required);
}
