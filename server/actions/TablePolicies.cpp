#include "TablePolicies.h"

namespace {

TablePolicy dictionary(const char *name)
{
    TablePolicy p;
    p.name = QString::fromLatin1(name);
    p.module = QStringLiteral("001");
    p.mnemonic = true;
    return p;
}

TablePolicy table(const char *name, const char *module, bool mnemonic = false)
{
    TablePolicy p;
    p.name = QString::fromLatin1(name);
    p.module = QString::fromLatin1(module);
    p.mnemonic = mnemonic;
    return p;
}

std::vector<TablePolicy> makePolicies()
{
    std::vector<TablePolicy> list = {
        dictionary("aa_texture"), dictionary("aa_parea"), dictionary("aa_unit"), dictionary("aa_brand"),
        dictionary("aa_color"), dictionary("aa_store"), dictionary("aa_inouttype"), dictionary("aa_printway"),
        table("aa_department", "002", true),
        table("aa_staff", "003", true),
        table("aa_companytype", "005"),
        table("aa_company", "006", true),
        table("aa_goodstype", "008"),
        table("aa_goods", "009", true),
        table("aa_goodsmaterials", "009"),
        table("aa_picfile", "010"),
        table("oa_note", "020"),
        table("oa_callboard", "021"),
        table("pr_printcfg", "022"),
        table("aa_stafflvcfg", "024"),
    };
    auto find = [&](const char *name) -> TablePolicy & {
        for (TablePolicy &p : list)
            if (p.name == QLatin1String(name))
                return p;
        Q_UNREACHABLE();
    };
    find("oa_callboard").freeUpdates = {{{QStringLiteral("viewcnt")}, QString(), false}};
    find("aa_goods").freeUpdates = {{{QStringLiteral("printqty")}, QStringLiteral("0100909"), false}};
    find("aa_staff").freeUpdates = {{{QStringLiteral("idlemin"), QStringLiteral("printwayid")}, QString(), true}};
    return list;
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
