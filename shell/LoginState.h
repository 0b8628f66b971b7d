#pragma once

#include <QString>

// Process-wide login state and shared texts. Written only by start-up, the
// connection test, the login dialog, the personal settings and the main
// window's start worker; read by every request.

// Connection and versions
extern int SoftId;
extern double ClientVersion;
extern int ClientBuild;
extern QString SrvName;
extern int SrvPort;
extern QString SrvPwd;
extern int SrvFlag;            // 0 address, 1 domain name, 2 account name
extern QString SrvAccountName;
extern QString BaseUrl;
extern int SrvBuild;
extern int SrvSysDbVer;
extern int SrvActDbVer;
extern bool SrvConnected;

// The operator's login
extern int AccountId;
extern QString AccountName;
extern int OpId;
extern QString OpName;
extern QString RightName;
extern QString RightDetail;
extern int DepartmentId;
extern QString DepartmentName;
extern int LeaveMin;
extern int PrintWayId;
extern QString PrintWayName;
extern bool LoggedIn;
extern QString LoginGuid;
extern QString ClientIp;
extern QString ClientMachine;

// Account settings
extern bool CfgPrintPreview;
extern bool CfgDefaultPrint;
extern bool CfgUseAccountName;
extern bool CfgHideZeroStock;
extern int CfgPrintPicFlag;
extern QString CfgSoftName;
extern QString OwnerCompanyName;

// Default dictionary values that new records start with
extern QString DefTextureName; extern int DefTextureId;
extern QString DefPareaName;   extern int DefPareaId;
extern QString DefUnitName;    extern int DefUnitId;
extern QString DefBrandName;   extern int DefBrandId;
extern QString DefColorName;   extern int DefColorId;
extern QString DefStoreName;   extern int DefStoreId;
extern QString DefInTypeName;  extern int DefInTypeId;
extern QString DefOutTypeName; extern int DefOutTypeId;

// Process values and shared texts
extern QString ExeDir;
extern QString ProductTitle;
extern int MainClientWidth;
extern int MainClientHeight;
extern bool BeforeMainForm;
extern bool LoginFormTopLevel;
extern QString WaitConnectText;
extern QString WaitLoadText;
extern QString WaitSaveText;
extern QString WaitDeleteText;
extern QString WaitGridCfgText;
extern QString WaitExitText;
extern QString NoDataText;
extern QString FooterText;
extern QString FooterLongText;
extern QString MakerWebUrl;
extern QString PoolConCfg;
extern QString PoolGridCfg;
extern QString PoolPrintCfg;

// Start values of the connection and login state (start-up step 3).
void InitStartValues();
// The shared texts and the pool names; once, at start-up.
void InitGlobalTexts();
// "星禾样品管理软件客户端5.1": the application title and the single-instance lock name.
QString ApplicationTitle();
