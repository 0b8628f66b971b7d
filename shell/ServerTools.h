#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

class HttpClient;
class QWidget;

// The maintenance commands of the ribbon's "工具" and help tabs: the server's refresh jobs,
// the computer clock from a time server, the backup with its download, and the shortcuts.

// 0 "刷新视图", 1 "刷新主键值", 2 "刷新首拼码", 3 "刷新电脑时间".
enum RefreshModes { RefreshViews = 0, RefreshKeys = 1, RefreshNameCodes = 2, RefreshClock = 3 };

// The SNTP time server: the setting MOX_TIME_SERVER, else a public server. Port 123.
extern QString TimeServerHost;
extern quint16 TimeServerPort;
constexpr int TimeServerTimeoutMs = 10000;

// Sets the computer's clock to a UTC time; false with the reason when the system refuses.
using ClockSetter = std::function<bool(const QDateTime &utc, QString *error)>;
// The system clock by default; tests put their own in.
extern ClockSetter SetComputerClock;

// The refresh job of mode: "刷新失败！" on any failure, else the server's "msg" (empty = done).
// A server job is one "XT_Refresh/", a write: sent inside a write step (admin's StartRefresh).
QString RequestRefresh(HttpClient &client, int refreshMode);
// "刷新成功！" once the clock was set from the time server, else "刷新失败！".
QString SyncClockWithTimeServer();

// "XT_BakMyData/": the server's "msg" (empty = done) or "备份失败！"; sets serverBackupFile. A
// write: sent inside a write step (admin's StartBackup).
QString RequestBackup(HttpClient &client, QString &serverBackupFile);
// The text after the last "\" or "/" of the server's path: the name offered for saving.
QString BackupFileNamePart(const QString &serverBackupFile);
// Empty when the backup file arrived and was written to localFile, else "下载文件失败！".
QString DownloadBackupFile(HttpClient &client, const QString &serverBackupFile, const QString &localFile);

// UI thread: asks for the local file of the backup; a confirmed path starts its download.
void AskBackupSaveFile(QWidget *form, const QString &serverBackupFile);
// The download's worker: wait box, download, tip.
void StartBackupDownload(QWidget *form, const QString &serverBackupFile, const QString &localBackupFile);

// Shortcuts through the desktop's own handlers.
void OpenProgramFolder();
void OpenCalculator();
void OpenMakerWebSite();

// Puts the commands above into the main window's command table.
void RegisterServerTools();
