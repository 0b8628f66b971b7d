/*
 * The editor behind the browser's add and edit buttons. EditMode 0 starts empty and adds files,
 * camera pictures and copies; any other mode loads the ticked stored rows and only lets their
 * fields change. rows_ holds the data and the grid mirrors it row for row. upStatus is 0 pending,
 * 1 stored, 2 failed with a reason. Adding files runs on a worker, and a save pressed meanwhile
 * waits for it. Saving runs one request per row through a write step, and each reply is matched
 * back to its row by key. Saved tells the browser to reload.
 */
#include "Clt_PicFile3.h"

#include "ui_Clt_PicFile3.h"

#include "AttachmentRules.h"
#include "EnterChain.h"
#include "Clt_PicFile5.h"
#include "LoginState.h"
#include "MemTable.h"
#include "Messages.h"
#include "PendingRows.h"
#include "Requests.h"
#include "ToolbarImages.h"
#include "WaitStep.h"
#include "WindowHelpers.h"
#include "Worker.h"
#include "WriteOnce.h"
#include "WriteStep.h"

#include <algorithm>

#include <QDataStream>
#include <QIODevice>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QPointer>
#include <QTableWidget>

namespace {

// The enum order must match Captions, because each value is used both as a grid column and as an
// index into the captions.
enum Column { StateColumn, DefaultColumn, NameColumn, RemarkColumn, TypeColumn, SizeColumn, PathColumn, SecretColumn };
const char *const Captions[] = {"状态", "默认", "名称", "备注", "类型", "大小", "路径", "保密"};
constexpr int MaxCameraPictures = 100;

// Database flags may arrive as a bool or as a number. Any nonzero number counts as set.
bool FlagOf(const QVariant &v)
{
    return v.typeId() == QMetaType::Bool ? v.toBool() : v.toLongLong() != 0;
}

// Rows read from the server are marked stored, so a save sends them as edits and never uploads
// their files again.
EditorRow StoredRow(const MemTable &rows, int r)
{
    EditorRow row;
    AttachmentFields &f = row.fields;
    f.picFileId = rows.value(r, u"picfileid").toLongLong();
    f.defaultFlag = FlagOf(rows.value(r, u"defaultflag"));
    f.confidential = FlagOf(rows.value(r, u"bm"));
    f.userName = rows.value(r, u"username").toString();
    f.fileName = rows.value(r, u"filename").toString();
    f.remark = rows.value(r, u"remark").toString();
    f.fileType = rows.value(r, u"filetype").toString();
    f.fileSize = rows.value(r, u"filesize").toString();
    f.filePath = rows.value(r, u"filepath").toString();
    f.showFlag = int(rows.value(r, u"showflag").toLongLong());
    row.upStatus = int(rows.value(r, u"upstatus").toLongLong());
    row.stored = true;
    return row;
}

QTableWidgetItem *TextItem(const QString &text, bool editable)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(editable ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                            : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

QTableWidgetItem *CheckItem(bool ticked)
{
    auto *item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    return item;
}

const QString EmptyFileText = QStringLiteral("文件为空，未上传！");

// The body of one row's request; nothing for a new row whose file is gone or empty (then
// refusal says so). A file that cannot be read ends the pass.
std::optional<JsonObject> RequestOf(const EditorRow &row, const AttachmentOwner &owner, bool editMode,
                                    QString *refusal)
{
    if (editMode || row.stored)
        return EditFileBody(row.fields);
    const std::optional<QString> data = FileDataToSend(row.fields.filePath);
    if (!data)
        return std::nullopt;
    // An empty file gets a refusal text and no request, so the row ends up failed with that
    // reason.
    if (data->isEmpty()) {
        *refusal = EmptyFileText;
        return std::nullopt;
    }
    return AddFileBody(row.fields, owner, *data, QDateTime::currentDateTime());
}

// What the row's upload is; its body carries the time of the save as well.
QByteArray UploadWorkOf(const EditorRow &row, bool editMode)
{
    QByteArray key;
    QDataStream out(&key, QIODevice::WriteOnly);
    const AttachmentFields &f = row.fields;
    out << editMode << row.stored << f.picFileId << f.defaultFlag << f.confidential << f.userName << f.fileName
        << f.remark << f.fileType << f.fileSize << f.filePath << f.showFlag;
    return key;
}

} // namespace

TFrm_Clt_PicFile3::TFrm_Clt_PicFile3(QWidget *owner) : EditDialog(owner), ui(std::make_unique<Ui::Frm_Clt_PicFile3>())
{
    ui->setupUi(this);
    PressOnlyFocusedButtonOnEnter(this);
    setObjectName(QStringLiteral("Frm_Clt_PicFile3"));
    QTableWidget *grid = ui->cxGrid1;
    // The column count comes from Captions, so adding a caption and an enum value is enough to add
    // a column.
    grid->setColumnCount(int(std::size(Captions)));
    QStringList captions;
    for (const char *c : Captions)
        captions << QString::fromUtf8(c);
    grid->setHorizontalHeaderLabels(captions);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    grid->horizontalHeader()->setSectionsMovable(false);
    // The narrow columns size to their contents, and the name, remark and path columns share the
    // remaining width.
    for (int c : {StateColumn, DefaultColumn, SecretColumn, TypeColumn, SizeColumn})
        grid->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    grid->verticalHeader()->setFixedWidth(35);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Sorting stays off because row r of the grid must stay row r of rows_. CellChanged and the
    // delete buttons rely on that.
    grid->setSortingEnabled(false);
    grid->setTabKeyNavigation(true);
    ShowProgress(false);
    connect(ui->SpBtAdd, &QToolButton::clicked, this, [this] {
        const QStringList paths = QFileDialog::getOpenFileNames(this);
        if (!paths.isEmpty())
            AddAttachmentFiles(paths);
    });
    connect(ui->SpeedButton1, &QToolButton::clicked, this, &TFrm_Clt_PicFile3::SpeedButton1Click);
    connect(ui->SpeedButton3, &QToolButton::clicked, this, &TFrm_Clt_PicFile3::SpeedButton3Click);
    connect(ui->SpeedButton2, &QToolButton::clicked, this, &TFrm_Clt_PicFile3::SpeedButton2Click);
    connect(ui->SpeedButton4, &QToolButton::clicked, this, &TFrm_Clt_PicFile3::SpeedButton4Click);
    connect(ui->BitBtn4, &QPushButton::clicked, this, &TFrm_Clt_PicFile3::BitBtn4Click);
    // This button closes without the question a close otherwise may ask.
    connect(ui->BitBtn1, &QPushButton::clicked, this, [this] { CloseUnasked(); });
    connect(grid, &QTableWidget::cellChanged, this, &TFrm_Clt_PicFile3::CellChanged);
}

TFrm_Clt_PicFile3::~TFrm_Clt_PicFile3() = default;

QTableWidget *TFrm_Clt_PicFile3::Grid() const
{
    return ui->cxGrid1;
}

void TFrm_Clt_PicFile3::showEvent(QShowEvent *event)
{
    EditDialog::showEvent(event);
    if (shown_)
        return;
    shown_ = true;
    FitFormToMainWindow(this);
    // Adding, camera, copy, delete and clear exist only when attachments are being added.
    for (QToolButton *b : {ui->SpBtAdd, ui->SpeedButton1, ui->SpeedButton3, ui->SpeedButton2, ui->SpeedButton4})
        b->setVisible(EditMode == 0);
    // A new dialog reads nothing: its rows hold the fields the upload sends and are made here, so
    // the server's empty table would give only its columns, and a failed read would block adding.
    if (EditMode != 0)
        LoadAttachmentRows();
}

void TFrm_Clt_PicFile3::resizeEvent(QResizeEvent *event)
{
    EditDialog::resizeEvent(event);
    EnsureMinFormSize(this);
}

// Edit mode: the ticked attachments as the server holds them. A new dialog has nothing to load.
void TFrm_Clt_PicFile3::LoadAttachmentRows()
{
    // The worker fills the shared table, and the finishing lambda reads it on the window's thread.
    auto rows = std::make_shared<MemTable>();
    const QString condition = RowCondition;
    StartWaitStep(
        this, WaitLoadText,
        [rows, condition](const QPointer<QWidget> &) {
            HttpClient NHP_Master1;
            PostGetPackData(*rows, NHP_Master1, 0, QStringLiteral("aa_picfile a"), QStringLiteral("*"),
                            QStringLiteral("picfileid asc"), 1, condition);
        },
        [self = QPointer<TFrm_Clt_PicFile3>(this), rows] {
            if (!self)
                return;
            for (int r = 0; r < rows->rowCount(); ++r)
                self->AppendRow(StoredRow(*rows, r));
            // The name cell of the first row becomes current, so typing starts there.
            if (!self->rows_.isEmpty())
                self->Grid()->setCurrentCell(0, NameColumn);
            // Called once the loaded rows are in, as when every row shown is stored.
            self->KeepContent();
            emit self->RowsLoaded();
        });
}

void TFrm_Clt_PicFile3::AppendRow(const EditorRow &row)
{
    rows_.append(row);
    // The grid grows together with rows_, and the new row is filled at index size - 1.
    Grid()->setRowCount(int(rows_.size()));
    FillGridRow(int(rows_.size()) - 1);
}

void TFrm_Clt_PicFile3::FillGridRow(int r)
{
    const EditorRow &row = rows_[r];
    // setItem emits cellChanged. filling_ makes CellChanged ignore these calls, so filling a row
    // never counts as an edit.
    filling_ = true;
    auto *state = TextItem(QString(), false);
    // The state icon is toolbar image 9 plus the status pinned to 0..2; for example, status 2
    // gives image 11.
    state->setIcon(ToolbarImage(9 + std::clamp(row.upStatus, 0, 2)));
    state->setTextAlignment(Qt::AlignCenter);
    // Only a failed row shows its reason as a tooltip.
    state->setToolTip(row.upStatus == 2 ? row.reason : QString());
    Grid()->setItem(r, StateColumn, state);
    Grid()->setItem(r, DefaultColumn, CheckItem(row.fields.defaultFlag));
    Grid()->setItem(r, NameColumn, TextItem(row.fields.userName, true));
    Grid()->setItem(r, RemarkColumn, TextItem(row.fields.remark, true));
    Grid()->setItem(r, TypeColumn, TextItem(row.fields.fileType, false));
    Grid()->setItem(r, SizeColumn, TextItem(row.fields.fileSize, false));
    Grid()->setItem(r, PathColumn, TextItem(row.fields.filePath, false));
    Grid()->setItem(r, SecretColumn, CheckItem(row.fields.confidential));
    filling_ = false;
}

// An edited cell is taken at once; a row the server holds already is sent again as an edit.
void TFrm_Clt_PicFile3::CellChanged(int r, int column)
{
    // Changes made while filling a row, and cells outside rows_, are ignored.
    if (filling_ || r < 0 || r >= rows_.size())
        return;
    AttachmentFields &f = rows_[r].fields;
    const QTableWidgetItem *item = Grid()->item(r, column);
    switch (column) {
    case DefaultColumn:
        f.defaultFlag = item->checkState() == Qt::Checked;
        break;
    case SecretColumn:
        f.confidential = item->checkState() == Qt::Checked;
        break;
    case NameColumn:
        f.userName = item->text();
        break;
    case RemarkColumn:
        f.remark = item->text();
        break;
    // Type, size, path and state are not editable, so changes to them are not taken.
    default:
        return;
    }
    // An edited stored row goes back to pending, so the next save sends it again as an edit, since
    // it stays marked stored.
    if (rows_[r].upStatus == 1) {
        rows_[r].upStatus = 0;
        FillGridRow(r);
    }
}

void TFrm_Clt_PicFile3::ShowProgress(bool on, int maximum)
{
    // The maximum is at least 1, because a 0 to 0 range makes QProgressBar show a busy bar instead
    // of progress.
    ui->ProgressBar1->setRange(0, std::max(maximum, 1));
    ui->ProgressBar1->setValue(0);
    ui->ProgressBar1->setVisible(on);
    ui->AID_Tree->setVisible(on);
    ui->AID_Tree->setActive(on);
}

void TFrm_Clt_PicFile3::AddAttachmentFiles(const QStringList &paths)
{
    // While this is set, BitBtn4Click only notes that a save is waiting.
    adding_ = true;
    ShowProgress(true, int(paths.size()));
    AddPendingFilesOnWorker(
        this, paths,
        [this](const std::optional<AttachmentFields> &fields) {
            // A file that yields no row still advances the bar, so the bar reaches the number of
            // paths.
            if (fields)
                AppendRow({*fields, 0, false});
            ui->ProgressBar1->setValue(ui->ProgressBar1->value() + 1);
        },
        [this] {
            ShowProgress(false);
            adding_ = false;
            emit AddingFinished();
            // exchange clears the flag before the save runs, so a save that was waiting runs
            // exactly once.
            if (std::exchange(saveWaiting_, false))
                BitBtn4Click();
        });
}

// Pictures from the camera: the name of their own file, every one a default picture.
void TFrm_Clt_PicFile3::AddCameraPictures(const QStringList &paths)
{
    // At most MaxCameraPictures paths are taken, and the first empty path ends the list. Paths
    // that are not regular files are skipped.
    for (qsizetype i = 0; i < paths.size() && i < MaxCameraPictures && !paths[i].isEmpty(); ++i) {
        const QFileInfo info(paths[i]);
        if (!info.isFile())
            continue;
        std::optional<AttachmentFields> fields = PendingRowForFile(paths[i], info.size(), true);
        if (!fields)
            continue;
        // Camera pictures are always marked as pictures, so the browser shows their thumbnails.
        fields->showFlag = 1;
        fields->defaultFlag = true;
        AppendRow({*fields, 0, false});
    }
}

void TFrm_Clt_PicFile3::SpeedButton1Click()
{
    TFrm_Clt_PicFile5 camera(this);
    camera.exec();
    if (camera.CaptureSaved)
        AddCameraPictures(camera.CapturedFiles);
}

void TFrm_Clt_PicFile3::SpeedButton3Click()
{
    const int r = Grid()->currentRow();
    // A copy needs the current row's file to still exist on disk.
    if (r < 0 || r >= rows_.size() || !QFileInfo::exists(rows_[r].fields.filePath))
        return;
    AppendRow({CopiedRow(rows_[r].fields), 0, false});
}

void TFrm_Clt_PicFile3::SpeedButton2Click()
{
    const int r = Grid()->currentRow();
    // Only pending or failed rows can be removed, and only while adding attachments.
    if (EditMode != 0 || r < 0 || r >= rows_.size() || rows_[r].upStatus == 1)
        return;
    if (!AskQuestion(QStringLiteral("是否确定删除数据？"), this))
        return;
    rows_.removeAt(r);
    Grid()->removeRow(r);
}

void TFrm_Clt_PicFile3::SpeedButton4Click()
{
    if (EditMode != 0 || rows_.isEmpty() || !AskQuestion(QStringLiteral("是否确定清空数据？"), this))
        return;
    // Walking backwards keeps the indexes of the rows still to check valid after each removal.
    // Stored rows stay.
    for (int r = int(rows_.size()) - 1; r >= 0; --r)
        if (rows_[r].upStatus != 1) {
            rows_.removeAt(r);
            Grid()->removeRow(r);
        }
}

void TFrm_Clt_PicFile3::BitBtn4Click()
{
    if (adding_) {
        saveWaiting_ = true;
        return;
    }
    if (rows_.isEmpty()) {
        ShowTip(QStringLiteral("请选择图文！"), this);
        return;
    }
    // Moving focus to the grid closes an open cell editor, so its text reaches rows_ through
    // CellChanged before UploadAttachments copies rows_.
    if (QWidget *editor = Grid()->focusWidget(); editor && editor != Grid())
        Grid()->setFocus();   // commits an open cell edit
    UploadAttachments();
}

// One request a row at 0 or 2, each row its own work for the write step; each row's state is
// written back as its answer arrives, also the answer of a repeat.
void TFrm_Clt_PicFile3::UploadAttachments()
{
    // The worker works on this copy. Replies find their rows again by key, so rows removed or
    // edited meanwhile are not confused.
    const QList<EditorRow> rows = rows_;
    const AttachmentOwner owner{ReferBillType, ReferMasterId, ReferDetailId};
    const bool editMode = EditMode != 0;
    RowWriteStep step{WaitSaveText, QStringLiteral("aa_picfile"), {}, {}};
    for (const EditorRow &row : rows)
        step.rows.append({row.key, row.fields.picFileId, UploadWorkOf(row, editMode)});
    struct Answer {
        std::optional<QString> msg;
        qint64 tbid = 0;
    };
    auto refused = std::make_shared<QList<RowResult>>();   // the rows of this pass that did not go in
    const QPointer<TFrm_Clt_PicFile3> self(this);
    ShowProgress(true, int(rows.size()));
    StartRowWriteStep(
        this, std::move(step),
        [rows, owner, editMode](HttpClient &client, int r) {
            Answer answer;
            // Stored rows send nothing. Their answer has no message and leaves them as they are.
            if (rows[r].upStatus != 1) {
                QString refusal;
                if (const std::optional<JsonObject> body = RequestOf(rows[r], owner, editMode, &refusal))
                    answer.msg = PostAttachmentFile(client, *body, &answer.tbid);
                else if (!refusal.isEmpty())
                    answer.msg = refusal;
            }
            return answer;
        },
        // A row held back keeps its state until it is sent; the step says why.
        [rows, self, refused](HttpClient &, int r, const std::optional<Answer> &answer, RowNews news) {
            Synchronize(self, [&](TFrm_Clt_PicFile3 *f) {
                if (news == RowNews::Pass)
                    f->ui->ProgressBar1->setValue(r + 1);
                // Only main-pass answers with a non-empty reason are listed as failures in the
                // final report.
                if (news == RowNews::Pass && answer && answer->msg && !answer->msg->isEmpty())
                    refused->append({rows[r].fields.userName, answer->msg});
                // Rows held back keep their state. A row that was sent but has no answer takes
                // UnknownOutcomeText as its reason.
                if (news != RowNews::HeldBack)
                    f->TakeUploadReply(rows[r].key, answer ? answer->msg : UnknownOutcomeText,
                                       answer ? answer->tbid : 0);
            });
        },
        [this, refused](const QString &error) {
            // Runs when the step ends. The step's error and the failed rows are shown together in
            // one tip.
            ShowProgress(false);
            if (!rows_.isEmpty())
                Grid()->setCurrentCell(0, NameColumn);
            QStringList told;
            if (!error.isEmpty())
                told << StoppedPassText(QStringLiteral("上传"), error);
            if (const QString report = FailedRowsReport(QStringLiteral("上传失败！"), *refused); !report.isEmpty())
                told << report;
            if (!told.isEmpty())
                ShowTip(told.join(QStringLiteral("\r\n\r\n")), this);
            emit UploadFinished();
        },
        [this] { emit UploadOutcomeKnown(); });
}

// The row of key, if it is still there, takes the reply: done (1) or failed (2) with the reason.
void TFrm_Clt_PicFile3::TakeUploadReply(const QString &key, const std::optional<QString> &msg, qint64 tbid)
{
    const auto row = std::find_if(rows_.begin(), rows_.end(), [&](const EditorRow &r) { return r.key == key; });
    // A missing message, meaning no request was sent, or a row removed since the save began leaves
    // everything unchanged.
    if (!msg || row == rows_.end())
        return;
    row->upStatus = msg->isEmpty() ? 1 : 2;
    row->reason = *msg;
    if (msg->isEmpty()) {
        Saved = true;
        row->stored = true;
        // A new row takes the id the server returned, when that id is positive, so its next save
        // goes out as an edit of that record.
        if (tbid > 0)
            row->fields.picFileId = tbid;
    }
    FillGridRow(int(row - rows_.begin()));
    // Once every row is stored, KeepContent is called, as after a load.
    if (std::all_of(rows_.begin(), rows_.end(), [](const EditorRow &r) { return r.upStatus == 1; }))
        KeepContent();   // everything shown is stored
}
