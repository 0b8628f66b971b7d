#pragma once

#include "Services.h"

#include <vector>

class PrintEngine;
class QWidget;

// The label jobs of one command, each output before the next starts; the first that does not
// reach its output ends the command.
void RunLabelJobs(PrintEngine &engine, const std::vector<ReportJob> &jobs);

// The sample list's "打印" in the label style styleId for the samples selected (in the order shown),
// as one job of the engine's (it waits for a job being served); owner owns list.
void PrintSampleLabels(PrintEngine &engine, QWidget *owner, int styleId, const QList<qint64> &goodsIds,
                       MemTable *list);
