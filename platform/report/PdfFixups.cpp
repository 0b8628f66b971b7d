#include "PdfFixups.h"

#include <QFont>
#include <QRawFont>
#include <QSet>

#include <functional>

QString pdfInfoPlaceholder()
{
    return QString(120, QLatin1Char(' '));
}

namespace {

// PDF text string: UTF-16BE with byte-order mark, "(", ")" and "\" escaped.
QByteArray pdfString(const QString &text)
{
    QByteArray out = "(";
    QByteArray raw("\xFE\xFF", 2);
    for (QChar c : text) {
        raw.append(char(c.unicode() >> 8));
        raw.append(char(c.unicode() & 0xFF));
    }
    for (char b : raw) {
        if (b == '(' || b == ')' || b == '\\')
            out.append('\\');
        out.append(b);
    }
    out.append(')');
    return out;
}

// The string value that starts at `open` ("("), with its parentheses; empty if malformed.
QByteArray stringAt(const QByteArray &pdf, int open)
{
    int depth = 0;
    for (int i = open; i < pdf.size(); ++i) {
        const char c = pdf.at(i);
        if (c == '\\') {
            ++i;
            continue;
        }
        if (c == '(')
            ++depth;
        else if (c == ')' && --depth == 0)
            return pdf.mid(open, i - open + 1);
    }
    return {};
}

QByteArray entryValue(const QByteArray &dict, const char *key)
{
    const int at = dict.indexOf(key);
    if (at < 0)
        return {};
    const int open = dict.indexOf('(', at);
    return open < 0 ? QByteArray() : stringAt(dict, open);
}

bool isSecondary(char16_t c)
{
    return c < 0x20 || (c >= 0x2E80 && c <= 0x2FDF) || (c >= 0x3190 && c <= 0x319F) || (c >= 0x31C0 && c <= 0x31EF)
        || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE10 && c <= 0xFE1F) || (c >= 0xFE30 && c <= 0xFE4F);
}

quint32 glyphOf(const QRawFont &font, char16_t c)
{
    const QChar ch(c);
    quint32 glyph = 0;
    int count = 1;
    return font.glyphIndexesForChars(&ch, 1, &glyph, &count) && count == 1 ? glyph : 0;
}

// The codes that decompose to one code point drawn with their glyph (a radical or compatibility
// ideograph and the ideograph it stands for) get that code point; the others are given back.
QSet<char16_t> addDecompositions(const QRawFont &font, const QSet<char16_t> &codes, QHash<char16_t, char16_t> &out)
{
    QSet<char16_t> rest;
    for (char16_t c : codes) {
        if (out.contains(c))
            continue;
        const QString decomposed = QChar(c).decomposition();
        const quint32 glyph = glyphOf(font, c);
        if (decomposed.size() == 1 && !isSecondary(decomposed[0].unicode()) && glyph != 0
            && glyphOf(font, decomposed[0].unicode()) == glyph)
            out.insert(c, decomposed[0].unicode());
        else
            rest.insert(c);
    }
    return rest;
}

// For each of `codes` (secondary code points) that is the first code point of its glyph in the
// family's font, as Qt writes that glyph's text: the code point it decomposes to when that one
// has its glyph, else the first code point of the glyph that is not secondary. Codes already in
// `out` are left as they are.
void addFontPreferences(const QString &family, const QSet<char16_t> &wanted, QHash<char16_t, char16_t> &out)
{
    QFont font(family);
    font.setPixelSize(32);
    const QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid())
        return;
    // The rest are looked for through the font's code points.
    const QSet<char16_t> codes = addDecompositions(raw, wanted, out);
    // Per glyph of a code asked about: its first code point, and its first one not secondary.
    struct Codes {
        char16_t first = 0;
        char16_t preferred = 0;
    };
    QHash<quint32, Codes> byGlyph;
    for (char16_t c : codes)
        if (const quint32 glyph = glyphOf(raw, c); glyph != 0)
            byGlyph.insert(glyph, Codes());
    // In rising order, a block at a time, until every glyph has its preferred code point (its
    // first one is met no later).
    constexpr uint kBlock = 4096;
    qsizetype open = byGlyph.size();
    QList<QChar> chars;
    QList<quint32> glyphs(kBlock);
    for (uint from = 1; from < 0x10000 && open > 0; from += kBlock) {
        chars.clear();
        for (uint c = from; c < qMin(from + kBlock, 0x10000u); ++c)
            if (c < 0xD800 || c > 0xDFFF)
                chars.append(QChar(char16_t(c)));
        int count = int(chars.size());
        if (!raw.glyphIndexesForChars(chars.constData(), count, glyphs.data(), &count))
            return;
        for (int i = 0; i < count; ++i) {
            const auto it = byGlyph.find(glyphs[i]);
            if (it == byGlyph.end())
                continue;
            const char16_t c = chars[i].unicode();
            if (it->first == 0)
                it->first = c;
            if (it->preferred == 0 && !isSecondary(c)) {
                it->preferred = c;
                --open;
            }
        }
    }
    for (const Codes &g : std::as_const(byGlyph))
        if (codes.contains(g.first) && g.preferred != 0 && !out.contains(g.first))
            out.insert(g.first, g.preferred);
}

bool isHex4(const QByteArray &s, int at)
{
    if (at < 0 || at + 6 > s.size() || s.at(at) != '<' || s.at(at + 5) != '>')
        return false;
    for (int i = 1; i <= 4; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(s.at(at + i))))
            return false;
    return true;
}

char16_t hex4Code(const QByteArray &s, int at)
{
    return char16_t(s.mid(at + 1, 4).toUInt(nullptr, 16));
}

void replaceHex4(QByteArray &s, int at, char16_t code)
{
    s.replace(at + 1, 4, QByteArray::number(uint(code), 16).rightJustified(4, '0').toUpper());
}

// Where each text code of the mappings is written (the "<" of its <XXXX>).
using MappedCodeVisitor = std::function<void(int at)>;

// One line of a "bfchar" (<glyph> <text>) or "bfrange" section (<first> <last> [<text>...] or
// <first> <last> <text>, a run counting up from <text>, which is left alone unless it is one glyph).
void visitMappingLine(const QByteArray &pdf, int begin, int end, int sourceCodes, const MappedCodeVisitor &visit)
{
    QList<int> codes;
    for (int i = begin; i < end; ++i)
        if (isHex4(pdf, i)) {
            codes.append(i);
            i += 5;
        }
    if (codes.size() <= sourceCodes)
        return;
    const bool isArray = pdf.indexOf('[', begin) >= 0 && pdf.indexOf('[', begin) < end;
    if (sourceCodes == 2 && !isArray && pdf.mid(codes[0], 6) != pdf.mid(codes[1], 6))
        return;
    for (int k = sourceCodes; k < codes.size(); ++k)
        visit(codes[k]);
}

void visitCMap(const QByteArray &pdf, int begin, int end, const MappedCodeVisitor &visit)
{
    int sourceCodes = 0;
    int lineStart = begin;
    while (lineStart < end) {
        int lineEnd = pdf.indexOf('\n', lineStart);
        if (lineEnd < 0 || lineEnd > end)
            lineEnd = end;
        const QByteArray line = pdf.mid(lineStart, lineEnd - lineStart);
        if (line.endsWith("beginbfrange"))
            sourceCodes = 2;
        else if (line.endsWith("beginbfchar"))
            sourceCodes = 1;
        else if (line.startsWith("endbf"))
            sourceCodes = 0;
        else if (sourceCodes > 0)
            visitMappingLine(pdf, lineStart, lineEnd, sourceCodes, visit);
        lineStart = lineEnd + 1;
    }
}

// Every text code of every text mapping (ToUnicode CMap) in the PDF. Codes are replaced in place,
// by codes of the same length.
void visitMappedCodes(const QByteArray &pdf, const MappedCodeVisitor &visit)
{
    int from = 0;
    for (;;) {
        const int begin = pdf.indexOf("begincmap", from);
        if (begin < 0)
            return;
        const int end = pdf.indexOf("endcmap", begin);
        if (end < 0)
            return;
        visitCMap(pdf, begin, end, visit);
        from = end;
    }
}

} // namespace

bool rewritePdfInfo(QByteArray &pdf, const PdfInfo &info)
{
    const int producer = pdf.indexOf("/Producer (");
    if (producer < 0)
        return false;
    const int begin = pdf.lastIndexOf("<<", producer);
    const int end = pdf.indexOf(">>", producer + int(entryValue(pdf.mid(producer), "/Producer").size()));
    if (begin < 0 || end < 0)
        return false;
    const QByteArray dict = pdf.mid(begin + 2, end - begin - 2);
    QByteArray fresh = "\n";
    if (const QByteArray title = entryValue(dict, "/Title"); !title.isEmpty())
        fresh += "/Title " + title + "\n";
    fresh += "/Author " + pdfString(info.author) + "\n";
    fresh += "/Creator " + pdfString(info.creator) + "\n";
    fresh += "/Producer " + pdfString(info.producer) + "\n";
    fresh += "/Subject " + pdfString(info.subject) + "\n";
    if (const QByteArray date = entryValue(dict, "/CreationDate"); !date.isEmpty())
        fresh += "/CreationDate " + date + "\n";
    if (fresh.size() > dict.size())
        return false;
    fresh.append(QByteArray(dict.size() - fresh.size(), ' '));
    pdf.replace(begin + 2, dict.size(), fresh);
    return true;
}

void setPdfHeaderVersion(QByteArray &pdf, const char *version)
{
    if (pdf.startsWith("%PDF-") && pdf.size() > 8 && qstrlen(version) == 3)
        pdf.replace(5, 3, version);
}

QHash<char16_t, char16_t> sharedGlyphPreferences(const QStringList &families, const QSet<char16_t> &codes)
{
    QHash<char16_t, char16_t> out;
    QSet<char16_t> secondary;
    for (char16_t c : codes)
        if (isSecondary(c))
            secondary.insert(c);
    if (secondary.isEmpty())
        return out;
    for (const QString &f : families)
        addFontPreferences(f, secondary, out);
    return out;
}

void fixPdfTextMappings(QByteArray &pdf, const QStringList &families)
{
    QSet<char16_t> codes;
    visitMappedCodes(pdf, [&](int at) { codes.insert(hex4Code(pdf, at)); });
    // Most documents hold no secondary code point, and then no font is read.
    const QHash<char16_t, char16_t> preferred = sharedGlyphPreferences(families, codes);
    if (preferred.isEmpty())
        return;
    visitMappedCodes(pdf, [&](int at) {
        if (const auto it = preferred.constFind(hex4Code(pdf, at)); it != preferred.constEnd())
            replaceHex4(pdf, at, *it);
    });
}
