#include "ServerBackup.h"

#include "LoginState.h"
#include "Main.h"
#include "Messages.h"
#include "ServerTools.h"
#include "WriteStep.h"

#include <QString>

namespace {

struct BackupAnswer {
    QString message;   // the server's "msg" (empty: done) or "备份失败！"
    QString file;      // the backup's path on the server's computer
};

QString doneText(const BackupAnswer &answer)
{
    return QStringLiteral("备份成功！已备份到服务器电脑上：") + answer.file;
}

} // namespace

void StartBackup(QWidget *form)
{
    StartWriteStep(
        form, {QStringLiteral("正在备份数据，请稍候......"), {}},
        [](HttpClient &client) {
            BackupAnswer answer;
            answer.message = RequestBackup(client, answer.file);
            return answer;
        },
        [form](const BackupAnswer &answer) {
            if (!answer.message.isEmpty()) {
                ShowTip(answer.message, form);
                return;
            }
            if (!RightName.contains(QStringLiteral("管理员权限"))) {
                ShowTip(doneText(answer), form);
                return;
            }
            if (AskQuestion(doneText(answer) + QStringLiteral("\r\n\r\n\r\n是否将该备份文件下载到本机电脑上？"), form))
                AskBackupSaveFile(form, answer.file);
        },
        // Without the window there is nothing to download into: the outcome is told alone.
        [](const BackupAnswer &answer) {
            ShowTip(answer.message.isEmpty() ? doneText(answer) : answer.message, nullptr);
        });
}

void RegisterServerBackup()
{
    TFrm_Main::RegisterAction(QStringLiteral("dxBarLargeButton11Click"), [](TFrm_Main *main) { StartBackup(main); });
}
