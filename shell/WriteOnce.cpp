/*
 * Hands each write of an attempt its request id from a WriteIds list, reusing an earlier attempt's
 * id at the same position when the work is the same. A WriteAttempt makes itself the thread's
 * current attempt on construction and puts the outer one back on destruction. The request layer
 * finds it through current(), asks nextRequest for each write and reports each result with
 * noteResult.
 */
#include "WriteOnce.h"

#include "LoginState.h"

#include <QCryptographicHash>
#include <QUuid>

namespace {

thread_local WriteAttempt *currentAttempt = nullptr;

// The operator belongs to the work: the server gives an id's reply only to the one who sent it.
QByteArray fingerprintOf(const QString &action, const QByteArray &work)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QStringLiteral("%1/%2/").arg(AccountId).arg(OpId).toUtf8());
    hash.addData(action.toUtf8());
    // The separator keeps the end of the action from shifting into the work bytes.
    hash.addData(QByteArrayView("\n", 1));
    hash.addData(work);
    return hash.result();
}

} // namespace

QString NewRequestGuid()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

void ReportStrayWrite(const QString &action)
{
    qWarning("The write %s was sent outside a write step: no repeat can reuse its request id", qPrintable(action));
}

WriteRequest WriteIds::requestFor(int index, const QByteArray &fingerprint, const QString &action, const QByteArray &body)
{
    std::lock_guard lock(mutex_);
    if (index < sent_.size() && sent_[index].fingerprint == fingerprint)
        return sent_[index].request;
    // Any other case cuts the list at index, so this write and every later one get fresh ids: with
    // three kept and a changed fingerprint at index 1, the list shrinks to one entry before the
    // new one is appended.
    sent_.resize(qMin(index, sent_.size()));
    sent_.append({fingerprint, action, {NewRequestGuid(), body}});
    return sent_.last().request;
}

WriteRequest WriteIds::repeatedAt(int index, const QString &action, const QByteArray &body)
{
    std::lock_guard lock(mutex_);
    if (index < sent_.size() && sent_[index].action == action)
        return sent_[index].request;
    sent_.resize(qMin(index, sent_.size()));
    // An empty fingerprint never equals a SHA-256 result, so a later Attempt at this index takes a
    // new id.
    sent_.append({QByteArray(), action, {NewRequestGuid(), body}});
    return sent_.last().request;
}

void WriteIds::forget()
{
    std::lock_guard lock(mutex_);
    sent_.clear();
}

bool WriteIds::isEmpty() const
{
    std::lock_guard lock(mutex_);
    return sent_.isEmpty();
}

QString WriteIds::firstId() const
{
    std::lock_guard lock(mutex_);
    return sent_.isEmpty() ? QString() : sent_.first().request.id;
}

std::shared_ptr<WriteIds> WriteIds::copy() const
{
    auto copied = std::make_shared<WriteIds>();
    std::lock_guard lock(mutex_);
    copied->sent_ = sent_;
    return copied;
}

WriteAttempt::WriteAttempt(WriteIds &ids, Kind kind, std::shared_ptr<const std::atomic<bool>> stop,
                           QByteArray workKey)
    : ids_(ids), kind_(kind), stop_(std::move(stop)), workKey_(std::move(workKey)), outer_(currentAttempt)
{
    currentAttempt = this;
}

WriteAttempt::~WriteAttempt()
{
    currentAttempt = outer_;
}

WriteAttempt *WriteAttempt::current()
{
    return currentAttempt;
}

WriteRequest WriteAttempt::nextRequest(const QString &action, const QByteArray &body)
{
    const int index = next_++;
    if (kind_ == Kind::Repeat)
        return ids_.repeatedAt(index, action, body);
    return ids_.requestFor(index, fingerprintOf(action, workKey_.isEmpty() ? body : workKey_), action, body);
}

void WriteAttempt::noteResult(const HttpResult &result)
{
    ++writes_;
    if (result.ok)
        ++replies_;
    if (result.unanswered())
        unanswered_ = true;
}

HttpProgress WriteAttempt::stopCheck() const
{
    if (!stop_)
        return {};
    // The callback holds its own reference to the flag, so it stays valid after the attempt ends;
    // it returns false once the flag is set.
    return [stop = stop_](qint64, qint64) { return !stop->load(); };
}
