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
#include <QMap>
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
    const bool counted = !step.inBackground;
    auto work = [tryOnce, ids, work = step.work, first](const QPointer<QWidget> &) {
        HttpClient client;
        const WriteAttempt attempt(*ids, WriteAttempt::Kind::Attempt, {}, work);
        try {
            first->tell = tryOnce(client);
        } catch (...) {
            first->failure = std::current_exception();
        }
        first->unanswered = attempt.unanswered();
    };
    auto ended = [step, tryOnce, ids, content, first, counted](QWidget *f) {
        if (counted)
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
        if (first->tell)   // empty when the form closed before the work went out
            first->tell(f, f ? AnswerPlace::Form : AnswerPlace::PastForm);
    };
    if (!counted) {
        StartBackgroundStepToEnd(form, step.text, std::move(work), std::move(ended));
        return;
    }
    CountWriteInFlight(form, +1);
    StartWaitStepToEnd(form, step.text, std::move(work), std::move(ended), step.held);
}

namespace {

// Where a row stands after the pass.
enum class RowEnd {
    NotSent,      // the pass did not reach it (a failure ended the pass)
    Answered,
    Unanswered,   // sent, no answer
    HeldBack,     // not sent: a row before it got no answer
};

// The pass over the rows, as the worker leaves it.
struct RowPass {
    QList<RowEnd> ends;   // by row
    bool stopped = false; // a row got no answer: the pass sends no more
    QString error;
};

QString unknownRowsText(qsizetype heldBack)
{
    if (heldBack == 0)
        return UnknownOutcomeText;
    return UnknownOutcomeText + QStringLiteral("\n其后的") + QString::number(heldBack)
        + QStringLiteral("条记录尚未发送，将在服务器答复后依次发送。");
}

// The rows without an answer, in their order, held in the client's registry: each in turn is
// sent (a row sent before: again, under its ids) until it has its answer; the rows after it
// wait for that.
void holdRows(QWidget *form, const RowWriteStep &step, const QList<Ids> &ids, const QList<RowEnd> &ends,
              const WriteStepParts::RowTry &tryRow, const WriteStepParts::RowUntold &untold,
              const std::function<void()> &caughtUp)
{
    struct Pending {
        int row;
        QString key;
        QByteArray work;
        Ids ids;    // the form's: a row not sent yet takes its ids from them, as the form would
        Ids sent;   // once it was sent: a copy, which the form's further tries leave as they are
    };
    auto pending = std::make_shared<QList<Pending>>();
    WriteTarget target{step.table, {}};
    QString firstId;
    for (int r = 0; r < ends.size(); ++r) {
        if (ends[r] != RowEnd::Unanswered && ends[r] != RowEnd::HeldBack)
            continue;
        const bool sent = ends[r] == RowEnd::Unanswered;
        pending->append({r, step.rows[r].key, step.rows[r].work, ids[r], sent ? ids[r]->copy() : nullptr});
        target.records << step.rows[r].record;
        if (sent && firstId.isEmpty())
            firstId = ids[r]->firstId();
    }
    Services().pendingWrites.hold(
        target, firstId,
        [pending, tryRow, untold, caughtUp, form = QPointer<QWidget>(form)](const Stop &stop) {
            HttpClient client;
            while (!pending->isEmpty()) {
                Pending &p = pending->first();
                WriteStepParts::RowTelling tell;
                bool answered = false, unanswered = false;
                {
                    const WriteAttempt attempt(p.sent ? *p.sent : *p.ids,
                                               p.sent ? WriteAttempt::Kind::Repeat : WriteAttempt::Kind::Attempt, stop,
                                               p.sent ? QByteArray() : p.work);
                    tell = tryRow(client, p.row);
                    answered = attempt.answered();
                    unanswered = attempt.unanswered();
                }
                if (*stop)
                    return true;
                if (!answered) {
                    if (!p.sent && unanswered) {
                        p.sent = p.ids->copy();
                        untold(client, p.row, RowNews::Later);
                    }
                    return false;
                }
                tell(client, RowNews::Later);
                tellUnlessStopped(stop, [&] { forgetWork(form, p.key, p.sent ? p.sent->firstId() : p.ids->firstId()); });
                pending->removeFirst();
            }
            tellUnlessStopped(stop, [&] {
                if (form && caughtUp)
                    caughtUp();
            });
            return true;
        });
}

// How the worker's pass goes over the rows: it tells each row's outcome to note, which says
// whether the pass goes on.
using RowNote = std::function<bool(int row, bool gotNoAnswer, const WriteStepParts::RowTelling &tell)>;
using PassRun = std::function<void(HttpClient &client, const QList<WriteRow> &rows, const QList<Ids> &ids,
                                   const RowNote &note)>;

void startRowPass(QWidget *form, RowWriteStep step, PassRun run, WriteStepParts::RowTry tryRow,
                  WriteStepParts::RowUntold untold, std::function<void(const QString &error)> finished,
                  std::function<void()> caughtUp)
{
    QList<Ids> ids;
    for (const WriteRow &row : std::as_const(step.rows))
        ids << idsOf(form, row.key);
    auto pass = std::make_shared<RowPass>();
    pass->ends = QList<RowEnd>(step.rows.size(), RowEnd::NotSent);
    CountWriteInFlight(form, +1);
    StartWaitStepToEnd(
        form, step.text,
        [rows = step.rows, ids, run, untold, pass](const QPointer<QWidget> &) {
            HttpClient client;
            try {
                run(client, rows, ids, [&](int r, bool gotNoAnswer, const WriteStepParts::RowTelling &tell) {
                    pass->ends[r] = gotNoAnswer ? RowEnd::Unanswered : RowEnd::Answered;
                    pass->stopped = pass->stopped || gotNoAnswer;
                    if (gotNoAnswer)
                        untold(client, r, RowNews::Pass);
                    else
                        tell(client, RowNews::Pass);
                    return !pass->stopped;
                });
            } catch (...) {
                pass->error = failureText(std::current_exception());
            }
            if (!pass->error.isEmpty() || !pass->stopped)
                return;
            for (int r = 0; r < pass->ends.size(); ++r)
                if (pass->ends[r] == RowEnd::NotSent) {
                    pass->ends[r] = RowEnd::HeldBack;
                    untold(client, r, RowNews::HeldBack);
                }
        },
        [step, ids, tryRow, untold, pass, finished = std::move(finished), caughtUp = std::move(caughtUp)](QWidget *f) {
            CountWriteInFlight(f, -1);
            for (int r = 0; r < pass->ends.size(); ++r)
                if (pass->ends[r] == RowEnd::Answered)
                    settle(f, step.rows[r].key, ids[r]->firstId());
            const bool held = pass->stopped;
            // The box that says the outcome is unknown closes once it is known.
            auto notice = std::make_shared<QPointer<QDialog>>();
            auto known = std::make_shared<bool>(false);
            if (held)
                holdRows(f, step, ids, pass->ends, tryRow, untold, [caughtUp, notice, known] {
                    *known = true;
                    if (*notice)
                        (*notice)->reject();
                    if (caughtUp)
                        caughtUp();
                });
            if (f && finished)
                finished(pass->error);
            if (f && held && step.tellsUnknown && !*known)
                ShowTip(unknownRowsText(pass->ends.count(RowEnd::HeldBack)), f,
                        [notice](QDialog *shown) { *notice = shown; });
        },
        step.held);
}

// Thrown into the pipelined sending once a row got no answer: the rows after it are held back.
struct RowsHeldBack {};

} // namespace

void WriteStepParts::StartRows(QWidget *form, RowWriteStep step, RowTry tryRow, RowUntold untold,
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
                if (!note(r, gotNoAnswer, tell))
                    return;
            }
        },
        tryRow, std::move(untold), std::move(finished), std::move(caughtUp));
}

void WriteStepParts::StartPipelinedRows(QWidget *form, RowWriteStep step, const QString &action, RowBody body,
                                        RowRead read, RowUntold untold,
                                        std::function<void(const QString &error)> finished,
                                        std::function<void()> caughtUp)
{
    // A repeat sends its row alone, under the attempt that the hold opens.
    RowTry tryRow = [action, body, read](HttpClient &client, int r) { return read(r, PostBody(client, action, body(r))); };
    startRowPass(
        form, std::move(step),
        [action, body, read](HttpClient &client, const QList<WriteRow> &rows, const QList<Ids> &ids,
                             const RowNote &note) {
            bool goesOn = true;
            try {
                PostPipelined(
                    client, BaseUrl + action, int(rows.size()), PipelinedRowWindow,
                    [&](int r) {
                        if (!goesOn)
                            throw RowsHeldBack{};
                        const WriteAttempt attempt(*ids[r], WriteAttempt::Kind::Attempt, {}, rows[r].work);
                        return PreparePost(action, body(r));
                    },
                    [&](int r, const HttpResult &result) {
                        // The requests already sent still get their replies.
                        goesOn = note(r, result.unanswered(), read(r, result)) && goesOn;
                    });
            } catch (const RowsHeldBack &) {
            }
        },
        std::move(tryRow), std::move(untold), std::move(finished), std::move(caughtUp));
}

QString StoppedPassText(const QString &what, const QString &error)
{
    return what + QStringLiteral("已中止，其余的行没有发送：\r\n") + error;
}

namespace {

// The failure lines of a batch, by row of its pass, and the result box while it shows them.
struct BatchLines {
    QMap<int, QString> lines;
    QString error;
    QPointer<TFrm_Clt_ShowBillInfo> box;

    QString text() const
    {
        QString text;
        for (const QString &line : lines)
            text += line;
        return text + error;
    }
};

} // namespace

void StartBatchWrite(QWidget *form, BatchWrite batch)
{
    RowWriteStep step{batch.text, batch.table, {}, batch.held, false};
    QList<BatchWrite::Row> rows = batch.rows;
    std::reverse(rows.begin(), rows.end());
    for (const BatchWrite::Row &row : std::as_const(rows))
        step.rows.append({row.key.toString(), row.key.toLongLong(), batch.work});
    auto result = std::make_shared<BatchLines>();
    const QPointer<QWidget> list(form);
    StartRowWriteStep(
        form, std::move(step),
        [rows, send = batch.send](HttpClient &client, int r) { return send(client, rows[r].key); },
        [rows, result, list, kind = batch.kind, done = batch.done, gone = batch.gone](
            HttpClient &client, int r, const std::optional<QString> &msg, RowNews news) {
            if (msg && msg->isEmpty() && done)
                done(client, rows[r].key);
            if (msg && gone && IsMissingRecordAnswer(*msg))
                gone(client, rows[r].key);
            const auto lineOf = [&](const QString &outcome) { return BatchFailureLine(kind, rows[r].number, outcome); };
            const QString line = !msg ? lineOf(news == RowNews::HeldBack ? HeldBackRowText : UnknownOutcomeText)
                                 : msg->isEmpty() ? QString()
                                                  : lineOf(*msg);
            if (news != RowNews::Later) {
                if (!line.isEmpty())
                    result->lines.insert(r, line);
                return;
            }
            // The box tells the row's outcome while it is open; once it has closed, only a refusal.
            Synchronize(list, [&](QWidget *f) {
                if (result->box) {
                    result->lines.insert(r, line.isEmpty() ? lineOf(DoneLaterRowText) : line);
                    result->box->setFailureText(result->text());
                } else if (msg) {
                    TFrm_Clt_ShowBillInfo::ShowFailures(f, line);
                }
            });
        },
        [result, kind = batch.kind, settled = batch.settled, finished = batch.finished, list](const QString &error) {
            if (!error.isEmpty())
                result->error = BatchErrorLine(kind, error);
            const QString failures = result->text();
            if (settled)
                settled();
            TFrm_Clt_ShowBillInfo::ShowFailures(list, failures, &result->box);
            if (finished)
                finished(failures);
        },
        batch.caughtUp);
}
