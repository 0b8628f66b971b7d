#pragma once

#include "WaitLoading1.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class GridView;
class MemTable;
class QWidget;
struct PackDataCounts;

// Runs work on a worker thread of its own under the wait box of form. Before it, on the UI
// thread: the held grids stop reading their tables, the box shows text and the form is
// disabled. After it, on every path (an exception of work is logged, never shown): the grids
// read their tables again, the box hides and the form is enabled and focused; then finished
// runs on the UI thread. Work reaches widgets only through Synchronize with the form it is
// given; nothing runs on a form closed meanwhile. Returns at once.
void StartWaitStep(QWidget *form, const QString &text, std::function<void(const QPointer<QWidget> &form)> work,
                   std::function<void()> finished = {}, const QList<GridView *> &held = {});
// The same, but ended runs on the UI thread on every path: with the form, or with null when the
// form was closed meanwhile (what a step sent must still be followed up then).
void StartWaitStepToEnd(QWidget *form, const QString &text, std::function<void(const QPointer<QWidget> &form)> work,
                        std::function<void(QWidget *form)> ended, const QList<GridView *> &held = {});
// The same without the wait box, for a step the user did not ask for and need not wait for: the
// form takes input and may close meanwhile, and work runs to its end all the same (text names
// the step in the log).
void StartBackgroundStepToEnd(QWidget *form, const QString &text,
                              std::function<void(const QPointer<QWidget> &form)> work,
                              std::function<void(QWidget *form)> ended);

// The same wait for a caller that needs work done before it goes on: runs work on a worker under
// the wait box of form (null: no box) and returns once it has ended, the UI thread serving
// events meanwhile. The box counts with the form's wait steps: it stays until the last of them
// has ended. An exception of work is logged.
void RunWaitStep(QWidget *form, const QString &text, const std::function<void()> &work);

// A wait step under WaitLoadText whose work reads a list and returns the read's counts: a read that
// failed is told once the box has gone, before finished: the server's refusal, the transport's
// fault or the reply that could not be read. The work reads into its table through
// ReadKeepingRows, so that a failed read leaves the rows shown before.
void StartReadStep(QWidget *form, std::function<PackDataCounts(const QPointer<QWidget> &form)> read,
                   std::function<void()> finished = {}, const QList<GridView *> &held = {});
// On the read step's worker: read fills a table of its own, which takes the place of shown unless
// the read failed without an answer (transport, unreadable reply): shown then stays as it was. A
// refusal empties it.
PackDataCounts ReadKeepingRows(MemTable &shown, const std::function<PackDataCounts(MemTable &rows)> &read);
// The read failed without an answer: what the list showed before stays (ReadKeepingRows).
bool KeepsShownRows(const PackDataCounts &counts);
