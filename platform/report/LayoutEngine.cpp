#include "LayoutEngine.h"

#include "DisplayFormat.h"
#include "ExprEvaluator.h"
#include "FontMapper.h"
#include "MemoGeometry.h"
#include "MemoText.h"

#include <QHash>

#include <algorithm>
#include <limits>
#include <map>

namespace {

constexpr double kPxPerMm = 96.0 / 25.4;

// Bands that print once per record, with what belongs around them.
struct DataChain {
    const ReportBand *header = nullptr;
    std::vector<const ReportBand *> groupHeaders;   // outermost first
    const ReportBand *master = nullptr;
    std::vector<const ReportBand *> details;
    std::vector<const ReportBand *> groupFooters;   // innermost first
    const ReportBand *footer = nullptr;
};

struct PageBands {
    const ReportBand *title = nullptr;
    const ReportBand *pageHeader = nullptr;
    const ReportBand *pageFooter = nullptr;
    const ReportBand *summary = nullptr;
    std::vector<DataChain> chains;
};

std::vector<const ReportBand *> visibleBandsByTop(const ReportPage &page)
{
    std::vector<const ReportBand *> bands;
    for (const auto &b : page.bands)
        if (b.visible)
            bands.push_back(&b);
    std::stable_sort(bands.begin(), bands.end(), [](auto a, auto b) { return a->top < b->top; });
    return bands;
}

PageBands sortBands(const ReportPage &page)
{
    PageBands out;
    DataChain chain;
    const auto close = [&] {
        if (chain.master)
            out.chains.push_back(chain);
        chain = DataChain();
    };
    for (const ReportBand *b : visibleBandsByTop(page)) {
        switch (b->kind) {
        case BandKind::ReportTitle: out.title = b; break;
        case BandKind::PageHeader: out.pageHeader = b; break;
        case BandKind::PageFooter: out.pageFooter = b; break;
        case BandKind::ReportSummary: out.summary = b; break;
        case BandKind::Header:
            close();
            chain.header = b;
            break;
        case BandKind::GroupHeader:
            if (chain.master)
                close();
            chain.groupHeaders.push_back(b);
            break;
        case BandKind::MasterData:
            if (chain.master)
                close();
            chain.master = b;
            break;
        case BandKind::DetailData:
            if (chain.master)
                chain.details.push_back(b);
            break;
        case BandKind::GroupFooter:
            if (chain.master)
                chain.groupFooters.push_back(b);
            break;
        case BandKind::Footer:
            chain.footer = b;
            close();
            break;
        }
    }
    close();
    return out;
}

void collectAggregates(const ExprPtr &node, std::vector<const ExprNode *> &out)
{
    if (!node)
        return;
    if (isAggregateCall(*node))
        out.push_back(node.get());
    for (const auto &a : node->args)
        collectAggregates(a, out);
}

// The data band an aggregate sums: SUM(expr, Band), COUNT(Band).
QString aggregateBand(const ExprNode &call)
{
    const bool isCount = call.name.compare(QLatin1String("COUNT"), Qt::CaseInsensitive) == 0;
    const size_t at = isCount ? 0 : 1;
    if (call.args.size() > at && call.args[at]->kind == ExprNode::Kind::Variable)
        return call.args[at]->name.toLower();
    return {};
}

struct Accumulator {
    double sum = 0;
    qint64 count = 0;
    double min = std::numeric_limits<double>::max();
    double max = std::numeric_limits<double>::lowest();
};

struct CompiledObject {
    CompiledText text;
    ExprPtr value;      // barcode and check box expression
    std::vector<const ExprNode *> aggregates;
};

struct BandImage {
    double height = 0;
    std::vector<PlacedItem> items;   // relative to the band
};

class Layout : public ExprContext {
public:
    Layout(const ReportTemplate &report, const ReportData &data, const ReportFunctions &functions, const QDateTime &now)
        : report_(report), data_(data), functions_(functions), now_(now)
    {
        compile();
    }

    PreparedReport run(int totalPages)
    {
        totalPages_ = totalPages;
        result_ = PreparedReport();
        result_.printer = report_.printer;
        result_.copies = report_.copies;
        rows_.clear();
        accumulators_.clear();
        pageNo_ = 0;
        for (const auto &page : report_.pages)
            if (report_.printsAsPage(page))
                runPage(page);
        return std::move(result_);
    }

    // ExprContext
    QVariant field(const QString &dataSet, const QString &name) const override
    {
        return data_.value(dataSet, rows_.value(dataSet.toLower(), 0), name);
    }

    QVariant variable(const QString &name) const override
    {
        const QString n = name.toLower();
        if (n == QLatin1String("page") || n == QLatin1String("page#"))
            return qint64(pageNo_);
        if (n == QLatin1String("totalpages") || n == QLatin1String("totalpages#"))
            return qint64(totalPages_);
        if (n == QLatin1String("line") || n == QLatin1String("line#"))
            return qint64(line_);
        if (n == QLatin1String("date"))
            return now_.date();
        if (n == QLatin1String("time"))
            return now_.time().toString(QStringLiteral("HH:mm:ss"));
        if (n == QLatin1String("now"))
            return now_;
        return {};
    }

    QVariant aggregate(const ExprNode &call) const override
    {
        const auto it = accumulators_.find(&call);
        const Accumulator acc = it == accumulators_.end() ? Accumulator() : it->second;
        const QString n = call.name.toUpper();
        if (n == QLatin1String("COUNT"))
            return acc.count;
        if (acc.count == 0)
            return n == QLatin1String("SUM") ? QVariant(0.0) : QVariant();
        if (n == QLatin1String("SUM"))
            return acc.sum;
        if (n == QLatin1String("AVG"))
            return acc.sum / double(acc.count);
        return n == QLatin1String("MIN") ? acc.min : acc.max;
    }

    const ReportFunctions &functions() const override { return functions_; }

private:
    void compile()
    {
        for (const auto &page : report_.pages) {
            QString defaultBand;
            for (const auto &b : page.bands)
                if (b.kind == BandKind::MasterData && defaultBand.isEmpty())
                    defaultBand = b.name.toLower();
            for (const auto &band : page.bands)
                for (const auto &o : band.objects)
                    compileObject(o, defaultBand);
            for (const auto &o : page.objects)
                compileObject(o, defaultBand);
            for (const auto &band : page.bands)
                if (band.kind == BandKind::GroupHeader)
                    conditions_[&band] = parseExpression(band.condition).root;
        }
    }

    void compileObject(const ReportObject &o, const QString &defaultBand)
    {
        CompiledObject c;
        c.text = o.allowExpressions ? compileMemoText(o.text) : CompiledText{MemoSegment{o.text, nullptr, std::nullopt}};
        if (!o.expression.isEmpty())
            c.value = parseExpression(o.expression).root;
        std::vector<ExprPtr> roots = expressionsOf(c.text);
        roots.push_back(c.value);
        for (const auto &r : roots)
            collectAggregates(r, c.aggregates);
        for (const ExprNode *a : c.aggregates) {
            const QString band = aggregateBand(*a);
            aggregatesByBand_[band.isEmpty() ? defaultBand : band].push_back(a);
        }
        compiled_[&o] = std::move(c);
    }

    // Page flow -------------------------------------------------------------

    void runPage(const ReportPage &page)
    {
        page_ = &page;
        bands_ = sortBands(page);
        const bool landscape = page.landscape && page.paperWidth < page.paperHeight;
        sizeMm_ = landscape ? QSizeF(page.paperHeight, page.paperWidth) : QSizeF(page.paperWidth, page.paperHeight);
        const double usableWidth = (sizeMm_.width() - page.leftMargin - page.rightMargin) * kPxPerMm;
        columnCount_ = qMax(1, page.columns);
        columnWidth_ = page.columnWidth > 0 ? page.columnWidth * kPxPerMm : usableWidth / columnCount_;
        const double footer = bands_.pageFooter ? bands_.pageFooter->height : 0;
        bottomLimit_ = (sizeMm_.height() - page.bottomMargin) * kPxPerMm - footer;
        currentHeader_ = nullptr;

        startPage(true);
        for (const auto &chain : bands_.chains)
            runChain(chain);
        if (bands_.summary)
            placeFlowBand(*bands_.summary);
        finishPage();
    }

    void startPage(bool first)
    {
        result_.pages.push_back(PreparedPage{sizeMm_, {}});
        ++pageNo_;
        column_ = 0;
        y_ = page_->topMargin * kPxPerMm;
        placePageObjects();
        if (first && bands_.title)
            placeFullWidth(*bands_.title);
        if (bands_.pageHeader)
            placeFullWidth(*bands_.pageHeader);
        bodyTop_ = y_;
        if (!first && currentHeader_ && currentHeader_->reprintOnNewPage)
            placeFlowBand(*currentHeader_);
    }

    // Objects outside any band stand at their place on every page.
    void placePageObjects()
    {
        BandImage image;
        for (const auto &o : page_->objects)
            if (o.visible)
                image.items.push_back(placeObject(o));
        put(image, page_->leftMargin * kPxPerMm, page_->topMargin * kPxPerMm);
    }

    void finishPage()
    {
        if (!bands_.pageFooter)
            return;
        y_ = bottomLimit_;
        placeFullWidth(*bands_.pageFooter);
    }

    void breakColumnOrPage()
    {
        if (column_ + 1 < columnCount_) {
            ++column_;
            y_ = bodyTop_;
            return;
        }
        finishPage();
        startPage(false);
    }

    // Makes room for a band of the given height; a band taller than a whole page
    // goes on a fresh page and overflows it rather than looping.
    void ensureSpace(double height)
    {
        if (y_ + height > bottomLimit_ && y_ > bodyTop_)
            breakColumnOrPage();
    }

    double flowX() const { return page_->leftMargin * kPxPerMm + column_ * columnWidth_; }

    void placeFullWidth(const ReportBand &band)
    {
        BandImage image = prepareBand(band);
        put(image, page_->leftMargin * kPxPerMm, y_);
        y_ += image.height;
        resetAggregates(band);
    }

    void placeFlowBand(const ReportBand &band)
    {
        if (band.startNewPage && y_ > bodyTop_)
            breakColumnOrPage();
        BandImage image = prepareBand(band);
        ensureSpace(image.height);
        put(image, flowX(), y_);
        y_ += image.height;
        resetAggregates(band);
    }

    // Records across: several records side by side, as on label sheets.
    void placeAcross(const ReportBand &band)
    {
        if (band.startNewPage && y_ > bodyTop_ && acrossIndex_ == 0)
            breakColumnOrPage();
        BandImage image = prepareBand(band);
        if (acrossIndex_ == 0) {
            ensureSpace(image.height);
            acrossTop_ = y_;
            acrossHeight_ = 0;
        }
        const double width = band.columnWidth > 0 ? band.columnWidth : band.width / band.columns;
        put(image, flowX() + acrossIndex_ * (width + band.columnGap), acrossTop_);
        acrossHeight_ = qMax(acrossHeight_, image.height);
        if (++acrossIndex_ == band.columns)
            flushAcross();
    }

    void flushAcross()
    {
        if (acrossIndex_ == 0)
            return;
        y_ = acrossTop_ + acrossHeight_;
        acrossIndex_ = 0;
    }

    void placeRecord(const ReportBand &band)
    {
        if (band.columns > 1)
            placeAcross(band);
        else
            placeFlowBand(band);
        accumulate(band);
    }

    // Data ------------------------------------------------------------------

    int recordCount(const ReportBand &band) const
    {
        return band.dataSet.isEmpty() ? qMax(0, band.rowCount) : data_.rowCount(band.dataSet);
    }

    void setRow(const ReportBand &band, int row)
    {
        if (!band.dataSet.isEmpty())
            rows_[band.dataSet.toLower()] = row;
    }

    QVariant groupValue(const ReportBand &group) const
    {
        const ExprPtr &c = conditions_.at(&group);
        return c ? evaluate(*c, *this) : QVariant();
    }

    void runChain(const DataChain &chain)
    {
        const int rows = recordCount(*chain.master);
        if (rows == 0)
            return;
        if (chain.header)
            placeFlowBand(*chain.header);
        currentHeader_ = chain.header;
        const size_t levels = chain.groupHeaders.size();
        std::vector<QVariant> groupValues(levels);
        for (int row = 0; row < rows; ++row) {
            setRow(*chain.master, row);
            size_t changed = levels;
            for (size_t g = 0; g < levels; ++g) {
                const QVariant v = groupValue(*chain.groupHeaders[g]);
                if (row == 0 || (changed == levels && v != groupValues[g]))
                    changed = qMin(changed, g);
                groupValues[g] = v;
            }
            if (row > 0 && changed < levels) {
                setRow(*chain.master, row - 1);
                closeGroups(chain, changed);
                setRow(*chain.master, row);
            }
            for (size_t g = changed; g < levels; ++g) {
                flushAcross();
                placeFlowBand(*chain.groupHeaders[g]);
                line_ = 0;
            }
            line_ = row + 1;
            placeRecord(*chain.master);
            runDetails(chain);
        }
        flushAcross();
        closeGroups(chain, 0);
        if (chain.footer)
            placeFlowBand(*chain.footer);
        currentHeader_ = nullptr;
    }

    // Footers of the groups from the innermost level down to `outerLevel`.
    void closeGroups(const DataChain &chain, size_t outerLevel)
    {
        flushAcross();
        const size_t levels = chain.groupHeaders.size();
        for (size_t g = levels; g-- > outerLevel;) {
            const size_t footerIndex = levels - 1 - g;
            if (footerIndex < chain.groupFooters.size())
                placeFlowBand(*chain.groupFooters[footerIndex]);
        }
    }

    void runDetails(const DataChain &chain)
    {
        const int masterLine = line_;
        for (const ReportBand *detail : chain.details) {
            flushAcross();
            const int rows = recordCount(*detail);
            for (int row = 0; row < rows; ++row) {
                setRow(*detail, row);
                line_ = row + 1;
                placeRecord(*detail);
            }
        }
        line_ = masterLine;
    }

    void accumulate(const ReportBand &band)
    {
        const auto it = aggregatesByBand_.constFind(band.name.toLower());
        if (it == aggregatesByBand_.constEnd())
            return;
        for (const ExprNode *call : *it) {
            Accumulator &acc = accumulators_[call];
            ++acc.count;
            if (call->name.compare(QLatin1String("COUNT"), Qt::CaseInsensitive) == 0 || call->args.empty())
                continue;
            const double v = reportNumber(evaluate(*call->args[0], *this));
            acc.sum += v;
            acc.min = qMin(acc.min, v);
            acc.max = qMax(acc.max, v);
        }
    }

    // An aggregate starts again once the band showing it has printed.
    void resetAggregates(const ReportBand &band)
    {
        for (const auto &o : band.objects)
            for (const ExprNode *a : compiled_.at(&o).aggregates)
                accumulators_.erase(a);
    }

    // Band content ------------------------------------------------------------

    BandImage prepareBand(const ReportBand &band)
    {
        BandImage image;
        image.height = band.height;
        std::vector<std::pair<const ReportObject *, size_t>> maxHeight;
        for (const auto &o : band.objects) {
            if (!o.visible)
                continue;
            PlacedItem item = placeObject(o);
            if (band.stretched)
                image.height = qMax(image.height, item.rect.bottom());
            if (o.stretch == StretchMode::MaxHeight)
                maxHeight.push_back({&o, image.items.size()});
            image.items.push_back(std::move(item));
        }
        for (const auto &[o, index] : maxHeight)
            image.items[index].rect.setBottom(qMax(image.items[index].rect.bottom(), image.height));
        return image;
    }

    void put(BandImage &image, double x, double y)
    {
        auto &items = result_.pages.back().items;
        for (auto &item : image.items) {
            item.rect.translate(x, y);
            if (result_.title.isEmpty() && item.name.compare(QLatin1String("Title"), Qt::CaseInsensitive) == 0)
                result_.title = item.text;
            items.push_back(std::move(item));
        }
    }

    QString objectValueText(const ReportObject &o, const CompiledObject &c) const
    {
        if (!o.dataField.isEmpty())
            return reportText(field(o.dataSet, o.dataField));
        if (c.value)
            return reportText(evaluate(*c.value, *this));
        return expandMemoText(c.text, *this, [](const QVariant &v) { return reportText(v); });
    }

    PlacedItem placeObject(const ReportObject &o)
    {
        const CompiledObject &c = compiled_.at(&o);
        PlacedItem item;
        item.name = o.name;
        item.rect = o.rect;
        item.font = o.font;
        item.frame = o.frame;
        item.fill = o.fill;
        item.rotation = o.rotation;
        switch (o.kind) {
        case ObjectKind::Memo:
        case ObjectKind::SysMemo:
            item.kind = PlacedKind::Text;
            item.text = memoText(o, c);
            item.hAlign = o.hAlign;
            item.vAlign = o.vAlign;
            item.wordWrap = o.wordWrap;
            item.gap = o.gap;
            if (o.stretch != StretchMode::None && (o.rotation == 0 || o.rotation == 180)) {
                const double needed = memoTextHeight(reportFont(o.font), item.text, o.rect.width(), o.wordWrap, o.gap);
                item.rect.setHeight(o.stretch == StretchMode::ActualHeight ? needed : qMax(needed, o.rect.height()));
            }
            break;
        case ObjectKind::Picture:
            item.kind = PlacedKind::Picture;
            item.image = o.dataField.isEmpty() ? o.picture : field(o.dataSet, o.dataField).toByteArray();
            item.keepAspect = o.keepAspect;
            item.stretched = o.pictureStretched;
            break;
        case ObjectKind::Barcode:
            item.kind = PlacedKind::Barcode;
            item.text = objectValueText(o, c);
            item.barType = o.barType;
            item.showText = o.showText;
            break;
        case ObjectKind::Line:
            item.kind = PlacedKind::Line;
            item.diagonal = o.diagonal;
            break;
        case ObjectKind::Shape:
            item.kind = PlacedKind::Shape;
            item.shape = o.shape;
            break;
        case ObjectKind::CheckBox:
            item.kind = PlacedKind::CheckBox;
            item.checked = (o.dataField.isEmpty() && !c.value) ? o.checked : reportBool(checkValue(o, c));
            break;
        }
        return item;
    }

    QVariant checkValue(const ReportObject &o, const CompiledObject &c) const
    {
        return o.dataField.isEmpty() ? evaluate(*c.value, *this) : field(o.dataSet, o.dataField);
    }

    QString memoText(const ReportObject &o, const CompiledObject &c) const
    {
        if (!o.dataField.isEmpty())
            return formatDisplayValue(field(o.dataSet, o.dataField), o.displayFormat);
        return expandMemoText(c.text, *this, [&](const QVariant &v) { return formatDisplayValue(v, o.displayFormat); });
    }

    const ReportTemplate &report_;
    const ReportData &data_;
    const ReportFunctions &functions_;
    const QDateTime now_;

    std::map<const ReportObject *, CompiledObject> compiled_;
    std::map<const ReportBand *, ExprPtr> conditions_;
    QHash<QString, std::vector<const ExprNode *>> aggregatesByBand_;
    std::map<const ExprNode *, Accumulator> accumulators_;
    QHash<QString, int> rows_;   // current record per data set (lower-case name)

    PreparedReport result_;
    const ReportPage *page_ = nullptr;
    PageBands bands_;
    QSizeF sizeMm_;
    int totalPages_ = 0;
    int pageNo_ = 0;
    int line_ = 0;
    int column_ = 0;
    int columnCount_ = 1;
    double columnWidth_ = 0;
    double y_ = 0;
    double bodyTop_ = 0;
    double bottomLimit_ = 0;
    int acrossIndex_ = 0;
    double acrossTop_ = 0;
    double acrossHeight_ = 0;
    const ReportBand *currentHeader_ = nullptr;
};

} // namespace

PreparedReport layoutReport(const ReportTemplate &report, const ReportData &data,
                            const ReportFunctions &functions, const QDateTime &now)
{
    Layout layout(report, data, functions, now);
    const int pages = int(layout.run(0).pages.size());
    return layout.run(pages);
}
