#pragma once

#include "PreparedReport.h"

// Writes the report as PDF: vector text in embedded font subsets (searchable,
// Chinese included), one PDF page per report page, author, creator and producer
// "MOX", subject "MOX PDF export", no restrictions on printing, changing or copying.
bool exportPdf(const PreparedReport &report, const QString &path, QString *error);
QByteArray renderPdf(const PreparedReport &report, QString *error);
