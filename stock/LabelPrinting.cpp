#include "LabelPrinting.h"

#include "LabelJobs.h"
#include "LocalStore.h"
#include "PrintEngine.h"

#include <QPointer>

void RunLabelJobs(PrintEngine &engine, const std::vector<ReportJob> &jobs)
{
    for (const ReportJob &job : jobs)
        if (!engine.RunJob(job, PrintJobKind::Label))
            return;
}

void PrintSampleLabels(PrintEngine &engine, QWidget *owner, int styleId, const QList<qint64> &goodsIds,
                       MemTable *list)
{
    const std::optional<PrintStyleRow> style = ReadPrintStyle(LocalStore::database(LocalFile::PrintCfg), styleId);
    std::vector<ReportJob> jobs = LabelJobs(style ? style->flag2 : 0, styleId, goodsIds, list);
    for (ReportJob &job : jobs)
        job.owner = owner;
    const QPointer<QWidget> window(owner);
    engine.Serve([&engine, window, owned = owner != nullptr, jobs] {
        if (!owned || window)   // waited for a job before it, and its window closed meanwhile
            RunLabelJobs(engine, jobs);
    });
}
