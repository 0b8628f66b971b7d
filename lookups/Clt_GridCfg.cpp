/*
 * Runs the grid-column configuration dialog. OpenGridCfgDialog checks the right, shows the dialog
 * modally and reports afterwards whether a save or reset was sent. On first show the dialog reads
 * the operator's column rows on a worker into FDM_Master1, which the grid edits in place. Save and
 * Reset first commit the open cell edit, then run a write step. Each step's answer is shown in the
 * dialog, or, once the dialog has closed, through TellOutcomeWhenClosed. changed_ is set before
 * the request is sent, so the opener rebuilds its columns even after a failed save.
 */
#include "Clt_GridCfg.h"

#include "ui_Clt_GridCfg.h"

#include "EnterChain.h"
#include "Clt_StaffSelect1.h"
#include "GridCfgRequests.h"
#include "GridColumnConfig.h"
#include "GridView.h"
#include "LoginState.h"
#include "Messages.h"
#include "Rights.h"
#include "WaitStep.h"
#include "Worker.h"
#include "WriteOnce.h"
#include "WriteStep.h"

#include <QHeaderView>
#include <QTableView>

namespace {

const QString GridCfgRight = QStringLiteral("0102403");
const QString SavedTip = QStringLiteral("保存成功！");
const QString CopiedTip = QStringLiteral("复制成功！");

// With done SavedTip, a success shows "保存成功！" and any other msg is shown as the server sent it.
// With done empty, a success yields an empty tip.
QString OutcomeTip(const QString &msg, const QString &done)
{
    return IsSuccessMessage(msg) ? done : msg;
}

// An answer after the dialog closed is told in a box of its own (done: nothing to tell of a
// success); the list asks for its columns again when it next lays them out.
std::function<void(const QString &)> TellOutcomeWhenClosed(const QString &done)
{
    // done is captured by value because this runs after the dialog has closed. The empty check
    // keeps a silent success from opening an empty box.
    return [done](const QString &msg) {
        if (const QString tip = OutcomeTip(msg, done); !tip.isEmpty())
            ShowTip(tip);
    };
}

QList<GridColumn> editedColumns()
{
    auto column = [](const char *caption, const char *field, int width, ColumnKind kind) {
        GridColumn c;
        c.caption = QString::fromUtf8(caption);
        c.field = QString::fromLatin1(field);
        c.width = width;
        c.kind = kind;
        return c;
    };
    // d_colcaption is the system caption that ShowLoadedRows makes read-only; the four m_ fields
    // are the operator's own values.
    return {column("系统列名", "d_colcaption", 160, ColumnKind::Text),
            column("自定义列名", "m_colcaption", 160, ColumnKind::Text),
            column("自定义列宽", "m_colwidth", 80, ColumnKind::Text),
            column("自定义顺序", "m_colno", 80, ColumnKind::Text),
            column("显示列", "m_showflag", 60, ColumnKind::CheckBox)};
}

} // namespace

int OpenGridCfgDialog(QWidget *owner, const QString &gridName)
{
    // The right is checked before any dialog exists; returning 0 tells the opener to keep its
    // columns.
    if (!HasRight(GridCfgRight)) {
        ShowTip(RightRefusalText(RightMenuPath::StaffDirectory, QStringLiteral("表格列配置"), QStringLiteral("新增")), owner);
        return 0;
    }
    TFrm_Clt_GridCfg dialog(owner);
    dialog.SetGridName(gridName);
    dialog.exec();
    // Changed is read after exec returns, while the stack dialog still exists.
    return dialog.Changed() ? 1 : 0;
}

TFrm_Clt_GridCfg::TFrm_Clt_GridCfg(QWidget *owner)
    : EditDialog(owner), ui(std::make_unique<Ui::Frm_Clt_GridCfg>())
{
    ui->setupUi(this);
    PressOnlyFocusedButtonOnEnter(this);
    UseFixedFrame();
    GridView *grid = ui->cxGrid1;
    grid->setTable(&FDM_Master1);
    grid->setIndicatorWidth(35);
    grid->setEmptyText(NoDataText);
    grid->setEditable(true);
    grid->setSortable(false);
    grid->view()->horizontalHeader()->setSectionsMovable(false);
    grid->view()->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid->setColumns(editedColumns());
    grid->setAutoFitColumns(true);   // all five columns within the fixed client area

    connect(ui->BitBtn1, &QAbstractButton::clicked, this, &TFrm_Clt_GridCfg::Save);
    connect(ui->SpeedButton7, &QAbstractButton::clicked, this, &TFrm_Clt_GridCfg::Reset);
    connect(ui->SpeedButton6, &QAbstractButton::clicked, this, &TFrm_Clt_GridCfg::Copy);
    // BitBtn3 closes without the unsaved-changes question that Esc and the close box ask.
    connect(ui->BitBtn3, &QAbstractButton::clicked, this, [this] { CloseUnasked(); });
}

TFrm_Clt_GridCfg::~TFrm_Clt_GridCfg() = default;

void TFrm_Clt_GridCfg::SetGridName(const QString &gridName) { gridName_ = gridName; }
QString TFrm_Clt_GridCfg::GridName() const { return gridName_; }
bool TFrm_Clt_GridCfg::Changed() const { return changed_; }
GridView *TFrm_Clt_GridCfg::Grid() const { return ui->cxGrid1; }
MemTable &TFrm_Clt_GridCfg::Rows() { return FDM_Master1; }

void TFrm_Clt_GridCfg::showEvent(QShowEvent *event)
{
    EditDialog::showEvent(event);
    // shown_ limits the read to the first show; later shows keep the rows being edited.
    if (shown_)
        return;
    shown_ = true;
    StartLoad();
}

void TFrm_Clt_GridCfg::StartLoad()
{
    QPointer<TFrm_Clt_GridCfg> self(this);
    StartWaitStep(
        this, WaitLoadText,
        [self, client = NHP_Master1, grid = gridName_](const QPointer<QWidget> &) mutable {
            // The worker fills a local table. Only ShowLoadedRows, run inside Synchronize, copies
            // it into FDM_Master1, the table the grid shows.
            MemTable loaded;
            LoadGridCfgTable(loaded, client, grid, false);
            Synchronize(self, [&](TFrm_Clt_GridCfg *form) { form->ShowLoadedRows(loaded); });
        },
        [this] {
            // The first row is focused only when there is one, so an empty result leaves the grid
            // unfocused.
            if (Grid()->rowCount() > 0)
                Grid()->focusFirstRow();
            // KeepContent follows a load here and a successful save below, the points where the
            // rows match what is stored.
            KeepContent();
            emit LoadFinished();
        },
        {Grid()});
}

// The system caption stays as it is; every other value may be edited.
void TFrm_Clt_GridCfg::ShowLoadedRows(MemTable &loaded)
{
    FDM_Master1.copyFrom(loaded);
    // Only d_colcaption is read-only, matched without regard to case; every other field stays
    // editable whatever it is named.
    for (int col = 0; col < FDM_Master1.fieldCount(); ++col)
        FDM_Master1.setFieldReadOnly(col, FDM_Master1.field(col).name.compare(u"d_colcaption", Qt::CaseInsensitive) == 0);
    FDM_Master1.first();
}

bool TFrm_Clt_GridCfg::PostPendingEdit()
{
    if (!Grid()->commitEdit())
        return false;   // the refused cell keeps its editor and says why
    // A committed cell can leave the row in edit state; posting it lets GridColumnsSaveOf see the
    // value.
    if (FDM_Master1.isEditing())
        FDM_Master1.post();
    return true;
}

void TFrm_Clt_GridCfg::Save()
{
    if (!PostPendingEdit())
        return;
    changed_ = true;
    // The rows are snapshotted on the UI thread before the step starts, and the worker receives
    // only this copy.
    const GridColumnsSave save = GridColumnsSaveOf(FDM_Master1, OpId, gridName_);
    StartWriteStep(
        this, {WaitSaveText, {QStringLiteral("aa_stafflvcfg"), {OpId}}, {}, {Grid()}, [this] { emit CommandFinished(); }},
        [save, grid = gridName_](HttpClient &client) { return SaveGridColumns(client, grid, save); },
        [this](const QString &msg) {
            if (IsSuccessMessage(msg))
                KeepContent();
            ShowTip(OutcomeTip(msg, SavedTip), this);
            emit CommandFinished();
        },
        TellOutcomeWhenClosed(SavedTip));
}

void TFrm_Clt_GridCfg::Reset()
{
    // The question comes before the commit, so a refused cell stops the reset even after a yes.
    if (!AskQuestion(QStringLiteral("是否确定恢复默认列配置？"), this))
        return;
    if (!PostPendingEdit())
        return;
    changed_ = true;
    StartWriteStep(
        this,
        {QStringLiteral("正在恢复默认列配置，请稍候......"), {QStringLiteral("aa_stafflvcfg"), {OpId}}, {}, {Grid()},
         [this] { emit CommandFinished(); }},
        [grid = gridName_](HttpClient &client) { return ResetGridColumns(client, grid); },
        [this](const QString &msg) {
            // A successful reset reloads the rows, now the defaults, instead of showing a tip.
            if (IsSuccessMessage(msg))
                StartLoad();
            else
                ShowTip(msg, this);
            emit CommandFinished();
        },
        TellOutcomeWhenClosed(QString()));
}

void TFrm_Clt_GridCfg::Copy()
{
    if (!AskQuestion(QStringLiteral("复制操作员列配置将删除原有操作员的列配置，是否继续？"), this))
        return;
    targets_.clear();
    {
        // The picker is scoped so it is destroyed before the write step starts. Mode 2 lists staff
        // who may log in, other than the operator.
        TFrm_Clt_StaffSelect1 picker(this);
        picker.SetMode(2);
        picker.exec();
        if (picker.Picked())
            targets_ = picker.PickedStaffIds();
    }
    // A cancelled picker, or a confirmed one with nothing ticked, leaves targets_ empty and sends
    // nothing.
    if (targets_.isEmpty())
        return;
    // The copy sends only the grid name and the targets, so grid edits are neither committed nor
    // sent here.
    StartWriteStep(
        this,
        {QStringLiteral("正在复制数据，请稍候......"), {QStringLiteral("aa_stafflvcfg"), {}}, {}, {},
         [this] { emit CommandFinished(); }},
        [targets = targets_, grid = gridName_](HttpClient &client) { return CopyGridColumns(client, grid, targets); },
        [this](const QString &msg) {
            ShowTip(OutcomeTip(msg, CopiedTip), this);
            targets_.clear();
            emit CommandFinished();
        },
        TellOutcomeWhenClosed(CopiedTip));
}
