#pragma once

#include <QByteArray>
#include <QString>
#include <QTextDocument>
#include <QTextOption>

#include <memory>

// The documents the document viewer shows, read from their bytes without any other file. All
// of it runs on any thread: the viewer reads on its worker and only shows on the UI thread.

// What the viewer lays out is bounded: a longer document shows its beginning. One paragraph of
// this many characters takes about a second to lay out.
constexpr qsizetype MaxShownCharacters = 200000;

// "文件内容过长，仅显示前" n "个字符。"
QString ShownBeginningText(qsizetype characters);

// A text file: UTF-8 (with or without its mark) or UTF-16 with its mark, else GB18030.
QString DecodeTextFile(const QByteArray &bytes);
// An HTML file in the charset its meta tag (or its mark) names; the encoding of a text file otherwise.
QString DecodeHtmlFile(const QByteArray &bytes);

// A Word 2007 or RTF document as HTML: paragraphs, tables, and runs bold, italic, underlined or
// of their own size, with at most limit characters of text.
struct RichText {
    QString html;
    bool cut = false;   // the document holds more than limit characters
    QString failure;    // why the file cannot be read; html is empty then
};
RichText DocxToRichText(const QByteArray &bytes, qsizetype limit = MaxShownCharacters);
// Groups that hold no text (fonts, colours, pictures, \* destinations) are left out; \'hh bytes
// are read in the document's code page, \u escapes as the characters they stand for.
RichText RtfToRichText(const QByteArray &bytes, qsizetype limit = MaxShownCharacters);

// A file as the document viewer shows it, by its filetype (".TXT", ".HTM", ".HTML", ".DOCX",
// ".RTF", in any case). The document never reaches outside itself: no pictures, style sheets or
// links are loaded.
struct ViewedDocument {
    std::unique_ptr<QTextDocument> document;   // null when the file cannot be shown
    QString note;   // why not, or that only the beginning is shown; empty otherwise
    // Lines break between words, unless the text holds a run too long for that: finding where
    // such a run may break grows with the square of its length, so it breaks anywhere.
    QTextOption::WrapMode wrapMode = QTextOption::WrapAtWordBoundaryOrAnywhere;
};
ViewedDocument ReadViewedDocument(const QByteArray &bytes, const QString &fileType,
                                  qsizetype limit = MaxShownCharacters);
