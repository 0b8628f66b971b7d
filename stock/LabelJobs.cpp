/*
 * Turns the selected samples into label print jobs that share one style, the key field goodsid and
 * one list.
 */
#include "LabelJobs.h"

namespace {

ReportJob LabelJob(int styleId, MemTable *list)
{
    ReportJob job;
    job.keyField = QStringLiteral("goodsid");
    job.list = list;
    job.markFlag = 1;
    job.styleId = styleId;
    return job;
}

} // namespace

std::vector<ReportJob> LabelJobs(int billKind, int styleId, const QList<qint64> &goodsIds, MemTable *list)
{
    std::vector<ReportJob> jobs;
    if (goodsIds.isEmpty())
        return jobs;
    // For a nonzero bill kind, each sample gets its own job with its goodsid as record id, so ids
    // 7 and 9 give two jobs.
    if (billKind != 0) {
        for (qint64 id : goodsIds) {
            ReportJob job = LabelJob(styleId, list);
            job.recordId = int(id);
            job.labelIds = {id};
            jobs.push_back(std::move(job));
        }
        return jobs;
    }
    ReportJob job = LabelJob(styleId, list);
    // Otherwise one job joins every id with "or": ids 7 and 9 give " a.goodsid=7 or a.goodsid=9".
    for (qint64 id : goodsIds)
        job.condition += (job.condition.isEmpty() ? QStringLiteral(" a.goodsid=") : QStringLiteral(" or a.goodsid="))
                         + QString::number(id);
    job.labelIds = goodsIds;
    jobs.push_back(std::move(job));
    return jobs;
}
