#include "TablePolicies.h"

#include <algorithm>

namespace {

QString browseCode(const char *module) { return QStringLiteral("01") + QLatin1String(module) + QStringLiteral("02"); }

QStringList browseCodes(std::initializer_list<const char *> modules)
{
    QStringList codes;
    for (const char *m : modules)
        codes << browseCode(m);
    return codes;
}

QStringList columns(const char *list) { return QString::fromLatin1(list).split(u','); }

// A table written with its module's rights and browsed with its browse right.
TablePolicy table(const char *name, const char *module, bool mnemonic = false)
{
    TablePolicy p;
    p.name = QString::fromLatin1(name);
    p.module = QString::fromLatin1(module);
    p.mnemonic = mnemonic;
    p.browseRights = {browseCode(module)};
    return p;
}

// Read through the generic read only (views; tables that administrators or their own actions write).
TablePolicy readOnly(const char *name, QStringList browseRights)
{
    TablePolicy p;
    p.name = QString::fromLatin1(name);
    p.browseRights = std::move(browseRights);
    return p;
}

// A dictionary: every window's pickers and defaults read it.
TablePolicy dictionary(const char *name, const char *module = "001", bool mnemonic = true)
{
    TablePolicy p = table(name, module, mnemonic);
    p.browseRights.clear();
    return p;
}

TablePolicy withLookups(TablePolicy p, const char *lookups)
{
    p.lookupColumns = columns(lookups);
    return p;
}

TablePolicy withOwner(TablePolicy p, const char *ownerColumn)
{
    p.ownerColumn = QString::fromLatin1(ownerColumn);
    return p;
}

// Notices and notes: their author alone changes and deletes them.
TablePolicy authored(TablePolicy p)
{
    p.ownerWrites = QStringLiteral("opid");
    return p;
}

// Notes: private ones are read by their author only; titles repeat only within one author's notes.
TablePolicy privateNotes(TablePolicy p)
{
    p = authored(std::move(p));
    p.privateFlag = QStringLiteral("flag");
    p.ownDuplicates = true;
    return p;
}

TablePolicy usedBy(TablePolicy p, std::vector<RowUse> uses)
{
    p.usedBy = std::move(uses);
    return p;
}

TablePolicy lookupSource(TablePolicy p)
{
    p.lookupSource = true;
    return p;
}

RowUse use(const char *table, const char *column, const char *word)
{
    return {QString::fromLatin1(table), QString::fromLatin1(column), QString::fromUtf8(word)};
}

OwnedRows owned(const char *table, const char *column, const char *condition = "")
{
    return {QString::fromLatin1(table), QString::fromLatin1(column), QString::fromLatin1(condition)};
}

// The attachments of one kind of owner (0 samples, 1 staff).
OwnedRows ownedAttachments(int referBillType)
{
    return {QStringLiteral("aa_picfile"), QStringLiteral("refermasterid"),
            QStringLiteral("referbilltype=") + QString::number(referBillType), true};
}

// Bills and quotations keep their numbering, audit and log rules in their own actions.
TablePolicy bill(const char *name, const QStringList &browseRights)
{
    TablePolicy p = readOnly(name, browseRights);
    p.ownActionsOnly = QStringLiteral("操作被阻止！\r\n原因：单据只能在开单和单据查询中修改！");
    return p;
}

// A category tree: deletes of a node with children or still in use are refused.
TablePolicy categories(const char *name, const char *module, RowUse use)
{
    TablePolicy p = usedBy(dictionary(name, module, true), {std::move(use)});
    p.tree = true;
    return p;
}

// The columns pickers and bill frames show of departments, staff and customers.
const char *const DepartmentLookups = "departmentid,tablecode,name,namecode,useflag";
const char *const StaffLookups = "staffid,tablecode,name,namecode,departmentid,useflag,ywy_flag";
const char *const CustomerLookups = "companyid,tablecode,name,namecode,companytypeid,linkman,phone,adr,useflag";
// The home page's notice list and the notice viewer, open to everybody.
const char *const NoticeLookups = "callboardid,title,content,startdate,enddate,opdate,opid,viewcnt";

// Confidential attachments ("bm") need 查看保密图文.
TablePolicy confidential(TablePolicy p)
{
    p.confidentialFlag = QStringLiteral("bm");
    p.confidentialRight = QStringLiteral("0102502");
    return p;
}

std::vector<TablePolicy> makePolicies()
{
    const QStringList bills = browseCodes({"016", "017", "018", "019"});
    const QStringList quotations = browseCodes({"014", "015"});
    // The movements: the bill windows and the stock query, and the sample list that opens them.
    const QStringList movements = browseCodes({"016", "017", "018", "019", "013", "009"});
    // The log is the administrators'; the entries of samples, stock-in and stock-out bills and
    // quotations (logflag 1 to 4) are read by whoever browses those.
    TablePolicy log = readOnly("v_xt_log", {});
    log.kindColumn = QStringLiteral("logflag");
    log.kindRights = {{1, browseCodes({"009"})}, {2, browseCodes({"016", "017"})},
                      {3, browseCodes({"018", "019"})}, {4, browseCodes({"014", "015"})}};
    const QStringList pictures = browseCodes({"010", "004"});
    const QStringList stock = browseCodes({"013", "009"});
    TablePolicy attachments = readOnly("aa_picfile", pictures);
    attachments.ownActionsOnly = QStringLiteral("操作被阻止！\r\n原因：图文只能在图文管理中修改！");

    TablePolicy staff = withOwner(withLookups(table("aa_staff", "003", true), StaffLookups), "staffid");
    staff.freeUpdates = {{columns("idlemin,printwayid"), QString(), true}};
    staff.holdsAccess = true;
    // Bills and log rows keep a leaver's id, which nobody else ever gets.
    staff.owns = {owned("oa_note", "opid", "flag<>0"), owned("aa_stafflvcfg", "staffid"),
                  owned("xt_authoritydetail", "staffid"), ownedAttachments(1)};
    TablePolicy goods = table("aa_goods", "009", true);
    goods.freeUpdates = {{columns("printqty"), QStringLiteral("0100909"), false}};
    goods.usedBy = {use("st_inoutdetail", "goodsid", "出入库单据"), use("st_quotationdetail", "goodsid", "报价单"),
                    use("aa_goodsmaterials", "materialgoodsid", "其它样品作为原料")};
    goods.owns = {ownedAttachments(0)};
    goods.logFlag = 1;
    goods.logNoun = QStringLiteral("样品");
    TablePolicy notices = withLookups(table("oa_callboard", "021"), NoticeLookups);
    notices.counters = {QStringLiteral("viewcnt")};
    // Rights rows: the rights editor's code for every write and for reading those of others.
    TablePolicy rights = withOwner(table("xt_authoritydetail", "026"), "staffid");
    rights.writeRight = QStringLiteral("0102603");
    rights.browseRights = {rights.writeRight};
    rights.holdsAccess = true;
    // Grid configurations: the one code of the configuration dialog for every write (its reset
    // deletes through the generic delete); an operator reads his own rows without the browse right.
    TablePolicy configs = withOwner(table("aa_stafflvcfg", "024"), "staffid");
    configs.writeRight = QStringLiteral("0102403");
    configs.ownerWrites = QStringLiteral("staffid");
    configs.administratorsWriteAll = true;

    return {
        lookupSource(usedBy(dictionary("aa_texture"), {use("aa_goods", "textureid", "样品")})),
        lookupSource(usedBy(dictionary("aa_parea"), {use("aa_goods", "pareaid", "样品")})),
        lookupSource(usedBy(dictionary("aa_unit"), {use("aa_goods", "unitid", "样品"),
                                                    use("aa_goodsmaterials", "unitid", "样品原料")})),
        lookupSource(usedBy(dictionary("aa_brand"), {use("aa_goods", "brandid", "样品"),
                                                     use("aa_goodsmaterials", "brandid", "样品原料")})),
        lookupSource(usedBy(dictionary("aa_color"), {use("aa_goods", "colorid", "样品"),
                                                     use("aa_goodsmaterials", "colorid", "样品原料")})),
        lookupSource(usedBy(dictionary("aa_store"), {use("aa_goods", "storeid", "样品"), use("st_inout", "storeid", "出入库单")})),
        lookupSource(usedBy(dictionary("aa_inouttype"), {use("st_inout", "inouttypeid", "出入库单")})),
        lookupSource(usedBy(dictionary("aa_printway"), {use("aa_staff", "printwayid", "员工")})),
        categories("aa_goodstype", "008", use("aa_goods", "goodstypeid", "样品")),
        categories("aa_companytype", "005", use("aa_company", "companytypeid", "客户")),
        readOnly("xt_sysinfo", {}), readOnly("xt_accountset", {}), readOnly("xt_billconfig", {}),
        lookupSource(usedBy(withLookups(table("aa_department", "002", true), DepartmentLookups),
                            {use("aa_staff", "departmentid", "员工"), use("st_inout", "departmentid", "出入库单"),
                             use("st_quotation", "departmentid", "报价单")})),
        staff,
        withOwner(withLookups(readOnly("v_aa_stafflist", browseCodes({"003"})), "staffid,tablecode,name,namecode,departmentid,"
                                                                           "useflag,ywy_flag,by_department,"
                                                                           "by_departmentcode,loginflag_p,loginflag_m"),
                  "staffid"),
        rights,
        configs,
        lookupSource(usedBy(withLookups(table("aa_company", "006", true), CustomerLookups),
                            {use("aa_goods", "companyid", "样品"), use("st_inout", "companyid", "出入库单"),
                             use("st_quotation", "companyid", "报价单")})),
        withLookups(readOnly("v_aa_companylist", browseCodes({"006"})), "companyid,tablecode,name,namecode,companytypeid,"
                                                                    "linkman,phone,adr,useflag,by_companytype,levelcode"),
        goods,
        table("aa_goodsmaterials", "009"),
        // The sample list, the stock query, and the bill frames' barcode entry.
        readOnly("v_aa_goodslist", browseCodes({"009", "013", "014", "016", "018"})),
        readOnly("v_aa_goodsmaterialslist", browseCodes({"009"})),
        // Attachments are written with their files only, through "AA_PostFile/".
        confidential(attachments),
        confidential(readOnly("v_aa_picfilelist", pictures)),
        privateNotes(withOwner(table("oa_note", "020"), "opid")),
        privateNotes(withOwner(readOnly("v_oa_note", browseCodes({"020"})), "opid")),
        authored(notices),
        withLookups(readOnly("v_oa_callboard", browseCodes({"021"})), "callboardid,title,content,startdate,enddate,opdate,"
                                                                  "opid,viewcnt,by_op"),
        table("pr_printcfg", "022"),
        bill("st_inout", bills), bill("st_inoutdetail", bills),
        readOnly("v_st_inout", bills), readOnly("v_st_inoutdetail", bills),
        bill("st_quotation", quotations), bill("st_quotationdetail", quotations),
        readOnly("v_st_quotation", quotations), readOnly("v_st_quotationdetail", quotations),
        readOnly("w_r_st_inoutdetail", movements),
        readOnly("v_st_stockline", stock), readOnly("v_st_partstock", stock),
        log,
    };
}

QString actionCode(WriteKind kind)
{
    switch (kind) {
    case WriteKind::Insert: return QStringLiteral("03");
    case WriteKind::Update: return QStringLiteral("04");
    case WriteKind::Delete: return QStringLiteral("05");
    }
    return QString();
}

}  // namespace

const std::vector<TablePolicy> &tablePolicies()
{
    static const std::vector<TablePolicy> list = makePolicies();
    return list;
}

const TablePolicy *tablePolicy(QStringView relation)
{
    for (const TablePolicy &p : tablePolicies())
        if (QStringView(p.name).compare(relation, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

QString writeRightFor(QStringView table, WriteKind kind)
{
    const TablePolicy *p = tablePolicy(table);
    if (!p)
        return QString();
    if (!p->writeRight.isEmpty())
        return p->writeRight;
    return p->module.isEmpty() ? QString() : QStringLiteral("01") + p->module + actionCode(kind);
}

ReadGrant readGrantFor(QStringView relation, bool administrator, const QSet<QString> &rights)
{
    ReadGrant grant;
    const TablePolicy *p = tablePolicy(relation);
    if (administrator) {
        grant.everything = true;
        return grant;
    }
    if (!p)
        return grant;
    grant.everything = p->browseRights.isEmpty() && p->kindColumn.isEmpty();
    for (const QString &code : p->browseRights)
        grant.everything = grant.everything || rights.contains(code);
    if (!grant.everything) {
        grant.lookupColumns = p->lookupColumns;
        grant.ownerColumn = p->ownerColumn;
        grant.kindColumn = p->kindColumn;
        for (const auto &[kind, codes] : p->kindRights)
            if (std::any_of(codes.begin(), codes.end(), [&](const QString &c) { return rights.contains(c); }))
                grant.kinds << kind;
    }
    return grant;
}
