#include "LabelPrinting.h"

#include "InputBlock.h"
#include "LabelJobs.h"
#include "LocalStore.h"
#include "PrintEngine.h"
#include "WaitLoading1.h"
#include "Worker.h"

#include <QEventLoop>
#include <QPointer>

namespace {

const QString LabelWaitText = QStringLiteral("正在加载打印报表，请稍候......");

// Runs fetch on a worker while the UI thread keeps serving events, and returns when it ended.
// No input reaches any window meanwhile: the job's window is disabled under the wait box,
// and no other window's command may start a job on the engine's data sets.
void FetchOnWorker(PrintEngine &engine)
{
    InputBlock block;
    QEventLoop loop;
    QPointer<QEventLoop> waiting(&loop);
    StartWorker([&engine, waiting] {
        struct Done {
            QPointer<QEventLoop> loop;
            ~Done() { QMetaObject::invokeMethod(loop, &QEventLoop::quit, Qt::QueuedConnection); }
        } done{waiting};
        engine.FetchData(true);
    });
    loop.exec();
}

} // namespace

bool PrepareLabelJob(PrintEngine &engine, QWidget *owner, const ReportJob &job)
{
    if (!engine.BeginJob(job))
        return false;
    const QPointer<QWidget> waiting(owner);
    if (waiting)
        ShowFormWait(waiting, true, LabelWaitText);
    FetchOnWorker(engine);
    if (waiting)
        ShowFormWait(waiting, false, LabelWaitText);
    if (engine.JobCancelled())
        return false;
    engine.FinishLabelJob();
    return true;
}

void RunLabelJobs(PrintEngine &engine, QWidget *owner, const std::vector<ReportJob> &jobs)
{
    for (const ReportJob &job : jobs) {
        if (!PrepareLabelJob(engine, owner, job))
            return;
        engine.Output();
    }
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
            RunLabelJobs(engine, window, jobs);
    });
}
