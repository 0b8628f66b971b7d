#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <vector>

class HttpClient;
class MemTable;
class TFrm_XT_Welcome;

// Keeps the local print styles (table printcfg of "cltprintcfg.mdb", templates in "Print")
// in step with the styles uploaded to the server.

// Only a plain file name takes part: a name with "\", "/", ":" or ".." could write
// outside "Print".
bool IsPlainPrintFileName(const QString &printFile);

// The local row of a server style, as far as the rule needs it.
struct LocalStyleStamp {
    bool found = false;        // a local row has the style's PrintFile
    QVariant postdatetime;     // its postdatetime: null, text or date-time
    QString stylename;
    QString filedigest;        // of its file as last installed, synced or uploaded here
};
enum class StyleAction {
    Current,   // the local row is as new as the server's or newer
    Insert,    // no local row
    Update,    // the local row is older, or was never uploaded or downloaded
};
// An empty or unreadable stamp reads as the earliest time.
StyleAction PendingStyleAction(const LocalStyleStamp &local, const QVariant &serverPostdatetime);

// The local row of printFile in db; throws std::runtime_error when the query fails.
LocalStyleStamp FindLocalStyle(QSqlDatabase db, const QString &printFile);
// The file at path is no longer what was last installed, synced or uploaded: it was changed on
// this computer since (also when no digest was kept of it). A missing file holds nothing to lose.
bool ChangedHere(const LocalStyleStamp &local, const QString &path);

// One style of the server's list ("PR_Warn/").
struct ServerPrintStyle {
    QString PrintFile, stylename, DefaultName, MydefineName;
    qint64 curno = 0, flag1 = 0, flag2 = 0, qty = 0;
    bool defaultstyle = false;
    QString remark, postop;
    qint64 postaccountid = 0;
    QVariant postdatetime;   // null when the server has none
};
// The styles with a plain PrintFile, in the list's order.
std::vector<ServerPrintStyle> ServerPrintStylesOf(MemTable &list);

struct PrintStyleCheck {
    std::vector<ServerPrintStyle> styles;   // empty when the list did not arrive
    int pending = 0;
};
// Posts "PR_Warn/" and counts the styles pending against db. Never throws; a failure of the
// local table keeps the count reached so far.
PrintStyleCheck CheckPrintStyleUpdates(HttpClient &client, QSqlDatabase db);

// The largest template a synchronisation installs.
inline constexpr qint64 MaxPrintTemplateBytes = 16 * 1024 * 1024;

// "AA_GetFile/" fileflag 2: a template that the report reader reads, of at most
// MaxPrintTemplateBytes, is written to printFolder/printFile through a temporary file and renamed
// into place. Its digest (LocalStore::printFileDigest), or none when nothing usable arrived or it
// could not be saved: the file there stays as it was.
std::optional<QString> DownloadPrintTemplate(HttpClient &client, const QString &printFolder, const QString &printFile);

struct PrintStyleSyncOutcome {
    int added = 0;
    int updated = 0;
    int failedDownloads = 0;
    bool localFailure = false;   // the local table could not be read or written
    QStringList keptHere;        // names of the pending styles changed on this computer, left alone
};
// Brings every pending style into db and printFolder, except those changed here. Never throws.
PrintStyleSyncOutcome SyncPrintStyles(const std::vector<ServerPrintStyle> &styles, HttpClient &client,
                                      QSqlDatabase db, const QString &printFolder);
// The tip after a synchronisation: "同步成功！" only when every style came through, followed by
// the styles kept as changed here.
QString PrintStyleSyncText(const PrintStyleSyncOutcome &outcome);

// The confirmed synchronisation of the welcome page: wait box, sync, tip, and a reload of the
// page unless the local table failed.
void StartPrintStyleSync(TFrm_XT_Welcome *welcome);
