#pragma once

#include "Services.h"

#include <vector>

class PrintEngine;
class QWidget;

// A label job up to its output: style and template on the UI thread, the data sets and
// pictures on a worker under the wait box of owner (none: no box), then title and marking on
// the UI thread. False when the job could not begin (the operator was told) or its owner
// closed during the fetch (nothing is marked then).
bool PrepareLabelJob(PrintEngine &engine, QWidget *owner, const ReportJob &job);

// Each job prepared and output before the next starts; a job that cannot begin ends the run.
void RunLabelJobs(PrintEngine &engine, QWidget *owner, const std::vector<ReportJob> &jobs);

// The sample list's "打印" in the label style styleId for the samples selected (in the order shown),
// as one job of the engine's (it waits for a job being served); owner owns list.
void PrintSampleLabels(PrintEngine &engine, QWidget *owner, int styleId, const QList<qint64> &goodsIds,
                       MemTable *list);
