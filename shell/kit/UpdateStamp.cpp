/*
 * Guards saves of records that carry an update stamp (updatetime and by_updateop). StartStampCheck
 * re-reads the stamp from the server in a wait step and compares it with the stamp of the record
 * shown. It then either calls save, asks the user first, or passes to kept the text that says why
 * nothing was sent. The remaining functions build those texts and the label that shows who last
 * updated a record. From the start of the check until its answer the form counts as having a write
 * in flight.
 */
#include "UpdateStamp.h"

#include "LoginState.h"
#include "MemTable.h"
#include "Messages.h"
#include "Requests.h"
#include "WaitStep.h"

#include <QLabel>
#include <QPointer>

#include <memory>

namespace {

// The stamp as a form holds it: it changed when either part did.
struct Stamp {
    QString time;
    QString op;

    static Stamp of(const MemTable &row) { return {row.fieldText(u"updatetime"), row.fieldText(u"by_updateop")}; }
    bool operator==(const Stamp &) const = default;
};

} // namespace

bool HasUpdateStamp(const MemTable &record)
{
    // A record without a current row never counts as stamped, even when both fields exist.
    return record.recNo() >= 0 && record.hasField(u"updatetime") && record.hasField(u"by_updateop");
}

QString ChangedElsewhereQuestion(const QString &noun, const MemTable &reread)
{
    return noun + QStringLiteral("已被") + reread.fieldText(u"by_updateop") + QStringLiteral("于")
           + reread.fieldText(u"updatetime") + QStringLiteral("修改，是否仍要保存？");
}

QString StampNotReadText(const QString &reason)
{
    return QStringLiteral("服务器没有答复（") + reason + QStringLiteral("），保存没有发送，请稍后重新保存。");
}

void StartStampCheck(QWidget *form, HttpClient client, const MemTable &shown, const StampSource &source,
                     std::function<void()> save, std::function<void(const QString &told)> kept)
{
    // Shared, so the worker step fills the table and counts that the UI step later reads.
    auto reread = std::make_shared<MemTable>();
    auto counts = std::make_shared<PackDataCounts>();
    // A wait for the server like a save's: the window that holds the form does not close meanwhile.
    CountWriteInFlight(form, +1);
    StartWaitStepToEnd(
        form, WaitSaveText,
        [reread, counts, client, source](const QPointer<QWidget> &) mutable {
            *counts = PostGetPackData(*reread, client, 0, source.view,
                                      source.keyField + QStringLiteral(",updatetime,by_updateop"),
                                      source.keyField + QStringLiteral(" asc"), 1,
                                      source.keyField + QLatin1Char('=') + QString::number(source.id));
        },
        [reread, counts, shownStamp = Stamp::of(shown), noun = source.noun, save = std::move(save),
         kept = std::move(kept)](QWidget *f) {
            // Decremented before the form check, so the +1 taken before the wait is always
            // balanced.
            CountWriteInFlight(f, -1);
            if (!f)
                return;
            // The server's refusal text is used when there is one; otherwise the failure is
            // wrapped, e.g. reason "timeout" gives "服务器没有答复（timeout）…". save is never called on
            // this path.
            if (!counts->failure.isEmpty()) {
                const QString told = counts->refusal.isEmpty() ? StampNotReadText(counts->failure)
                                                                : counts->refusal + QStringLiteral("\r\n保存没有发送。");
                ShowTip(told, f);
                kept(told);
                return;
            }
            // A row no longer there is the save's to tell.
            if (HasUpdateStamp(*reread) && Stamp::of(*reread) != shownStamp) {
                const QString question = ChangedElsewhereQuestion(noun, *reread);
                // Declining passes the question itself to kept and sends nothing.
                if (!AskQuestion(question, f)) {
                    kept(question);
                    return;
                }
            }
            // Also reached when the re-read row has no stamp, so the save reports a vanished
            // record.
            save();
        });
}

QString UpdateStampText(const MemTable &record)
{
    if (!HasUpdateStamp(record))
        return QString();
    const QString time = record.fieldText(u"updatetime");
    // A blank or whitespace-only time gives an empty text, which ShowUpdateStamp turns into a
    // hidden label.
    return time.trimmed().isEmpty() ? QString() : record.fieldText(u"by_updateop") + QStringLiteral("最后更新于") + time;
}

void ShowUpdateStamp(QLabel &label, const MemTable *record)
{
    const QString stamp = record ? UpdateStampText(*record) : QString();
    label.setText(stamp);
    label.setVisible(!stamp.isEmpty());
}
