#pragma once

#include "PreparedReport.h"
#include "ReportData.h"
#include "ReportFunctions.h"

#include <QDateTime>

#include <atomic>

// Bounds that keep a hostile or mistaken template from exhausting the client.
struct LayoutLimits {
    qint64 maxBandRows = 1'000'000;        // records (or RowCount) one data band may print
    int maxPages = 20'000;
    qint64 maxBytes = qint64(512) << 20;    // estimated size of the laid-out pages
};

// Shared with a layout running on another thread: how far it got, and a request to stop.
struct LayoutControl {
    std::atomic<int> pages{0};             // pages laid out so far, both passes counted
    std::atomic<bool> cancel{false};
};

// Lays the report out twice: the first pass counts the pages, the second fills
// in "total pages". `now` gives the values of Date and Time. A layout that passes
// a limit or is cancelled returns no pages and says why in `error`; so does one
// that prints nothing at all (nothingToPrintText()).
const QString &nothingToPrintText();

PreparedReport layoutReport(const ReportTemplate &report, const ReportData &data,
                            const ReportFunctions &functions, const QDateTime &now,
                            const LayoutLimits &limits = {}, LayoutControl *control = nullptr);
