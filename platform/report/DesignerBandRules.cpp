/*
 * Rules the report designer uses to keep a page's bands in a valid order, where the band vector's
 * order is the layout order. dataChains groups the bands into chains around each master data band.
 * placeNewBand and placeInChain find where a new band is inserted or why it is refused, and
 * bandDeletionError refuses to delete a master band that still has chain members. sortBandsByTop
 * and restackBands keep the vector order and the bands' tops in step.
 */
#include "DesignerBandRules.h"

#include <algorithm>

// A chain's first band is its header, else its first group header, else its master; last() mirrors
// this with the footer, the last group footer, the last detail and then the master.
int DataChainBands::first() const
{
    if (header)
        return *header;
    return groupHeaders.isEmpty() ? master : groupHeaders.first();
}

int DataChainBands::last() const
{
    if (footer)
        return *footer;
    if (!groupFooters.isEmpty())
        return groupFooters.last();
    return details.isEmpty() ? master : details.last();
}

void sortBandsByTop(ReportPage &page)
{
    // stable_sort keeps bands with equal tops in their current order.
    std::stable_sort(page.bands.begin(), page.bands.end(),
                     [](const ReportBand &a, const ReportBand &b) { return a.top < b.top; });
}

bool belongsToDataBand(BandKind kind)
{
    switch (kind) {
    case BandKind::Header:
    case BandKind::Footer:
    case BandKind::DetailData:
    case BandKind::GroupHeader:
    case BandKind::GroupFooter:
        return true;
    default:
        return false;
    }
}

// Mirrors the grouping of the layout: a header opens a chain, a master data band
// after a master starts the next one, a footer closes its chain.
QVector<DataChainBands> dataChains(const ReportPage &page)
{
    // Traced example: Header, GroupHeader, MasterData, DetailData, GroupFooter, Footer, MasterData
    // at 0–6 give two chains, the first holding 0–5 and the second only master 6. Details and
    // group footers seen before any master are dropped, and close() discards a chain that never
    // got a master.
    QVector<DataChainBands> chains;
    DataChainBands chain;
    const auto close = [&] {
        if (chain.master >= 0)
            chains.append(chain);
        chain = DataChainBands();
    };
    for (int i = 0; i < page.bands.size(); ++i) {
        switch (page.bands[i].kind) {
        case BandKind::Header:
            close();
            chain.header = i;
            break;
        case BandKind::GroupHeader:
            // Group headers come before their master, so one that arrives after a master starts a
            // new chain.
            if (chain.master >= 0)
                close();
            chain.groupHeaders.append(i);
            break;
        case BandKind::MasterData:
            if (chain.master >= 0)
                close();
            chain.master = i;
            break;
        case BandKind::DetailData:
            if (chain.master >= 0)
                chain.details.append(i);
            break;
        case BandKind::GroupFooter:
            if (chain.master >= 0)
                chain.groupFooters.append(i);
            break;
        case BandKind::Footer:
            chain.footer = i;
            close();
            break;
        default:
            break;
        }
    }
    close();
    return chains;
}

namespace {

std::optional<int> indexOfKind(const ReportPage &page, BandKind kind)
{
    for (int i = 0; i < page.bands.size(); ++i)
        if (page.bands[i].kind == kind)
            return i;
    return std::nullopt;
}

// Data chains go before the summary and the page footer, whichever comes first.
int endOfChains(const ReportPage &page)
{
    // Insertion point for new master bands: the first summary or page footer, or the end when
    // there is neither.
    int end = int(page.bands.size());
    for (BandKind k : {BandKind::ReportSummary, BandKind::PageFooter})
        if (auto i = indexOfKind(page, k))
            end = std::min(end, *i);
    return end;
}

int afterTitleAndPageHeader(const ReportPage &page)
{
    int at = 0;
    for (BandKind k : {BandKind::ReportTitle, BandKind::PageHeader})
        if (auto i = indexOfKind(page, k))
            at = std::max(at, *i + 1);
    return at;
}

BandPlacement refused(const QString &error) { return {-1, error}; }

BandPlacement placeInChain(const ReportPage &page, BandKind kind, int dataBand)
{
    if (dataBand < 0 || dataBand >= page.bands.size() || page.bands[dataBand].kind != BandKind::MasterData)
        return refused(QStringLiteral("%1必须属于一个主数据区：先选中主数据区").arg(bandKindLabel(kind)));
    const auto chains = dataChains(page);
    // Every master data band ends up in some chain from dataChains, so for a band checked above,
    // find_if always finds one.
    const auto chain = std::find_if(chains.begin(), chains.end(), [&](const auto &c) { return c.master == dataBand; });
    const QString name = page.bands[dataBand].name;
    switch (kind) {
    case BandKind::Header:
        if (chain->header)
            return refused(QStringLiteral("%1已有数据头区").arg(name));
        return {chain->first(), {}};
    // A group header is inserted just before the master, after any existing group headers.
    case BandKind::GroupHeader:
        return {chain->master, {}};
    case BandKind::DetailData:
        return {(chain->details.isEmpty() ? chain->master : chain->details.last()) + 1, {}};
    case BandKind::GroupFooter:
        // A group footer needs an unmatched group header: with two headers and one footer a second
        // footer is allowed, but a third is refused.
        if (chain->groupHeaders.isEmpty())
            return refused(QStringLiteral("%1没有分组头：先添加分组头").arg(name));
        if (chain->groupFooters.size() >= chain->groupHeaders.size())
            return refused(QStringLiteral("%1的每个分组头已有分组尾").arg(name));
        return {(chain->groupFooters.isEmpty() ? (chain->details.isEmpty() ? chain->master : chain->details.last())
                                               : chain->groupFooters.last()) + 1, {}};
    case BandKind::Footer:
        if (chain->footer)
            return refused(QStringLiteral("%1已有数据尾区").arg(name));
        return {chain->last() + 1, {}};
    default:
        return refused(QString());
    }
}

} // namespace

BandPlacement placeNewBand(const ReportPage &page, BandKind kind, int dataBand)
{
    if (belongsToDataBand(kind))
        return placeInChain(page, kind, dataBand);
    // Every kind other than master data may occur only once per page.
    const bool once = kind != BandKind::MasterData;
    if (once && indexOfKind(page, kind))
        return refused(QStringLiteral("一页只能有一个%1区").arg(bandKindLabel(kind)));
    switch (kind) {
    case BandKind::ReportTitle: return {0, {}};
    case BandKind::PageHeader: return {indexOfKind(page, BandKind::ReportTitle) ? 1 : 0, {}};
    // Traced example: with Title, PageHeader, MasterData, PageFooter at 0–3, the chains end at 3
    // and the title and header end at 2, so the new master goes at 3.
    case BandKind::MasterData: return {std::max(endOfChains(page), afterTitleAndPageHeader(page)), {}};
    case BandKind::ReportSummary: {
        const auto footer = indexOfKind(page, BandKind::PageFooter);
        return {footer ? *footer : int(page.bands.size()), {}};
    }
    default: return {int(page.bands.size()), {}};   // the page footer
    }
}

QString bandDeletionError(const ReportPage &page, int index)
{
    if (index < 0 || index >= page.bands.size())
        return QStringLiteral("没有这个区");
    // Only master data bands can be refused; any other band may be deleted.
    if (page.bands[index].kind != BandKind::MasterData)
        return {};
    for (const auto &chain : dataChains(page)) {
        if (chain.master != index)
            continue;
        QStringList members;
        const auto add = [&](int i) { members.append(page.bands[i].name); };
        if (chain.header)
            add(*chain.header);
        for (int i : chain.groupHeaders + chain.details + chain.groupFooters)
            add(i);
        if (chain.footer)
            add(*chain.footer);
        if (!members.isEmpty())
            return QStringLiteral("%1还带有%2：先删除它们").arg(page.bands[index].name, members.join(QStringLiteral("、")));
    }
    return {};
}

// Tops are rebuilt from 0 in vector order with no gaps, so heights 20 and 40 give tops 0 and 20.
void restackBands(ReportPage &page)
{
    double top = 0;
    for (auto &band : page.bands) {
        band.top = top;
        top += band.height;
    }
}

QString bandKindLabel(BandKind kind)
{
    switch (kind) {
    case BandKind::ReportTitle: return QStringLiteral("报表标题");
    case BandKind::PageHeader: return QStringLiteral("页眉");
    case BandKind::Header: return QStringLiteral("数据头");
    case BandKind::MasterData: return QStringLiteral("主数据");
    case BandKind::DetailData: return QStringLiteral("明细数据");
    case BandKind::Footer: return QStringLiteral("数据尾");
    case BandKind::PageFooter: return QStringLiteral("页脚");
    case BandKind::ReportSummary: return QStringLiteral("报表合计");
    case BandKind::GroupHeader: return QStringLiteral("分组头");
    case BandKind::GroupFooter: return QStringLiteral("分组尾");
    }
    // Reached only for a value outside the enumerators listed above.
    return {};
}
