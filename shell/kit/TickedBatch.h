#pragma once

#include "Clt_ShowBillInfo.h"

#include <QString>

#include <functional>

class GridView;
class HttpClient;
class QWidget;

// What a command over the ticked rows says when none is ticked.
inline const QString NothingTickedText = QStringLiteral("请选勾选！");

// A command of a list over the ticked rows of its grid (a delete, an audit, a batch update):
// one request a row, from the last to the first, through the write step (StartBatchWrite), the
// rows numbered in the failure lines as the grid's indicator numbers them.
struct TickedBatch {
    QString question;     // asked before anything is sent; empty: nothing is asked
    QString waitText;
    QString table;        // the server table whose records the command writes
    QString keyField;     // of the grid's rows: the key of those records
    BatchKind kind = BatchKind::DeleteOrAudit;
    bool deletes = false;
    // What makes two runs on a row the same command where its requests carry more (a time
    // stamp); empty: the requests say it.
    QString work;
    // Worker: the row's request; the server's message (empty: done), or throws.
    std::function<QString(HttpClient &client, qint64 key)> send;
    // Worker: the server carried out a row the command does not delete (in the pass, or by a
    // repeat); reaches the list through Synchronize.
    std::function<void(HttpClient &client, qint64 key)> done;
    // UI thread: a deleted row leaves the list (a list that counts its rows says so); by
    // default the grid's table deletes the row.
    std::function<void(qint64 key)> removeRow;
    // UI thread, after the pass while the list lives, before the failures are shown: the
    // current row is set (after a delete, the current row if it stays, else the next one
    // shown, else the one before, without a tick; after any other command the current row
    // stays), and the ticked rows that remain keep their ticks.
    std::function<void()> settled;
    // UI thread, after the failures were shown in the result box (empty: none).
    std::function<void(const QString &failures)> finished;
    std::function<void()> caughtUp;   // UI thread: every row without an answer has one
};

// Nothing when the grid's table has no rows; NothingTickedText when none is ticked; otherwise,
// once the question is answered "是", the command runs.
void StartTickedBatch(QWidget *list, GridView &grid, TickedBatch batch);
