/*
 * Print configuration window: a tree of print kinds and, for the selected kind, its styles from
 * the local print configuration in a read-only grid. Selecting a node stores the kind's index and
 * reloads the list on a worker. Each button checks a right, most of them also that a style is
 * current, and then designs, adds, deletes, edits, restores, imports, exports, uploads or previews
 * that style. Deleting, saving from the editor and an accepted upload reload the list. The editor
 * and the upload refocus the saved style by its RecID.
 */
#include "PR_PrintCfgList.h"

#include "ui_PR_PrintCfgList.h"

#include "CategoryTree.h"
#include "EnterChain.h"
#include "HttpClient.h"
#include "Clt_DM2.h"
#include "LocalStore.h"
#include "LoginState.h"
#include "Messages.h"
#include "PR_PrintCfgEdit1.h"
#include "PrintEngine.h"
#include "PrintStyles.h"
#include "Requests.h"
#include "Rights.h"
#include "Services.h"
#include "WaitStep.h"
#include "WindowHelpers.h"
#include "WriteOnce.h"
#include "WriteStep.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {

// The filter "*.fr3|*.FR3" as a Qt file dialog reads it.
QString DialogFilter()
{
    return QStringLiteral("*.fr3 *.FR3");
}

QList<GridColumn> StyleColumns()
{
    auto column = [](const char *field, const char *caption, int width, ColumnKind kind = ColumnKind::Default) {
        GridColumn c;
        c.field = QString::fromLatin1(field);
        c.caption = QString::fromUtf8(caption);
        c.width = width;
        // Every column is read-only; changes go through the editor dialog.
        c.readOnly = true;
        c.kind = kind;
        return c;
    };
    return {column("stylename", "样式名称", 140),      column("MydefineName", "自定义抬头", 120),
            column("remark", "说明", 140),             column("postdatetime", "更新时间", 140),
            column("postop", "更新人", 80),            column("defaultstyle", "默认", 50, ColumnKind::CheckBox),
            column("PrintFile", "打印文件名称", 140)};
}

} // namespace

TFrm_PR_PrintCfgList::TFrm_PR_PrintCfgList(QWidget *owner)
    : WriteGuardedDialog(owner)
    , ui(std::make_unique<Ui::Frm_PR_PrintCfgList>())
{
    ui->setupUi(this);
    PressOnlyFocusedButtonOnEnter(this);
    // The import and export commands call these members rather than QFileDialog directly.
    ChooseImportFile = [this] {
        return QFileDialog::getOpenFileName(this, QString(), QString(), DialogFilter());
    };
    ChooseExportFile = [this](const QString &suggestedName) {
        return QFileDialog::getSaveFileName(this, QString(), suggestedName, DialogFilter());
    };
    GridView &grid = *ui->cxGDBTV_M;
    grid.setTable(Query_Print.get());
    grid.setColumns(StyleColumns());
    grid.setMultiSelect(true);
    grid.setIndicatorVisible(true);
    // Grid styles apply only when the shared data module exists.
    if (Clt_DM1)
        grid.setStyles(Clt_DM1->cxStyleRepository1);

    const QIcon icon = TreeNodeIcon(*ui->TreeView1->style());
    ui->TreeView1->clear();
    for (const PrintKind &kind : PrintKinds()) {
        auto *node = new QTreeWidgetItem(ui->TreeView1, {QString::fromUtf8(kind.treeCaption)});
        node->setIcon(0, icon);
        // Each node stores its kind's index in PrintKinds(), taken from the element's address, so
        // the third kind stores 2; SelectKind indexes the kinds with it.
        node->setData(0, Qt::UserRole, int(&kind - PrintKinds().data()));
    }
    connect(ui->TreeView1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *now) {
        if (now)
            SelectKind(now->data(0, Qt::UserRole).toInt());
    });
    const std::pair<QPushButton *, void (TFrm_PR_PrintCfgList::*)()> commands[] = {
        {ui->BitBtn1, &TFrm_PR_PrintCfgList::BitBtn1Click}, {ui->BitBtn2, &TFrm_PR_PrintCfgList::BitBtn2Click},
        {ui->BitBtn7, &TFrm_PR_PrintCfgList::BitBtn7Click}, {ui->BitBtn8, &TFrm_PR_PrintCfgList::BitBtn8Click},
        {ui->BitBtn9, &TFrm_PR_PrintCfgList::BitBtn9Click}, {ui->BitBtn10, &TFrm_PR_PrintCfgList::BitBtn10Click},
        {ui->BitBtn4, &TFrm_PR_PrintCfgList::BitBtn4Click}, {ui->BitBtn5, &TFrm_PR_PrintCfgList::BitBtn5Click},
        {ui->BitBtn6, &TFrm_PR_PrintCfgList::BitBtn6Click}};
    for (const auto &[button, slot] : commands)
        connect(button, &QPushButton::clicked, this, slot);
    connect(ui->BitBtn3, &QPushButton::clicked, this, &QDialog::reject);

    // Selecting the first node fires currentItemChanged, which loads that kind's styles.
    ui->TreeView1->setCurrentItem(ui->TreeView1->topLevelItem(0));
    FitFormToMainWindow(this);
}

TFrm_PR_PrintCfgList::~TFrm_PR_PrintCfgList() = default;

void TFrm_PR_PrintCfgList::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    EnsureMinFormSize(this);
}

void TFrm_PR_PrintCfgList::SelectKind(int index)
{
    kindIndex_ = index;
    LoadList();
}

// The kind's styles from the local file, on a worker under the wait box as every list is read.
void TFrm_PR_PrintCfgList::LoadList(int focusRecId)
{
    const PrintKind &kind = PrintKinds()[size_t(kindIndex_)];
    GridView *grid = ui->cxGDBTV_M;
    StartReadStep(
        this,
        [styles = Query_Print, flag1 = kind.flag1, flag2 = kind.flag2](const QPointer<QWidget> &) {
            try {
                LoadPrintStyles(LocalStore::database(LocalFile::PrintCfg), flag1, flag2, *styles);
            } catch (const std::exception &error) {
                // A read error closes the table and is only logged, so the grid shows no rows.
                styles->close();
                qWarning("The print styles could not be read: %s", error.what());
            }
            return PackDataCounts{};
        },
        [this, grid, focusRecId] {
            grid->clearSort();
            // After a save, the saved style is refocused by RecID; when none was given (0) or it
            // is not found, the first row is focused.
            if (focusRecId != 0 && Query_Print->locate(u"RecID", focusRecId))
                grid->setCurrentRow(Query_Print->recNo());
            else if (grid->rowCount() > 0)
                grid->focusFirstRow();
            emit ListLoaded();
        },
        {grid});
}

bool TFrm_PR_PrintCfgList::Allowed(const char *code, const char *action)
{
    // Without the right, a tip names the action refused and false is returned.
    if (HasRight(QString::fromLatin1(code)))
        return true;
    ShowTip(RightRefusalText(RightMenuPath::StaffDirectory, QStringLiteral("打印配置"), QString::fromUtf8(action)), this);
    return false;
}

QString TFrm_PR_PrintCfgList::Current(const char *column) const
{
    // Empty when no style is current, so CurrentRecId is then 0.
    return HasStyle() ? Query_Print->value(Query_Print->recNo(), QString::fromLatin1(column)).toString() : QString();
}

int TFrm_PR_PrintCfgList::CurrentRecId() const
{
    return Current("RecID").toInt();
}

void TFrm_PR_PrintCfgList::OpenEditor(int mode, const QString &importFile)
{
    const PrintKind &kind = PrintKinds()[size_t(kindIndex_)];
    // The editor reads the list's current row in mode 1; on accept the list reloads focused on the
    // style saved.
    TFrm_PR_PrintCfgEdit1 editor(this, mode, kind, importFile, *Query_Print);
    if (editor.exec() == QDialog::Accepted)
        LoadList(editor.SavedRecId());
}

// designFlag 1 opens the template for design (BitBtn1) and 0 previews it (BitBtn6); the template
// must be named and present on disk before the job goes to the stock print service.
void TFrm_PR_PrintCfgList::ShowTemplate(int designFlag, const QString &emptyMessage, const QString &missingMessage)
{
    const QString printFile = Current("PrintFile");
    if (printFile.isEmpty()) {
        ShowTip(emptyMessage, this);
        return;
    }
    if (!QFileInfo(PrintTemplatePath(printFile)).isFile()) {
        ShowTip(missingMessage, this);
        return;
    }
    ReportJob job;
    job.designFlag = designFlag;
    job.styleId = CurrentRecId();
    job.owner = this;
    Services().stock.PrintBillReport(job);
}

void TFrm_PR_PrintCfgList::BitBtn1Click()
{
    if (!Allowed("0102204", "修改") || !HasStyle())
        return;
    ShowTemplate(1, QStringLiteral("请选择您要编辑的报表！"), QStringLiteral("报表文件不存在或丢失！"));
}

void TFrm_PR_PrintCfgList::BitBtn2Click()
{
    if (Allowed("0102203", "新增"))
        OpenEditor(0, QString());
}

void TFrm_PR_PrintCfgList::BitBtn7Click()
{
    // Right, current style and confirmation are checked in this order, and the first that fails
    // stops the command.
    if (!Allowed("0102205", "删除") || !HasStyle() || !AskQuestion(QStringLiteral("是否确定删除？"), this))
        return;
    try {
        // DeletePrintStyle gets the style's RecID and print file name; a failure is shown as a
        // tip, and the list reloads in either case.
        DeletePrintStyle(LocalStore::database(LocalFile::PrintCfg), CurrentRecId(), Current("PrintFile"));
    } catch (const std::exception &error) {
        ShowTip(LoggedFailureText(QStringLiteral("删除失败！"), QString::fromUtf8(error.what())), this);
    }
    LoadList();
}

void TFrm_PR_PrintCfgList::BitBtn8Click()
{
    if (Allowed("0102204", "修改") && HasStyle())
        OpenEditor(1, QString());
}

void TFrm_PR_PrintCfgList::BitBtn9Click()
{
    if (!Allowed("0102204", "修改") || !HasStyle() || !AskQuestion(QStringLiteral("是否确定恢复默认样式？"), this))
        return;
    // The text returned by restoring the kind's factory template over the style's print file is
    // shown as a tip; the list is not reloaded.
    ShowTip(RestoreFactoryTemplate(LocalStore::database(LocalFile::PrintCfg), Current("PrintFile"),
                                   PrintKinds()[size_t(kindIndex_)]),
            this);
}

void TFrm_PR_PrintCfgList::BitBtn10Click()
{
    if (!Allowed("0102203", "新增"))
        return;
    // A chosen file opens the editor in mode 0, which proposes a name from the file; cancelling
    // the chooser does nothing.
    const QString file = ChooseImportFile();
    if (!file.isEmpty())
        OpenEditor(0, file);
}

void TFrm_PR_PrintCfgList::BitBtn4Click()
{
    if (!Allowed("0102208", "导出") || !HasStyle())
        return;
    // The suggested file name is the style name plus ".fr3"; the text returned by the export is
    // shown as a tip.
    const QString target = ChooseExportFile(Current("stylename") + QStringLiteral(".fr3"));
    if (!target.isEmpty())
        ShowTip(ExportPrintTemplate(Current("PrintFile"), target), this);
}

namespace {

// The local style notes the upload the server took; the text tells the outcome.
QString KeepUploadStamp(int recId, const StyleUploadResult &result)
{
    // A refused upload is reported as the server worded it; only an accepted one is stamped
    // locally.
    if (!result.uploaded)
        return result.message;
    try {
        StoreUploadStamp(LocalStore::database(LocalFile::PrintCfg), recId, OpName, result);
    } catch (const std::exception &error) {
        // If the stamp cannot be stored, the server's message still comes first, followed by the
        // local failure on a new line.
        return result.message + QStringLiteral("\r\n")
            + LoggedFailureText(QStringLiteral("本地样式未能更新"), QString::fromUtf8(error.what()));
    }
    return result.message;
}

} // namespace

void TFrm_PR_PrintCfgList::BitBtn5Click()
{
    // Unlike the other commands, the current style is checked before the right.
    if (!HasStyle() || !Allowed("0102206", "审核") || !AskQuestion(QStringLiteral("是否确定上传样式？"), this))
        return;
    // The style and its RecID are taken before the step starts, so moving the current row while it
    // runs does not change what is uploaded or stamped.
    const StyleUpload style = StyleUploadOf(*Query_Print, Query_Print->recNo());
    const int recId = CurrentRecId();
    StartWriteStep(
        this, {WaitSaveText, {QStringLiteral("pr_printcfg"), {}}, {}, {}, {}},
        [style](HttpClient &client) { return UploadPrintStyle(client, style); },
        [this, recId](const StyleUploadResult &result) {
            // The stamp is kept, an accepted upload reloads the list focused on the style, and the
            // tip shows over this window.
            const QString tip = KeepUploadStamp(recId, result);
            if (result.uploaded)
                LoadList(recId);
            ShowTip(tip, this);
        },
        [recId](const StyleUploadResult &result) { ShowTip(KeepUploadStamp(recId, result)); });
}

void TFrm_PR_PrintCfgList::BitBtn6Click()
{
    // A preview needs only a current style, no right.
    if (HasStyle())
        ShowTemplate(0, QStringLiteral("请选择您要预览的样式！"), QStringLiteral("样式文件不存在或丢失！"));
}
