#include "LabelPrinting.h"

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
void FetchOnWorker(PrintEngine &engine)
{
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
    if (owner)
        ShowFormWait(owner, true, LabelWaitText);
    FetchOnWorker(engine);
    if (owner)
        ShowFormWait(owner, false, LabelWaitText);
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
    RunLabelJobs(engine, owner, LabelJobs(style ? style->flag2 : 0, styleId, goodsIds, list));
}
