#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// Rich text objects: the text of their RTF document with bold, italic, underline and size;
// fonts, colours, tables and pictures are left out.
struct RichRun {
    QString text;           // paragraphs end in "\n"
    bool bold = false;
    bool italic = false;
    bool underline = false;
    double points = 0;      // 0: the object's own font size
};

std::vector<RichRun> parseRtf(const QByteArray &rtf);

// The RTF document inside a rich text object's PropData (the hex of its "RichEdit" property).
QByteArray richEditRtf(const QString &propDataHex);

// The runs as HTML for QTextDocument; every text is escaped, nothing refers outside.
QString richRunsToHtml(const std::vector<RichRun> &runs);
