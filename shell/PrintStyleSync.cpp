/*
 * Keeps the local printcfg rows and template files in step with the server's print style list.
 * CheckPrintStyleUpdates reads the list from "PR_Warn/" and counts the styles whose local row is
 * missing or older. SyncPrintStyles handles each pending style in turn. It leaves a style alone
 * when its local file was changed here. Otherwise it downloads and checks the template, saves it
 * through a temporary file, and then inserts or updates the row with the new file's digest.
 * StartPrintStyleSync runs the sync on a worker thread and moves to the form only for the wait box
 * and the final tip.
 */
#include "PrintStyleSync.h"

#include "DataSetStream.h"
#include "HttpClient.h"
#include "LocalStore.h"
#include "LoginState.h"
#include "MemTable.h"
#include "Messages.h"
#include "Requests.h"
#include "TemplateFile.h"
#include "TextHelpers.h"
#include "WaitLoading1.h"
#include "Worker.h"
#include "XT_Welcome.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>

#include <stdexcept>

namespace {

// The process-wide date and time form of the stamps, to the second.
QString StampFormat()
{
    // StampText stores stamps in this same form, so a stamp written here reads back with the first
    // format that StampTime tries.
    return QtDateTimeFormat(QStringLiteral("yyyy-mm-dd hh:nn:ss"));
}

// A stamp as a time; null, empty and unreadable stamps read as the earliest time.
QDateTime StampTime(const QVariant &stamp)
{
    // An invalid QDateTime is what the callers treat as the earliest time.
    if (stamp.isNull())
        return {};
    if (stamp.typeId() == QMetaType::QDateTime)
        return stamp.toDateTime();
    const QString text = stamp.toString().trimmed();
    // The formats are tried in order and the first valid reading wins; text holding only a date
    // falls through to the last format and reads as midnight of that day.
    for (const QString &format : {StampFormat(), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"),
                                  QStringLiteral("yyyy-MM-ddTHH:mm:ss"), QStringLiteral("yyyy-MM-dd")}) {
        const QDateTime time = QDateTime::fromString(text, format);
        if (time.isValid())
            return time;
    }
    return {};
}

bool StampTextEmpty(const QVariant &stamp)
{
    return stamp.isNull() || stamp.toString().trimmed().isEmpty();
}

bool EarlierStamp(const QVariant &local, const QVariant &server)
{
    const QDateTime localTime = StampTime(local);
    const QDateTime serverTime = StampTime(server);
    // A server stamp that cannot be read never makes the local row older.
    if (!serverTime.isValid())
        return false;
    // When both stamps read, it is strictly earlier: equal stamps leave the row current.
    return !localTime.isValid() || localTime < serverTime;
}

void RunOrThrow(QSqlQuery &query)
{
    if (!query.exec())
        throw std::runtime_error(query.lastError().text().toStdString());
}

QVariant StampText(const QVariant &stamp)
{
    const QDateTime time = StampTime(stamp);
    // An unreadable stamp is stored as null, not as its raw text.
    return time.isValid() ? QVariant(time.toString(StampFormat())) : QVariant();
}

void InsertLocalStyle(QSqlDatabase db, const ServerPrintStyle &style, const QString &filedigest)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral(
        "insert into printcfg (stylename, DefaultName, MydefineName, PrintFile, curno, flag1, flag2, qty, "
        "defaultstyle, remark, postop, postaccountid, postdatetime, filedigest) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    // The bind order must follow the column list: four texts, four numbers, then defaultstyle,
    // remark, postop, postaccountid, postdatetime and filedigest, 14 values for 14 placeholders.
    for (const QString &text : {style.stylename, style.DefaultName, style.MydefineName, style.PrintFile})
        query.addBindValue(text);
    for (const qint64 number : {style.curno, style.flag1, style.flag2, style.qty})
        query.addBindValue(number);
    query.addBindValue(LocalStore::accessBool(style.defaultstyle));
    query.addBindValue(style.remark);
    query.addBindValue(style.postop);
    query.addBindValue(style.postaccountid);
    query.addBindValue(StampText(style.postdatetime));
    query.addBindValue(filedigest);
    RunOrThrow(query);
}

// An existing row keeps its own numbering, kind and titles.
void UpdateLocalStyle(QSqlDatabase db, const ServerPrintStyle &style, const QString &filedigest)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral(
        "update printcfg set stylename=?, remark=?, postop=?, postdatetime=?, filedigest=? where PrintFile=?"));
    query.addBindValue(style.stylename);
    query.addBindValue(style.remark);
    query.addBindValue(style.postop);
    query.addBindValue(StampText(style.postdatetime));
    query.addBindValue(filedigest);
    query.addBindValue(style.PrintFile);
    RunOrThrow(query);
}

// What "AA_GetFile/" may answer for a template of MaxPrintTemplateBytes: its Base64 (4 characters
// for 3 bytes, a little more with escaped slashes or line breaks) and the reply around it.
constexpr qint64 kMaxTemplateReplyBytes = MaxPrintTemplateBytes / 2 * 3 + 64 * 1024;

// A template a synchronisation may install: one the report reader reads.
bool InstallableTemplate(const QByteArray &bytes, const QString &printFile)
{
    if (bytes.isEmpty())
        return false;
    if (bytes.size() > MaxPrintTemplateBytes) {
        qWarning("The template %s from the server has %lld bytes, more than a template may have.",
                 qPrintable(printFile), qlonglong(bytes.size()));
        return false;
    }
    // The whole template is parsed before anything is written, so one that does not read never
    // replaces the file on disk.
    const TemplateLoadResult loaded = loadTemplate(bytes);
    if (!loaded.report)
        qWarning("The template %s from the server does not read: %s", qPrintable(printFile), qPrintable(loaded.error));
    return loaded.report.has_value();
}

} // namespace

bool IsPlainPrintFileName(const QString &printFile)
{
    // Any "..", even inside a name such as "a..b", excludes the name, as does an empty name.
    return !printFile.isEmpty() && !printFile.contains(u'\\') && !printFile.contains(u'/')
        && !printFile.contains(u':') && !printFile.contains(QLatin1String(".."));
}

StyleAction PendingStyleAction(const LocalStyleStamp &local, const QVariant &serverPostdatetime)
{
    // Order of the rule: a missing row means insert. An empty local stamp means update even when
    // the server's stamp is also empty. Otherwise it is an update only when the local stamp is
    // earlier. For example, a local stamp at 10:00:00 against a server stamp at 11:00:00 of the
    // same day gives Update; a null server stamp gives Current.
    if (!local.found)
        return StyleAction::Insert;
    if (EarlierStamp(local.postdatetime, serverPostdatetime) || StampTextEmpty(local.postdatetime))
        return StyleAction::Update;
    return StyleAction::Current;
}

LocalStyleStamp FindLocalStyle(QSqlDatabase db, const QString &printFile)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("select postdatetime, stylename, filedigest from printcfg where PrintFile=?"));
    query.addBindValue(printFile);
    RunOrThrow(query);
    if (!query.next())
        return {};
    return {true, query.value(0), query.value(1).toString(), query.value(2).toString()};
}

bool ChangedHere(const LocalStyleStamp &local, const QString &path)
{
    // A missing file gives false, so an update goes ahead and the download recreates it. A file
    // whose kept digest is empty is judged by comparing that empty text with the file's digest.
    return QFileInfo::exists(path) && LocalStore::printFileDigestOf(path) != local.filedigest;
}

std::vector<ServerPrintStyle> ServerPrintStylesOf(MemTable &list)
{
    std::vector<ServerPrintStyle> styles;
    // Walks with the table's own cursor, so the list is left positioned at its end.
    for (list.first(); !list.eof(); list.next()) {
        const int row = list.recNo();
        // A null text is stored as empty: the local text columns allow no null.
        auto text = [&](const char *column) {
            const QString value = list.value(row, QString::fromLatin1(column)).toString();
            // A null QVariant converts to a null QString, which is turned into an empty one here.
            return value.isNull() ? QStringLiteral("") : value;
        };
        auto number = [&](const char *column) { return list.value(row, QString::fromLatin1(column)).toLongLong(); };
        ServerPrintStyle style;
        style.PrintFile = text("PrintFile");
        // A skipped style is neither counted nor synced, because only this vector reaches the
        // callers.
        if (!IsPlainPrintFileName(style.PrintFile))
            continue;
        style.stylename = text("stylename");
        style.DefaultName = text("DefaultName");
        style.MydefineName = text("MydefineName");
        style.curno = number("curno");
        style.flag1 = number("flag1");
        style.flag2 = number("flag2");
        style.qty = number("qty");
        style.defaultstyle = list.value(row, u"defaultstyle").toBool();
        style.remark = text("remark");
        style.postop = text("postop");
        style.postaccountid = number("postaccountid");
        // Kept as the raw value; it is parsed only when compared or stored.
        style.postdatetime = list.value(row, u"postdatetime");
        styles.push_back(std::move(style));
    }
    return styles;
}

PrintStyleCheck CheckPrintStyleUpdates(HttpClient &client, QSqlDatabase db)
{
    PrintStyleCheck check;
    try {
        MemTable FDM_Print;
        const std::optional<JsonFields> reply = PostJson(client, "PR_Warn/", CommonBody());
        // A reply that is missing or cannot be loaded gives an empty list with pending 0.
        if (!reply || !LoadDataContent(reply->jsonText(u"datacontent").value_or(QByteArrayView()), FDM_Print))
            return check;
        check.styles = ServerPrintStylesOf(FDM_Print);
        for (const ServerPrintStyle &style : check.styles)
            if (PendingStyleAction(FindLocalStyle(db, style.PrintFile), style.postdatetime) != StyleAction::Current)
                ++check.pending;
    } catch (const std::exception &error) {
        qWarning("The print styles could not be compared: %s", error.what());
    }
    return check;
}

std::optional<QString> DownloadPrintTemplate(HttpClient &client, const QString &printFolder, const QString &printFile)
{
    // Checked here too, because the name becomes part of the file path below.
    if (!IsPlainPrintFileName(printFile))
        return std::nullopt;
    JsonObject body = CommonBody();
    body.add("fileflag", "2").add("fileuid", printFile);
    // The cap is 16 MiB / 2 × 3 = 24 MiB plus 64 KiB, 25231360 bytes, above the 22369621 Base64
    // characters that 16 MiB needs.
    const std::optional<JsonFields> reply = PostJson(client, "AA_GetFile/", body, kMaxTemplateReplyBytes);
    if (!reply)
        return std::nullopt;
    const QByteArray bytes = ReplyFileBytes(*reply);
    // The folder is made only after the template passed, so a rejected download creates nothing.
    if (!InstallableTemplate(bytes, printFile) || !QDir().mkpath(printFolder))
        return std::nullopt;
    QSaveFile file(QDir(printFolder).filePath(printFile));
    // Without commit the temporary file is discarded and the existing template stays untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return std::nullopt;
    // The digest is taken of the bytes written, so ChangedHere later compares the file on disk
    // against this download.
    return LocalStore::printFileDigest(bytes);
}

PrintStyleSyncOutcome SyncPrintStyles(const std::vector<ServerPrintStyle> &styles, HttpClient &client,
                                      QSqlDatabase db, const QString &printFolder)
{
    PrintStyleSyncOutcome outcome;
    try {
        // A throw from any database step ends the loop. Rows written before it stay, and the
        // counts reached so far are returned.
        for (const ServerPrintStyle &style : styles) {
            const LocalStyleStamp local = FindLocalStyle(db, style.PrintFile);
            const StyleAction action = PendingStyleAction(local, style.postdatetime);
            if (action == StyleAction::Current)
                continue;
            // Only an update checks for local changes, so a style the user edited here is reported
            // in keptHere instead of being overwritten.
            if (action == StyleAction::Update && ChangedHere(local, QDir(printFolder).filePath(style.PrintFile))) {
                outcome.keptHere << (local.stylename.isEmpty() ? style.PrintFile : local.stylename);
                continue;
            }
            // The download comes before the row is written, so a failed download leaves the row as
            // it was. The next check still counts the style as pending.
            const std::optional<QString> digest = DownloadPrintTemplate(client, printFolder, style.PrintFile);
            if (!digest) {
                ++outcome.failedDownloads;
                continue;
            }
            // The new digest is stored with the row, so the next ChangedHere compares against this
            // download.
            if (action == StyleAction::Insert) {
                InsertLocalStyle(db, style, *digest);
                ++outcome.added;
            } else {
                UpdateLocalStyle(db, style, *digest);
                ++outcome.updated;
            }
        }
    } catch (const std::exception &error) {
        qWarning("The print styles could not be stored: %s", error.what());
        outcome.localFailure = true;
    }
    return outcome;
}

QString PrintStyleSyncText(const PrintStyleSyncOutcome &outcome)
{
    // A local failure replaces every other part of the text, including the kept styles.
    if (outcome.localFailure)
        return QStringLiteral("同步失败！");
    // With failedDownloads 2, the count 2 is filled into the incomplete-sync text.
    QString text = outcome.failedDownloads > 0
        ? QStringLiteral("同步未完成！有%1个打印样式下载失败，请稍后重试。").arg(outcome.failedDownloads)
        : QStringLiteral("同步成功！");
    if (!outcome.keptHere.isEmpty())
        text += QStringLiteral("\r\n以下打印样式已在本机修改，未被覆盖：") + outcome.keptHere.join(QStringLiteral("、"));
    return text;
}

void StartPrintStyleSync(TFrm_XT_Welcome *welcome)
{
    // The worker captures only this QPointer to the form, not the raw pointer.
    QPointer<TFrm_XT_Welcome> self(welcome);
    // Taken on the UI thread: the worker never reads the form.
    const std::vector<ServerPrintStyle> styles = welcome->ServerPrintStyles;
    StartWorker([self, styles] {
        Synchronize(self, [](TFrm_XT_Welcome *w) {
            BeginFormWait(w, QStringLiteral("正在同步打印样式，请稍候......"));
        });
        // The worker makes its own HttpClient rather than sharing one with the form.
        HttpClient NHP_Print;
        const PrintStyleSyncOutcome outcome = SyncPrintStyles(
            styles, NHP_Print, LocalStore::database(LocalFile::PrintCfg), ExeDir + QStringLiteral("/Print"));
        const QString text = PrintStyleSyncText(outcome);
        // text and outcome are copied into the closure that runs on the form's thread.
        Synchronize(self, [text, outcome](TFrm_XT_Welcome *w) {
            EndFormWait(w);
            // Without a local failure the page is reloaded, so the new styles show before the tip.
            if (!outcome.localFailure)
                w->StartWelcomeLoad();
            ShowTip(text, w);
        });
    });
}
