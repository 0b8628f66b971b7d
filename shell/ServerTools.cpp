/*
 * Runs the maintenance commands. A server refresh or backup is posted with PostJson, while the
 * clock refresh takes its time from an SNTP server and hands it to the replaceable
 * SetComputerClock. A backup is fetched in three steps: RequestBackup gives the server path,
 * AskBackupSaveFile asks on the UI thread where to save it, and StartBackupDownload downloads it
 * on a worker. That worker sends its wait box and tip to the form through Synchronize. The desktop
 * shortcuts are entered in the main window's command table by name.
 */
#include "ServerTools.h"

#include "HttpClient.h"
#include "LoginState.h"
#include "Main.h"
#include "Messages.h"
#include "Requests.h"
#include "Sntp.h"
#include "WaitLoading1.h"
#include "Worker.h"

#include <QFile>
#include <QFileDialog>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

// The environment variable is read once, when static objects are initialised.
QString TimeServerHost = qEnvironmentVariableIsSet("MOX_TIME_SERVER") ? qEnvironmentVariable("MOX_TIME_SERVER")
                                                                      : QStringLiteral("ntp.aliyun.com");
quint16 TimeServerPort = 123;
// Can be replaced or emptied. An empty setter makes every clock refresh report failure.
ClockSetter SetComputerClock = setSystemClock;

namespace {

const QString RefreshFailed = QStringLiteral("刷新失败！");
const QString BackupFailed = QStringLiteral("备份失败！");
const QString DownloadFailed = QStringLiteral("下载文件失败！");

void ShowWait(const QPointer<QWidget> &form, bool show, const QString &text = QString())
{
    // show and text are captured by value, so the call that later runs for the form needs nothing
    // from the worker's stack.
    Synchronize(form, [show, text](QWidget *m) {
        if (show)
            BeginFormWait(m, text);
        else
            EndFormWait(m);
    });
}

void ShowTipOn(const QPointer<QWidget> &form, const QString &text)
{
    Synchronize(form, [text](QWidget *f) { ShowTip(text, f); });
}

// The first calculator the desktop offers.
QString CalculatorProgram()
{
    // The names are tried in this order and the first one found wins. An empty result means no
    // calculator is installed.
    for (const char *name : {"gnome-calculator", "kcalc", "mate-calc", "galculator", "qalculate-gtk", "xcalc"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty())
            return path;
    }
    return QString();
}

} // namespace

QString RequestRefresh(HttpClient &client, int refreshMode)
{
    // The clock mode never contacts the application server.
    if (refreshMode == RefreshClock)
        return SyncClockWithTimeServer();
    JsonObject body = CommonBody();
    body.add("refreshflag", QString::number(refreshMode));
    const std::optional<JsonFields> reply = PostJson(client, "XT_Refresh/", body);
    // Both a lost reply and a reply without "msg" give the failure text. An empty "msg" comes back
    // empty, which means the job is done.
    return reply ? reply->text(u"msg").value_or(RefreshFailed) : RefreshFailed;
}

QString SyncClockWithTimeServer()
{
    const SntpAnswer answer = querySntp(TimeServerHost, TimeServerPort, TimeServerTimeoutMs);
    if (!answer.ok) {
        qWarning("The time server %s gave no time: %s", qPrintable(TimeServerHost), qPrintable(answer.error));
        return RefreshFailed;
    }
    QString reason;
    // A failing setter may leave reason empty, so the warning can carry no detail.
    if (!SetComputerClock || !SetComputerClock(answer.serverTime, &reason)) {
        qWarning("The clock could not be set: %s", qPrintable(reason));
        return RefreshFailed;
    }
    return QStringLiteral("刷新成功！");
}

QString RequestBackup(HttpClient &client, QString &serverBackupFile)
{
    JsonObject body = CommonBody();
    body.add("op", OpName);
    const std::optional<JsonFields> reply = PostJson(client, "XT_BakMyData/", body);
    if (!reply)
        return BackupFailed;
    const std::optional<QString> message = reply->text(u"msg");
    const QString file = reply->text(u"backfile").value_or(QString());
    // A success that names no file has made no backup the operator could fetch.
    if (!message || (message->isEmpty() && file.isEmpty()))
        return BackupFailed;
    // Also reached when "msg" is non-empty, so serverBackupFile then takes whatever "backfile"
    // held, possibly nothing.
    serverBackupFile = file;
    return *message;
}

QString BackupFileNamePart(const QString &serverBackupFile)
{
    // lastIndexOf gives -1 when neither separator is present, so mid(0) keeps the whole text:
    // "D:\bak\x.bak" gives "x.bak", and "x.bak" stays "x.bak".
    const qsizetype cut = std::max(serverBackupFile.lastIndexOf(u'\\'), serverBackupFile.lastIndexOf(u'/'));
    return serverBackupFile.mid(cut + 1);
}

QString DownloadBackupFile(HttpClient &client, const QString &serverBackupFile, const QString &localFile)
{
    JsonObject body = CommonBody();
    body.add("fileflag", "0").add("fileuid", serverBackupFile);
    const std::optional<JsonFields> reply = PostJson(client, "AA_GetFile/", body);
    if (!reply)
        return DownloadFailed;
    const QByteArray bytes = ReplyFileBytes(*reply);
    // An empty decode counts as failure, so a zero-byte backup is never written.
    if (bytes.isEmpty())
        return DownloadFailed;
    // QSaveFile writes to a temporary file and replaces localFile only on commit, so a failed
    // write leaves any existing file as it was.
    QSaveFile file(localFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return DownloadFailed;
    return QString();
}

void AskBackupSaveFile(QWidget *form, const QString &serverBackupFile)
{
    const QString chosen = QFileDialog::getSaveFileName(form, QString(), BackupFileNamePart(serverBackupFile),
                                                        QString(), nullptr, QFileDialog::DontConfirmOverwrite);
    if (!chosen.isEmpty())
        StartBackupDownload(form, serverBackupFile, chosen);
}

void StartBackupDownload(QWidget *form, const QString &serverBackupFile, const QString &localBackupFile)
{
    QPointer<QWidget> self(form);
    // The form is held as a QPointer because it may close while the download runs. The HttpClient
    // is created on the worker thread for this download only.
    StartWorker([self, serverBackupFile, localBackupFile] {
        ShowWait(self, true, QStringLiteral("正在下载备份文件，请稍候......"));
        HttpClient NHP_BackFile;
        QString result = DownloadBackupFile(NHP_BackFile, serverBackupFile, localBackupFile);
        ShowWait(self, false);
        // An empty result means success, and only then does the tip name the local file.
        if (result.isEmpty())
            result = QStringLiteral("下载成功！已下载到本机电脑上：") + localBackupFile;
        ShowTipOn(self, result);
    });
}

void OpenProgramFolder()
{
    OpenWithDesktop(QUrl::fromLocalFile(ExeDir));
}

void OpenCalculator()
{
    const QString program = CalculatorProgram();
    // startDetached keeps the calculator running on its own. Failing to find or to start one shows
    // the same message.
    if (program.isEmpty() || !QProcess::startDetached(program, {}))
        TellNothingOpens(QStringLiteral("计算器"));
}

void OpenMakerWebSite()
{
    OpenWithDesktop(QUrl(MakerWebUrl));
}

void RegisterServerTools()
{
    // These keys are the names the main window's command table looks up.
    TFrm_Main::RegisterAction("dxBarLargeButton12Click", [](TFrm_Main *) { OpenProgramFolder(); });
    TFrm_Main::RegisterAction("dxBarLargeButton13Click", [](TFrm_Main *) { OpenCalculator(); });
    TFrm_Main::RegisterAction("B_M_URLClick", [](TFrm_Main *) { OpenMakerWebSite(); });
}
