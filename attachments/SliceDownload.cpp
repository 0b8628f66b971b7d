/*
 * Downloads a file's Base64 text in SliceCount parallel ranges and decodes it into bytes as the
 * slices arrive. DownloadInSlices asks for the text's length, splits it with SliceRanges, runs one
 * TDownloadThread per range, waits for them all, and takes the bytes from the shared
 * SliceAssembly. Each slice decodes its whole four-character groups straight into the output.
 * Characters of groups cut by a range boundary wait in shared_ until finish decodes them, with
 * mutex_ guarding what the threads share.
 */
#include "SliceDownload.h"

#include "Base64.h"
#include "HttpClient.h"
#include "JsonReply.h"
#include "JsonWriter.h"
#include "LoginState.h"
#include "Requests.h"

#include <memory>
#include <vector>

namespace {

constexpr int SliceTimeoutMs = 60000;

JsonObject rangeBody(const QString &fileUid, int getFlag, qint64 start, qint64 end)
{
    JsonObject body = CommonBody();
    // Sent with getflag 0 and an empty range to learn the length, and with getflag 1 and a slice's
    // range for its characters.
    body.add("fileflag", "1").add("fileuid", fileUid).add("getflag", getFlag).add("startpos", start).add("endpos", end);
    return body;
}

HttpResult postRange(const HttpClient &client, const JsonObject &body, const HttpProgress &progress = {})
{
    return client.post(BaseUrl + QStringLiteral("AA_GetFile_Thread/"), body.toJson(), {{"LoginGuid", LoginGuid.toUtf8()}},
                       progress);
}

std::optional<JsonFields> replyOf(const HttpResult &result)
{
    return result.ok ? readReplyObject(result.body) : std::nullopt;
}

// A slice's text as it stands in its JSON string, with the escapes of a server that writes them
// undone.
std::optional<QByteArray> plainText(QByteArrayView json)
{
    if (!json.contains('\\'))
        return json.toByteArray();
    QByteArray text;
    text.reserve(json.size());
    for (qsizetype i = 0; i < json.size(); ++i) {
        if (json[i] != '\\') {
            text += json[i];
        } else if (i + 1 < json.size() && json[i + 1] == '/') {
            text += '/';
            ++i;
        } else {
            return std::nullopt;   // Base64 needs no other escape
        }
    }
    return text;
}

} // namespace

std::array<SliceRange, SliceCount> SliceRanges(qint64 size)
{
    std::array<SliceRange, SliceCount> ranges;
    // Every range but the last gets size / SliceCount characters; the last also takes the
    // remainder. A negative size gives empty ranges.
    const qint64 part = std::max<qint64>(size, 0) / SliceCount;
    for (int k = 0; k < SliceCount; ++k) {
        ranges[k].Start = k * part;
        ranges[k].End = k < SliceCount - 1 ? ranges[k].Start + part : std::max<qint64>(size, 0);
    }
    return ranges;
}

SliceAssembly::SliceAssembly(qint64 textLength) : length_(std::max<qint64>(textLength, 0))
{
    // Each 4 characters decode to at most 3 bytes; the 3 extra bytes cover a length that is not a
    // multiple of 4, and finish truncates to what was written.
    file_ = QByteArray(qsizetype(length_ / 4 * 3 + 3), Qt::Uninitialized);
}

bool SliceAssembly::add(const SliceRange &range, QByteArrayView json)
{
    // The common case, a server that escapes nothing, decodes from the reply where it arrived.
    std::optional<QByteArray> unescaped;
    QByteArrayView text = json;
    if (json.contains('\\')) {
        unescaped = plainText(json);
        text = unescaped ? QByteArrayView(*unescaped) : QByteArrayView();
    }
    // A slice is taken only when its characters exactly fill its range and any escapes could be
    // undone.
    const bool fits = range.Start >= 0 && range.End <= length_ && text.size() == range.End - range.Start
                      && (unescaped || !json.contains('\\'));
    // E.g. range [6, 17): the whole groups 8 to 16 are decoded here, while characters 6–7 and 16
    // belong to groups shared with the neighbouring ranges.
    const qint64 firstWhole = (range.Start + 3) / 4 * 4;
    const qint64 lastWhole = range.End / 4 * 4;
    bool ok = fits;
    if (ok && firstWhole < lastWhole)
        ok = decodeGroups(firstWhole, lastWhole, text.sliced(firstWhole - range.Start, lastWhole - firstWhole));
    // decodeGroups ran outside this lock, writing only its own bytes of file_.
    std::lock_guard lock(mutex_);
    if (!ok) {
        failed_ = true;
        return false;
    }
    if (firstWhole >= lastWhole) {
        shareCharacters(range.Start, text);
    } else {
        shareCharacters(range.Start, text.first(firstWhole - range.Start));
        shareCharacters(lastWhole, text.sliced(lastWhole - range.Start));
    }
    // arrived_ counts characters, so finish can tell that every range came.
    arrived_ += text.size();
    return true;
}

// Whole groups [from, to) of the text: only the last group of the whole text may be short.
bool SliceAssembly::decodeGroups(qint64 from, qint64 to, QByteArrayView text)
{
    char *const out = file_.data() + from / 4 * 3;
    const qint64 expected = (to - from) / 4 * 3;
    const std::optional<qsizetype> written = DecodeJsonBase64To(text, out, out + expected);
    // Only the group that ends the whole text may come up short, by at most two bytes.
    if (!written || (*written != expected && (to != length_ || *written < expected - 2)))
        return false;
    std::lock_guard lock(mutex_);
    decoded_ += *written;
    return true;
}

// Characters from the text's position `from` on that belong to groups shared with another range.
void SliceAssembly::shareCharacters(qint64 from, QByteArrayView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qint64 at = from + i;
        // Groups are keyed by their first position: characters 6 and 7 land in chars[2] and
        // chars[3] of group 4.
        SharedGroup &group = shared_[at / 4 * 4];
        group.chars[size_t(at % 4)] = text[i];
        ++group.count;
    }
}

std::optional<QByteArray> SliceAssembly::finish()
{
    std::lock_guard lock(mutex_);
    if (failed_ || length_ == 0 || arrived_ != length_)
        return std::nullopt;
    for (const auto &[start, group] : shared_) {
        // Only the group at the end may hold fewer than 4 characters; every shared group must be
        // complete.
        const qint64 chars = std::min<qint64>(4, length_ - start);
        if (group.count != chars)
            return std::nullopt;
        char *const out = file_.data() + start / 4 * 3;
        const std::optional<qsizetype> written =
            DecodeJsonBase64To(QByteArrayView(group.chars.data(), chars), out, out + 3);
        if (!written || (*written != 3 && start + 4 < length_))
            return std::nullopt;
        decoded_ += *written;
    }
    if (decoded_ == 0)
        return std::nullopt;
    file_.truncate(qsizetype(decoded_));
    // file_ is moved out, so the bytes can be taken once.
    return std::move(file_);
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

Base64Length FetchBase64Length(const QString &fileUid)
{
    HttpResult result;
    std::optional<JsonFields> reply;
    try {
        result = postRange(SliceClient(), rangeBody(fileUid, 0, 0, 0));
        reply = replyOf(result);
        // A non-empty msg, a missing or non-positive filesize, or an exception all leave length 0,
        // so the failure text is returned.
        const qint64 length = reply && reply->text(u"msg").value_or(QString()).isEmpty()
                                  ? ReplyDecimal(reply->text(u"filesize")).value_or(0)
                                  : 0;
        if (length > 0)
            return {length, true, QString()};
    } catch (...) {
        reply.reset();   // an answer that cannot be read
    }
    return {0, result.ok, FileReadFailure(result, reply)};
}

TDownloadThread::TDownloadThread(const QString &fileUid, qint64 rangeStart, qint64 rangeEnd, int partIndex,
                                 std::function<bool()> onCheckAbort, SliceAssembly &assembly)
    : PartIndex(partIndex), RangeStart(rangeStart), RangeEnd(rangeEnd), FileUid(fileUid),
      OnCheckAbort(std::move(onCheckAbort)), Assembly(assembly)
{
}

void TDownloadThread::run()
{
    try {
        // Progress reports the negation of the abort check, so it turns false once the download is
        // cancelled.
        const HttpProgress PartReceiveData = [this](qint64, qint64) { return !OnCheckAbort(); };
        const std::optional<JsonFields> reply =
            replyOf(postRange(SliceClient(), rangeBody(FileUid, 1, RangeStart, RangeEnd), PartReceiveData));
        // A slice that failed or was cancelled is never added, so arrived_ falls short and finish
        // gives nothing.
        if (reply && !OnCheckAbort())
            Assembly.add({RangeStart, RangeEnd}, reply->jsonText(u"filecontent").value_or(QByteArrayView()));
    } catch (...) {
        // the slice stays missing, which fails the whole file
    }
}

FileFetch DownloadInSlices(const QString &fileUid, const std::atomic_bool &cancel)
{
    const Base64Length size = FetchBase64Length(fileUid);
    const qint64 length = size.length;
    const auto ranges = SliceRanges(length);
    if (cancel)
        return {};
    if (length <= 0)
        return {size.answered, {}, size.failure};
    SliceAssembly assembly(length);
    std::vector<std::unique_ptr<TDownloadThread>> threads;
    for (int k = 0; k < SliceCount; ++k)
        threads.push_back(std::make_unique<TDownloadThread>(fileUid, ranges[k].Start, ranges[k].End, k,
                                                            [&cancel] { return cancel.load(); }, assembly));
    for (auto &t : threads)
        t->start();
    for (auto &t : threads)
        t->wait();
    // A cancellation during the download gives an empty result rather than a partial file.
    if (cancel)
        return {};
    std::optional<QByteArray> bytes = assembly.finish();
    if (!bytes)
        return {true, {}, QStringLiteral("无法读取文件：部分内容没有收到，请刷新后重试")};
    return {true, *std::move(bytes), QString()};
}
