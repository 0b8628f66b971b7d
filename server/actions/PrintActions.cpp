#include "ActionRegistry.h"
#include "ActionSupport.h"
#include "DataSetStream.h"
#include "DataSets.h"
#include "Database.h"
#include "DomainActions.h"
#include "PrintDataColumns.h"
#include "SqlTranslator.h"

#include <QDir>

#include <algorithm>

namespace {

// Every print style without its key, as the client's own style table holds them.
Reply printStyles(ActionContext &ctx)
{
    const Relation &styles = *ctx.server.schema().relation(u"pr_printcfg");
    std::vector<FieldDef> fields;
    QString select;
    for (const FieldDef &f : styles.columns()) {
        if (f.name == styles.keyColumn)
            continue;
        fields.push_back(f);
        select += (select.isEmpty() ? QString() : QStringLiteral(",")) + sqlg::quoteIdentifier(f.name);
    }
    auto db = ctx.server.pool().acquire();
    return Reply::message(QString()).addBase64(
        QStringLiteral("datacontent"),
        queryAsDataContent(*db, QStringLiteral("SELECT ") + select + QStringLiteral(" FROM pr_printcfg ORDER BY printcfgid"),
                           {}, fields, ctx.room));
}

// ---- print data ----------------------------------------------------------------------------

struct PrintSelect {
    QString select;
    std::vector<FieldDef> fields;
};

PrintSelect selectOf(std::span<const PrintColumn> columns)
{
    PrintSelect s;
    for (const PrintColumn &c : columns) {
        const QString name = QString::fromUtf8(c.name);
        s.select += (s.select.isEmpty() ? QString() : QStringLiteral(", ")) + QString::fromLatin1(c.source)
                    + QStringLiteral(" AS ") + sqlg::quoteIdentifier(name);
        s.fields.push_back(FieldDef{name, c.type});
    }
    return s;
}

// The rights under which an operator may print each kind: its list or its query, its new-bill
// window, or the print styles' own preview and designer.
bool mayPrint(const Session &session, int styleKind, int billKind)
{
    QStringList codes = {QStringLiteral("0102202")};
    if (styleKind == 0)
        codes << QStringLiteral("0100902");
    else if (billKind == 0)
        codes << QStringLiteral("0101602") << QStringLiteral("0101702");
    else if (billKind == 1)
        codes << QStringLiteral("0101802") << QStringLiteral("0101902");
    else
        codes << QStringLiteral("0101402") << QStringLiteral("0101502");
    return std::any_of(codes.begin(), codes.end(), [&](const QString &code) { return hasRight(session, code); });
}

// The label condition the client sends (" a.goodsid=1 or a.goodsid=2"), checked against the
// sample list's columns and bound; nullopt when empty.
std::optional<sqlg::Fragment> labelCondition(ActionContext &ctx, const Relation &goods)
{
    sqlg::Scope scope;
    scope.add(QStringLiteral("a"), QStringLiteral("a"), &goods);
    return sqlg::Translator(scope, ctx.now).condition(ctx.text("condition"));
}

QByteArray labelData(ActionContext &ctx, int part)
{
    const Relation &goods = *ctx.server.schema().relation(u"v_aa_goodslist");
    const qint64 recordId = ctx.integer("tbid");
    const std::optional<sqlg::Fragment> condition = labelCondition(ctx, goods);
    QStringList where;
    QVariantList params;
    if (recordId != 0) {
        where << QStringLiteral("a.goodsid=?");
        params << recordId;
    }
    if (condition) {
        where << u'(' + condition->sql + u')';
        params << condition->params;
    }
    const bool designOrPreview = where.isEmpty();
    const PrintSelect s = selectOf(PrintDataColumns(0, 0, part));
    QString sql = QStringLiteral("SELECT ") + s.select + QStringLiteral(" FROM v_aa_goodslist AS a");
    sql += designOrPreview ? QStringLiteral(" ORDER BY a.goodsid LIMIT 1")
                           : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND ")) + QStringLiteral(" ORDER BY a.goodsid");
    auto db = ctx.server.pool().acquire();
    // Read before the count's transaction opens: a wait for the data's room holds no writer, and
    // data that find no room count nothing.
    const QByteArray content = queryAsDataContent(*db, sql, params, s.fields, ctx.room);
    // A label job is counted once, on its master request, for the samples it prints.
    if (part == 0 && !designOrPreview && !ctx.repeat)
        db->transaction([&] {
            db->run(QStringLiteral("UPDATE aa_goods SET printqty=ifnull(printqty,0)+1 WHERE goodsid IN "
                                   "(SELECT a.goodsid FROM v_aa_goodslist AS a WHERE ")
                        + where.join(QStringLiteral(" AND ")) + u')',
                    params);
        });
    return content;
}

// Where each kind's print data come from: the views its frame reads.
struct BillPrintSource {
    const char *table;
    const char *masterView;
    const char *detailView;
    const char *key;
    int billType;
};

const BillPrintSource BillSources[] = {
    {"st_inout", "v_st_inout", "v_st_inoutdetail", "inoutid", 0},
    {"st_inout", "v_st_inout", "v_st_inoutdetail", "inoutid", 1},
    {"st_quotation", "v_st_quotation", "v_st_quotationdetail", "quotationid", 0},
};

// The bill printed: the one asked for, or for the designer and the preview the newest of its kind.
qint64 printedBill(Database &db, const BillPrintSource &source, qint64 recordId)
{
    const QString key = QString::fromLatin1(source.key);
    const QString from = QStringLiteral("SELECT ifnull(max(") + key + QStringLiteral("),0) FROM ")
                         + QString::fromLatin1(source.masterView) + QStringLiteral(" WHERE billtype=?");
    if (recordId != 0)
        return db.scalar(from + QStringLiteral(" AND ") + key + QStringLiteral("=?"), {source.billType, recordId})
            .toLongLong();
    return db.scalar(from, {source.billType}).toLongLong();
}

QByteArray billData(ActionContext &ctx, int billKind, int part)
{
    const BillPrintSource &source = BillSources[billKind];
    const PrintSelect s = selectOf(PrintDataColumns(1, billKind, part));
    const QString key = QString::fromLatin1(source.key);
    const QString sql = QStringLiteral("SELECT ") + s.select + QStringLiteral(" FROM ")
                        + QString::fromLatin1(part == 0 ? source.masterView : source.detailView)
                        + QStringLiteral(" AS a WHERE a.") + key + QStringLiteral("=?")
                        + (part == 0 ? QString() : QStringLiteral(" ORDER BY a.") + s.fields.front().name);
    const qint64 recordId = ctx.integer("tbid");
    auto db = ctx.server.pool().acquire();
    const qint64 bill = printedBill(*db, source, recordId);
    // Read before the count's transaction opens, as a label's data are.
    const QByteArray content = queryAsDataContent(*db, sql, {bill}, s.fields, ctx.room);
    // A bill's job is counted once, on its master request, as a label job is.
    if (part == 0 && recordId != 0 && bill != 0 && !ctx.repeat)
        db->transaction([&] {
            db->run(QStringLiteral("UPDATE ") + QString::fromLatin1(source.table) + QStringLiteral(" SET printqty=printqty+1 WHERE ")
                        + key + QStringLiteral("=?"),
                    {bill});
        });
    return content;
}

// "flag": 0 label, 1 bill; "flag1": the bill kind; "flag2": 0 master, 1 detail.
Reply printData(ActionContext &ctx)
{
    const int styleKind = int(ctx.integer("flag"));
    const int billKind = int(ctx.integer("flag1"));
    const int part = int(ctx.integer("flag2"));
    if (styleKind < 0 || styleKind > 1 || billKind < 0 || billKind > 2 || part < 0 || part > 1)
        return Reply::message(QStringLiteral("打印参数不正确！"));
    if (!mayPrint(*ctx.session, styleKind, billKind))
        return Reply::message(NoRightText);
    QByteArray content;
    if (styleKind == 0)
        content = labelData(ctx, part);
    else
        content = billData(ctx, billKind, part);
    return Reply::message(QString()).addBase64(QStringLiteral("datacontent"), content);
}

// ---- style upload ---------------------------------------------------------------------------

// Stores an uploaded style: its row (inserted, or updated by PrintFile) and its template.
Reply storeStyle(ActionContext &ctx)
{
    const QString printFile = fileNameOrEmpty(ctx.text("printfile"));
    if (printFile.isEmpty() || !printFile.endsWith(QLatin1String(".fr3"), Qt::CaseInsensitive))
        return Reply::message(QStringLiteral("打印文件名称不正确！"));
    const std::optional<QByteArray> bytes = ctx.base64("filedata");
    if (!bytes)
        return Reply::message(NotBase64Text);
    if (bytes->isEmpty())
        return Reply::message(QStringLiteral("样式文件内容为空！"));
    const QString stamp = dateTimeText(ctx.now);
    const QVariantList values = {ctx.text("stylename"), ctx.text("defaultname"), ctx.text("mydefinename"),
                                 ctx.integer("curno"), ctx.integer("flag1"), ctx.integer("flag2"), ctx.integer("qty"),
                                 ctx.integer("defaultstyle") != 0 ? 1 : 0, ctx.text("remark"), ctx.text("postop"),
                                 ctx.session->accountId, stamp, printFile};
    auto db = ctx.server.pool().acquire();
    db->transaction([&] {
        db->run(QStringLiteral("UPDATE pr_printcfg SET stylename=?, DefaultName=?, MydefineName=?, curno=?, flag1=?, "
                               "flag2=?, qty=?, defaultstyle=?, remark=?, postop=?, postaccountid=?, postdatetime=? "
                               "WHERE PrintFile=?"),
                values);
        if (db->changes() == 0)
            db->run(QStringLiteral("INSERT INTO pr_printcfg (stylename, DefaultName, MydefineName, curno, flag1, flag2, "
                                   "qty, defaultstyle, remark, postop, postaccountid, postdatetime, PrintFile) "
                                   "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                    values);
        // Written last: a refused file rolls the row back.
        ctx.server.settings().fileModes.writeFile(QDir(ctx.server.settings().templatesDir).filePath(printFile), *bytes);
    });
    return Reply::message(QString()).add(QStringLiteral("postdatetime"), stamp);
}

}  // namespace

void registerPrintActions(ActionRegistry &registry)
{
    registry.add(QStringLiteral("PR_Warn"), printStyles, SessionPolicy::Required);
    registry.add(QStringLiteral("PR_Print"), printData, SessionPolicy::Required).repeatRunsAgain = true;
    registry.add(QStringLiteral("PR_File"), storeStyle, SessionPolicy::Required, QStringLiteral("0102206"));
}
