#include "PdfFixups.h"

#include <QFont>
#include <QRawFont>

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

void addFontPreferences(const QString &family, QHash<char16_t, char16_t> &out)
{
    QFont font(family);
    font.setPixelSize(32);
    const QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid())
        return;
    QList<QChar> chars;
    for (uint c = 1; c < 0x10000; ++c)
        if (c < 0xD800 || c > 0xDFFF)
            chars.append(QChar(char16_t(c)));
    QList<quint32> glyphs(chars.size());
    int count = int(chars.size());
    if (!raw.glyphIndexesForChars(chars.constData(), int(chars.size()), glyphs.data(), &count))
        return;
    QHash<quint32, char16_t> firstByGlyph;      // what Qt writes
    QHash<quint32, char16_t> preferredByGlyph;  // the first code point that is not secondary
    for (int i = 0; i < count; ++i) {
        if (glyphs[i] == 0)
            continue;
        const char16_t c = chars[i].unicode();
        if (!firstByGlyph.contains(glyphs[i]))
            firstByGlyph.insert(glyphs[i], c);
        if (!isSecondary(c) && !preferredByGlyph.contains(glyphs[i]))
            preferredByGlyph.insert(glyphs[i], c);
    }
    for (auto it = firstByGlyph.cbegin(); it != firstByGlyph.cend(); ++it)
        if (isSecondary(it.value()) && preferredByGlyph.contains(it.key()) && !out.contains(it.value()))
            out.insert(it.value(), preferredByGlyph.value(it.key()));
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

void replaceHex4(QByteArray &s, int at, const QHash<char16_t, char16_t> &preferred)
{
    if (!isHex4(s, at))
        return;
    const char16_t c = char16_t(s.mid(at + 1, 4).toUInt(nullptr, 16));
    const auto it = preferred.constFind(c);
    if (it == preferred.constEnd())
        return;
    s.replace(at + 1, 4, QByteArray::number(uint(it.value()), 16).rightJustified(4, '0').toUpper());
}

// One line of a "bfchar" (<glyph> <text>) or "bfrange" section (<first> <last> [<text>...] or
// <first> <last> <text>, a run counting up from <text>, which is left alone unless it is one glyph).
void fixMappingLine(QByteArray &pdf, int begin, int end, int sourceCodes, const QHash<char16_t, char16_t> &preferred)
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
        replaceHex4(pdf, codes[k], preferred);
}

void fixCMap(QByteArray &pdf, int begin, int end, const QHash<char16_t, char16_t> &preferred)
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
            fixMappingLine(pdf, lineStart, lineEnd, sourceCodes, preferred);
        lineStart = lineEnd + 1;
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

QHash<char16_t, char16_t> sharedGlyphPreferences(const QStringList &families)
{
    QHash<char16_t, char16_t> out;
    for (const QString &f : families)
        addFontPreferences(f, out);
    return out;
}

void fixPdfTextMappings(QByteArray &pdf, const QHash<char16_t, char16_t> &preferred)
{
    int from = 0;
    for (;;) {
        const int begin = pdf.indexOf("begincmap", from);
        if (begin < 0)
            return;
        const int end = pdf.indexOf("endcmap", begin);
        if (end < 0)
            return;
        fixCMap(pdf, begin, end, preferred);
        from = end;
    }
}
