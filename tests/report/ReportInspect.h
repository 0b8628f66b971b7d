#pragma once

#include "PreparedReport.h"
#include "ReportTemplate.h"

#include <QStringList>

#include <vector>

class QPdfDocument;
class Report;

// Readable views of templates and laid-out pages, for comparisons in tests.
QString describeObject(const ReportObject &o);
QStringList describeTemplate(const ReportTemplate &t);

const PlacedItem *itemNamed(const PreparedPage &page, const QString &name, int occurrence = 0);
QStringList textsNamed(const PreparedPage &page, const QString &name);
QStringList textsNamed(const PreparedReport &report, const QString &name);

// The prepared report written to path as a PDF and loaded into pdf; why not, or empty.
QString loadExportedPdf(Report &report, const QString &path, QPdfDocument &pdf);

// Those of memos (placed on the PDF's page `page`) whose text the PDF does not hold whole on one
// line inside the memo's box, as "name: text": a label broken onto a line that its box cuts off.
QStringList memosNotWholeOnOneLine(QPdfDocument &pdf, int page, const std::vector<const PlacedItem *> &memos);
