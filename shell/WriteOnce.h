#pragma once

#include "HttpClient.h"
#include "WriteActions.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

// Writes happen once: every write request carries a RequestGuid header, and the server answers
// a repeat of an id with the reply of its first run. A client that got no answer therefore
// sends the same work again under the same ids, and never makes a second record by it.

// What a write that got no answer says: it may well have been carried out.
inline const QString UnknownOutcomeText = QStringLiteral("服务器未在规定时间内答复，操作可能已经完成，请刷新后查看。");


// A new request id: a GUID in braces.
QString NewRequestGuid();

// The request ids of one piece of work (a save, one row of a batch command), in the order of
// its writes. The n-th write of an attempt keeps the id of an earlier attempt's n-th write when
// its fingerprint (the action with the work's key, or with the body) is the same; anything else
// takes a new id from there on, so a changed form is new work. Safe to share between threads.
class WriteIds {
public:
    // The id of write index of an attempt whose request fingerprint is given.
    QString idFor(int index, const QByteArray &fingerprint);
    // The id of write index of a repeat: the one kept, whatever the body now is (a new one past
    // the writes kept).
    QString repeatedIdAt(int index);
    // The work is done: the next attempt is new work.
    void forget();
    bool isEmpty() const;
    // An independent copy, for a repeat that runs beside further attempts.
    std::shared_ptr<WriteIds> copy() const;

private:
    struct Sent {
        QByteArray fingerprint;
        QString id;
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
    // The attempt sent writes and every one got its reply.
    bool answered() const { return writes_ > 0 && replies_ == writes_; }

    // For the request layer: the attempt running on this thread, or null.
    static WriteAttempt *current();
    QString nextId(const QString &action, const QByteArray &body);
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
