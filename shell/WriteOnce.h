#pragma once

#include "HttpClient.h"
#include "WriteActions.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

// Writes happen once: every write request carries a RequestGuid header, and the server answers
// a repeat of an id with the reply of its first run. A client that got no answer therefore
// sends the same work again under the same ids, and never makes a second record by it.

// What a write that got no answer says: it may well have been carried out.
inline const QString UnknownOutcomeText = QStringLiteral("服务器未在规定时间内答复，操作可能已经完成，请刷新后查看。");


// A new request id: a GUID in braces.
QString NewRequestGuid();

// A write sent outside a write attempt: its id is kept for no repeat, so a time-out may make it
// run twice. Every write of the client goes through the write step; this warns of one that
// does not: the suites that drive the windows' writes fail on the warning.
void ReportStrayWrite(const QString &action);

// One write as it goes out: its request id and the body bytes sent under it.
struct WriteRequest {
    QString id;
    QByteArray body;
};

// The request ids of one piece of work (a save, one row of a batch command), in the order of
// its writes, each with the body first sent under it. The n-th write of an attempt keeps the id
// of an earlier attempt's n-th write when its fingerprint (the action with the work's key, or
// with the body) is the same; anything else takes a new id from there on, so a changed form is
// new work. A write that keeps an id sends the first body again byte for byte: the server
// matches a repeat by its body too, and a body may carry the time of its save. Safe to share
// between threads.
class WriteIds {
public:
    // Write index of an attempt whose fingerprint is given; body is what it would send.
    WriteRequest requestFor(int index, const QByteArray &fingerprint, const QString &action, const QByteArray &body);
    // Write index of a repeat: the one kept, whatever the body now is (a new one past the writes
    // kept, or where the action is another).
    WriteRequest repeatedAt(int index, const QString &action, const QByteArray &body);
    // The work is done: the next attempt is new work.
    void forget();
    bool isEmpty() const;
    // The id of the first write; empty before one was sent.
    QString firstId() const;
    // An independent copy, for a repeat that runs beside further attempts.
    std::shared_ptr<WriteIds> copy() const;

private:
    struct Sent {
        QByteArray fingerprint;
        QString action;
        WriteRequest request;
    };
    mutable std::mutex mutex_;
    QList<Sent> sent_;
};

// One attempt at a work on the calling thread: while it lives, the writes this thread sends take
// their ids from ids in turn, and it notes whether one of them got no answer. stop, when given
// and set, aborts the attempt's transfers. workKey says what the work is (a form's content)
// where the request bodies carry more, such as the time of the save; empty: the bodies say it.
class WriteAttempt {
public:
    enum class Kind {
        Attempt,   // the user's save: a changed body is new work
        Repeat,    // the same work sent again to learn its outcome: the ids kept, in order
    };
    explicit WriteAttempt(WriteIds &ids, Kind kind = Kind::Attempt,
                          std::shared_ptr<const std::atomic<bool>> stop = {}, QByteArray workKey = {});
    ~WriteAttempt();
    WriteAttempt(const WriteAttempt &) = delete;
    WriteAttempt &operator=(const WriteAttempt &) = delete;

    // A write of this attempt was sent and got no answer: its outcome is unknown.
    bool unanswered() const { return unanswered_; }
    // Every write of the attempt got its reply (also when it had none to send): a repeat that
    // did not reach the server leaves the outcome as unknown as before.
    bool answered() const { return replies_ == writes_; }

    // For the request layer: the attempt running on this thread, or null.
    static WriteAttempt *current();
    // The id and the bytes of the attempt's next write, whose body as built is body.
    WriteRequest nextRequest(const QString &action, const QByteArray &body);
    void noteResult(const HttpResult &result);
    HttpProgress stopCheck() const;

private:
    WriteIds &ids_;
    Kind kind_;
    std::shared_ptr<const std::atomic<bool>> stop_;
    QByteArray workKey_;
    WriteAttempt *outer_;
    int next_ = 0;
    int writes_ = 0;
    int replies_ = 0;
    bool unanswered_ = false;
};

// A write whose answer its caller waits for on its own thread (the data of a print job): sent
// inside an attempt of ids of its own and, while it gets no answer, sent again under them, up to
// tries times in all. The answer; none when no try got one.
template <class Send>
std::optional<std::invoke_result_t<Send &>> RunWriteNow(int tries, Send send)
{
    WriteIds ids;
    for (int t = 0; t < tries; ++t) {
        const WriteAttempt attempt(ids, t == 0 ? WriteAttempt::Kind::Attempt : WriteAttempt::Kind::Repeat);
        auto answer = send();
        if (!attempt.unanswered())
            return answer;
    }
    return std::nullopt;
}
