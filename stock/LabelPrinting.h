#pragma once

#include "Services.h"

class PrintEngine;
class QWidget;

// The sample list's "打印" in the label style styleId for the samples selected (in the order shown),
// as one job of the engine's (it waits for a job being served); owner owns list.
void PrintSampleLabels(PrintEngine &engine, QWidget *owner, int styleId, const QList<qint64> &goodsIds,
                       MemTable *list);
