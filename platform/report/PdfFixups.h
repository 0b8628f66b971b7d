#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// Corrections applied to the PDF bytes Qt writes, in place (no offset moves):
// - the document information (author, creator, producer, subject) Qt cannot set;
// - text mappings of glyphs a CJK font shares between an ideograph and a radical
//   or compatibility form: Qt maps such a glyph to the lower code point (入 as ⼊),
//   which makes the text unsearchable; the ideograph is put back.

struct PdfInfo {
    QString author;
    QString creator;
    QString producer;
    QString subject;
};

// Creator text to hand to QPdfWriter so that the information block has room for PdfInfo.
QString pdfInfoPlaceholder();

bool rewritePdfInfo(QByteArray &pdf, const PdfInfo &info);
void setPdfHeaderVersion(QByteArray &pdf, const char *version);   // "1.7": same length as Qt's "1.4"

// For the secondary code points among `codes` that Qt would write for their glyph (each the first
// code point of its glyph): the preferred code point sharing the glyph, from the given fonts, the
// first font that has one deciding. Preferred is the code point a form decomposes to (入 for the
// radical ⼊) when it shares the glyph, else the glyph's first code point that is not secondary.
QHash<char16_t, char16_t> sharedGlyphPreferences(const QStringList &families, const QSet<char16_t> &codes);
// The secondary code points of the PDF's text mappings put back to their preferred code points in
// the given fonts; the fonts are read only when the PDF holds a secondary code point.
void fixPdfTextMappings(QByteArray &pdf, const QStringList &families);
