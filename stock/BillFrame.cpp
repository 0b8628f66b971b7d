/*
 * Enters and edits one stock-in, stock-out or quotation bill: header controls plus a grid of lines
 * held in MemTables. SetUpBill starts each bill: it numbers a new one or reads the stored header,
 * then reads the lines. Every read runs on a worker and is dropped if the generation counter moved
 * on meanwhile. Saving is enabled only once the lines, and for an edit an unchanged header at
 * state 0, are read. A save checks its inputs and the update stamp, then goes through a write step
 * that ends in SaveDone, or in TakeEarlierSave when the user changed the bill meanwhile.
 */
#include "BillFrame.h"

#include "ui_ST_InOutInfo1.h"

#include "ActivityIndicator.h"
#include "BillLines.h"
#include "BillSaveRequest.h"
#include "DateBox.h"
#include "DetailDelta.h"
#include "EnterChain.h"
#include "FieldCheck.h"
#include "GridLook.h"
#include "GridView.h"
#include "HttpClient.h"
#include "LocalStore.h"
#include "LoginState.h"
#include "MemTable.h"
#include "Messages.h"
#include "PopupEdit.h"
#include "PrintStyles.h"
#include "Requests.h"
#include "Rights.h"
#include "ST_InOutQuery1.h"
#include "Services.h"
#include "UpdateStamp.h"
#include "WaitStep.h"
#include "Worker.h"
#include "WriteOnce.h"
#include "WriteStep.h"

#include <QKeyEvent>
#include <QPointer>

#include <utility>

namespace {

// Three minutes, applied in the constructor only to the client that reads the lines.
constexpr int LineReadTimeoutMs = 180000;

// A format makes the column a number column shown in that format; editable false makes it
// read-only.
GridColumn LineColumn(const char *field, const char *caption, int width, bool editable, const char *format = nullptr)
{
    GridColumn c;
    c.field = QLatin1String(field);
    c.caption = QString::fromUtf8(caption);
    c.width = width;
    c.readOnly = !editable;
    if (format) {
        c.kind = ColumnKind::Number;
        c.displayFormat = QLatin1String(format);
    }
    return c;
}

// Zero stands for no choice: both key and name are cleared rather than showing id 0.
void SetId(PopupEdit *box, qint64 id, const QString &name)
{
    box->setValue(id != 0 ? QVariant(id) : QVariant(), id != 0 ? name : QString());
}

// A missing box reads as 0, the same as no choice; the quotation header deletes its store and
// stock-type boxes, so ShownHeader sends 0 for them.
qint64 IdOf(const PopupEdit *box)
{
    return box ? box->key().toLongLong() : 0;
}

}  // namespace

// The tables are shared pointers because the workers capture copies of them, which keeps each
// table alive while its read runs.
struct BillFrame::Private {
    std::shared_ptr<MemTable> master = std::make_shared<MemTable>();
    std::shared_ptr<MemTable> lines = std::make_shared<MemTable>();
    std::shared_ptr<MemTable> barcode = std::make_shared<MemTable>();
    std::unique_ptr<LineAmountRule> amounts;
    HttpClient NHP_Master1, NHP_Detail1, NHP_CreateBillcode, NHP_Barcode, NHP_Edit1;
    int generation = 0;         // each SetUpBill; replies of an earlier bill are dropped
    bool masterLoaded = false;
    bool linesLoaded = false;
    // The stored header's state: an edit can be saved only at 0, and -1 stands for a header
    // without one.
    int billState = 0;
    // Labels are read once per frame, not on each SetUpBill.
    bool labelsStarted = false;
};

BillFrame::BillFrame(int billKind, QWidget *owner)
    : BillHostFrame(owner), d(std::make_unique<Private>()), ui(std::make_unique<Ui::ST_InOutInfo1>()), kind_(billKind)
{
    ui->setupUi(this);
    d->amounts = std::make_unique<LineAmountRule>(*d->lines);
    d->NHP_Detail1.setResponseTimeout(LineReadTimeoutMs);
    // The quotation layout runs before the lookups and the Enter order are placed, and both leave
    // the deleted boxes out for kind 2.
    if (kind_ == 2)
        ArrangeQuotationHeader();
    ui->LB_BillTitle->setText(BillTitle(kind_));
    if (kind_ == 1) {
        ui->LB_Store->setText(QStringLiteral("出库仓库："));
        ui->LB_InOuttype->setText(QStringLiteral("出库类型："));
    }
    // Both indicators start idle; the label read and the header reads switch them on.
    ui->AID_Label->setActive(false);
    ui->AID_Cmmon->setActive(false);
    BuildGrid();
    PlaceLookups();
    BuildEnterOrder();
    connect(ui->BitBtn1, &QPushButton::clicked, this, &BillFrame::BitBtn1Click);
    connect(ui->BitBtn3, &QPushButton::clicked, this, &BillFrame::BitBtn3Click);
    connect(ui->BitBtn4, &QPushButton::clicked, this, &BillFrame::BitBtn4Click);
    connect(ui->SpeedButton1, &QToolButton::clicked, this, &BillFrame::SpeedButton1Click);
    connect(ui->SpeedButton3, &QToolButton::clicked, this, &BillFrame::SpeedButton3Click);
    connect(ui->Edit6, &QLineEdit::returnPressed, this, &BillFrame::Edit6Enter);
    // Nothing is read yet, so the save button and the line tools start disabled.
    UpdateSaveButton();
}

BillFrame::~BillFrame()
{
    // Detaches the grid so it holds no pointer to the lines table while the frame's members are
    // torn down.
    ui->cxGrid2->setTable(nullptr);
}

bool BillFrame::HasUnsavedChanges() const
{
    // A view-only bill never reports unsaved changes, whatever content_ says.
    return !ViewOnly && content_.Changed();
}

MemTable &BillFrame::FDM_Master1() const { return *d->master; }
MemTable &BillFrame::FDM_Detail1() const { return *d->lines; }
GridView *BillFrame::Grid() const { return ui->cxGrid2; }

// A quotation has no store and no stock type; the customer, in red, is required instead.
void BillFrame::ArrangeQuotationHeader()
{
    // The deleted widgets' ui pointers are nulled. Later code checks kind_ before touching them,
    // or reads them through IdOf, which takes a null box as 0.
    for (QWidget *gone : std::initializer_list<QWidget *>{ui->LB_Store, ui->Box_Store, ui->LB_InOuttype, ui->Box_InOuttype})
        delete gone;
    ui->LB_Store = ui->LB_InOuttype = nullptr;
    ui->Box_Store = ui->Box_InOuttype = nullptr;
    QGridLayout *grid = ui->GridPanel1Layout;
    const QList<QList<QWidget *>> rows = {
        {ui->Label_Box_Company, ui->Box_Company, ui->Label_Edit5, ui->Edit5, ui->Label_Edit3, ui->Edit3, ui->Label_Edit4,
         ui->Edit4},
        {ui->Label_Box_Department, ui->Box_Department, ui->Label_Box_Salesman, ui->Box_Salesman, ui->Label_Edit2,
         ui->Edit2}};
    for (const QList<QWidget *> &row : rows)
        for (QWidget *w : row)
            grid->removeWidget(w);
    // The company row goes on grid row 2 and the department row on row 3. Edit2, the sixth widget
    // of row 3, sits in column 5 and spans three columns, so it ends at column 7 like row 2's
    // eight widgets.
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c) {
            const bool last = r == 1 && c == rows[r].size() - 1;
            grid->addWidget(rows[r][c], 2 + r, c, 1, last ? 3 : 1);
        }
    // Only while they take input: read-only under a save's wait, they look as every other input.
    ui->Label_Box_Company->setStyleSheet(QStringLiteral("QLabel:enabled { color: rgb(255, 0, 0); }"));
    // The box's own text only: a plain colour would reach its drop-down's panel too.
    ui->Box_Company->setStyleSheet(QStringLiteral("PopupEdit:enabled { color: rgb(255, 0, 0); }"));
}

void BillFrame::BuildGrid()
{
    GridView *grid = ui->cxGrid2;
    ApplyGridStyles(*grid);
    QList<GridColumn> columns = {
        LineColumn("by_goodsno", "样品编号", 110, false),  LineColumn("by_goodsname", "样品名称", 160, false),
        LineColumn("by_goodsmodal", "规格型号", 100, false), LineColumn("by_goodsunit", "单位", 60, false),
        LineColumn("by_goodsbrand", "品牌", 80, false),     LineColumn("by_goodscolor", "颜色", 70, false),
        LineColumn("qty", "数量", 80, true, "#.####"),      LineColumn("price", "单价", 100, true, "#.##########"),
        LineColumn("amt", "金额", 100, false, "#.####"),     LineColumn("remark", "说明", 160, true)};
    // Footers: a count of lines under the sample number, captioned by its format, plus sums of
    // quantity (column 6) and amount (column 8).
    columns[0].footerKind = SummaryKind::Count;
    columns[0].footerFormat = QStringLiteral("合计");
    columns[6].footerKind = SummaryKind::Sum;
    columns[6].footerFormat = QStringLiteral("#.####");
    columns[8].footerKind = SummaryKind::Sum;
    columns[8].footerFormat = QStringLiteral("#.####");
    grid->setColumns(columns);
    grid->setTable(d->lines.get());
    grid->setIndicatorWidth(35);
    grid->setFooterVisible(true);
    grid->setEditable(true);
    grid->setSortable(false);
}

void BillFrame::PlaceLookups()
{
    LookupServices &lookups = Services().lookups;
    // Each lookup is placed only when the service provides that kind; otherwise the box stays
    // plain. The stock-type lookup filters on typeflag equal to the kind: stock-in (0) lists flag
    // 0, stock-out (1) lists flag 1.
    if (lookups.PlaceOneColumnLookup) {
        if (kind_ != 2) {
            lookups.PlaceOneColumnLookup({ui->Box_Store, QStringLiteral("aa_store"), QStringLiteral("storeid")});
            lookups.PlaceOneColumnLookup({ui->Box_InOuttype, QStringLiteral("aa_inouttype"), QStringLiteral("inouttypeid"),
                                          QStringLiteral("*"), QStringLiteral("typeflag=%1").arg(kind_)});
        }
        lookups.PlaceOneColumnLookup({ui->Box_Department, QStringLiteral("aa_department"), QStringLiteral("departmentid")});
    }
    if (lookups.PlaceTwoColumnLookup) {
        lookups.PlaceTwoColumnLookup({ui->Box_Company, QStringLiteral("aa_company"), QStringLiteral("companyid"),
                                      QStringLiteral("companyid,tablecode,name,linkman,phone,adr"), QString(), ui->Edit5,
                                      ui->Edit3, ui->Edit4, nullptr});
        lookups.PlaceTwoColumnLookup({ui->Box_Salesman, QStringLiteral("v_aa_stafflist"), QStringLiteral("staffid"),
                                      QStringLiteral("staffid,tablecode,name,departmentid,by_department"),
                                      QStringLiteral("ywy_flag=1"), nullptr, nullptr, nullptr, ui->Box_Department});
    }
}

// Enter moves through the header and ends on "保存".
void BillFrame::BuildEnterOrder()
{
    if (kind_ == 2) {
        new EnterChain({ui->DateTimePicker1, ui->Edit1, ui->EditOP, ui->Box_Company, ui->Box_Department, ui->Box_Salesman,
                        ui->Edit2, ui->BitBtn1});
        new EnterChain({ui->Edit5, ui->Edit3, ui->Edit4, ui->Box_Department});
        return;
    }
    new EnterChain({ui->Edit1, ui->EditOP, ui->Box_Store, ui->Box_InOuttype, ui->Box_Company, ui->Edit5, ui->Edit3,
                    ui->Edit4, ui->Box_Department, ui->Box_Salesman, ui->Edit2, ui->BitBtn1});
}

// Bumping the generation first makes every reply still under way for the previous bill get
// dropped. Both loaded flags are reset before any read starts, so saving stays disabled until the
// new reads finish. A new bill asks for a number and an edit reads its header; both then read the
// lines, a new bill under BillId 0.
void BillFrame::SetUpBill()
{
    ++d->generation;
    // The print right is the kind's right code with suffix "09". The check box follows the default
    // print setting only when that right is held.
    const bool mayPrint = HasRight(BillRightCode(kind_, "09"));
    ui->CheckBox1->setEnabled(mayPrint);
    ui->CheckBox1->setChecked(mayPrint && CfgDefaultPrint);
    d->masterLoaded = false;
    d->linesLoaded = false;
    const bool newBill = EditMode == 0;
    // Print controls show only on a new bill with a print service; the re-enter button shows on
    // any new bill.
    const bool printing = newBill && bool(Services().stock.PrintBillReport);
    ui->Label29->setVisible(printing);
    ui->BoxPrintStyle->setVisible(printing);
    ui->CheckBox1->setVisible(printing);
    ui->BitBtn4->setVisible(newBill);
    ui->BitBtn1->setText(QStringLiteral("保存(&S)"));
    if (ViewOnly)
        MakeReadOnly();
    UpdateSaveButton();
    if (!d->labelsStarted) {
        d->labelsStarted = true;
        LoadBillLabels();
    }
    if (newBill) {
        BillId = 0;
        NumberNewBill();
    } else {
        LoadBillMaster();
    }
    LoadBillLines();
}

// Without the grid configuration the labels keep their designed captions.
void BillFrame::LoadBillLabels()
{
    if (!Services().lookups.ReadLabelCaptions)
        return;
    ui->AID_Label->setActive(true);
    QPointer<BillFrame> self(this);
    StartWorker([self, gridName = BillLabelGrid(kind_)] {
        std::function<void(QWidget &)> apply;
        // A failed read switches the indicator off on the UI thread before the exception goes back
        // to the worker.
        try {
            apply = Services().lookups.ReadLabelCaptions(gridName);
        } catch (...) {
            Synchronize(self, [](BillFrame *frame) { frame->ui->AID_Label->setActive(false); });
            throw;
        }
        // A null apply keeps the designed captions; LabelsApplied is still emitted once the read
        // returned.
        Synchronize(self, [&](BillFrame *frame) {
            if (apply)
                apply(*frame->ui->GridPanel1);
            frame->ui->AID_Label->setActive(false);
            emit frame->LabelsApplied();
        });
    });
}

void BillFrame::LoadBillMaster()
{
    ui->AID_Cmmon->setActive(true);
    QPointer<BillFrame> self(this);
    const BillKindNames names = BillKindNamesOf(kind_);
    // The worker works on copies: the master table pointer, a client, the id and the generation.
    // It reaches the frame again only through self.
    StartWorker([self, master = d->master, client = d->NHP_Master1, names, id = BillId, generation = d->generation]() mutable {
        // Reads the row whose primary key equals BillId; for bill 42 the condition is the key name
        // followed by "=42".
        PostGetPackData(*master, client, 0, names.masterView + QStringLiteral(" a"), QStringLiteral("*"),
                        names.masterpk + QStringLiteral(" asc"), 1, names.masterpk + QLatin1Char('=') + QString::number(id));
        Synchronize(self, [&](BillFrame *frame) {
            // A reply for a bill that SetUpBill or TakeEarlierSave has since replaced leaves the
            // frame untouched.
            if (generation != frame->d->generation)
                return;
            frame->ui->AID_Cmmon->setActive(false);
            frame->ShowBillMaster();
        });
    });
}

// A header read that failed, or that found no bill, leaves the controls as they were and
// "保存" disabled.
void BillFrame::ShowBillMaster()
{
    const MemTable &m = *d->master;
    // masterLoaded needs an open table with at least one row. MasterShown reports the outcome, a
    // failed read included.
    d->masterLoaded = m.isOpen() && m.rowCount() > 0;
    if (d->masterLoaded)
        content_.ShowRead([&] { FillBillHeader(m); });
    UpdateSaveButton();
    emit MasterShown(d->masterLoaded);
}

void BillFrame::FillBillHeader(const MemTable &m)
{
    const BillHeader h = BillHeaderFromRow(m);
    ui->DateTimePicker1->setDate(h.billdate);
    ui->Edit1->setText(h.billcode);
    ui->EditOP->setText(BillHeaderText(m, "by_op"));
    if (kind_ != 2) {
        SetId(ui->Box_Store, h.storeid, BillHeaderText(m, "by_store"));
        SetId(ui->Box_InOuttype, h.inouttypeid, BillHeaderText(m, "by_inouttype"));
    }
    SetId(ui->Box_Company, h.companyid, BillHeaderText(m, "by_company"));
    ui->Edit5->setText(h.linkman);
    ui->Edit3->setText(h.phone);
    ui->Edit4->setText(h.adr);
    SetId(ui->Box_Department, h.departmentid, BillHeaderText(m, "by_department"));
    SetId(ui->Box_Salesman, h.salesmanid, BillHeaderText(m, "by_salesman"));
    ui->Edit2->setText(h.remark);
    // Any state but 0, including -1 for an empty text, keeps an edit's save disabled in
    // UpdateSaveButton; "1" gives 1 and a disabled save.
    const QString state = BillHeaderText(m, "billstate");
    d->billState = state.isEmpty() ? -1 : state.toInt();   // a header without a state is not changed
    if (!ViewOnly)
        ui->Label_Edit1->setStyleSheet(QString());
}

// Asks the server for the next number of the kind's series; the reply fills a fresh header only if
// no later SetUpBill has started.
void BillFrame::NumberNewBill()
{
    ui->AID_Cmmon->setActive(true);
    QPointer<BillFrame> self(this);
    StartWorker([self, client = d->NHP_CreateBillcode, series = BillKindNamesOf(kind_).series,
                 generation = d->generation]() mutable {
        const QString number = RequestBillCode(client, series, 0);
        Synchronize(self, [&](BillFrame *frame) {
            if (generation != frame->d->generation)
                return;
            frame->ui->AID_Cmmon->setActive(false);
            frame->content_.ShowRead([&] { frame->ResetBillHeader(number); });
            emit frame->NumberShown();
        });
    });
}

// New-bill defaults are applied here. The operator becomes both operator and salesman, with their
// department. The stock type is the kind's default: outgoing for 1, incoming otherwise. Store,
// customer, contact fields and remark are emptied, and print styles are reloaded each time.
void BillFrame::ResetBillHeader(const QString &number)
{
    ui->DateTimePicker1->setDate(Today());
    ui->EditOP->setText(OpName);
    if (kind_ != 2) {
        ui->Box_Store->clearValue();
        if (kind_ == 1)
            SetId(ui->Box_InOuttype, DefOutTypeId, DefOutTypeName);
        else
            SetId(ui->Box_InOuttype, DefInTypeId, DefInTypeName);
    }
    ui->Box_Company->clearValue();
    ui->Edit5->clear();
    ui->Edit3->clear();
    ui->Edit4->clear();
    SetId(ui->Box_Department, DepartmentId, DepartmentName);
    SetId(ui->Box_Salesman, OpId, OpName);
    ui->Edit2->clear();
    ui->Edit1->setText(number);
    FillPrintStyles();
}

// A failed read of the local print configuration shows a tip and leaves the style box empty, so
// SaveDone skips printing.
void BillFrame::FillPrintStyles()
{
    ui->BoxPrintStyle->clear();
    MemTable styles;
    try {
        LoadPrintStyles(LocalStore::database(LocalFile::PrintCfg), 1, kind_, styles);
    } catch (const std::exception &e) {
        ShowTip(LoggedFailureText(QStringLiteral("打印样式读取失败！"), QString::fromUtf8(e.what())), this);
        return;
    }
    for (int row = 0; row < styles.rowCount(); ++row)
        ui->BoxPrintStyle->addItem(styles.value(row, u"stylename").toString(), styles.value(row, u"RecID"));
    if (ui->BoxPrintStyle->count() > 0)
        ui->BoxPrintStyle->setCurrentIndex(0);
}

// Reads the lines under the wait box while holding the grid. The read counts as loaded only when
// the table opened and has the detail key field; a read with no rows but that field still counts,
// while a failed read does not.
void BillFrame::LoadBillLines()
{
    const BillKindNames names = BillKindNamesOf(kind_);
    const int generation = d->generation;
    // Shared so that the worker's result reaches the finishing step on the UI thread.
    auto loaded = std::make_shared<bool>(false);
    StartWaitStep(
        this, WaitLoadText,
        [lines = d->lines, client = d->NHP_Detail1, names, id = BillId, loaded](const QPointer<QWidget> &) mutable {
            PostGetPackData(*lines, client, 0, names.detailView + QStringLiteral(" a"), QStringLiteral("*"),
                            names.detailKey + QStringLiteral(" asc"), 1,
                            names.masterpk + QLatin1Char('=') + QString::number(id));
            *loaded = lines->isOpen() && lines->hasField(names.detailKey);
        },
        [this, generation, loaded] {
            // Dropped when a later SetUpBill or TakeEarlierSave has begun.
            if (generation != d->generation)
                return;
            d->linesLoaded = *loaded;
            UpdateSaveButton();
            content_.Keep();   // read under the wait box: nothing was typed meanwhile
            emit LinesLoaded(*loaded);
        },
        {ui->cxGrid2});
}

void BillFrame::UpdateSaveButton()
{
    // A new bill needs only its lines; an edit also needs its header read at state 0. A header
    // with state 1 leaves save disabled even with lines loaded.
    const bool headerReady = EditMode == 0 || (d->masterLoaded && d->billState == 0);
    ui->BitBtn1->setEnabled(!ViewOnly && d->linesLoaded && headerReady);
    // Adding, deleting and scanning lines depend on the lines alone, not on the header.
    for (QWidget *w : std::initializer_list<QWidget *>{ui->SpeedButton1, ui->SpeedButton3, ui->Edit6})
        w->setEnabled(d->linesLoaded && !ViewOnly);
}

// A bill shown for reading takes no input: texts read-only, no drop-downs, no line edits.
void BillFrame::MakeReadOnly()
{
    // PopupEdit derives from QLineEdit, so findChildren also returns the lookup boxes;
    // qobject_cast tells them apart to disable them outright.
    for (QLineEdit *edit : ui->GridPanel1->findChildren<QLineEdit *>()) {
        if (qobject_cast<PopupEdit *>(edit))
            edit->setEnabled(false);
        else
            edit->setReadOnly(true);
    }
    ui->cxGrid2->setEditable(false);
}

void BillFrame::SpeedButton1Click()
{
    // Does nothing before the lines are read, without a picker service, or when the pick returns
    // false.
    if (!d->linesLoaded || !Services().samples.PickSamples)
        return;
    MemTable picked;
    if (!Services().samples.PickSamples(this, kind_, picked))
        return;
    MemTableChanges quiet(*d->lines);
    AddPickedLines(*d->lines, picked);
}

void BillFrame::SpeedButton3Click()
{
    MemTable &lines = *d->lines;
    // Asks only when there is a line. The grid's current row is then made the table's current
    // record and deleted.
    if (!lines.isOpen() || lines.rowCount() == 0 || !AskQuestion(QStringLiteral("是否确定删除数据？"), this))
        return;
    const int row = ui->cxGrid2->currentRow();
    if (row < 0)
        return;
    lines.setRecNo(row);
    lines.deleteRow();
}

void BillFrame::Edit6Enter()
{
    if (!d->linesLoaded)
        return;
    // The open cell edit is committed first; if it is refused, the code is not looked up.
    if (!ui->cxGrid2->commitEdit())
        return;
    const QString text = ui->Edit6->text();
    if (text.isEmpty()) {
        ShowTip(QStringLiteral("请扫描或输入条码！"), this);
        return;
    }
    // Stays empty when a sample was found; otherwise it carries the tip shown on the UI thread.
    auto result = std::make_shared<QString>();
    StartWaitStep(
        this, WaitLoadText,
        [found = d->barcode, client = d->NHP_Barcode, text, result](const QPointer<QWidget> &) mutable {
            PostGetPackData(*found, client, 0, QStringLiteral("v_aa_goodslist a"),
                            QStringLiteral("goodsid,tablecode,name,goodsmodal,by_goodsunit,by_goodsbrand,by_goodscolor,"
                                           "inprice,outprice,costprice,remark"),
                            QStringLiteral("goodsid asc"), 1, BarcodeCondition(text));
            if (found->rowCount() == 0)
                *result = QStringLiteral("该条码的样品不存在，请在样品目录增加！");
        },
        [this, result] {
            // On a match the line is added and the scan box is cleared and refocused for the next
            // scan. Without a match the text is kept with the cursor at its end.
            if (result->isEmpty()) {
                MemTableChanges quiet(*d->lines);
                AddBarcodeLine(*d->lines, *d->barcode, kind_);
                ui->Edit6->clear();
                ui->Edit6->setFocus();
            } else {
                ShowTip(*result, this);
                ui->Edit6->setFocus();
                ui->Edit6->end(false);
            }
            emit BarcodeHandled();
        },
        {ui->cxGrid2});
}

// Shown only on a new bill; confirming drops the entry and numbers a fresh bill.
void BillFrame::BitBtn4Click()
{
    if (AskQuestion(QStringLiteral("是否重新开单？"), this))
        SetUpBill();
}

void BillFrame::BitBtn3Click()
{
    emit CloseHostRequested();
}

void BillFrame::BitBtn1Click()
{
    ValidateAndSaveBill();
}

// The checks run in this order, each stopping with a tip at the first failure: the right to save,
// the open cell edit, a readable date, then the customer for a quotation or the store otherwise,
// and at least one line. The enabled check makes a call while saving is disabled do nothing.
void BillFrame::ValidateAndSaveBill()
{
    if (!ui->BitBtn1->isEnabled())
        return;
    if (!HasRight(BillSaveRightCode(kind_, EditMode))) {
        ShowTip(BillSaveRefusal(kind_, EditMode), this);
        return;
    }
    if (!ui->cxGrid2->commitEdit())
        return;   // the refused cell keeps its editor and says why
    // Posts the lines after the cell commit, before the line count and the save body read them.
    d->lines->post();
    if (const std::optional<MissingField> date = FirstUnreadableDate({ui->DateTimePicker1}, EmptyDate::Refused)) {
        ShowTip(date->message, this);
        date->field->setFocus();
        return;
    }
    if (kind_ == 2 && IdOf(ui->Box_Company) == 0) {
        ShowTip(QStringLiteral("客户名称不能为空，请重新选择！"), this);
        return;
    }
    if (kind_ != 2 && IdOf(ui->Box_Store) == 0) {
        ShowTip(QStringLiteral("仓库不能为空，请重新选择！"), this);
        return;
    }
    if (d->lines->rowCount() == 0) {
        ShowTip(QStringLiteral("明细不能为空，请新增！"), this);
        return;
    }
    // Only an edit whose header carries an update stamp is checked. The check either goes on to
    // AskAuditAndSave or reports what it told the user through SaveFinished.
    if (EditMode == 1 && HasUpdateStamp(*d->master)) {
        // Another operator's save since the bill was read is not overwritten unasked.
        const BillKindNames names = BillKindNamesOf(kind_);
        StartStampCheck(
            this, d->NHP_Master1, *d->master, {names.masterView, names.masterpk, BillId, QStringLiteral("该单据")},
            [this] { AskAuditAndSave(); }, [this](const QString &told) { emit SaveFinished(told); });
        return;
    }
    AskAuditAndSave();
}

void BillFrame::AskAuditAndSave()
{
    // True only with the audit right ("06") and a yes; otherwise false for this save.
    PassFlag = HasRight(BillRightCode(kind_, "06")) && AskQuestion(QStringLiteral("是否审核该单？"), this);
    SaveBillWorker();
}

BillHeader BillFrame::ShownHeader() const
{
    // On a quotation the store and stock type read as 0 through IdOf. The totals are sums of the
    // lines' qty and amt.
    BillHeader h;
    h.billdate = ui->DateTimePicker1->date();
    h.billcode = ui->Edit1->text();
    h.storeid = IdOf(ui->Box_Store);
    h.inouttypeid = IdOf(ui->Box_InOuttype);
    h.companyid = IdOf(ui->Box_Company);
    h.linkman = ui->Edit5->text();
    h.phone = ui->Edit3->text();
    h.adr = ui->Edit4->text();
    h.departmentid = IdOf(ui->Box_Department);
    h.salesmanid = IdOf(ui->Box_Salesman);
    h.remark = ui->Edit2->text();
    h.totalqty = LinesSum(*d->lines, "qty");
    h.totalamt = LinesSum(*d->lines, "amt");
    return h;
}

void BillFrame::SaveBillWorker()
{
    BillSave save;
    save.billKind = kind_;
    save.billId = BillId;
    save.passFlag = PassFlag;
    save.header = ShownHeader();
    // An edit also sends the header as first read, taken from the master table's first row.
    if (EditMode == 1) {
        d->master->first();
        save.loaded = BillHeaderFromRow(*d->master);
    }
    // Built here, from the lines as they are: the repeats of a save without an answer send it again
    // while the lines may change.
    std::optional<JsonObject> body;
    try {
        body = BillSaveBody(save, *d->lines);
    } catch (const std::exception &e) {
        qWarning("The bill save could not be built: %s", e.what());
        ResetDetailDelta();
        SaveDone(BillSaveFailedText(save));
        return;
    }
    // Without a body nothing is sent, and the save ends as done through the "no" result.
    if (!body) {
        SaveDone(QStringLiteral("no"));
        return;
    }
    // A save's answer: the server's message, empty when saved, and the bill id as PostBillSaveBody
    // leaves it.
    struct Answer {
        QString result;
        int billId;
    };
    // The target is the kind's master table and this bill's id, with no work bytes and no held
    // grids. An unknown outcome is reported as UnknownOutcomeText through SaveFinished.
    StartWriteStep(
        this,
        // The grid keeps showing the lines, which the save only reads.
        {WaitSaveText, {BillKindNamesOf(kind_).masterTable, {BillId}}, {}, {},
         [this] { emit SaveFinished(UnknownOutcomeText); }},
        [save, body = *body](HttpClient &client) {
            Answer answer{QString(), save.billId};
            answer.result = PostBillSaveBody(client, save, body, answer.billId);
            return answer;
        },
        [this](const Answer &answer) {
            BillId = answer.billId;
            SaveDone(answer.result);
        },
        [kind = kind_](const Answer &answer) {
            if (answer.result.isEmpty() && answer.billId > 0)
                ShowSavedBillInQueries(kind, answer.billId);
        },
        [this, sent = FieldInputsOf(*ui->GridPanel1)](const Answer &answer) {
            if (!answer.result.isEmpty() || answer.billId <= 0) {
                SaveDone(answer.result.isEmpty() ? BillSaveFailedText({}) : answer.result);
                return;
            }
            TakeEarlierSave(answer.billId, sent);
        });
}

// A save answered after the user changed the bill: the frame shows the stored bill from now on
// (its number, its lines with their ids), with what the user changed since over it, so that
// the next save updates that bill.
void BillFrame::TakeEarlierSave(int billId, const FieldInputs &sent)
{
    takenOver_ = EditMode == 0;
    BillId = billId;
    EditMode = 1;
    const int generation = ++d->generation;
    const BillKindNames names = BillKindNamesOf(kind_);
    auto master = std::make_shared<MemTable>();
    auto lines = std::make_shared<MemTable>();
    StartWaitStep(
        this, WaitLoadText,
        [master, lines, names, billId](const QPointer<QWidget> &) {
            // A client of its own reads both the header and the lines of the saved id.
            HttpClient client;
            const QString condition = names.masterpk + QLatin1Char('=') + QString::number(billId);
            PostGetPackData(*master, client, 0, names.masterView + QStringLiteral(" a"), QStringLiteral("*"),
                            names.masterpk + QStringLiteral(" asc"), 1, condition);
            PostGetPackData(*lines, client, 0, names.detailView + QStringLiteral(" a"), QStringLiteral("*"),
                            names.detailKey + QStringLiteral(" asc"), 1, condition);
        },
        [this, generation, master, lines, sent, names] {
            if (generation != d->generation)
                return;
            // The user's current header inputs and lines are taken before the stored bill replaces
            // them.
            const FieldInputs now = FieldInputsOf(*ui->GridPanel1);
            MemTable wanted;
            wanted.copyFrom(*d->lines);
            d->masterLoaded = master->isOpen() && master->rowCount() > 0;
            d->linesLoaded = lines->isOpen() && lines->hasField(names.detailKey);
            if (d->masterLoaded) {
                d->master->takeFrom(*master);
                FillBillHeader(*d->master);
            }
            if (d->linesLoaded)
                d->lines->takeFrom(*lines);
            // The stored bill becomes the kept state before the later changes are laid back over
            // it, so those changes show as unsaved.
            content_.Keep();
            PutBackChanges(sent, now);
            if (d->linesLoaded)
                ReplayLinesOver(*d->lines, wanted, {names.detailKey, names.masterpk}, QStringLiteral("goodsid"));
            // Hidden as for any edit; the frame now edits the stored bill.
            ui->BitBtn4->setVisible(false);
            UpdateSaveButton();
            ShowTip(EarlierSaveDoneText, this);
            // An empty result tells listeners the save went through.
            emit SaveFinished(QString());
        },
        {ui->cxGrid2});
}

void BillFrame::SaveDone(const QString &result)
{
    // Empty means saved and "no" means nothing was sent; both count as done. Any other text is a
    // failure, turned into a tip with each line numbered as the grid shows it.
    const bool done = result.isEmpty() || result == QLatin1String("no");
    if (!done) {
        GridView *grid = ui->cxGrid2;
        ShowTip(SavedLineGoneText(result, *d->lines, BillKindNamesOf(kind_).detailKey, QStringLiteral("by_goodsno"),
                                  [grid](int row) { return grid->rowNumber(grid->viewRowOf(row)); }),
                this);
        emit SaveFinished(result);
        return;
    }
    // An edit closes its host with BillSaved set, unless it is a new bill taken over by
    // TakeEarlierSave. std::exchange clears takenOver_ so it counts once: a new bill saved while
    // edited, then saved again, goes on in the tab.
    if (EditMode == 1 && !std::exchange(takenOver_, false)) {
        BillSaved = true;
        emit SaveFinished(result);
        emit CloseHostRequested();
        return;
    }
    EditMode = 0;   // a tab goes on with a new bill, also after one it took over
    if (ui->CheckBox1->isChecked() && ui->BoxPrintStyle->count() > 0) {
        // The QPointer shows whether the frame was destroyed during the print call.
        const QPointer<BillFrame> self(this);
        PrintSavedBill();
        if (!self)
            return;   // the tab closed during the print
    }
    emit SaveFinished(result);
    // The tab then starts the next new bill.
    SetUpBill();
}

void BillFrame::PrintSavedBill()
{
    if (!Services().stock.PrintBillReport)
        return;
    // Prints the saved bill with the chosen style; item data that is not a number gives style 0.
    ReportJob job;
    job.recordId = BillId;
    job.styleId = ui->BoxPrintStyle->currentData().toInt();
    job.owner = this;
    Services().stock.PrintBillReport(job);
}
