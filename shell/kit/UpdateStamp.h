#pragma once

#include "HttpClient.h"

#include <QString>

#include <functional>

class MemTable;
class QLabel;
class QWidget;

// The update stamp of a record or a bill: who saved it last and when (the fields updatetime and
// by_updateop of the row its form read). A save over the row reads the stamp again first, so that
// another operator's save since the read is not overwritten unasked.

// The current row of record carries the stamp's fields.
bool HasUpdateStamp(const MemTable &record);

// Where the stamp of a shown row is read again, and what the question calls the row.
struct StampSource {
    QString view;       // the table or view the form read the row from
    QString keyField;
    qint64 id = 0;
    QString noun;       // "该记录", "该单据"
};

// noun + "已被" + by_updateop + "于" + updatetime + "修改，是否仍要保存？", of the row read again.
QString ChangedElsewhereQuestion(const QString &noun, const MemTable &reread);

// What the user is told when the stamp could not be read again (the reason, as the read gives
// it): nothing was sent.
QString StampNotReadText(const QString &reason);

// Before an update of shown's current row: reads its stamp again over client under the wait box
// of form, counted as a wait for the server, so that the window does not close meanwhile. Then on
// the UI thread, while form lives: save() when the stamp is as shown, or when the user chooses to
// save over the other operator's change; otherwise kept(told), with what the user was told: the
// question answered "否", StampNotReadText when the read got no answer (after one time-out), or
// the server's refusal of the read. The save is not sent then.
void StartStampCheck(QWidget *form, HttpClient client, const MemTable &shown, const StampSource &source,
                     std::function<void()> save, std::function<void(const QString &told)> kept);

// The stamp of record's current row, by_updateop + "最后更新于" + updatetime; empty when the row
// has no update time (or no row, or no stamp fields).
QString UpdateStampText(const MemTable &record);
// The stamp label (LB_UpdateLog) shows record's stamp, and is hidden while there is none; null
// record: the form was cleared.
void ShowUpdateStamp(QLabel &label, const MemTable *record);
