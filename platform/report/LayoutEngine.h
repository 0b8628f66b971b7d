#pragma once

#include "PreparedReport.h"
#include "ReportData.h"
#include "ReportFunctions.h"

#include <QDateTime>

// Lays the report out twice: the first pass counts the pages, the second fills
// in "total pages". `now` gives the values of Date and Time.
PreparedReport layoutReport(const ReportTemplate &report, const ReportData &data,
                            const ReportFunctions &functions, const QDateTime &now);
