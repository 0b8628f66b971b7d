#include "WriteStep.h"

#include "Clt_ShowBillInfo.h"
#include "FormContent.h"
#include "HttpClient.h"
#include "LoginState.h"
#include "Messages.h"
#include "Requests.h"
#include "Services.h"
#include "WaitStep.h"
#include "Worker.h"
#include "WriteOnce.h"

#include <QCoreApplication>
#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <exception>
#include <utility>

namespace {

using Ids = std::shared_ptr<WriteIds>;
using Stop = std::shared_ptr<const std::atomic<bool>>;

// The request ids a form keeps for its pieces of work that have no answer, by key: a child of
// the form, so they go with it.
class KeptIds : public QObject {
public:
    explicit KeptIds(QObject *form) : QObject(form) { setObjectName(Name); }
    static constexpr char Name[] = "keptWriteIds";
    QHash<QString, Ids> ids;
};

KeptIds *keptIn(QWidget *form)
{
    if (auto *kept = dynamic_cast<KeptIds *>(form->findChild<QObject *>(KeptIds::Name, Qt::FindDirectChildrenOnly)))
        return kept;
    return new KeptIds(form);
}

Ids idsOf(QWidget *form, const QString &key)
{
    Ids &ids = keptIn(form)->ids[key];
    if (!ids)
        ids = std::make_shared<WriteIds>();
    return ids;
}

// The form still keeps the ids of the work that firstId began.
bool holdsWork(QWidget *form, const QString &key, const QString &firstId)
{
    const Ids ids = keptIn(form)->ids.value(key);
    return ids && !firstId.isEmpty() && ids->firstId() == firstId;
}

// The work of firstId has its answer: the form's next try is new work.
void forgetWork(QWidget *form, const QString &key, const QString &firstId)
{
    if (form && holdsWork(form, key, firstId))
        keptIn(form)->ids.remove(key);
}

// The same, for an answer that came to the form's own try: a hold of the work ends too.
void settle(QWidget *form, const QString &key, const QString &firstId)
{
    forgetWork(form, key, firstId);
    Services().pendingWrites.release(firstId);
}

// An answer told on the UI thread unless the hold ended meanwhile (the client's end).
template <class Step>
void tellUnlessStopped(const Stop &stop, Step &&step)
{
    if (!QCoreApplication::instance())
        return;
    SynchronizeApp([&] {
        if (!*stop)
            step();
    });
}

QString failureText(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        return LoggedFailureText(QStringLiteral("程序出错"), QString::fromUtf8(e.what()));
    } catch (...) {
        return QStringLiteral("未知错误");
    }
}

// The first try of a single write, as the worker leaves it.
struct FirstTry {
    WriteStepParts::Telling tell;
    bool unanswered = false;
    std::exception_ptr failure;
};

// Where an answer that came to a repeat is told: the form that still holds the work and has
// sent nothing since, as it stands; else what outlives it.
WriteStepParts::AnswerPlace placeOf(QWidget *form, const QString &firstId, const QByteArray &content)
{
    using Place = WriteStepParts::AnswerPlace;
    if (!form || !holdsWork(form, QString(), firstId) || IsWriteInFlight(form))
        return Place::PastForm;
    return FormContent(*form) == content ? Place::Form : Place::EditedForm;
}

// The box that says that the outcome is unknown, while it is open: an answer that comes
// meanwhile closes it and is told once it has gone.
struct UnknownBox {
    QPointer<QDialog> shown;
    std::function<void()> answer;
};
using UnknownBoxPtr = std::shared_ptr<UnknownBox>;

void holdSingle(QWidget *form, const WriteStep &step, const WriteStepParts::Try &tryOnce, const Ids &ids,
                const QByteArray &content, const UnknownBoxPtr &box)
{
    const QString firstId = ids->firstId();
    Services().pendingWrites.hold(
        step.target, firstId,
        [tryOnce, sent = ids->copy(), firstId, content, box, form = QPointer<QWidget>(form)](const Stop &stop) {
            HttpClient client;
            WriteStepParts::Telling tell;
            {
                const WriteAttempt attempt(*sent, WriteAttempt::Kind::Repeat, stop);
                tell = tryOnce(client);
                if (!attempt.answered())
                    return false;
            }
            tellUnlessStopped(stop, [&] {
                auto answer = [tell, form, firstId, content] {
                    const WriteStepParts::AnswerPlace place = placeOf(form, firstId, content);
                    forgetWork(form, QString(), firstId);
                    tell(form, place);
                };
                if (!box->shown) {
                    answer();
                    return;
                }
                box->answer = std::move(answer);
                box->shown->reject();
            });
            return true;
        });
}

// The work is held first, so that its repeat goes out while the box is open.
void tellUnknown(QWidget *form, const WriteStep &step, const UnknownBoxPtr &box)
{
    const QPointer<QWidget> told(form);
    if (step.unknown)
        step.unknown();
    if (told)
        ShowTip(UnknownOutcomeText, told, [box](QDialog *shown) { box->shown = shown; });
    if (auto answer = std::exchange(box->answer, nullptr))
        answer();
}

} // namespace

void WriteStepParts::Start(QWidget *form, WriteStep step, Try tryOnce)
{
    const Ids ids = idsOf(form, QString());
    const QByteArray content = FormContent(*form);
    auto first = std::make_shared<FirstTry>();
    CountWriteInFlight(form, +1);
    StartWaitStepToEnd(
        form, step.text,
        [tryOnce, ids, work = step.work, first](const QPointer<QWidget> &) {
            HttpClient client;
            const WriteAttempt attempt(*ids, WriteAttempt::Kind::Attempt, {}, work);
            try {
                first->tell = tryOnce(client);
            } catch (...) {
                first->failure = std::current_exception();
            }
            first->unanswered = attempt.unanswered();
        },
        [step, tryOnce, ids, content, first](QWidget *f) {
            CountWriteInFlight(f, -1);
            if (first->unanswered) {
                const auto box = std::make_shared<UnknownBox>();
                holdSingle(f, step, tryOnce, ids, content, box);
                if (f)
                    tellUnknown(f, step, box);
                return;
            }
            settle(f, QString(), ids->firstId());
            if (first->failure) {
                if (f)
                    ShowTip(failureText(first->failure), f);
                return;
            }
            first->tell(f, f ? AnswerPlace::Form : AnswerPlace::PastForm);
        },
        step.held);
}

namespace {

// The pass over the rows, as the worker leaves it.
struct RowPass {
    QList<int> answered;
    QList<int> unanswered;
    QString error;
};

void holdRows(QWidget *form, const RowWriteStep &step, const QList<Ids> &ids, const QList<int> &rows,
              const WriteStepParts::RowTry &tryRow, const std::function<void()> &caughtUp)
{
    struct Pending {
        int row;
        QString key;
        QString firstId;
        Ids sent;
    };
    auto pending = std::make_shared<QList<Pending>>();
    WriteTarget target{step.table, {}};
    for (int r : rows) {
        pending->append({r, step.rows[r].key, ids[r]->firstId(), ids[r]->copy()});
        target.records << step.rows[r].record;
    }
    Services().pendingWrites.hold(
        target, pending->first().firstId,
        [pending, tryRow, caughtUp, form = QPointer<QWidget>(form)](const Stop &stop) {
            HttpClient client;
            for (auto p = pending->begin(); p != pending->end();) {
                WriteStepParts::RowTelling tell;
                {
                    const WriteAttempt attempt(*p->sent, WriteAttempt::Kind::Repeat, stop);
                    tell = tryRow(client, p->row);
                    if (!attempt.answered()) {
                        ++p;
                        continue;
                    }
                }
                if (*stop)
                    return true;
                tell(client, true);
                tellUnlessStopped(stop, [&] { forgetWork(form, p->key, p->firstId); });
                p = pending->erase(p);
            }
            if (!pending->isEmpty())
                return false;
            tellUnlessStopped(stop, [&] {
                if (form && caughtUp)
                    caughtUp();
            });
            return true;
        });
}

// How the worker's pass goes over the rows: it tells each row's outcome to note.
using RowNote = std::function<void(int row, bool gotNoAnswer, const WriteStepParts::RowTelling &tell)>;
using PassRun = std::function<void(HttpClient &client, const QList<WriteRow> &rows, const QList<Ids> &ids,
                                   const RowNote &note)>;

void startRowPass(QWidget *form, RowWriteStep step, PassRun run, WriteStepParts::RowTry tryRow,
                  WriteStepParts::RowUnanswered unanswered, std::function<void(const QString &error)> finished,
                  std::function<void()> caughtUp)
{
    QList<Ids> ids;
    for (const WriteRow &row : std::as_const(step.rows))
        ids << idsOf(form, row.key);
    auto pass = std::make_shared<RowPass>();
    CountWriteInFlight(form, +1);
    StartWaitStepToEnd(
        form, step.text,
        [rows = step.rows, ids, run, unanswered, pass](const QPointer<QWidget> &) {
            HttpClient client;
            try {
                run(client, rows, ids, [&](int r, bool gotNoAnswer, const WriteStepParts::RowTelling &tell) {
                    (gotNoAnswer ? pass->unanswered : pass->answered) << r;
                    if (gotNoAnswer)
                        unanswered(client, r);
                    else
                        tell(client, false);
                });
            } catch (...) {
                pass->error = failureText(std::current_exception());
            }
        },
        [step, ids, tryRow, pass, finished = std::move(finished), caughtUp = std::move(caughtUp)](QWidget *f) {
            CountWriteInFlight(f, -1);
            for (int r : std::as_const(pass->answered))
                settle(f, step.rows[r].key, ids[r]->firstId());
            if (!pass->unanswered.isEmpty())
                holdRows(f, step, ids, pass->unanswered, tryRow, caughtUp);
            if (f && finished)
                finished(pass->error);
        },
        step.held);
}

} // namespace

void WriteStepParts::StartRows(QWidget *form, RowWriteStep step, RowTry tryRow, RowUnanswered unanswered,
                               std::function<void(const QString &error)> finished, std::function<void()> caughtUp)
{
    startRowPass(
        form, std::move(step),
        [tryRow](HttpClient &client, const QList<WriteRow> &rows, const QList<Ids> &ids, const RowNote &note) {
            for (int r = 0; r < rows.size(); ++r) {
                RowTelling tell;
                bool gotNoAnswer = false;
                {
                    const WriteAttempt attempt(*ids[r], WriteAttempt::Kind::Attempt, {}, rows[r].work);
                    tell = tryRow(client, r);
                    gotNoAnswer = attempt.unanswered();
                }
                note(r, gotNoAnswer, tell);
            }
        },
        tryRow, std::move(unanswered), std::move(finished), std::move(caughtUp));
}

void WriteStepParts::StartPipelinedRows(QWidget *form, RowWriteStep step, const QString &action, RowBody body,
                                        RowRead read, RowUnanswered unanswered,
                                        std::function<void(const QString &error)> finished,
                                        std::function<void()> caughtUp)
{
    // A repeat sends its row alone, under the attempt that the hold opens.
    RowTry tryRow = [action, body, read](HttpClient &client, int r) { return read(r, PostBody(client, action, body(r))); };
    startRowPass(
        form, std::move(step),
        [action, body, read](HttpClient &client, const QList<WriteRow> &rows, const QList<Ids> &ids,
                             const RowNote &note) {
            PostPipelined(
                client, BaseUrl + action, int(rows.size()), PipelinedRowWindow,
                [&](int r) {
                    const WriteAttempt attempt(*ids[r], WriteAttempt::Kind::Attempt, {}, rows[r].work);
                    return PreparePost(action, body(r));
                },
                [&](int r, const HttpResult &result) { note(r, result.unanswered(), read(r, result)); });
        },
        std::move(tryRow), std::move(unanswered), std::move(finished), std::move(caughtUp));
}

QString StoppedPassText(const QString &what, const QString &error)
{
    return what + QStringLiteral("已中止，其余的行没有发送：\r\n") + error;
}

void StartBatchWrite(QWidget *form, BatchWrite batch)
{
    RowWriteStep step{batch.text, batch.table, {}, batch.held};
    QList<BatchWrite::Row> rows = batch.rows;
    std::reverse(rows.begin(), rows.end());
    for (const BatchWrite::Row &row : std::as_const(rows))
        step.rows.append({row.key.toString(), row.key.toLongLong(), batch.work});
    auto failures = std::make_shared<QString>();
    const QPointer<QWidget> list(form);
    StartRowWriteStep(
        form, std::move(step),
        [rows, send = batch.send](HttpClient &client, int r) { return send(client, rows[r].key); },
        [rows, failures, list, kind = batch.kind, done = batch.done, gone = batch.gone](
            HttpClient &client, int r, const std::optional<QString> &msg, bool repeat) {
            if (msg && msg->isEmpty()) {
                if (done)
                    done(client, rows[r].key);
                return;
            }
            if (msg && gone && IsMissingRecordAnswer(*msg))
                gone(client, rows[r].key);
            const QString line = BatchFailureLine(kind, rows[r].number, msg.value_or(UnknownOutcomeText));
            if (!repeat)
                *failures += line;
            else
                Synchronize(list, [&](QWidget *f) { TFrm_Clt_ShowBillInfo::ShowFailures(f, line); });
        },
        [failures, kind = batch.kind, finished = batch.finished](const QString &error) {
            if (finished)
                finished(error.isEmpty() ? *failures : *failures + BatchErrorLine(kind, error));
        },
        batch.caughtUp);
}
