#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The documents the document viewer shows, read from their bytes without any other file.

// A text file: UTF-8 (with or without its mark) or UTF-16 with its mark, else GB18030.
QString DecodeTextFile(const QByteArray &bytes);
// An HTML file in the charset its meta tag (or its mark) names; the encoding of a text file otherwise.
QString DecodeHtmlFile(const QByteArray &bytes);
// A Word 2007 document as HTML: its paragraphs and tables, their text only. Nothing for a
// broken or oversized archive.
std::optional<QString> DocxToHtml(const QByteArray &bytes);
// An RTF document's text: paragraphs, tabs, \'hh bytes in the document's code page and \u
// escapes; groups that hold no text (fonts, colours, pictures, \* destinations) are left out.
// Nothing for a file that is no RTF.
std::optional<QString> RtfToText(const QByteArray &bytes);
