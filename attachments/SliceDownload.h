#pragma once

#include <QByteArray>
#include <QString>
#include <QThread>

#include <array>
#include <atomic>
#include <functional>
#include <optional>

class HttpClient;

// A large stored file travels as six slices of its Base64 text, fetched at once on six
// connections ("AA_GetFile_Thread/"), joined in order and decoded once.

constexpr int SliceCount = 6;

// Characters [Start, End) of the text.
struct SliceRange {
    qint64 Start = 0;
    qint64 End = 0;
};
// size div 6 characters each, the last one up to size.
std::array<SliceRange, SliceCount> SliceRanges(qint64 size);

// The joined text decoded; nothing when any slice of a non-empty range is missing (a picture
// with a gap would pass for a whole one) or when nothing arrived. Each part is its slice's text
// as it stands in the reply's JSON string, escapes and all: decoded from there, never widened.
std::optional<QByteArray> JoinSlices(const std::array<SliceRange, SliceCount> &ranges,
                                     const std::array<QByteArray, SliceCount> &parts);

// The client of one slice request: of the standard headers only the User-Agent, and 60 s to
// connect and 60 s for the answer.
HttpClient SliceClient();

// Size query: the length of the Base64 text of fileUid; 0 after any failure.
qint64 FetchBase64Length(const QString &fileUid);

// One slice on a thread of its own; OnCheckAbort is asked on every received block.
class TDownloadThread : public QThread {
public:
    TDownloadThread(const QString &fileUid, qint64 rangeStart, qint64 rangeEnd, int partIndex,
                    std::function<bool()> onCheckAbort);

    int PartIndex;
    qint64 RangeStart;
    qint64 RangeEnd;
    QString FileUid;
    std::function<bool()> OnCheckAbort;
    QByteArray Part;   // the slice's text as JSON string text; empty after any failure, an abort included

protected:
    void run() override;   // Execute
};

// The whole file through the size query and six concurrent slices; nothing when cancel is
// set (checked by every slice on its received blocks), a slice is missing or the file is empty.
std::optional<QByteArray> DownloadInSlices(const QString &fileUid, const std::atomic_bool &cancel);
