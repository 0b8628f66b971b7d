/*
 * Fetches sample thumbnails in parallel and writes them back into the rows they belong to.
 * PictureNamesOf collects keys and names index by index, FetchThumbnails returns one picture per
 * name in the same order, and WritePictures matches them up again by key. The worker threads and
 * the calling thread share an atomic index, and each claims the next name, so every slot of the
 * result is written by one thread.
 */
#include "GoodsThumbnails.h"

#include "HttpClient.h"
#include "JsonWriter.h"
#include "MemTable.h"
#include "Requests.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

QByteArray fetchOne(HttpClient &client, const QString &fileName)
{
    JsonObject body = CommonBody();
    body.add("fileflag", "1").add("fileuid", QStringLiteral("s_") + fileName);
    const std::optional<JsonFields> reply = PostJson(client, QStringLiteral("AA_GetFile/"), body);
    if (!reply)
        return QByteArray();
    return ReplyFileBytes(*reply);
}

}  // namespace

std::vector<QByteArray> FetchThumbnails(const QStringList &fileNames, int connections)
{
    std::vector<QByteArray> pictures(size_t(fileNames.size()));
    std::atomic<qsizetype> next{0};
    auto work = [&] {
        // Each worker has its own client; none is shared between threads.
        HttpClient client;
        for (qsizetype i = next++; i < fileNames.size(); i = next++)
            if (!fileNames[i].isEmpty())
                pictures[size_t(i)] = fetchOne(client, fileNames[i]);
    };
    const qsizetype wanted = std::count_if(fileNames.begin(), fileNames.end(), [](const QString &n) { return !n.isEmpty(); });
    // One thread per non-empty name, capped at connections, which counts as at least 1. Example: 3
    // names with connections 8 gives 3 threads; no names gives 0, and nothing runs.
    const int threads = int(std::clamp<qsizetype>(wanted, 0, std::max(1, connections)));
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(work);
    // The calling thread is the last worker, and it joins the others before the vector is
    // returned.
    if (threads > 0)
        work();
    for (std::thread &t : pool)
        t.join();
    return pictures;
}

RowPictureNames PictureNamesOf(const MemTable &rows, const QString &keyField)
{
    RowPictureNames of;
    if (!rows.isOpen() || !rows.hasField(u"picfile") || !rows.hasField(u"by_filename") || !rows.hasField(keyField))
        return of;
    for (int r = 0; r < rows.rowCount(); ++r) {
        // Every row is listed, including those with empty names; the fetch skips those.
        of.keys << rows.value(r, keyField).toLongLong();
        of.names << rows.value(r, u"by_filename").toString();
    }
    return of;
}

void WritePictures(MemTable &rows, const QString &keyField, const RowPictureNames &of,
                   const std::vector<QByteArray> &pictures)
{
    const int current = rows.recNo();
    for (qsizetype i = 0; i < of.keys.size() && size_t(i) < pictures.size(); ++i) {
        // Rows are found again by key, not position, so rows deleted meanwhile are skipped.
        if (pictures[size_t(i)].isEmpty() || !rows.locate(keyField, of.keys[i]))
            continue;
        rows.edit();
        rows.setFieldValue(u"picfile", pictures[size_t(i)]);
        rows.post();
    }
    if (current >= 0 && current < rows.rowCount())
        rows.setRecNo(current);
}
