#pragma once

#include "FileContent.h"

#include <QByteArray>
#include <QString>
#include <QThread>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

class HttpClient;

// A large stored file travels as six slices of its Base64 text, fetched at once on six
// connections ("AA_GetFile_Thread/"), each decoded where its bytes belong.

constexpr int SliceCount = 6;

// Characters [Start, End) of the text.
struct SliceRange {
    qint64 Start = 0;
    qint64 End = 0;
};
// size div 6 characters each, the last one up to size.
std::array<SliceRange, SliceCount> SliceRanges(qint64 size);

// The file of a Base64 text fetched in ranges. Each range is decoded into the file's buffer at
// its own offset as it arrives, in any order and from any thread; the few characters of a group
// that two ranges share wait until both are in.
class SliceAssembly {
public:
    explicit SliceAssembly(qint64 textLength);
    SliceAssembly(const SliceAssembly &) = delete;
    SliceAssembly &operator=(const SliceAssembly &) = delete;

    // The characters of range as they stand in the reply's JSON string, escapes and all; false
    // (and the whole file failed) when they are not that range of a Base64 text.
    bool add(const SliceRange &range, QByteArrayView json);
    // The file; nothing when a non-empty range was never added, one failed, or nothing arrived.
    std::optional<QByteArray> finish();

private:
    struct SharedGroup {
        std::array<char, 4> chars{};
        int count = 0;
    };
    bool decodeGroups(qint64 from, qint64 to, QByteArrayView text);
    void shareCharacters(qint64 from, QByteArrayView text);

    const qint64 length_;
    QByteArray file_;
    std::mutex mutex_;                        // guards what follows
    std::map<qint64, SharedGroup> shared_;    // by the group's first character
    qint64 decoded_ = 0;                      // bytes written
    qint64 arrived_ = 0;                      // characters added
    bool failed_ = false;
};

// The client of one slice request: of the standard headers only the User-Agent, and 60 s to
// connect and 60 s for the answer.
HttpClient SliceClient();

// Size query: the length of the Base64 text of fileUid; 0 with the reason after any failure.
struct Base64Length {
    qint64 length = 0;
    bool answered = false;
    QString failure;
};
Base64Length FetchBase64Length(const QString &fileUid);

// One slice on a thread of its own, added to Assembly as it arrives; OnCheckAbort is asked on
// every received block.
class TDownloadThread : public QThread {
public:
    TDownloadThread(const QString &fileUid, qint64 rangeStart, qint64 rangeEnd, int partIndex,
                    std::function<bool()> onCheckAbort, SliceAssembly &assembly);

    int PartIndex;
    qint64 RangeStart;
    qint64 RangeEnd;
    QString FileUid;
    std::function<bool()> OnCheckAbort;
    SliceAssembly &Assembly;

protected:
    void run() override;   // Execute
};

// The whole file through the size query and six concurrent slices; no bytes when cancel is set
// (checked by every slice on its received blocks, and then no reason either), the size query
// failed, a slice is missing or the file is empty.
FileFetch DownloadInSlices(const QString &fileUid, const std::atomic_bool &cancel);
