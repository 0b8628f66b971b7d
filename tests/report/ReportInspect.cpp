/*
 * Gives tests readable views of report templates, laid-out pages and exported PDFs. describeObject
 * and describeTemplate flatten a template into one line per report, page, band and object, so two
 * QStringLists compare line by line and a mismatch points at the element. itemNamed and textsNamed
 * find placed items by name. For PDFs, loadExportedPdf writes the file and opens it again.
 * memosNotWholeOnOneLine then matches each memo's text, spaces removed, against the page's
 * non-space characters. It asks onOneLineInside whether the matched glyphs sit inside the memo's
 * box on a shared line.
 */
#include "ReportInspect.h"

#include "Report.h"

#include <QPdfDocument>
#include <QPdfSelection>
#include <QRegularExpression>


QString describeObject(const ReportObject &o)
{
    // The five-string arg call fills %8 to %12 in one pass, so text in those fields is not taken
    // for later markers. Each of the other calls fills the lowest marker still left.
    return QStringLiteral("%1 %2 [%3,%4 %5x%6] vis=%7 text=%8 expr=%9 ds=%10 field=%11 font=%12/%13/%14/%15 "
                          "frame=%16/%17/%18 fill=%19 align=%20/%21 wrap=%22 fmt=%23/%24 rot=%25 stretch=%26 "
                          "bar=%27/%28 pic=%29/%30/%31 diag=%32 shape=%33 checked=%34 gap=%35/%36 expressions=%37")
        .arg(int(o.kind)).arg(o.name).arg(o.rect.left()).arg(o.rect.top()).arg(o.rect.width()).arg(o.rect.height())
        .arg(o.visible).arg(o.text, o.expression, o.dataSet, o.dataField, o.font.name).arg(o.font.height)
        .arg(o.font.style).arg(o.font.color.name()).arg(o.frame.sides).arg(o.frame.color.name()).arg(o.frame.width)
        .arg(o.fill.isValid() ? o.fill.name() : QStringLiteral("none")).arg(int(o.hAlign)).arg(int(o.vAlign))
        .arg(o.wordWrap).arg(int(o.displayFormat.kind)).arg(o.displayFormat.format).arg(o.rotation)
        .arg(int(o.stretch)).arg(o.barType).arg(o.showText).arg(o.picture.size()).arg(o.keepAspect)
        .arg(o.pictureStretched).arg(o.diagonal).arg(int(o.shape)).arg(o.checked).arg(o.gap.x).arg(o.gap.y).arg(o.allowExpressions);
}

QStringList describeTemplate(const ReportTemplate &t)
{
    // The first line holds report-wide settings. Each page line is followed by that page's own
    // objects, marked "on page: " to tell them from band objects, and then by each band with its
    // objects.
    QStringList out{QStringLiteral("report %1 %2 script=%3").arg(t.printer).arg(t.copies).arg(t.scriptText)};
    for (const auto &p : t.pages) {
        out << QStringLiteral("page %1 %2x%3 m=%4,%5,%6,%7 land=%8 cols=%9/%10 vis=%11")
                   .arg(p.name).arg(p.paperWidth).arg(p.paperHeight).arg(p.leftMargin).arg(p.rightMargin)
                   .arg(p.topMargin).arg(p.bottomMargin).arg(p.landscape).arg(p.columns).arg(p.columnWidth)
                   .arg(p.visible);
        for (const auto &o : p.objects)
            out << QStringLiteral("on page: ") + describeObject(o);
        for (const auto &b : p.bands) {
            out << QStringLiteral("band %1 %2 top=%3 h=%4 w=%5 vis=%6 ds=%7 new=%8 str=%9 cols=%10/%11/%12 rows=%13 cond=%14 rep=%15")
                       .arg(int(b.kind)).arg(b.name).arg(b.top).arg(b.height).arg(b.width).arg(b.visible).arg(b.dataSet)
                       .arg(b.startNewPage).arg(b.stretched).arg(b.columns).arg(b.columnWidth).arg(b.columnGap)
                       .arg(b.rowCount).arg(b.condition).arg(b.reprintOnNewPage);
            for (const auto &o : b.objects)
                out << describeObject(o);
        }
    }
    return out;
}

const PlacedItem *itemNamed(const PreparedPage &page, const QString &name, int occurrence)
{
    // occurrence counts down only on name matches: 0 gives the first item with that name and 1 the
    // second. If nothing matches, or occurrence is negative, the result is nullptr.
    for (const auto &item : page.items)
        if (item.name == name && occurrence-- == 0)
            return &item;
    return nullptr;
}

QStringList textsNamed(const PreparedPage &page, const QString &name)
{
    QStringList out;
    for (const auto &item : page.items)
        if (item.name == name)
            out << item.text;
    return out;
}

QStringList textsNamed(const PreparedReport &report, const QString &name)
{
    QStringList out;
    // Texts come page by page, in item order within each page.
    for (const auto &page : report.pages)
        out << textsNamed(page, name);
    return out;
}

namespace {

// The page's characters that are not spaces, with their indexes in the page's text.
struct PrintedCharacters {
    QString text;
    QList<int> indexes;
};

PrintedCharacters printedCharacters(QPdfDocument &pdf, int page)
{
    PrintedCharacters out;
    const QString text = pdf.getAllText(page).text();
    // For page text "a b\nc" the result is text "abc" with indexes 0, 2 and 4, which lead back to
    // each glyph's place in the PDF.
    for (int i = 0; i < text.size(); ++i)
        if (!text[i].isSpace()) {
            out.text += text[i];
            out.indexes << i;
        }
    return out;
}

// Every glyph of the run inside box, and all on one line: their ink shares a stripe of the page.
bool onOneLineInside(QPdfDocument &pdf, int page, const QList<int> &indexes, const QRectF &box)
{
    // Starts from the box's top and bottom and narrows toward the lowest glyph top and the highest
    // glyph bottom; the glyphs share a line when some stripe is left. Glyphs spanning 10–20 and
    // 12–22 leave 12–20, but a glyph at 25–35 moves the top to 25, past the bottom at 20, so the
    // result is false.
    double lowestTop = box.top();
    double highestBottom = box.bottom();
    for (const int index : indexes) {
        // Each glyph is the one-character selection at its index in the page text.
        const QRectF glyph = pdf.getSelectionAtIndex(page, index, 1).boundingRectangle();
        if (!box.contains(glyph))
            return false;
        lowestTop = qMax(lowestTop, glyph.top());
        highestBottom = qMin(highestBottom, glyph.bottom());
    }
    return lowestTop < highestBottom;
}

} // namespace

QString loadExportedPdf(Report &report, const QString &path, QPdfDocument &pdf)
{
    if (!report.exportPdf(path))
        return QStringLiteral("not exported: ") + report.lastError();
    if (pdf.load(path) != QPdfDocument::Error::None)
        return QStringLiteral("the PDF does not load");
    return QString();
}

QStringList memosNotWholeOnOneLine(QPdfDocument &pdf, int page, const std::vector<const PlacedItem *> &memos)
{
    // Memo rects are in pixels at 96 per inch and PDF glyph boxes are in points at 72 per inch, so
    // the factor is 0.75: a memo at x = 96 px sits at 72 pt.
    constexpr double pointsPerPx = 72.0 / 96.0;
    const PrintedCharacters printed = printedCharacters(pdf, page);
    QStringList out;
    for (const PlacedItem *memo : memos) {
        QString wanted = memo->text;
        // Whitespace is dropped because printedCharacters drops it from the page text too.
        wanted.remove(QRegularExpression(QStringLiteral("\\s")));
        const QRectF box(memo->rect.topLeft() * pointsPerPx, memo->rect.size() * pointsPerPx);
        bool whole = false;
        // Each occurrence of the text is tried in turn, since the same characters can appear
        // elsewhere on the page, and the search stops at the first run that fits. A memo whose
        // text is all whitespace leaves wanted empty, so it is always reported.
        for (qsizetype at = printed.text.indexOf(wanted); !whole && at >= 0 && !wanted.isEmpty();
             at = printed.text.indexOf(wanted, at + 1))
            whole = onOneLineInside(pdf, page, printed.indexes.mid(at, wanted.size()), box.adjusted(-0.3, -0.3, 0.3, 0.3));
        if (!whole)
            out << memo->name + QStringLiteral(": ") + memo->text;
    }
    return out;
}
