/*
 * Runs the client's start-up as a chain of gates, each of which ends the run with exit code 0 when
 * it fails: single instance, local configuration files, data module, connection dialog, then the
 * build comparison. Only equal builds go on to the login dialog and then the main window with its
 * message loop. The steps talk through globals rather than return values: the dialogs run modally,
 * and the code reads SrvConnected and LoggedIn once each exec returns. Frm_Main and
 * Frm_WaitLoading1 point into objects that RunMainWindow owns for the length of the loop.
 */
#include "Startup.h"

#include "ApplicationLook.h"
#include "Clt_ConCfg.h"
#include "Clt_DM2.h"
#include "Clt_LoginUser.h"
#include "LoginState.h"
#include "MachineIdentity.h"
#include "Main.h"
#include "MainLogic.h"
#include "Messages.h"
#include "Services.h"
#include "StartupChecks.h"
#include "TextHelpers.h"
#include "WaitLoading1.h"
#include "WindowHelpers.h"

#include <QApplication>
#include <QDir>
#include <QScreen>

#include <memory>
#include <stdexcept>

QString ResolveExeDir(const QStringList &arguments, const QString &environmentValue,
                      const QString &programFolder)
{
    QString folder = programFolder;
    // The option beats the environment value; a trailing "--exe-dir" without a value is ignored,
    // so ["app", "--exe-dir"] gives index 1, 2 < 2 fails, and the environment value or program
    // folder is used.
    const qsizetype option = arguments.indexOf(QStringLiteral("--exe-dir"));
    if (option >= 0 && option + 1 < arguments.size())
        folder = arguments.at(option + 1);
    else if (!environmentValue.isEmpty())
        folder = environmentValue;
    // A relative folder is taken from the current directory, and cleanPath drops "..", "." and any
    // trailing slash, so "bin/../data/" becomes "<current dir>/data".
    return QDir::cleanPath(QDir(folder).absolutePath());
}

void OpenUpdateDialog()
{
    // The shell service holds an optional callable; when no update dialog was registered, only the
    // tip is shown.
    if (Services().shell.OpenUpdateDialog)
        Services().shell.OpenUpdateDialog();
    else
        ShowTip(QStringLiteral("服务器版本高于您当前使用的客户端版本，请升级客户端后再登陆！"));
}

namespace {

// The data module; its failure ends the start with the reason.
bool CreateDataModule()
{
    try {
        // LoginGuid is set before the data module is built.
        LoginGuid = NewGuidText();
        Clt_DM1 = new TClt_DM1(qApp);
        return true;
    } catch (const std::exception &error) {
        // The exception's text goes into the logged failure text, so the user sees why the start
        // stopped.
        ShowTip(LoggedFailureText(QStringLiteral("系统启动失败！"), QString::fromUtf8(error.what())));
        return false;
    }
}

void RunConnectionDialog()
{
    // The mode is set before the dialog is created.
    ConCfgMode = 0;
    TFrm_Clt_ConCfg dialog;
    dialog.exec();
}

bool RunStartupLogin()
{
    // ClientIp joins this machine's address and the server port as "address:port".
    ClientIp = ClientIpText() + ":" + QString::number(SrvPort);
    ClientMachine = "PC" + MachineText();
    LoginMode = 1;
    TFrm_Clt_LoginUser dialog;
    dialog.exec();
    // The result is whatever LoggedIn holds once the modal dialog has closed.
    return LoggedIn;
}

int RunMainWindow()
{
    auto main = std::make_unique<TFrm_Main>();
    Frm_Main = main.get();
    // The shared wait box is created right after the main window, so forms use it from here on
    // instead of private boxes.
    auto wait = std::make_unique<TFrm_WaitLoading1>();
    Frm_WaitLoading1 = wait.get();
    MaximiseWindow(main.get());
    main->show();
    QApplication::exec();
    // The global is cleared before the box is destroyed, so any ShowFormWait called during
    // teardown falls back to a private box rather than using a deleted one.
    Frm_WaitLoading1 = nullptr;
    wait.reset();
    main.reset();
    return 0;
}

} // namespace

int RunClient(const QStringList &arguments)
{
    InitStartValues();
    InitGlobalTexts();
    ExeDir = ResolveExeDir(arguments, qEnvironmentVariable("CLIENT_EXE_DIR"), QCoreApplication::applicationDirPath());
    ApplyApplicationLook();
    if (!ClaimSingleInstance())
        return 0;
    if (!CheckConfigFiles([](const QString &message) { ShowTip(message); }))
        return 0;
    // A data module that already exists is kept; one is created only when Clt_DM1 is null.
    if (!Clt_DM1 && !CreateDataModule())
        return 0;
    RunConnectionDialog();
    // SrvConnected is whatever the connection dialog left behind.
    if (!SrvConnected)
        return 0;
    switch (CompareBuilds(ClientBuild, SrvBuild)) {
    case BuildOrder::Equal:
        return RunStartupLogin() ? RunMainWindow() : 0;
    case BuildOrder::ServerNewer:
        OpenUpdateDialog();
        return 0;
    case BuildOrder::ClientNewer:
        ShowTip(ClientNewerText());
        return 0;
    }
    // Reached only for a value outside the three named orders.
    return 0;
}
