#include "SliceDownload.h"

#include "Base64.h"
#include "HttpClient.h"
#include "JsonReply.h"
#include "JsonWriter.h"
#include "LoginState.h"
#include "Requests.h"

#include <memory>
#include <numeric>
#include <vector>

namespace {

constexpr int SliceTimeoutMs = 60000;

JsonObject rangeBody(const QString &fileUid, int getFlag, qint64 start, qint64 end)
{
    JsonObject body = CommonBody();
    body.add("fileflag", "1").add("fileuid", fileUid).add("getflag", getFlag).add("startpos", start).add("endpos", end);
    return body;
}

std::optional<JsonFields> postRange(const HttpClient &client, const JsonObject &body, const HttpProgress &progress = {})
{
    const HttpResult result = client.post(BaseUrl + QStringLiteral("AA_GetFile_Thread/"), body.toJson(),
                                          {{"LoginGuid", LoginGuid.toUtf8()}}, progress);
    if (!result.ok)
        return std::nullopt;
    return readReplyObject(result.body);
}

// The length of the text that a JSON string's text stands for: an escape is one character.
qint64 unescapedLength(QByteArrayView json)
{
    qint64 length = 0;
    for (qsizetype i = 0; i < json.size(); ++i, ++length)
        if (json[i] == '\\')
            i += i + 1 < json.size() && json[i + 1] == 'u' ? 5 : 1;
    return length;
}

} // namespace

std::array<SliceRange, SliceCount> SliceRanges(qint64 size)
{
    std::array<SliceRange, SliceCount> ranges;
    const qint64 part = std::max<qint64>(size, 0) / SliceCount;
    for (int k = 0; k < SliceCount; ++k) {
        ranges[k].Start = k * part;
        ranges[k].End = k < SliceCount - 1 ? ranges[k].Start + part : std::max<qint64>(size, 0);
    }
    return ranges;
}

std::optional<QByteArray> JoinSlices(const std::array<SliceRange, SliceCount> &ranges,
                                     const std::array<QByteArray, SliceCount> &parts)
{
    QByteArray json;
    json.reserve(std::accumulate(parts.begin(), parts.end(), qsizetype(0),
                                 [](qsizetype n, const QByteArray &part) { return n + part.size(); }));
    for (int k = 0; k < SliceCount; ++k) {
        if (unescapedLength(parts[k]) != ranges[k].End - ranges[k].Start)
            return std::nullopt;
        json += parts[k];
    }
    std::optional<QByteArray> bytes = DecodeJsonBase64(json);
    if (!bytes || bytes->isEmpty())
        return std::nullopt;
    return bytes;
}

HttpClient SliceClient()
{
    HttpClient client;
    for (const char *name : {"Accept", "Accept-Charset", "Accept-Encoding", "Accept-Language", "Content-Type"})
        client.removeHeader(name);
    client.setConnectTimeout(SliceTimeoutMs);
    client.setResponseTimeout(SliceTimeoutMs);
    return client;
}

qint64 FetchBase64Length(const QString &fileUid)
{
    try {
        const std::optional<JsonFields> reply = postRange(SliceClient(), rangeBody(fileUid, 0, 0, 0));
        return reply ? ReplyDecimal(reply->text(u"filesize")).value_or(0) : 0;
    } catch (...) {
        return 0;
    }
}

TDownloadThread::TDownloadThread(const QString &fileUid, qint64 rangeStart, qint64 rangeEnd, int partIndex,
                                 std::function<bool()> onCheckAbort)
    : PartIndex(partIndex), RangeStart(rangeStart), RangeEnd(rangeEnd), FileUid(fileUid),
      OnCheckAbort(std::move(onCheckAbort))
{
}

void TDownloadThread::run()
{
    try {
        const HttpProgress PartReceiveData = [this](qint64, qint64) { return !OnCheckAbort(); };
        const std::optional<JsonFields> reply =
            postRange(SliceClient(), rangeBody(FileUid, 1, RangeStart, RangeEnd), PartReceiveData);
        if (reply && !OnCheckAbort())
            Part = reply->jsonText(u"filecontent").value_or(QByteArrayView()).toByteArray();
    } catch (...) {
        Part.clear();
    }
}

std::optional<QByteArray> DownloadInSlices(const QString &fileUid, const std::atomic_bool &cancel)
{
    const auto ranges = SliceRanges(FetchBase64Length(fileUid));
    if (ranges.back().End == 0 || cancel)
        return std::nullopt;
    std::vector<std::unique_ptr<TDownloadThread>> threads;
    for (int k = 0; k < SliceCount; ++k)
        threads.push_back(std::make_unique<TDownloadThread>(fileUid, ranges[k].Start, ranges[k].End, k,
                                                            [&cancel] { return cancel.load(); }));
    for (auto &t : threads)
        t->start();
    std::array<QByteArray, SliceCount> parts;
    for (auto &t : threads) {
        t->wait();
        parts[t->PartIndex] = t->Part;
    }
    if (cancel)
        return std::nullopt;
    return JoinSlices(ranges, parts);
}
