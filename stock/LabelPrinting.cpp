/*
 * Reads the style's bill kind from the local print configuration, builds the label jobs, gives
 * each the owner window and hands them all to the engine at once.
 */
#include "LabelPrinting.h"

#include "LabelJobs.h"
#include "LocalStore.h"
#include "PrintEngine.h"

void PrintSampleLabels(PrintEngine &engine, QWidget *owner, int styleId, const QList<qint64> &goodsIds,
                       MemTable *list)
{
    const std::optional<PrintStyleRow> style = ReadPrintStyle(LocalStore::database(LocalFile::PrintCfg), styleId);
    // An unknown style counts as kind 0, which gives one combined job.
    std::vector<ReportJob> jobs = LabelJobs(style ? style->flag2 : 0, styleId, goodsIds, list);
    for (ReportJob &job : jobs)
        job.owner = owner;
    engine.PrintLabelReports(jobs);
}
