#pragma once

#include "PreparedReport.h"
#include "ReportTemplate.h"

#include <QStringList>

// Readable views of templates and laid-out pages, for comparisons in tests.
QString describeObject(const ReportObject &o);
QStringList describeTemplate(const ReportTemplate &t);

const PlacedItem *itemNamed(const PreparedPage &page, const QString &name, int occurrence = 0);
QStringList textsNamed(const PreparedPage &page, const QString &name);
QStringList textsNamed(const PreparedReport &report, const QString &name);
