/*
 * Converts a page's millimetre model into designer pixels at 96 dpi. The constructor sorts the
 * model's bands and the foreign bands read from the page node by their tops. It stacks each band
 * under an 18 px caption strip and records two positions for it: its top as printed, without
 * captions, and its caption top as drawn. Objects placed on the page are then moved between those
 * two spaces. Elements the engine does not read become grey placeholders. Free functions turn the
 * paper for landscape, snap to the grid, and align or space rectangles.
 */
#include "DesignerLayout.h"

#include "FrxValues.h"
#include "TemplateFile.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {
// 96 px per inch over 25.4 mm per inch: 1 mm is about 3.78 px, so 210 mm is about 794 px.
constexpr double kPxPerMm = 96.0 / 25.4;
}

QSizeF paperSizeMm(const ReportPage &page)
{
    const double w = page.paperWidth, h = page.paperHeight;
    // Swaps only when the paper is landscape and still stored upright: 210×297 landscape gives
    // 297×210, while 297×210 stays as it is.
    return page.landscape && w < h ? QSizeF(h, w) : QSizeF(w, h);
}

namespace {

double numberAttribute(const FrxNode &node, const char *name)
{
    // Negative or unparsable sizes become 0.
    return std::max(0.0, parseFrxNumber(node.attribute(QLatin1String(name), QString()), 0));
}

QRectF geometryOf(const FrxNode &node)
{
    // Left and Top may stay negative; only width and height are clamped.
    return QRectF(parseFrxNumber(node.attribute(QStringLiteral("Left"), QString()), 0),
                  parseFrxNumber(node.attribute(QStringLiteral("Top"), QString()), 0), numberAttribute(node, "Width"),
                  numberAttribute(node, "Height"));
}

bool isForeignBand(const QString &tag)
{
    static const QStringList bands = {QStringLiteral("TfrxChild"), QStringLiteral("TfrxOverlay"),
                                      QStringLiteral("TfrxColumnHeader"), QStringLiteral("TfrxColumnFooter")};
    return bands.contains(tag);
}

// An element drawn as an object: one the engine does not read, with a place of its own.
bool isForeignObject(const FrxNode &node)
{
    // An element qualifies only with the "Tfrx" prefix, unknown to the engine, not a foreign band,
    // and with both Width and Height attributes present.
    return node.tag.startsWith(QLatin1String("Tfrx")) && !isKnownElement(node.tag) && !isForeignBand(node.tag)
        && node.attribute(QStringLiteral("Width")) && node.attribute(QStringLiteral("Height"));
}

QString foreignLabel(const FrxNode &node)
{
    const QString name = node.attribute(QStringLiteral("Name"), QString());
    const QString text = node.attribute(QStringLiteral("Text"), QString());
    // Uses the text, else the tag without its four-character prefix plus the name: tag
    // TfrxShapeView named S1 gives "ShapeView S1", trimmed when the name is empty.
    return text.isEmpty() ? QStringLiteral("%1 %2").arg(node.tag.mid(4), name).trimmed() : text;
}

// A band of the page in stacking order: one of the model's, or one kept as read.
struct StackedBand {
    double top = 0;
    int index = -1;                 // in the page's bands; -1: a foreign band
    const FrxNode *node = nullptr;  // the foreign band
};

} // namespace

DesignerLayout::DesignerLayout(const ReportPage &page)
{
    const QSizeF mm = paperSizeMm(page);
    const double left = page.leftMargin * kPxPerMm, top = page.topMargin * kPxPerMm;
    const double width = (mm.width() - page.leftMargin - page.rightMargin) * kPxPerMm;
    QVector<StackedBand> stack;
    for (int i = 0; i < page.bands.size(); ++i)
        stack.append({page.bands[i].top, i, nullptr});
    for (const auto &child : page.node.children)
        if (isForeignBand(child.tag))
            stack.append({parseFrxNumber(child.attribute(QStringLiteral("Top"), QString()), 0), -1, &child});
    // The stable sort keeps model bands ahead of foreign ones that share a top, each kept in its
    // own order.
    std::stable_sort(stack.begin(), stack.end(), [](const auto &a, const auto &b) { return a.top < b.top; });
    double y = top;
    double printed = 0;
    for (const StackedBand &s : stack) {
        const double height = s.node ? numberAttribute(*s.node, "Height") : std::max(0.0, page.bands[s.index].height);
        // Bands of heights 100 and 50 get printed tops 0 and 100, and caption tops 0 and 118,
        // since each drawn band also takes an 18 px caption.
        printedTops_.append(printed);
        captionTops_.append(y - top);
        printed += height;
        const QRectF caption(left, y, width, kCaptionHeight);
        const QRectF area(left, y + kCaptionHeight, width, height);
        y = area.bottom();
        if (s.node) {
            placeholders_.append({caption, area, QStringLiteral("不支持的区（原样保存）：%1").arg(foreignLabel(*s.node))});
            // Inside a foreign band, every child with a Width becomes a placeholder, placed from
            // the band's area.
            addPlaceholders(*s.node, area.topLeft(), true);
        } else {
            bands_.append({s.index, caption, area});
        }
    }
    const double bottom = page.bottomMargin * kPxPerMm;
    // The paper grows when the stacked bands plus the bottom margin overrun the sheet; it never
    // shrinks.
    paper_ = QSizeF(mm.width() * kPxPerMm, std::max(mm.height() * kPxPerMm, y + bottom));
    printable_ = QRectF(left, top, width, paper_.height() - top - bottom);
    for (const auto &place : bands_)
        addPlaceholders(page.bands[place.index].node, place.area.topLeft(), false);
    // Page-level foreign objects go through objectRect(-1, …), which needs printedTops_ and
    // printable_ already filled above.
    for (const auto &child : page.node.children)
        if (isForeignObject(child))
            placeholders_.append({QRectF(), objectRect(-1, geometryOf(child)), foreignLabel(child)});
}

// The objects a band holds that the designer does not know; in a foreign band, all of them.
void DesignerLayout::addPlaceholders(const FrxNode &band, const QPointF &origin, bool everything)
{
    for (const auto &child : band.children)
        if (everything ? bool(child.attribute(QStringLiteral("Width"))) : isForeignObject(child))
            placeholders_.append({QRectF(), geometryOf(child).translated(origin), foreignLabel(child)});
}

int DesignerLayout::bandAt(const QPointF &point) const
{
    for (const auto &b : bands_)
        if (point.y() >= b.caption.top() && point.y() < b.area.bottom() && point.x() >= b.area.left() - 1
            && point.x() <= b.area.right() + 1)
            return b.index;
    return -1;
}

QPointF DesignerLayout::bandOrigin(int bandIndex) const
{
    for (const auto &b : bands_)
        if (b.index == bandIndex)
            return b.area.topLeft();
    // An unknown index falls back to the margins' corner.
    return printable_.topLeft();
}

double DesignerLayout::captionsAbovePrinted(double y) const
{
    // printedTops_ rises because heights are at least 0. With tops 0 and 100 and y = 120, two
    // captions lie above, which is 36 px; y = 0 still counts the first band's caption.
    const auto above = std::upper_bound(printedTops_.begin(), printedTops_.end(), y);
    return double(above - printedTops_.begin()) * kCaptionHeight;
}

double DesignerLayout::captionsAboveDrawn(double y) const
{
    double captions = 0;
    for (double captionTop : captionTops_)
        if (captionTop <= y)
            captions += std::min(y - captionTop, kCaptionHeight);
    return captions;
}

QRectF DesignerLayout::objectRect(int bandIndex, const QRectF &rect) const
{
    if (bandIndex >= 0)
        return rect.translated(bandOrigin(bandIndex));
    // An object on the page moves down by every caption drawn above its printed top.
    return rect.translated(printable_.topLeft() + QPointF(0, captionsAbovePrinted(rect.top())));
}

QRectF DesignerLayout::objectRectAt(int bandIndex, const QRectF &paperRect) const
{
    if (bandIndex >= 0)
        return paperRect.translated(-bandOrigin(bandIndex));
    const QRectF r = paperRect.translated(-printable_.topLeft());
    // The inverse measures captions in drawn space, so a rectangle mapped forth and back returns
    // unchanged.
    return r.translated(0, -captionsAboveDrawn(r.top()));
}

double snapStep(SnapGrid grid)
{
    switch (grid) {
    // Half a millimetre is about 1.89 px.
    case SnapGrid::HalfMillimetre: return 0.5 * kPxPerMm;
    case SnapGrid::FourPixels: return 4;
    case SnapGrid::None: break;
    }
    return 0;
}

double snapped(double value, SnapGrid grid)
{
    const double step = snapStep(grid);
    // With the 4 px grid, 10 becomes round(2.5) × 4 = 12, since std::round rounds halves away from
    // zero.
    return step > 0 ? std::round(value / step) * step : value;
}

QVector<QRectF> aligned(const QVector<QRectF> &rects, Alignment how)
{
    if (rects.size() < 2)
        return rects;
    const QRectF &first = rects.first();   // the first selected is the reference
    QVector<QRectF> out = rects;
    for (QRectF &r : out) {
        switch (how) {
        case Alignment::Left: r.moveLeft(first.left()); break;
        case Alignment::Right: r.moveRight(first.right()); break;
        // Centring moves each rectangle on one axis only.
        case Alignment::HCenter: r.moveCenter(QPointF(first.center().x(), r.center().y())); break;
        case Alignment::Top: r.moveTop(first.top()); break;
        case Alignment::Bottom: r.moveBottom(first.bottom()); break;
        case Alignment::VCenter: r.moveCenter(QPointF(r.center().x(), first.center().y())); break;
        }
    }
    return out;
}

QVector<QRectF> distributed(const QVector<QRectF> &rects, Spacing how)
{
    if (rects.size() < 3)
        return rects;
    const bool across = how == Spacing::Horizontal;
    const auto start = [&](const QRectF &r) { return across ? r.left() : r.top(); };
    const auto length = [&](const QRectF &r) { return across ? r.width() : r.height(); };
    QVector<int> order(rects.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorted by start, with ties kept in selection order. The first stays put, and the last ends
    // where it ended before.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return start(rects[a]) < start(rects[b]); });
    const QRectF &first = rects[order.first()], &last = rects[order.last()];
    double total = 0;
    for (const QRectF &r : rects)
        total += length(r);
    // Starts 0, 30 and 100 with widths of 10 span 110 with lengths 30, so the gap is 40 and the
    // starts become 0, 50 and 100. The gap is negative when the lengths exceed the span.
    const double gap = (start(last) + length(last) - start(first) - total) / double(rects.size() - 1);
    QVector<QRectF> out = rects;
    double at = start(first);
    for (int i : order) {
        if (across)
            out[i].moveLeft(at);
        else
            out[i].moveTop(at);
        at += length(rects[i]) + gap;
    }
    return out;
}
