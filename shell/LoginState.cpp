/*
 * Defines the process-wide connection, login, settings and text values with their start values,
 * and the functions that set them at start-up. InitStartValues puts the connection and login flags
 * back to the values given here and leaves the account, operator and settings values as they are.
 * InitGlobalTexts fills the wait and footer texts and the pool names.
 */
#include "LoginState.h"

#include "TextHelpers.h"

// InitStartValues repeats these initial values, so a change here needs the same change there.
int SoftId = 5;
double ClientVersion = 5.1;
int ClientBuild = 2022031401;
QString SrvName = QStringLiteral("127.0.0.1");
int SrvPort = 6051;
QString SrvPwd;
int SrvFlag = 0;
QString SrvAccountName;
QString BaseUrl;
int SrvBuild = 0;
int SrvSysDbVer = 0;
int SrvActDbVer = 13;
bool SrvConnected = false;

int AccountId = 0;
QString AccountName;
int OpId = 0;
QString OpName;
QString RightName;
QString RightDetail;
int DepartmentId = 0;
QString DepartmentName;
int LeaveMin = 0;
int PrintWayId = 0;
QString PrintWayName;
bool LoggedIn = false;
QString LoginGuid;
QString ClientIp;
QString ClientMachine;

bool CfgPrintPreview = false;
bool CfgDefaultPrint = false;
bool CfgUseAccountName = false;
bool CfgHideZeroStock = false;
int CfgPrintPicFlag = 0;
QString CfgSoftName;
QString OwnerCompanyName;

QString DefTextureName; int DefTextureId = 0;
QString DefPareaName;   int DefPareaId = 0;
QString DefUnitName;    int DefUnitId = 0;
QString DefBrandName;   int DefBrandId = 0;
QString DefColorName;   int DefColorId = 0;
QString DefStoreName;   int DefStoreId = 0;
QString DefInTypeName;  int DefInTypeId = 0;
QString DefOutTypeName; int DefOutTypeId = 0;

QString ExeDir;
QString ProductTitle = QStringLiteral("星禾样品管理软件客户端");
int MainClientWidth = 0;
int MainClientHeight = 0;
bool BeforeMainForm = true;
bool LoginFormTopLevel = true;
QString WaitConnectText;
QString WaitLoadText;
QString WaitSaveText;
QString WaitDeleteText;
QString WaitGridCfgText;
QString WaitExitText;
QString NoDataText;
QString FooterText;
QString FooterLongText;
QString MakerWebUrl;
QString PoolConCfg;
QString PoolGridCfg;
QString PoolPrintCfg;

void InitStartValues()
{
    SoftId = 5;
    ClientVersion = 5.1;
    ClientBuild = 2022031401;
    SrvActDbVer = 13;
    SrvFlag = 0;
    SrvName = QStringLiteral("127.0.0.1");
    SrvPort = 6051;
    SrvPwd.clear();
    SrvConnected = false;
    LoggedIn = false;
    BeforeMainForm = true;
    LoginFormTopLevel = true;
}

void InitGlobalTexts()
{
    // A new GUID on each call, so every run gets its own pool names.
    const QString guid = NewGuidText();
    WaitLoadText = QStringLiteral("正在加载数据，请稍候......");
    WaitSaveText = QStringLiteral("正在保存数据，请稍候......");
    WaitDeleteText = QStringLiteral("正在删除数据，请稍候......");
    WaitGridCfgText = QStringLiteral("正在配置表格，请稍候......");
    NoDataText = QStringLiteral("提示：当前没有可显示的数据！");
    FooterText = QStringLiteral("星禾软件 版权所有");
    FooterLongText = QStringLiteral("星禾软件 版权所有 · 样品管理、出入库与报价一体化");
    // The maker's web service; a setting that tests and installs override.
    MakerWebUrl = qEnvironmentVariableIsSet("MOX_MAKER_URL")
        ? qEnvironmentVariable("MOX_MAKER_URL")
        : QStringLiteral("http://www.xinghesoft.example");
    const QString v = FormatOneDecimal(ClientVersion);
    // Example: with ClientVersion 5.1, PoolConCfg is the GUID followed by "_Pool_Clt_ConCfg_5.1";
    // the grid and print names differ only in their middle part.
    PoolConCfg = guid + "_Pool_Clt_ConCfg_" + v;
    PoolGridCfg = guid + "_Pool_Clt_GridCfg_" + v;
    PoolPrintCfg = guid + "_Pool_Clt_PrintCfg_" + v;
    WaitConnectText = QStringLiteral("正在连接服务器，请稍候......");
    WaitExitText = QStringLiteral("正在退出系统，请稍候......");
}

QString ApplicationTitle()
{
    // The version is formatted with one decimal and appended with no space between.
    return ProductTitle + FormatOneDecimal(ClientVersion);
}
