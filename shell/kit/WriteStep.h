#pragma once

#include "Clt_ShowBillInfo.h"
#include "HttpClient.h"
#include "JsonWriter.h"
#include "PendingWrites.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

class GridView;
class QWidget;

// Every write of the client goes through a write step. The step sends the work on a worker under
// the form's wait box and counts it as in flight on the form (IsWriteInFlight) until its answer.
// The form keeps the request ids of the work while it has no answer, so the unchanged work sent
// again is the same work to the server, which answers it with its first reply. Without an answer
// the step holds the work in the client's registry (Services().pendingWrites), which sends it
// again, byte for byte, until the server answers, and says UnknownOutcomeText meanwhile; that
// answer closes the box if it is still open and is told as a first answer is, also when the
// form has closed or changed meanwhile.

// A write of a form.
struct WriteStep {
    QString text;              // the wait box's text
    WriteTarget target;        // what the write changes
    // What makes a second save the same work where the bodies carry more (the time of the save):
    // the form's content. Empty: the bodies say it.
    QByteArray work;
    QList<GridView *> held;    // grids that stop reading their tables meanwhile
    // UI thread: the form was told that the outcome is unknown.
    std::function<void()> unknown;
    // A write the form makes of itself and holds no typed work for (a notice's read count): it
    // goes without the wait box, the form takes input and may close meanwhile, and the write is
    // followed up as one whose form has closed.
    bool inBackground = false;
};

// One row of a per-row write step: a piece of work of its own, with request ids of its own.
struct WriteRow {
    QString key;               // the row among the form's rows: its ids are kept under it
    qint64 record = 0;         // the record it changes
    QByteArray work;           // as WriteStep::work, for the row
};

// Writes of a form one row at a time (a command over ticked rows, an upload of several files).
// The pass ends at the first row without an answer: the rows after it are held back, unsent,
// and go in their order once that row has its answer.
struct RowWriteStep {
    QString text;
    QString table;             // what the rows change
    QList<WriteRow> rows;      // sent in this order
    QList<GridView *> held;
    // The step says in a box that the outcome of a row is unknown and how many rows are held
    // back behind it; the box closes once every row has its answer. Off where the form lists
    // every row's outcome itself.
    bool tellsUnknown = true;
};

// What the step tells of a row.
enum class RowNews {
    Pass,       // in the pass: its answer, or none when it got none
    HeldBack,   // not sent: a row before it got no answer
    Later,      // after the pass: the answer of its repeat, or of its send once the rows before
                // it had theirs; none when that send got none
};

namespace WriteStepParts {
// Where an answer is told, on the UI thread.
enum class AnswerPlace {
    Form,         // the form, which holds the work unchanged
    EditedForm,   // the form, which the user changed after the work was sent
    PastForm,     // what outlives the form: it closed, or has sent other work since
};
using Telling = std::function<void(QWidget *form, AnswerPlace place)>;
// The work sent once, on a worker inside the attempt that the step opened.
using Try = std::function<Telling(HttpClient &client)>;
void Start(QWidget *form, WriteStep step, Try tryOnce);

// How a row's answer is told, on the worker.
using RowTelling = std::function<void(HttpClient &client, RowNews news)>;
using RowTry = std::function<RowTelling(HttpClient &client, int row)>;
// How a row without an answer is told, on the worker.
using RowUntold = std::function<void(HttpClient &client, int row, RowNews news)>;
void StartRows(QWidget *form, RowWriteStep step, RowTry tryRow, RowUntold untold,
               std::function<void(const QString &error)> finished, std::function<void()> caughtUp);

// A pass whose rows are one request each of one action, pipelined: the row's body, and how its
// reply is read into its telling.
using RowBody = std::function<JsonObject(int row)>;
using RowRead = std::function<RowTelling(int row, const HttpResult &result)>;
void StartPipelinedRows(QWidget *form, RowWriteStep step, const QString &action, RowBody body, RowRead read,
                        RowUntold untold, std::function<void(const QString &error)> finished,
                        std::function<void()> caughtUp);

template <class Answer, class Answered>
RowTelling TellingOf(Answered answered, std::optional<Answer> answer, int row)
{
    auto kept = std::make_shared<const std::optional<Answer>>(std::move(answer));
    return [answered, kept, row](HttpClient &c, RowNews news) mutable { answered(c, row, *kept, news); };
}
} // namespace WriteStepParts

// The closed-form handler of a write whose answer leaves nothing to apply once its form has
// gone (the server keeps all of it).
inline constexpr auto NothingToApplyWhenClosed = [](const auto &) {};

// What a form that the user changed while its save waited is told, once that save turns out done.
inline const QString EarlierSaveDoneText = QStringLiteral("之前的保存已经完成，之后的修改尚未保存。");

// send(HttpClient &) runs on a worker, possibly more than once, and returns the answer.
// answered(answer) runs on the UI thread while the form lives, still holds the work and is
// unchanged since it was sent. Otherwise closed(answer) applies the answer to what the form
// stood for (the opener's list, the session's settings, a box for a refusal): every write says
// what it does, NothingToApplyWhenClosed where nothing is left. On a form the user changed
// meanwhile, edited(answer) runs after it, when given: the form takes the saved record's identity
// and keeps the later changes as unsaved.
template <class Send, class Answered, class Closed, class Edited = std::nullptr_t>
void StartWriteStep(QWidget *form, WriteStep step, Send send, Answered answered, Closed closed,
                    Edited edited = nullptr)
{
    using Answer = std::decay_t<std::invoke_result_t<Send &, HttpClient &>>;
    using Place = WriteStepParts::AnswerPlace;
    WriteStepParts::Start(form, std::move(step),
                          [send = std::move(send), answered = std::move(answered), closed = std::move(closed),
                           edited = std::move(edited)](HttpClient &client) mutable -> WriteStepParts::Telling {
                              auto answer = std::make_shared<const Answer>(send(client));
                              return [answered, closed, edited, answer](QWidget *, Place place) mutable {
                                  if (place == Place::Form) {
                                      answered(*answer);
                                      return;
                                  }
                                  closed(*answer);
                                  if constexpr (!std::is_null_pointer_v<Edited>)
                                      if (place == Place::EditedForm)
                                          edited(*answer);
                              };
                          });
}

// send(HttpClient &, int row) runs on a worker for each row, possibly more than once, and returns
// its answer. answered(HttpClient &, int row, const std::optional<Answer> &, RowNews) runs on the
// worker: for every row the pass reached (Pass, with none when the row got no answer), for every
// row held back behind one without an answer (HeldBack, none), and for each of those rows again
// once it is sent after the pass (Later); it reaches its form through Synchronize.
// finished(error) runs on the UI thread after the pass while the form lives: error is the text
// of a failure that ended the pass (the rows after it were not sent), empty when none did.
// caughtUp runs there once every row without an answer has one.
template <class Send, class Answered>
void StartRowWriteStep(QWidget *form, RowWriteStep step, Send send, Answered answered,
                       std::function<void(const QString &error)> finished, std::function<void()> caughtUp = {})
{
    using Answer = std::decay_t<std::invoke_result_t<Send &, HttpClient &, int>>;
    WriteStepParts::StartRows(
        form, std::move(step),
        [send, answered](HttpClient &client, int row) mutable {
            return WriteStepParts::TellingOf<Answer>(answered, send(client, row), row);
        },
        [answered](HttpClient &client, int row, RowNews news) mutable {
            answered(client, row, std::optional<Answer>(), news);
        },
        std::move(finished), std::move(caughtUp));
}

// What a window tells of a pass that error ended (finished above): that what it did stopped,
// that the rows after it were not sent, and why.
QString StoppedPassText(const QString &what, const QString &error);

// Requests a pipelined pass keeps ahead of their replies.
inline constexpr int PipelinedRowWindow = 16;

// The same for rows that are one request each of action: the pass sends them pipelined on one
// connection, in order, PipelinedRowWindow of them ahead of their replies, each under request ids of its
// own; a repeat sends a row alone. body(int row) runs on a worker and returns the row's body;
// read(int row, const HttpResult &) returns its answer; answered, finished and caughtUp as above.
template <class Body, class Read, class Answered>
void StartPipelinedRowWriteStep(QWidget *form, RowWriteStep step, const QString &action, Body body, Read read,
                                Answered answered, std::function<void(const QString &error)> finished,
                                std::function<void()> caughtUp = {})
{
    using Answer = std::decay_t<std::invoke_result_t<Read &, int, const HttpResult &>>;
    WriteStepParts::StartPipelinedRows(
        form, std::move(step), action, std::move(body),
        [read, answered](int row, const HttpResult &result) mutable {
            return WriteStepParts::TellingOf<Answer>(answered, read(row, result), row);
        },
        [answered](HttpClient &client, int row, RowNews news) mutable {
            answered(client, row, std::optional<Answer>(), news);
        },
        std::move(finished), std::move(caughtUp));
}

// A command of a list over its ticked rows, one request a row from the last to the first: the
// per-row write step with the rows numbered as the list shows them.
struct BatchWrite {
    struct Row {
        int number = 0;    // as the failure lines number it (see BatchKind)
        QVariant key;      // its record's key
    };
    QString text;
    QString table;
    BatchKind kind = BatchKind::DeleteOrAudit;
    QList<Row> rows;       // in the grid's order
    // What makes two runs on a row the same command where its requests carry more (a time stamp);
    // empty: the requests say it.
    QByteArray work;
    // Worker: sends the row's request and returns the server's message (empty: done).
    std::function<QString(HttpClient &client, const QVariant &key)> send;
    // Worker: the row was carried out, in the pass or by a repeat (it leaves the list, or is read
    // again); reaches the list through Synchronize.
    std::function<void(HttpClient &client, const QVariant &key)> done;
    // Worker: the row's record is no longer there (another operator deleted it): besides its
    // failure line, it leaves the list. Reaches the list through Synchronize.
    std::function<void(HttpClient &client, const QVariant &key)> gone;
    // UI thread, after the pass while the form lives, before the result box shows its failure
    // lines (none when every row was carried out). A row without an answer is listed with
    // UnknownOutcomeText, the rows held back behind it with HeldBackRowText; while the box is
    // open, a later answer of such a row changes its line to that outcome, and once the box has
    // closed a refusal is shown in a result box of its own.
    std::function<void()> settled;
    // UI thread, once the result box has closed: the failure lines as the pass left them.
    std::function<void(const QString &failures)> finished;
    std::function<void()> caughtUp;   // UI thread: every row without an answer has one
    QList<GridView *> held;
};
void StartBatchWrite(QWidget *form, BatchWrite batch);
