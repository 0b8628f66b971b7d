/*
 * Imports files as attachment rows of samples. On first show, an empty server read of the
 * attachment table gives FDM_Master1 its columns, and the grid cxGDBTV_M shows it with a state
 * column. Adding files reads them on a worker and appends one pending row per file. An import
 * asked for while files are still being added waits in importWaiting_ until adding_ clears. An
 * import makes every row that is not yet imported a row of a write step, sends each file with its
 * match to AA_InputFile/, and sets the row to Imported or Refused by its answer. Refusals are
 * gathered into one report when the pass ends.
 */
#include "Clt_InputFile1.h"

#include "ui_Clt_InputFile1.h"

#include "AttachmentRules.h"
#include "GridLook.h"
#include "GridView.h"
#include "HttpClient.h"
#include "LoginState.h"
#include "Messages.h"
#include "PendingRows.h"
#include "PictureImport.h"
#include "Requests.h"
#include "ToolbarImages.h"
#include "WaitStep.h"
#include "WriteOnce.h"
#include "WriteStep.h"
#include "WindowHelpers.h"
#include "Worker.h"

#include <QDataStream>
#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QLineEdit>
#include <QShowEvent>
#include <QTableView>

namespace {

// Stored in upstatus, and also used as offsets into the toolbar pictures: Pending gives picture 9,
// Imported 10, Refused 11.
enum UpStatus { Pending = 0, Imported = 1, Refused = 2 };
constexpr int StateImageBase = 9;   // the toolbar pictures of the three states, as the editor's

QList<GridColumn> importColumns()
{
    // The state column is a read-only picture combo. Each status value maps to the picture at the
    // same index, and hideUnknownValues leaves other values blank.
    GridColumn state{"upstatus", QStringLiteral("状态"), 40};
    state.kind = ColumnKind::ImageCombo;
    state.readOnly = true;
    state.alignment = Qt::AlignCenter;
    // The attachment editor's state pictures, in the order of the states.
    for (int status : {Pending, Imported, Refused})
        state.images << ToolbarImage(StateImageBase + status).pixmap(16);
    state.items = {{Pending, 0, {}}, {Imported, 1, {}}, {Refused, 2, {}}};
    state.hideUnknownValues = true;
    // Columns are plain text unless a kind is given. Type, size and path are read-only because
    // they come from the file; name, remark, default and bm can be edited.
    const auto column = [](const char *field, const char *caption, int width, bool readOnly,
                           ColumnKind kind = ColumnKind::Text) {
        GridColumn c{QString::fromLatin1(field), QString::fromUtf8(caption), width};
        c.readOnly = readOnly;
        c.kind = kind;
        return c;
    };
    return {state,
            column("defaultflag", "默认", 40, false, ColumnKind::CheckBox),
            column("username", "名称", 200, false),
            column("remark", "备注", 160, false),
            column("filetype", "类型", 60, true),
            column("filesize", "大小", 70, true),
            column("filepath", "路径", 260, true),
            column("bm", "保密", 40, false, ColumnKind::CheckBox)};
}

// What the walk needs of one row, read before it starts.
struct PendingFile {
    // row is the table row when the pass began; the position of the PendingFile in the list is the
    // write step's row index.
    int row = 0;
    AttachmentFields fields;
};

// What one file's import is; its body carries the time of the import as well.
QByteArray ImportWorkOf(const AttachmentFields &f, int referBillType, const QString &mode, const QString &separator,
                        int nameUse)
{
    QByteArray key;
    // Every field that shapes the import goes in, except the time. The same file with the same
    // options therefore always gives the same bytes, while the time goes only into the body built
    // when the file is sent.
    QDataStream out(&key, QIODevice::WriteOnly);
    out << referBillType << mode << separator << nameUse << f.defaultFlag << f.confidential << f.userName << f.fileName
        << f.remark << f.fileType << f.fileSize << f.filePath << f.showFlag;
    return key;
}

AttachmentFields rowFields(const MemTable &rows, int row)
{
    AttachmentFields f;
    // Values are read as the table holds them, so grid edits count only after commitEdit.
    f.defaultFlag = rows.value(row, u"defaultflag").toBool();
    f.confidential = rows.value(row, u"bm").toBool();
    f.userName = rows.value(row, u"username").toString();
    f.fileName = rows.value(row, u"filename").toString();
    f.remark = rows.value(row, u"remark").toString();
    f.fileType = rows.value(row, u"filetype").toString();
    f.fileSize = rows.value(row, u"filesize").toString();
    f.filePath = rows.value(row, u"filepath").toString();
    f.showFlag = rows.value(row, u"showflag").toInt();
    return f;
}

// A pending row of the file, as the attachment editor makes one.
void appendRow(MemTable &rows, const AttachmentFields &row, int referBillType)
{
    // A new row starts as Pending with zero refer ids, an empty remark and bm false, whatever the
    // fields carry for remark and confidentiality. post ends the append; a throw before it leaves
    // the append open.
    rows.append();
    rows.setFieldValue(u"upstatus", Pending);
    rows.setFieldValue(u"referbilltype", referBillType);
    rows.setFieldValue(u"refermasterid", 0);
    rows.setFieldValue(u"referdetailid", 0);
    rows.setFieldValue(u"username", row.userName);
    rows.setFieldValue(u"filename", row.fileName);
    rows.setFieldValue(u"remark", QString());
    rows.setFieldValue(u"filetype", row.fileType);
    rows.setFieldValue(u"filesize", row.fileSize);
    rows.setFieldValue(u"filepath", row.filePath);
    rows.setFieldValue(u"showflag", row.showFlag);
    rows.setFieldValue(u"defaultflag", row.defaultFlag);
    rows.setFieldValue(u"bm", false);
    rows.post();
}

}  // namespace

TFrm_Clt_InputFile1::TFrm_Clt_InputFile1(QWidget *owner) : EditDialog(owner), ui(std::make_unique<Ui::Clt_InputFile1>())
{
    ui->setupUi(this);
    cxGDBTV_M = ui->cxGDBTV_M;
    BoxPrintStyle1 = ui->BoxPrintStyle1;
    BoxPrintStyle2 = ui->BoxPrintStyle2;
    Edit1 = ui->Edit1;
    BitBtn4 = ui->BitBtn4;
    ApplyGridStyles(*cxGDBTV_M);
    cxGDBTV_M->setIndicatorVisible(true);
    cxGDBTV_M->setIndicatorWidth(35);
    cxGDBTV_M->setAutoFitColumns(true);
    cxGDBTV_M->setEditable(true);
    // The grid edits FDM_Master1 directly; there is no copy to save back.
    cxGDBTV_M->setTable(&FDM_Master1);
    connect(ui->SpBtAdd, &QToolButton::clicked, this, &TFrm_Clt_InputFile1::SpBtAddClick);
    connect(ui->SpeedButton2, &QToolButton::clicked, this, &TFrm_Clt_InputFile1::SpeedButton2Click);
    connect(ui->SpeedButton4, &QToolButton::clicked, this, &TFrm_Clt_InputFile1::SpeedButton4Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TFrm_Clt_InputFile1::BitBtn4Click);
    // BitBtn1 closes without asking.
    connect(ui->BitBtn1, &QPushButton::clicked, this, [this] { CloseUnasked(); });

    setWindowTitle(QStringLiteral("导入样品图文"));
    BoxPrintStyle1->addItems(PictureMatchModes());
    BoxPrintStyle1->setCurrentIndex(0);
    BoxPrintStyle2->addItems({QStringLiteral("样品编号"), QStringLiteral("样品名称")});
    // The default is index 1, the sample name; BitBtn4Click passes this index on as nameUse.
    BoxPrintStyle2->setCurrentIndex(1);
    ui->Label1->setText(QStringLiteral("    说明：通过文件数据快速导入到系统中！如匹配成功，则添加到相应的样品中；"
                                       "如匹配不成功，则自动新增样品！"));
    ui->Label3->setText(QStringLiteral("新增样品时图片名称作为："));
}

TFrm_Clt_InputFile1::~TFrm_Clt_InputFile1() = default;

void TFrm_Clt_InputFile1::showEvent(QShowEvent *event)
{
    EditDialog::showEvent(event);
    if (event->spontaneous())
        return;
    FitFormToMainWindow(this);
    // LoadImportRows runs on every show the application asks for, not only the first.
    LoadImportRows();
}

void TFrm_Clt_InputFile1::resizeEvent(QResizeEvent *event)
{
    EditDialog::resizeEvent(event);
    EnsureMinFormSize(this);
}

void TFrm_Clt_InputFile1::setBusy(bool busy)
{
    busy_ = busy;
    // The indicator and the bar show only while busy. Ending resets the bar, so the next pass
    // starts from an empty range.
    ui->AID_Tree->setVisible(busy);
    ui->AID_Tree->setActive(busy);
    ui->ProgressBar1->setVisible(busy);
    if (!busy)
        ui->ProgressBar1->reset();
}

// The rows come as an empty read of the server's attachment table, so they have its columns.
void TFrm_Clt_InputFile1::LoadImportRows()
{
    busy_ = true;
    StartWaitStep(
        this, WaitLoadText,
        [](const QPointer<QWidget> &form) {
            // The worker uses its own HttpClient. The table is touched only inside Synchronize, on
            // the window's side.
            HttpClient NHP_Master1;
            auto rows = std::make_shared<MemTable>();
            PostGetPackData(*rows, NHP_Master1, 0, QStringLiteral("aa_picfile a"), QStringLiteral("*"),
                            QStringLiteral("picfileid asc"), 1, QStringLiteral("picfileid=0"));
            Synchronize(form, [&](QWidget *f) {
                auto *dialog = static_cast<TFrm_Clt_InputFile1 *>(f);
                dialog->FDM_Master1.close();
                // FDM_Master1 stays closed when the read failed, and AddImportFiles then refuses
                // to add files.
                if (!rows->isOpen())
                    return;
                for (int i = 0; i < rows->fieldCount(); ++i)
                    if (dialog->FDM_Master1.fieldIndex(rows->field(i).name) < 0)
                        dialog->FDM_Master1.addField(rows->field(i));
                dialog->FDM_Master1.open();
                dialog->cxGDBTV_M->setColumns(importColumns());
            });
        },
        [dialog = QPointer<TFrm_Clt_InputFile1>(this)] {
            // The window may have closed while the read ran.
            if (!dialog)
                return;
            dialog->busy_ = false;
            dialog->KeepContent();
        },
        {cxGDBTV_M});
}

bool TFrm_Clt_InputFile1::AllRowsImported() const
{
    // An empty table counts as all imported.
    for (int row = 0; row < FDM_Master1.rowCount(); ++row)
        if (FDM_Master1.value(row, u"upstatus").toInt() != Imported)
            return false;
    return true;
}

void TFrm_Clt_InputFile1::SpBtAddClick()
{
    const QStringList paths = QFileDialog::getOpenFileNames(this);
    if (!paths.isEmpty())
        AddImportFiles(paths);
}

// While the sizes are read the indicator runs and the bar counts the files. An import asked for
// meanwhile starts once the last is in.
void TFrm_Clt_InputFile1::AddImportFiles(const QStringList &paths)
{
    // The call is ignored when the table is not open, when no paths are given, or while an earlier
    // add is still running.
    if (!FDM_Master1.isOpen() || paths.isEmpty() || adding_)
        return;
    adding_ = true;
    setBusy(true);
    ui->ProgressBar1->setRange(0, int(paths.size()));
    ui->ProgressBar1->setValue(0);
    cxGDBTV_M->beginUpdate();
    AddPendingFilesOnWorker(
        this, paths,
        [this](const std::optional<AttachmentFields> &row) {
            if (row)
                AppendPendingRow(*row);
            // The bar advances for a file that got no row as well, so it always reaches
            // paths.size().
            ui->ProgressBar1->setValue(ui->ProgressBar1->value() + 1);
        },
        [this] {
            cxGDBTV_M->endUpdate();
            setBusy(false);
            adding_ = false;
            emit AddingFinished();
            // std::exchange clears the flag before the import runs, so one waiting request starts
            // one import.
            if (std::exchange(importWaiting_, false))
                BitBtn4Click();
        });
}

void TFrm_Clt_InputFile1::AppendPendingRow(const AttachmentFields &row)
{
    try {
        appendRow(FDM_Master1, row, ReferBillType);
    } catch (const MemTableError &e) {
        // A failed append is cancelled so the table is not left mid-append. The file is skipped
        // with a warning.
        FDM_Master1.cancel();
        qWarning("The file %s got no row: %s", qPrintable(row.filePath), e.what());
    }
}

void TFrm_Clt_InputFile1::SpeedButton2Click()
{
    // Only the current row is deleted, and never once it is imported.
    if (FDM_Master1.rowCount() == 0 || FDM_Master1.fieldValue(u"upstatus").toInt() == Imported)
        return;
    if (AskQuestion(QStringLiteral("是否确定删除数据？"), this))
        FDM_Master1.deleteRow();
}

void TFrm_Clt_InputFile1::SpeedButton4Click()
{
    if (FDM_Master1.rowCount() == 0 || !AskQuestion(QStringLiteral("是否确定清空数据？"), this))
        return;
    // Rows are deleted backwards, so deleting does not shift the rows still to visit. Imported
    // rows stay.
    for (int row = FDM_Master1.rowCount() - 1; row >= 0; --row)
        if (FDM_Master1.value(row, u"upstatus").toInt() != Imported) {
            FDM_Master1.setRecNo(row);
            FDM_Master1.deleteRow();
        }
}

void TFrm_Clt_InputFile1::BitBtn4Click()
{
    // Clicks made while files are added collapse into one import that starts when adding ends.
    if (adding_) {
        importWaiting_ = true;
        return;
    }
    if (FDM_Master1.rowCount() == 0) {
        ShowTip(QStringLiteral("请选择图文！"), this);
        return;
    }
    // commitEdit puts a pending cell edit into the table before the rows are read.
    if (!cxGDBTV_M->commitEdit())
        return;   // the refused cell keeps its editor and says why
    const QString mode = BoxPrintStyle1->currentText();
    if (ModeUsesSeparator(mode) && Edit1->text().isEmpty()) {
        ShowTip(QStringLiteral("分隔符不能为空！"), this);
        Edit1->setFocus();
        return;
    }
    ImportMatchedFiles(mode, Edit1->text(), BoxPrintStyle2->currentIndex());
}

// Each file is a row of the write step, its work the file and its match without the time that
// its body carries; a row's status follows its answer, also the answer of a repeat.
void TFrm_Clt_InputFile1::ImportMatchedFiles(const QString &mode, const QString &separator, int nameUse)
{
    QList<PendingFile> files;
    // Pending and refused rows both go into the pass; imported rows are left out.
    for (int row = 0; row < FDM_Master1.rowCount(); ++row)
        if (FDM_Master1.value(row, u"upstatus").toInt() != Imported)
            files.append({row, rowFields(FDM_Master1, row)});
    const int total = FDM_Master1.rowCount();
    const int referBillType = ReferBillType;
    RowWriteStep step{WaitSaveText, QStringLiteral("aa_picfile"), {}, {}};
    for (const PendingFile &file : std::as_const(files))
        step.rows.append({file.fields.filePath, 0, ImportWorkOf(file.fields, referBillType, mode, separator, nameUse)});
    auto refused = std::make_shared<QList<RowResult>>();   // the files of this pass that did not go in
    const QPointer<TFrm_Clt_InputFile1> self(this);
    setBusy(true);
    ui->ProgressBar1->setRange(0, total);
    // Example: 5 rows with 2 imported give a range of 0..5 starting at 2, and each passed row adds
    // one, up to 5.
    ui->ProgressBar1->setValue(total - int(files.size()));   // the imported rows count as done
    // A row's answer: its name and the reason it was refused (empty: imported); none when the
    // row keeps its state.
    StartRowWriteStep(
        this, std::move(step),
        [files, mode, separator, nameUse, referBillType](HttpClient &client, int r) -> std::optional<RowResult> {
            const PendingFile &file = files[r];
            const std::optional<QString> data = FileDataToSend(file.fields.filePath);
            // A file with no data or empty data answers none, so its row keeps its state.
            if (!data || data->isEmpty())
                return std::nullopt;
            const auto match = PictureMatchFor(mode, separator, file.fields.userName, nameUse);
            // A name the mode cannot match is refused without a request, with the refusal as the
            // reason.
            if (const QString *refusal = std::get_if<QString>(&match))
                return RowResult{file.fields.userName, *refusal};
            const std::optional<JsonFields> reply =
                PostJson(client, QStringLiteral("AA_InputFile/"),
                         PictureImportBody(file.fields, referBillType, *data, std::get<PictureMatch>(match),
                                           QDateTime::currentDateTime()));
            const std::optional<QString> msg = reply ? reply->text(u"msg") : std::nullopt;
            // No reply, or a reply without msg, answers none, which leaves the row as it is.
            return msg ? std::optional<RowResult>(RowResult{file.fields.userName, msg}) : std::nullopt;
        },
        // The step says when a row's outcome is unknown and which rows wait behind it.
        [files, self, refused](HttpClient &, int r, const std::optional<std::optional<RowResult>> &answer, RowNews news) {
            Synchronize(self, [&](TFrm_Clt_InputFile1 *dialog) {
                // The outer optional is empty while the outcome is unknown; the inner one is empty
                // when the row keeps its state. The status follows every answer, repeats included.
                if (answer && *answer) {
                    dialog->SetFileStatus(files[r].fields.filePath, (*answer)->done() ? Imported : Refused);
                    // Refusals are collected only with RowNews::Pass.
                    if (news == RowNews::Pass && !(*answer)->done())
                        refused->append(**answer);
                }
                if (news == RowNews::Pass)
                    dialog->ui->ProgressBar1->setValue(dialog->ui->ProgressBar1->value() + 1);
            });
        },
        [this, refused](const QString &error) {
            setBusy(false);
            QStringList told;
            if (!error.isEmpty())
                told << StoppedPassText(QStringLiteral("导入"), error);
            // The stop reason and the refusal report are joined by a blank line into one tip;
            // nothing shows when both are empty.
            if (const QString report = FailedRowsReport(QStringLiteral("导入失败！"), *refused); !report.isEmpty())
                told << report;
            if (!told.isEmpty())
                ShowTip(told.join(QStringLiteral("\r\n\r\n")), this);
            // KeepContent runs only when every row in the table is Imported, refused or skipped
            // rows included.
            if (AllRowsImported())
                KeepContent();   // everything shown is stored
        });
}

// The row of the file that is not imported yet takes status (rows may have gone meanwhile).
void TFrm_Clt_InputFile1::SetFileStatus(const QString &filePath, int status)
{
    // The first row with this path that is not yet Imported takes the status. Two rows of one file
    // therefore get their statuses in order, and a deleted row is simply not found.
    for (int row = 0; row < FDM_Master1.rowCount(); ++row)
        if (FDM_Master1.value(row, u"filepath").toString() == filePath
            && FDM_Master1.value(row, u"upstatus").toInt() != Imported) {
            FDM_Master1.setRecNo(row);
            FDM_Master1.edit();
            FDM_Master1.setFieldValue(u"upstatus", status);
            FDM_Master1.post();
            return;
        }
}
