#pragma once

#include "Services.h"

#include <vector>

// The label jobs of samples selected in the order shown (goodsid). A style whose bill kind
// (printcfg flag2) is not 0 prints one job per sample with its goodsid; any other one job for
// all of them, record id 0 and the condition " a.goodsid=1 or a.goodsid=2 ...". Each job
// names the samples it prints, so that each is counted once.
std::vector<ReportJob> LabelJobs(int billKind, int styleId, const QList<qint64> &goodsIds, MemTable *list);
