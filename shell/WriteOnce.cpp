#include "WriteOnce.h"

#include "LoginState.h"

#include <QCryptographicHash>
#include <QSet>
#include <QUuid>

namespace {

thread_local WriteAttempt *currentAttempt = nullptr;

// The operator belongs to the work: the server gives an id's reply only to the one who sent it.
QByteArray fingerprintOf(const QString &action, const QByteArray &work)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QStringLiteral("%1/%2/").arg(AccountId).arg(OpId).toUtf8());
    hash.addData(action.toUtf8());
    hash.addData(QByteArrayView("\n", 1));
    hash.addData(work);
    return hash.result();
}

} // namespace

QString NewRequestGuid()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

QString WriteIds::idFor(int index, const QByteArray &fingerprint)
{
    std::lock_guard lock(mutex_);
    if (index < sent_.size() && sent_[index].fingerprint == fingerprint)
        return sent_[index].id;
    sent_.resize(qMin(index, sent_.size()));
    sent_.append({fingerprint, NewRequestGuid()});
    return sent_.last().id;
}

QString WriteIds::repeatedIdAt(int index)
{
    std::lock_guard lock(mutex_);
    if (index < sent_.size())
        return sent_[index].id;
    sent_.append({QByteArray(), NewRequestGuid()});
    return sent_.last().id;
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

QString WriteAttempt::nextId(const QString &action, const QByteArray &body)
{
    const int index = next_++;
    return kind_ == Kind::Repeat ? ids_.repeatedIdAt(index) : ids_.idFor(index, fingerprintOf(action, workKey_.isEmpty() ? body : workKey_));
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
    return [stop = stop_](qint64, qint64) { return !stop->load(); };
}
