#pragma once

#include "GridStyles.h"
#include "HttpClient.h"
#include "MemTable.h"
#include "Report.h"

#include <QObject>
#include <QPixmap>
#include <QSqlDatabase>
#include <QString>
#include <QVector>

#include <functional>

#include <memory>

class QSqlQuery;

// Update state: written by the data module at start and by the online update.
extern bool UpdateCancelled;       // true: no downloaded updater waits to be started
extern QString UpgraderPath;       // ExeDir + "/MoxUpgrader.exe"
extern int LocalUpdateNo;          // this client's update number
extern QString UpdaterUrl;
extern QString UpdateManifestUrl;

// The shared non-visual components: the tables and clients of grid columns, label captions,
// category trees and report data, the local print-style connection, the grid styles and the
// image lists. One instance, Clt_DM1, made at start-up before any dialog; lives to the end.
// The report frxReport1 has FDM_Print1 .. FDM_Print5 bound as "frxDBDataset1" .. "frxDBDataset5"
// and the functions AmtToCN, NumToCN and AmtToNum registered.
class TClt_DM1 : public QObject {
    Q_OBJECT
public:
    // Throws std::runtime_error when the local print-style file cannot be opened.
    explicit TClt_DM1(QObject *parent = nullptr);
    ~TClt_DM1() override;

    // Points the local stores (one connection per thread and file) at ExeDir.
    void RegisterConnectionDefs();
    // Shut-down: closes Query_Print, Con_Print and this thread's local connections.
    void CloseLocalConnections();

    MemTable FDM_GridCfg;
    HttpClient NHP_GridCfg;
    MemTable FDM_LabelCfg;
    HttpClient NHP_LabelCfg;
    MemTable FDM_Treeview;
    HttpClient NHP_Treeview;

    MemTable FDM_Print1, FDM_Print2, FDM_Print3, FDM_Print4, FDM_Print5;
    HttpClient NHP_Print;
    Report frxReport1;
    HttpClient NHP_File1;

    // The UI thread's connection to "cltprintcfg.mdb" and the query the print-style forms share.
    QSqlDatabase Con_Print;
    std::unique_ptr<QSqlQuery> Query_Print;

    // The grid styles every list applies (content, selection, even and odd rows, read-only,
    // footer, indicator, header, group summary, group).
    GridStyles cxStyleRepository1 = sharedGridStyles();

    // 24 x 24 pictures: print status (0 "待打印", 1 printed), bill source (0 "电脑端", 1 "手机端")
    // and bill status (0 "待审核").
    QVector<QPixmap> cxImgs_PrintStatus;
    QVector<QPixmap> cxImgs_BillSource;
    QVector<QPixmap> cxImgs_BillStatus;

    // The translation file of the widgets' own texts, when one was found and read.
    QString LocalizerFile;

private:
    void RemoveStaleUpgrader();
    void SetUpdateAddresses();
    void OpenPrintConnection();
    void MakeImageLists();
    void ApplyLocalizer();
    void SetUpReport();
};

extern TClt_DM1 *Clt_DM1;
