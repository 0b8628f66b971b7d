/*
 * Turns a report template and its data into prepared pages. layoutReport runs one Layout twice:
 * the first pass keeps no items and only counts pages, so the second, kept pass can show
 * TotalPages. For each printed page, sortBands sorts visible bands into page bands and data
 * chains. runChain walks master records, opening and closing groups by their condition values,
 * running detail bands and feeding aggregates, while the placement helpers move y_ and break
 * columns and pages. Page, record and byte limits, and a cancel flag, throw LayoutStopped, which
 * layoutReport turns into an empty report carrying the reason.
 */
#include "LayoutEngine.h"

#include "DisplayFormat.h"
#include "ExprEvaluator.h"
#include "MemoGeometry.h"
#include "MemoText.h"
#include "ReportMessages.h"
#include "RichText.h"

#include <QHash>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <limits>
#include <map>
#include <unordered_map>

namespace {

// 96 pixels per inch over 25.4 mm per inch, about 3.78: a 210 mm width is about 793.7 pixels.
constexpr double kPxPerMm = 96.0 / 25.4;
// 32 MiB of stored picture bytes may wait undecoded before put forces a batch.
constexpr qint64 kPendingPictureBytes = qint64(32) << 20;

// Bands that print once per record, with what belongs around them.
struct DataChain {
    const ReportBand *header = nullptr;
    std::vector<const ReportBand *> groupHeaders;   // outermost first
    const ReportBand *master = nullptr;
    std::vector<const ReportBand *> details;
    std::vector<const ReportBand *> groupFooters;   // innermost first
    const ReportBand *footer = nullptr;
};

// The once-per-page bands of one template page and its data chains; a later band of the same kind
// replaces an earlier one.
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
    // The stable sort keeps template order for bands with equal tops.
    std::stable_sort(bands.begin(), bands.end(), [](auto a, auto b) { return a->top < b->top; });
    return bands;
}

// Chains form in top order. A Header closes the current chain and starts a new one. A GroupHeader
// or MasterData that follows a master starts a new one as well. DetailData and GroupFooter bands
// count only after a master, and a Footer ends the chain. close drops any chain without a master,
// headers and footers included. Example: Header, GroupHeader, MasterData, GroupFooter, Footer,
// MasterData gives two chains, the second holding only its master.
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
    // Walks the tree depth first, so aggregates nested in other aggregates' arguments are
    // collected too.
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
    // COUNT names its band in argument 0, the other aggregates in argument 1. SUM(x, MasterData1)
    // gives "masterdata1". A missing or non-variable argument gives an empty name, which
    // compileObject maps to the page's default band.
    const bool isCount = call.name.compare(QLatin1String("COUNT"), Qt::CaseInsensitive) == 0;
    const size_t at = isCount ? 0 : 1;
    if (call.args.size() > at && call.args[at]->kind == ExprNode::Kind::Variable)
        return call.args[at]->name.toLower();
    return {};
}

struct Accumulator {
    double sum = 0;
    qint64 count = 0;
    // min and max start at the extremes so that the first value replaces both.
    double min = std::numeric_limits<double>::max();
    double max = std::numeric_limits<double>::lowest();
};

// The parsed form of one template object, made once and used by both passes.
struct CompiledObject {
    CompiledText text;
    ExprPtr value;      // barcode and check box expression
    std::vector<const ExprNode *> aggregates;
};

// A picture's stored bytes, read once its item has its place.
struct PictureSource {
    // items is filled in band order, so this index stays valid until put moves the items to a
    // page.
    size_t item = 0;                 // index in the band's items
    QByteArray bytes;
    QSizeF frame;
};

struct BandImage {
    double height = 0;
    std::vector<PlacedItem> items;   // relative to the band
    std::vector<PictureSource> pictures;
};

// Indexes, not pointers, because later put calls can reallocate a page's item vector before
// decoding.
struct PendingPicture {
    size_t page = 0;
    size_t item = 0;
    QByteArray bytes;
    QSizeF frame;
};

// Thrown inside the layout when it must stop; carries the reason.
struct LayoutStopped {
    QString reason;
};

bool overlapsHorizontally(const QRectF &a, const QRectF &b)
{
    // Strict comparisons: rectangles that only touch at an edge do not overlap.
    return a.left() < b.right() && b.left() < a.right();
}

// Objects below a grown one move down by its growth (and by what moved it).
void shiftBelowGrown(const std::vector<const ReportObject *> &objects, std::vector<PlacedItem> &items)
{
    // objects[i] and items[i] describe the same object; prepareBand builds both in step. Objects
    // are visited by design top. Each takes the largest shift among earlier objects that end at or
    // above its top (0.01 tolerance) and overlap it horizontally, each such shift increased by
    // that object's growth. Example: A spans 0–20 and grows to 50, so B at 25 below it moves 30. C
    // below B moves 30 as well, although B did not grow.
    std::vector<size_t> order(objects.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return objects[a]->rect.top() < objects[b]->rect.top(); });
    std::vector<double> shift(objects.size(), 0.0);
    for (size_t oi = 0; oi < order.size(); ++oi) {
        const size_t i = order[oi];
        const QRectF &design = objects[i]->rect;
        for (size_t oj = 0; oj < oi; ++oj) {
            const size_t j = order[oj];
            const QRectF &above = objects[j]->rect;
            const double growth = qMax(0.0, items[j].rect.height() - above.height());
            if (above.bottom() <= design.top() + 0.01 && overlapsHorizontally(above, design))
                shift[i] = qMax(shift[i], shift[j] + growth);
        }
    }
    for (size_t i = 0; i < items.size(); ++i)
        items[i].rect.translate(0, shift[i]);
}

// Implements ExprContext: expressions evaluated during layout call back into field, variable and
// aggregate, which read the current rows, page and accumulators.
class Layout : public ExprContext {
public:
    Layout(const ReportTemplate &report, const ReportData &data, const ReportFunctions &functions, const QDateTime &now,
           const LayoutLimits &limits, LayoutControl *control)
        : report_(report), data_(data), functions_(functions), now_(now), limits_(limits), control_(control)
    {
        // Compiled forms are keyed by template addresses, so the template must stay unchanged
        // while this Layout lives.
        compile();
    }

    // `final`: the pass whose pages are kept (the first one only counts them).
    PreparedReport run(int totalPages, bool final)
    {
        // Resets everything a pass builds. compiled_, textHeights_ and columns_ carry over to the
        // second pass. In the counting pass totalPages is 0, so TotalPages reads 0 there.
        totalPages_ = totalPages;
        finalPass_ = final;
        result_ = PreparedReport();
        result_.printer = report_.printer;
        result_.copies = report_.copies;
        rows_.fill(0);
        accumulators_.clear();
        pageNo_ = 0;
        bytes_ = 0;
        pending_.clear();
        pendingBytes_ = 0;
        for (const auto &page : report_.pages)
            if (report_.printsAsPage(page))
                runPage(page);
        // Pictures still waiting after the last page are decoded before the result is returned.
        decodePending();
        return std::move(result_);
    }

    // ExprContext
    QVariant field(const QString &dataSet, const QString &name) const override
    {
        // An unknown data set gives a null value; a known one reads the row that setRow last chose
        // for it.
        const int index = ReportData::indexOf(dataSet);
        if (index < 0)
            return {};
        return data_.valueAt(index, rows_[size_t(index)], columnOf(index, name));
    }

    // Every record reads the same fields: each one's column is found once a layout, the tables
    // staying as they are while it runs.
    int columnOf(int index, const QString &field) const
    {
        QHash<QString, int> &known = columns_[size_t(index)];
        if (const auto it = known.constFind(field); it != known.constEnd())
            return *it;
        // Whatever data_.columnOf returns is cached, including a lookup that finds no column, so
        // each field name is asked once per Layout.
        return *known.insert(field, data_.columnOf(index, field));
    }

    QVariant variable(const QString &name) const override
    {
        // Names are matched case-insensitively, and "page#", "totalpages#" and "line#" alias their
        // plain forms. Date gives a QDate, Time a string, Now the full QDateTime, and an unknown
        // name null.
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
        // Each call node has its own accumulator, so two SUMs of the same field count separately.
        // A call that has seen no record reads an empty accumulator: COUNT gives 0, SUM 0.0 and
        // the others null. Past SUM and AVG, MIN gives the minimum and any other name the maximum.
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
    // The default band is the page's first MasterData in template order, not in top order.
    // Aggregates that name no band are fed by it.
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
        // Without expressions the whole text is one literal segment with no expression.
        c.text = o.allowExpressions ? compileMemoText(o.text) : CompiledText{MemoSegment{o.text, nullptr, std::nullopt}};
        if (!o.expression.isEmpty())
            c.value = parseExpression(o.expression).root;
        std::vector<ExprPtr> roots = expressionsOf(c.text);
        // c.value is pushed even when null; collectAggregates ignores null roots.
        roots.push_back(c.value);
        for (const auto &r : roots)
            collectAggregates(r, c.aggregates);
        for (const ExprNode *a : c.aggregates) {
            const QString band = aggregateBand(*a);
            // Keys are lower case, matching the lookup in accumulate.
            aggregatesByBand_[band.isEmpty() ? defaultBand : band].push_back(a);
        }
        compiled_[&o] = std::move(c);
    }

    // Limits ----------------------------------------------------------------

    void checkCancel() const
    {
        // A relaxed read is enough: the flag is only polled, and the throw unwinds to
        // layoutReport.
        if (control_ && control_->cancel.load(std::memory_order_relaxed))
            throw LayoutStopped{reportMessage(ReportMessage::LayoutCancelled)};
    }

    void countBytes(const PlacedItem &item)
    {
        // An estimate: the struct's size plus two bytes per UTF-16 character of text and name. A
        // 10-character text named by 5 characters adds sizeof(PlacedItem) + 30. The limit is in
        // bytes but is reported in MiB.
        bytes_ += qint64(sizeof(PlacedItem)) + 2 * (item.text.size() + item.name.size());
        if (bytes_ > limits_.maxBytes)
            throw LayoutStopped{reportMessage(ReportMessage::MemoryLimit)
                                    .arg(limits_.maxBytes >> 20)};
    }

    // Page flow -------------------------------------------------------------

    void runPage(const ReportPage &page)
    {
        page_ = &page;
        bands_ = sortBands(page);
        // Width and height swap only when the stored paper is portrait: 210×297 in landscape
        // becomes 297×210, while 297×210 stays as it is.
        const bool landscape = page.landscape && page.paperWidth < page.paperHeight;
        sizeMm_ = landscape ? QSizeF(page.paperHeight, page.paperWidth) : QSizeF(page.paperWidth, page.paperHeight);
        const double usableWidth = (sizeMm_.width() - page.leftMargin - page.rightMargin) * kPxPerMm;
        columnCount_ = qMax(1, page.columns);
        // An explicit column width is in millimetres. Otherwise the usable width is split evenly:
        // 180 mm in 3 columns gives 60 mm, about 226.8 pixels.
        columnWidth_ = page.columnWidth > 0 ? page.columnWidth * kPxPerMm : usableWidth / columnCount_;
        const double footer = bands_.pageFooter ? bands_.pageFooter->height : 0;
        // The page footer's height is reserved above the bottom margin, so body bands stop short
        // of it.
        bottomLimit_ = (sizeMm_.height() - page.bottomMargin) * kPxPerMm - footer;
        currentHeader_ = nullptr;
        openGroups_.clear();

        startPage(true);
        for (size_t i = 0; i < bands_.chains.size(); ++i) {
            const bool lastChain = i + 1 == bands_.chains.size();
            // Only the last chain receives the summary, so that its last record can be kept on a
            // page with the summary.
            runChain(bands_.chains[i], lastChain ? bands_.summary : nullptr);
        }
        if (bands_.summary)
            placeFlowBand(*bands_.summary);
        finishPage();
    }

    // The page limit is checked before the page is added, so a report never holds more than
    // maxPages pages.
    void startPage(bool first)
    {
        checkCancel();
        if (int(result_.pages.size()) >= limits_.maxPages)
            throw LayoutStopped{reportMessage(ReportMessage::PageLimit).arg(limits_.maxPages)};
        // Pages of a report hold about as many items as the one before.
        const size_t itemsBefore = result_.pages.empty() ? 0 : result_.pages.back().items.size();
        result_.pages.push_back(PreparedPage{sizeMm_, {}});
        result_.pages.back().items.reserve(itemsBefore);
        bytes_ += qint64(sizeof(PreparedPage));
        ++pageNo_;
        if (control_)
            control_->pages.fetch_add(1, std::memory_order_relaxed);
        column_ = 0;
        // y_ restarts at the top margin; page objects, the title (first page only) and the page
        // header come first.
        y_ = page_->topMargin * kPxPerMm;
        placePageObjects();
        if (first && bands_.title)
            placeFullWidth(*bands_.title);
        if (bands_.pageHeader)
            placeFullWidth(*bands_.pageHeader);
        // bodyTop_ is set before reprinted headers, so those headers take body space and leave y_
        // below bodyTop_.
        bodyTop_ = y_;
        if (!first)
            reprintHeaders();
    }

    // The bands a template asks to see again at the top of every page they run over.
    std::vector<const ReportBand *> headersToReprint() const
    {
        // The chain header comes first, then the open groups from outermost to innermost, each
        // only when its band asks to be reprinted.
        std::vector<const ReportBand *> out;
        if (currentHeader_ && currentHeader_->reprintOnNewPage)
            out.push_back(currentHeader_);
        for (const ReportBand *g : openGroups_)
            if (g->reprintOnNewPage)
                out.push_back(g);
        return out;
    }

    void reprintHeaders()
    {
        for (const ReportBand *band : headersToReprint()) {
            // Reprinted bands are prepared again for the current record. Unlike placeFlowBand,
            // this path does not reset aggregates.
            BandImage image = prepareBand(*band);
            put(image, flowX(), y_);
            y_ += image.height;
        }
    }

    // Objects outside any band stand at their place on every page.
    void placePageObjects()
    {
        BandImage image;
        for (const auto &o : page_->objects)
            if (o.visible)
                addObject(image, o);
        // Page object rectangles are relative to the top-left margin corner, not to the current
        // column.
        put(image, page_->leftMargin * kPxPerMm, page_->topMargin * kPxPerMm);
    }

    void finishPage()
    {
        if (!bands_.pageFooter)
            return;
        // The footer sits at bottomLimit_, the space runPage reserved for it.
        y_ = bottomLimit_;
        placeFullWidth(*bands_.pageFooter);
    }

    void breakColumnOrPage()
    {
        // A new column starts at bodyTop_ without reprinting headers; only a new page reprints
        // them.
        if (column_ + 1 < columnCount_) {
            ++column_;
            y_ = bodyTop_;
            return;
        }
        finishPage();
        startPage(false);
    }

    // Height a fresh page offers below its headers.
    double bodyCapacity() const
    {
        // Uses the design heights of the bands to reprint, not their grown heights.
        double reprinted = 0;
        for (const ReportBand *band : headersToReprint())
            reprinted += band->height;
        return bottomLimit_ - bodyTop_ - reprinted;
    }

    // Makes room for a band and for what must stay on its page with it (`keep`);
    // the rule gives way when both together would not fit even on a fresh page.
    void ensureSpace(double height, double keep)
    {
        // At the top of the body nothing breaks, so a band never causes an empty page or column.
        // Example: with y_ 900, bottomLimit_ 1000, height 60, keep 80 and capacity 800, keep fits
        // and 1040 exceeds 1000, so the page breaks. With keep 900 it would not fit; only 960 is
        // tested, and the band stays.
        if (y_ <= bodyTop_)
            return;
        const bool keepFits = height + keep <= bodyCapacity();
        if (y_ + height + (keepFits ? keep : 0) > bottomLimit_)
            breakColumnOrPage();
    }

    double flowX() const { return page_->leftMargin * kPxPerMm + column_ * columnWidth_; }

    void placeFullWidth(const ReportBand &band)
    {
        // Full-width bands ignore columns and are not checked against the page bottom.
        BandImage image = prepareBand(band);
        put(image, page_->leftMargin * kPxPerMm, y_);
        y_ += image.height;
        resetAggregates(band);
    }

    void placeFlowBand(const ReportBand &band, double keep = 0)
    {
        // A start-new-page band breaks only when something already stands below bodyTop_.
        if (band.startNewPage && y_ > bodyTop_)
            breakColumnOrPage();
        BandImage image = prepareBand(band);
        // A band taller than a whole page's body is cut across pages instead of only moved to the
        // next one.
        if (image.height > bodyCapacity()) {
            placeSplit(image);
        } else {
            ensureSpace(image.height, keep);
            put(image, flowX(), y_);
            y_ += image.height;
        }
        // Aggregates shown in the band start again after it prints.
        resetAggregates(band);
    }

    // A band taller than a page continues on the next pages: objects that cross a page
    // end are cut there, a text between two of its lines.
    void placeSplit(BandImage &image)
    {
        // Splitting starts at the top of a body; pictures are decoded now because the slices carry
        // no picture sources for put.
        if (y_ > bodyTop_)
            breakColumnOrPage();
        for (const PictureSource &source : image.pictures) {
            PlacedItem &item = image.items[source.item];
            item.picture = decodePicture(source.bytes, source.frame, item.keepAspect, item.stretched);
        }
        image.pictures.clear();
        std::vector<PlacedItem> pending = std::move(image.items);
        double offset = 0;   // band position at the top of the current page
        while (true) {
            const bool freshPage = y_ <= bodyTop_;
            // cut is the band coordinate at this page's end, at least 1 pixel ahead so each round
            // makes progress. Example: y_ 900, bottomLimit_ 1000 and offset 0 give cut 100. On the
            // next page, with offset 100 and bodyTop_ 150, cut is 950.
            const double cut = offset + qMax(1.0, bottomLimit_ - y_);
            std::vector<PlacedItem> here;
            std::vector<PlacedItem> later;
            for (PlacedItem &item : pending)
                splitAt(std::move(item), cut, freshPage, here, later);
            for (PlacedItem &item : here)
                item.rect.translate(0, -offset);
            // The slice reaches at least to the band's remaining height, or further when a cut
            // text's tail or a moved item extends past it.
            double bottom = image.height - offset;
            for (const PlacedItem &item : here)
                bottom = qMax(bottom, item.rect.bottom());
            BandImage slice{0, std::move(here), {}};   // its pictures were decoded before the split
            put(slice, flowX(), y_);
            if (later.empty()) {
                y_ += qMax(0.0, bottom);
                return;
            }
            pending = std::move(later);
            offset = cut;
            breakColumnOrPage();
        }
    }

    static void splitAt(PlacedItem item, double cut, bool freshPage, std::vector<PlacedItem> &here,
                        std::vector<PlacedItem> &later)
    {
        // Items below the cut wait for a later page, and items ending by the cut (0.01 tolerance)
        // stay whole on this one.
        if (item.rect.top() >= cut) {
            later.push_back(std::move(item));
            return;
        }
        if (item.rect.bottom() <= cut + 0.01) {
            here.push_back(std::move(item));
            return;
        }
        if (item.kind != PlacedKind::Text && item.kind != PlacedKind::Shape && item.kind != PlacedKind::Line) {
            // Pictures, barcodes and check boxes are never cut: they move to the next page whole,
            // or shrink onto a page they are taller than.
            if (freshPage)
                item.rect.setBottom(cut);
            else
                item.rect.moveTop(cut);
            (freshPage ? here : later).push_back(std::move(item));
            return;
        }
        // The tail keeps the original bottom and starts at the cut, so the two parts together span
        // the item.
        PlacedItem tail = item;
        tail.rect.setTop(cut);
        item.rect.setBottom(cut);
        if (item.kind == PlacedKind::Text) {
            // fit is the number of characters that fit above the cut. The tail drops one leading
            // line break, and it grows when its text needs more height than the space left below
            // the cut.
            const int fit = memoTextFit(item.font, item.text, item.rect.width(), item.wordWrap, item.gap, item.rect.height(),
                                        freshPage);
            tail.text = item.text.mid(fit);
            if (tail.text.startsWith(QLatin1Char('\n')))
                tail.text.remove(0, 1);
            item.text.truncate(fit);
            if (!tail.text.isEmpty())
                tail.rect.setHeight(qMax(tail.rect.height(),
                                         memoTextHeight(tail.font, tail.text, tail.rect.width(), tail.wordWrap, tail.gap)));
        }
        here.push_back(std::move(item));
        later.push_back(std::move(tail));
    }

    // Records across: several records side by side, as on label sheets.
    void placeAcross(const ReportBand &band)
    {
        // Records go side by side in one row. Start-new-page and the space check apply only to a
        // row's first record, and the space check uses that record's height. x is flowX plus index
        // × (width + gap): a band 600 wide in 3 columns with gap 10 puts its third record at flowX
        // + 420.
        if (band.startNewPage && y_ > bodyTop_ && acrossIndex_ == 0)
            breakColumnOrPage();
        BandImage image = prepareBand(band);
        if (acrossIndex_ == 0) {
            ensureSpace(image.height, 0);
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
        // Moves y_ below the row's tallest record. Callers run it before group bands, details and
        // footers, so a partly filled row ends before them.
        if (acrossIndex_ == 0)
            return;
        y_ = acrossTop_ + acrossHeight_;
        acrossIndex_ = 0;
    }

    void placeRecord(const ReportBand &band, double keep)
    {
        if (band.columns > 1)
            placeAcross(band);
        else
            placeFlowBand(band, keep);
        // Aggregates are fed after the record is placed, so the band that prints them has already
        // printed when this record's values are added.
        accumulate(band);
    }

    // Data ------------------------------------------------------------------

    int recordCount(const ReportBand &band) const
    {
        // A band without a data set repeats rowCount times, a negative count giving none. The
        // limit is checked on the 64-bit count before the cast to int.
        const qint64 rows = band.dataSet.isEmpty() ? qMax(0, band.rowCount) : data_.rowCount(band.dataSet);
        if (rows > limits_.maxBandRows)
            throw LayoutStopped{reportMessage(ReportMessage::BandRecordLimit)
                                    .arg(band.name).arg(rows).arg(limits_.maxBandRows)};
        return int(rows);
    }

    void setRow(const ReportBand &band, int row)
    {
        // A band whose data set name is unknown moves no row.
        if (const int index = ReportData::indexOf(band.dataSet); index >= 0)
            rows_[size_t(index)] = row;
    }

    std::vector<QVariant> groupValuesAt(const DataChain &chain, int row)
    {
        // This moves the master's current row as a side effect; runChain sets it back before
        // placing the record.
        setRow(*chain.master, row);
        std::vector<QVariant> values;
        for (const ReportBand *g : chain.groupHeaders) {
            const ExprPtr &c = conditions_.at(g);
            values.push_back(c ? evaluate(*c, *this) : QVariant());
        }
        return values;
    }

    static size_t firstDifference(const std::vector<QVariant> &a, const std::vector<QVariant> &b)
    {
        // Returns the outermost level whose value changes, or the size when none does. {A, 1}
        // against {A, 2} gives 1, so only the inner group closes.
        for (size_t g = 0; g < a.size(); ++g)
            if (a[g] != b[g])
                return g;
        return a.size();
    }

    // Measures by preparing the band against the current record, with text growth included.
    double heightOf(const ReportBand *band) { return band ? prepareBand(*band).height : 0; }

    // What follows the last record of the groups from `outerLevel` inwards, and of the
    // chain itself when `chainEnds`: the group footers, the footer and the summary.
    double closingHeight(const DataChain &chain, size_t outerLevel, bool chainEnds, const ReportBand *summary)
    {
        double h = 0;
        const size_t levels = chain.groupHeaders.size();
        for (size_t g = outerLevel; g < levels; ++g) {
            const size_t footerIndex = levels - 1 - g;
            if (footerIndex < chain.groupFooters.size())
                h += heightOf(chain.groupFooters[footerIndex]);
        }
        if (chainEnds)
            h += heightOf(chain.footer) + heightOf(summary);
        return h;
    }

    void runChain(const DataChain &chain, const ReportBand *summary)
    {
        // A chain with no records places nothing, not its header or footer either.
        const int rows = recordCount(*chain.master);
        if (rows == 0)
            return;
        const size_t levels = chain.groupHeaders.size();
        setRow(*chain.master, 0);
        if (chain.header) {
            // The header is kept with the first record and the design heights of the group
            // headers.
            double keep = heightOf(chain.master);
            for (const ReportBand *g : chain.groupHeaders)
                keep += g->height;
            placeFlowBand(*chain.header, keep);
        }
        currentHeader_ = chain.header;
        std::vector<QVariant> values = groupValuesAt(chain, 0);
        // 0 at first, so every group opens at the first record.
        size_t opening = 0;   // the outermost group level that starts at this record
        // The keep rules apply to the record band itself; records with detail bands are left to flow.
        const bool keepRecords = chain.details.empty();
        for (int row = 0; row < rows; ++row) {
            checkCancel();
            std::vector<QVariant> next;
            size_t closing = levels;   // the outermost group level that ends after this record
            // Group values of the next record are read ahead to see which groups end after this
            // one. On the last record, or with no groups, closing stays at levels; all groups
            // close after the loop.
            if (row + 1 < rows && levels > 0) {
                next = groupValuesAt(chain, row + 1);
                closing = firstDifference(values, next);
            }
            setRow(*chain.master, row);
            for (size_t g = opening; g < levels; ++g) {
                flushAcross();
                // Drops levels left over from groups that have closed, then records the new header
                // as open.
                openGroups_.resize(g);
                const double firstRecord = keepRecords ? heightOf(chain.master) : 0;
                placeFlowBand(*chain.groupHeaders[g], firstRecord);
                openGroups_.push_back(chain.groupHeaders[g]);
                line_ = 0;
            }
            // Line counts the master's records from 1 across the whole chain.
            line_ = row + 1;
            const bool last = row + 1 == rows;
            // When records are kept, the last one is kept with all closing bands and the summary,
            // and one ending a group is kept with the footers of the groups that end. Other
            // records are kept with nothing.
            const double keep = !keepRecords ? 0
                : last                       ? closingHeight(chain, 0, true, summary)
                : closing < levels           ? closingHeight(chain, closing, false, nullptr)
                                             : 0;
            placeRecord(*chain.master, keep);
            runDetails(chain);
            if (!last && closing < levels)
                closeGroups(chain, closing);
            values = std::move(next);
            opening = closing;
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
        // Counts down from the innermost level to outerLevel, so inner footers print before outer
        // ones.
        for (size_t g = levels; g-- > outerLevel;) {
            const size_t footerIndex = levels - 1 - g;
            if (footerIndex < chain.groupFooters.size())
                placeFlowBand(*chain.groupFooters[footerIndex]);
        }
        // Trimmed only when longer, since levels above outerLevel closed here.
        openGroups_.resize(qMin(openGroups_.size(), outerLevel));
    }

    void runDetails(const DataChain &chain)
    {
        const int masterLine = line_;
        // Each detail band runs through every row recordCount gives it, once for every master
        // record.
        for (const ReportBand *detail : chain.details) {
            flushAcross();
            const int rows = recordCount(*detail);
            for (int row = 0; row < rows; ++row) {
                checkCancel();
                setRow(*detail, row);
                line_ = row + 1;
                placeRecord(*detail, 0);
            }
        }
        // Line inside details counts detail rows; the master's value is restored afterwards.
        line_ = masterLine;
    }

    void accumulate(const ReportBand &band)
    {
        const auto it = aggregatesByBand_.constFind(band.name.toLower());
        if (it == aggregatesByBand_.constEnd())
            return;
        for (const ExprNode *call : *it) {
            Accumulator &acc = accumulators_[call];
            // The count grows for every call of the band. COUNT and calls without arguments
            // evaluate nothing; the others add their first argument, evaluated for the current
            // record and converted by reportNumber.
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
        // Objects hidden in the band reset their aggregates too.
        for (const auto &o : band.objects)
            for (const ExprNode *a : compiled_.at(&o).aggregates)
                accumulators_.erase(a);
    }

    // Band content ------------------------------------------------------------

    BandImage prepareBand(const ReportBand &band)
    {
        BandImage image;
        image.height = band.height;
        image.items.reserve(band.objects.size());
        std::vector<const ReportObject *> objects;
        bool grown = false;
        double designBottom = 0;
        for (const auto &o : band.objects) {
            if (!o.visible)
                continue;
            addObject(image, o);
            grown = grown || image.items.back().rect.height() > o.rect.height() + 0.01;
            designBottom = qMax(designBottom, o.rect.bottom());
            objects.push_back(&o);
        }
        if (grown)
            shiftBelowGrown(objects, image.items);
        double bottom = 0;
        for (const PlacedItem &item : image.items)
            bottom = qMax(bottom, item.rect.bottom());
        if (band.stretched)
            image.height = qMax(image.height, bottom);
        else if (grown)
            image.height += qMax(0.0, bottom - qMax(designBottom, 0.0));
        for (size_t i = 0; i < objects.size(); ++i)
            if (objects[i]->stretch == StretchMode::MaxHeight)
                image.items[i].rect.setBottom(qMax(image.items[i].rect.bottom(), image.height));
        return image;
    }

    // A picture's stored bytes wait beside its item until the item has its place on a page.
    void addObject(BandImage &image, const ReportObject &o)
    {
        // Only the pass that is kept reads pictures; the page count does not depend on them.
        if (o.kind == ObjectKind::Picture && finalPass_) {
            QByteArray bytes = o.dataField.isEmpty() ? o.picture : field(o.dataSet, o.dataField).toByteArray();
            if (!bytes.isEmpty())
                image.pictures.push_back(PictureSource{image.items.size(), std::move(bytes), o.rect.size()});
        }
        image.items.push_back(placeObject(o));
    }

    void put(BandImage &image, double x, double y)
    {
        auto &items = result_.pages.back().items;
        // Item indexes are shifted by the items already on the page, because the band's items are
        // appended after them.
        for (PictureSource &source : image.pictures) {
            pendingBytes_ += source.bytes.size();
            pending_.push_back(PendingPicture{result_.pages.size() - 1, items.size() + source.item,
                                              std::move(source.bytes), source.frame});
        }
        image.pictures.clear();
        for (auto &item : image.items) {
            item.rect.translate(x, y);
            // The report title is the text of the first item named Title, compared
            // case-insensitively.
            if (result_.title.isEmpty() && item.name.compare(QLatin1String("Title"), Qt::CaseInsensitive) == 0)
                result_.title = item.text;
            countBytes(item);
            // The counting pass needs the pages' number alone.
            if (finalPass_)
                items.push_back(std::move(item));
        }
        // Decoding in batches of one picture per core, or once waiting bytes pass 32 MiB, bounds
        // how many stored pictures are held.
        if (pending_.size() >= cores_ || pendingBytes_ > kPendingPictureBytes)
            decodePending();
    }

    // Pictures are read on all cores, a batch at a time so that only a few stored
    // pictures are held at once.
    void decodePending()
    {
        // A local pool whose waitForDone blocks until every task ends. Each task writes only its
        // own item, and no item is added while they run, so the references stay valid.
        QThreadPool pool;
        for (PendingPicture &p : pending_) {
            PlacedItem &item = result_.pages[p.page].items[p.item];
            pool.start([&item, &p] { item.picture = decodePicture(p.bytes, p.frame, item.keepAspect, item.stretched); });
        }
        pool.waitForDone();
        for (const PendingPicture &p : pending_)
            bytes_ += result_.pages[p.page].items[p.item].picture.image.sizeInBytes();
        pending_.clear();
        pendingBytes_ = 0;
        if (bytes_ > limits_.maxBytes)
            throw LayoutStopped{reportMessage(ReportMessage::MemoryLimit)
                                    .arg(limits_.maxBytes >> 20)};
    }

    QString objectValueText(const ReportObject &o, const CompiledObject &c) const
    {
        // A data field comes first, then the object's expression, then its memo text.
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
            // Height is fitted only for unrotated or upside-down text. ActualHeight takes the
            // needed height even when smaller: design 20 and needed 12 give 12, while the other
            // modes keep 20.
            if (o.stretch != StretchMode::None && (o.rotation == 0 || o.rotation == 180)) {
                const double needed = textHeight(o, item.text);
                item.rect.setHeight(o.stretch == StretchMode::ActualHeight ? needed : qMax(needed, o.rect.height()));
            }
            break;
        case ObjectKind::Picture:
            item.kind = PlacedKind::Picture;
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
        case ObjectKind::RichText:
            item.kind = PlacedKind::RichText;
            item.text = richRunsToHtml(parseRtf(o.rtf));
            item.gap = o.gap;
            break;
        case ObjectKind::CheckBox:
            item.kind = PlacedKind::CheckBox;
            // With neither data field nor expression, the stored state is shown.
            item.checked = (o.dataField.isEmpty() && !c.value) ? o.checked : reportBool(checkValue(o, c));
            break;
        }
        return item;
    }

    // Both passes measure the same texts, and records repeat values: each text is measured
    // once per memo.
    double textHeight(const ReportObject &o, const QString &text)
    {
        auto &known = textHeights_[&o];
        const auto it = known.constFind(text);
        if (it != known.constEnd())
            return *it;
        // At most 4096 texts are cached per memo; beyond that, new texts are measured each time.
        const double h = memoTextHeight(o.font, text, o.rect.width(), o.wordWrap, o.gap);
        if (known.size() < 4096)
            known.insert(text, h);
        return h;
    }

    QVariant checkValue(const ReportObject &o, const CompiledObject &c) const
    {
        // Callers reach this only with a data field or an expression, so c.value is set when the
        // field is empty.
        return o.dataField.isEmpty() ? evaluate(*c.value, *this) : field(o.dataSet, o.dataField);
    }

    QString memoText(const ReportObject &o, const CompiledObject &c) const
    {
        // A data field is formatted as a whole; otherwise each embedded expression's value is
        // formatted with the memo's display format.
        if (!o.dataField.isEmpty())
            return formatDisplayValue(field(o.dataSet, o.dataField), o.displayFormat);
        return expandMemoText(c.text, *this, [&](const QVariant &v) { return formatDisplayValue(v, o.displayFormat); });
    }

    const ReportTemplate &report_;
    const ReportData &data_;
    const ReportFunctions &functions_;
    const QDateTime now_;
    const LayoutLimits limits_;
    LayoutControl *const control_;

    // Keyed by template addresses, filled once by compile and read in both passes.
    std::map<const ReportObject *, CompiledObject> compiled_;
    std::map<const ReportBand *, ExprPtr> conditions_;
    std::unordered_map<const ReportObject *, QHash<QString, double>> textHeights_;
    QHash<QString, std::vector<const ExprNode *>> aggregatesByBand_;
    // Present only for calls that have seen a record since their last reset.
    std::map<const ExprNode *, Accumulator> accumulators_;
    std::array<int, ReportData::kCount> rows_{};   // current record per data set
    mutable std::array<QHash<QString, int>, ReportData::kCount> columns_;   // columnOf's, by field name

    PreparedReport result_;
    qint64 bytes_ = 0;
    std::vector<PendingPicture> pending_;
    const size_t cores_ = size_t(QThread::idealThreadCount());   // a system call: asked once, not a band
    qint64 pendingBytes_ = 0;
    const ReportPage *page_ = nullptr;
    PageBands bands_;
    QSizeF sizeMm_;
    int totalPages_ = 0;
    bool finalPass_ = false;
    int pageNo_ = 0;
    int line_ = 0;
    int column_ = 0;
    int columnCount_ = 1;
    double columnWidth_ = 0;
    double y_ = 0;
    double bodyTop_ = 0;
    double bottomLimit_ = 0;
    // Records placed so far in the current across row; 0 means no row is open.
    int acrossIndex_ = 0;
    double acrossTop_ = 0;
    double acrossHeight_ = 0;
    const ReportBand *currentHeader_ = nullptr;
    std::vector<const ReportBand *> openGroups_;   // group headers of the records being printed, outermost first
};

} // namespace

namespace {

// An empty report that keeps the printer and copies and carries the reason.
PreparedReport stoppedReport(const ReportTemplate &report, const QString &reason)
{
    PreparedReport stopped;
    stopped.printer = report.printer;
    stopped.copies = report.copies;
    stopped.error = reason;
    return stopped;
}

} // namespace

const QString &nothingToPrintText()
{
    // Built on first call and shared after that.
    static const QString text = reportMessage(ReportMessage::NoPagesToPrint);
    return text;
}

PreparedReport layoutReport(const ReportTemplate &report, const ReportData &data,
                            const ReportFunctions &functions, const QDateTime &now,
                            const LayoutLimits &limits, LayoutControl *control)
{
    try {
        Layout layout(report, data, functions, now, limits, control);
        // The counting pass gives the page count that the kept pass shows as TotalPages.
        const int pages = int(layout.run(0, false).pages.size());
        PreparedReport prepared = layout.run(pages, true);
        // No page to print: no blank paper either.
        if (prepared.pages.empty())
            return stoppedReport(report, nothingToPrintText());
        return prepared;
    } catch (const LayoutStopped &stop) {
        return stoppedReport(report, stop.reason);
    } catch (const std::bad_alloc &) {
        // Only LayoutStopped and std::bad_alloc become stopped reports; other exceptions leave
        // this function.
        return stoppedReport(report, reportMessage(ReportMessage::OutOfMemory));
    }
}
