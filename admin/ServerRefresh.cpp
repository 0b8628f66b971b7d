/*
 * Registers four ribbon commands, each of which starts a refresh with its own mode through
 * StartWriteStep under the form's wait box. The job's result text is shown as a tip, or "刷新成功！"
 * when it is empty. The second callback gives the tip the form as its parent, while the third
 * shows the same tip with no parent.
 */
#include "ServerRefresh.h"

#include "Main.h"
#include "Messages.h"
#include "ServerTools.h"
#include "WriteStep.h"

#include <QString>

#include <utility>

namespace {

QString refreshTip(const QString &result)
{
    return result.isEmpty() ? QStringLiteral("刷新成功！") : result;
}

} // namespace

void StartRefresh(QWidget *form, int refreshMode)
{
    // The clock comes from the time server: an attempt without a write, answered at once.
    StartWriteStep(
        form, {QStringLiteral("正在刷新，请稍候......"), {}},
        [refreshMode](HttpClient &client) { return RequestRefresh(client, refreshMode); },
        [form](const QString &result) { ShowTip(refreshTip(result), form); },
        [](const QString &result) { ShowTip(refreshTip(result), nullptr); });
}

void RegisterServerRefresh()
{
    // Each command id is paired with the mode that StartRefresh passes on to RequestRefresh. A new
    // refresh command needs only a row here.
    const std::pair<const char *, int> refreshCommands[] = {
        {"dxBarLargeButton7Click", RefreshViews},
        {"dxBarLargeButton8Click", RefreshKeys},
        {"dxBarLargeButton9Click", RefreshNameCodes},
        {"dxBarLargeButton10Click", RefreshClock},
    };
    for (const auto &[id, refreshMode] : refreshCommands) {
        const int mode = refreshMode;   // clang 14 cannot capture a structured binding
        TFrm_Main::RegisterAction(QString::fromLatin1(id), [mode](TFrm_Main *main) { StartRefresh(main, mode); });
    }
}
