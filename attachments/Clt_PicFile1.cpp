/*
 * The attachment browser of one owner, shown as tiles. RefreshBrowser reads the list rows, copies
 * them into FDM_Master1 on the window's thread, then fetches each row's thumbnail or type icon
 * over several connections and hands the tiles to the view in row order, in batches. The toolbar
 * opens TFrm_Clt_PicFile3 to add or edit and refreshes when it saved. Deleting sends one request
 * per ticked tile and removes the successes from both the tiles and FDM_Master1. A double-click
 * opens the viewer that suits the file, lending it FDM_Master1, or offers a download.
 * ListCondition is fixed at the first show and reused by every refresh.
 */
#include "Clt_PicFile1.h"

#include "ui_Clt_PicFile1.h"

#include "AttachmentTiles.h"
#include "Clt_PicFile2.h"
#include "Clt_PicFile3.h"
#include "Clt_PicFileDoc.h"
#include "Clt_PicFileExcel.h"
#include "Clt_PicFilePDF.h"
#include "FileContent.h"
#include "JsonReply.h"
#include "JsonWriter.h"
#include "LoginState.h"
#include "OrderedFetch.h"
#include "Messages.h"
#include "Requests.h"
#include "TickedBatch.h"
#include "ToolbarImages.h"
#include "WaitStep.h"
#include "WriteOnce.h"
#include "WriteStep.h"
#include "Worker.h"
#include "WindowHelpers.h"

#include <QElapsedTimer>
#include <optional>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QSaveFile>
#include <QShortcut>

#include <atomic>
#include <memory>

namespace {

// Copies list row r into a tile. referbilltype and showflag arrive as 64-bit numbers and are
// narrowed to int.
AttachmentTile TileOfRow(const MemTable &rows, int r)
{
    AttachmentTile tile;
    tile.picFileId = rows.value(r, u"picfileid").toLongLong();
    tile.owner = {int(rows.value(r, u"referbilltype").toLongLong()), rows.value(r, u"refermasterid").toLongLong(),
                  rows.value(r, u"referdetailid").toLongLong()};
    tile.fileName = rows.value(r, u"filename").toString();
    tile.userName = rows.value(r, u"username").toString();
    tile.remark = rows.value(r, u"remark").toString();
    tile.fileType = rows.value(r, u"filetype").toString();
    tile.showFlag = int(rows.value(r, u"showflag").toLongLong());
    const QVariant flag = rows.value(r, u"defaultflag");
    // The flag may come as a bool or as a number, so both forms are read. Any nonzero number
    // counts as set: 2 gives true, 0 gives false.
    tile.defaultFlag = flag.typeId() == QMetaType::Bool ? flag.toBool() : flag.toLongLong() != 0;
    return tile;
}

// A file's tile: its type's icon of the icon folder, or the fallback icon; none without either.
QImage FileTypeIcon(const QString &fileType)
{
    const QString folder = ExeDir + QStringLiteral("/Filetype/");
    // The type's own icon is tried first, then the fallback. An empty name, such as a type without
    // an icon, is skipped rather than opening the folder itself.
    for (const QString &name : {FileTypeIconName(fileType), FallbackIconName()}) {
        if (name.isEmpty())
            continue;
        QFile file(folder + name);
        // A file that cannot be opened falls through to the next name. When both fail, the result
        // is a null image.
        if (file.open(QIODevice::ReadOnly))
            return QImage::fromData(file.readAll());
    }
    return QImage();
}

// The tile's picture: the thumbnail of a picture, else (another file, or a picture the server
// has no thumbnail of: .wmf, .emf, a damaged file) its type's icon. Nothing when the server
// could not be reached.
std::optional<QImage> TilePicture(HttpClient &client, const AttachmentTile &tile)
{
    // Only showFlag 1 marks a file with a server thumbnail. Any other value gets its icon without
    // a request.
    if (tile.showFlag != 1)
        return FileTypeIcon(tile.fileType);
    const FileFetch thumbnail = FetchFile(client, FileFlag::Attachment, TileThumbnailName(tile.fileName));
    // Returning nothing here, instead of an icon, lets the caller tell an unreachable server apart
    // from a file that has no usable thumbnail.
    if (!thumbnail.answered)
        return std::nullopt;
    const QImage picture = QImage::fromData(thumbnail.bytes);
    return picture.isNull() ? FileTypeIcon(tile.fileType) : picture;
}

// Thumbnails are fetched over as many connections at once as the sample list's.
constexpr int TileConnections = 8;

// Tiles posted to the browser without waiting for it, in batches: the first at once, then what
// gathered in BatchMs (one repaint per tile would cost more than the downloads) or before a wait
// for the next one, and what is left when it goes.
class TileBatches {
public:
    static constexpr qint64 BatchMs = 40;

    // The clock starts with the object, so the first batch measures from construction.
    explicit TileBatches(QPointer<TFrm_Clt_PicFile1> browser) : browser_(std::move(browser)) { since_.start(); }
    // Whatever is still gathered when the batch object goes out of scope, at the end of the
    // worker's run, is posted here.
    ~TileBatches() { flush(); }
    // A copy would hold the same pending tiles, and its destructor would post them a second time.
    TileBatches(const TileBatches &) = delete;
    TileBatches &operator=(const TileBatches &) = delete;

    // nextReady: the next tile is there already, so a batch that is due may take it too.
    void add(QImage picture, const AttachmentTile &tile, bool nextReady)
    {
        tiles_.emplace_back(std::move(picture), tile);   // every row, so that each can be reached
        // Trace with tiles arriving 10 ms apart while the next one is always ready. Tile 1 is
        // posted at once because nothing is posted yet, and the clock restarts. Tiles 2, 3 and 4
        // gather at 10, 20 and 30 ms. At 40 ms the elapsed time reaches BatchMs, so tiles 2 to 5
        // go together. A tile whose successor is not ready goes at once instead of waiting.
        if (!posted_ || !nextReady || since_.elapsed() >= BatchMs)
            flush();
    }

private:
    void flush()
    {
        if (!tiles_.empty()) {
            // The vector is moved into the posted lambda, so the window adds the tiles later
            // without this object living on.
            Post(browser_, [tiles = std::move(tiles_)](TFrm_Clt_PicFile1 *f) {
                for (const auto &[picture, tile] : tiles)
                    f->Tiles()->AddTile(picture, tile);
            });
            posted_ = true;
        }
        // A moved-from vector is valid but unspecified, so it is cleared to start the next batch
        // empty.
        tiles_.clear();
        since_.start();
    }

    QPointer<TFrm_Clt_PicFile1> browser_;
    std::vector<std::pair<QImage, AttachmentTile>> tiles_;
    bool posted_ = false;
    QElapsedTimer since_;
};

// The three non-picture viewers share this setup. Each gets the lent row table, the stored file
// name and the id, and runs modally.
template <class Viewer>
void OpenFileViewer(MemTable &rows, const AttachmentTile &tile, QWidget *owner)
{
    Viewer viewer(rows, owner);
    viewer.FileUid = tile.fileName;
    viewer.PicFileId = tile.picFileId;
    viewer.exec();
}

} // namespace

TFrm_Clt_PicFile1::TFrm_Clt_PicFile1(QWidget *owner) : WriteGuardedDialog(owner), ui(std::make_unique<Ui::Frm_Clt_PicFile1>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("Frm_Clt_PicFile1"));
    // Each button takes the toolbar image of its position in this list, 0 to 3.
    const QList<QToolButton *> buttons = {ui->ToolButton1, ui->ToolButton7, ui->ToolButton3, ui->ToolButton4};
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setIcon(ToolbarImage(i));
    connect(ui->ToolButton1, &QToolButton::clicked, this, [this] {
        if (Permitted(AttachmentAction::Add))
            OpenEditor(0, QStringLiteral("picfileid<0"));
    });
    connect(ui->ToolButton7, &QToolButton::clicked, this, [this] {
        if (!Permitted(AttachmentAction::Edit))
            return;
        QList<qint64> ids;
        // The ids of the ticked tiles build the editor's row condition. With nothing ticked, only
        // a tip is shown.
        for (int i : Tiles()->TickedIndexes())
            ids << Tiles()->Tile(i).picFileId;
        if (ids.isEmpty())
            ShowTip(NothingTickedText, this);
        else
            OpenEditor(1, EditRowCondition(ids));
    });
    connect(ui->ToolButton3, &QToolButton::clicked, this, &TFrm_Clt_PicFile1::DeleteAttachments);
    connect(ui->ToolButton4, &QToolButton::clicked, this, &QDialog::close);
    connect(ui->ImageEnMView1, &QListWidget::itemDoubleClicked, this, &TFrm_Clt_PicFile1::ImageEnMView1DblClick);

    AutoResfreshPop1 = new QMenu(this);
    QAction *N6 = AutoResfreshPop1->addAction(QStringLiteral("刷新"), this, &TFrm_Clt_PicFile1::RefreshBrowser);
    N6->setShortcut(QKeySequence(Qt::Key_F5));
    // The action is also added to the dialog itself, so F5 works while the menu is closed.
    addAction(N6);
    AutoResfreshPop1->addSeparator();
    AutoResfreshPop1->addAction(QStringLiteral("全选"), this, [this] { Tiles()->TickAll(true); });
    AutoResfreshPop1->addAction(QStringLiteral("全清"), this, [this] { Tiles()->TickAll(false); });
    AutoResfreshPop1->addSeparator();
    AutoResfreshPop1->addAction(QStringLiteral("导出图文"), this, &TFrm_Clt_PicFile1::N10Click);
    // The view reports the point in viewport coordinates, so it is mapped from the viewport to
    // place the menu under the cursor.
    connect(ui->ImageEnMView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { AutoResfreshPop1->popup(ui->ImageEnMView1->viewport()->mapToGlobal(at)); });
}

TFrm_Clt_PicFile1::~TFrm_Clt_PicFile1() = default;

AttachmentTileView *TFrm_Clt_PicFile1::Tiles() const
{
    return ui->ImageEnMView1;
}

AttachmentOwner TFrm_Clt_PicFile1::Owner() const
{
    return {ReferBillType, ReferMasterId, ReferDetailId};
}

bool TFrm_Clt_PicFile1::Permitted(AttachmentAction action)
{
    // An empty refusal text means the action is allowed. Otherwise the text is shown and false is
    // returned.
    const QString refusal = AttachmentRefusal(ReferBillType, action);
    if (!refusal.isEmpty())
        ShowTip(refusal, this);
    return refusal.isEmpty();
}

void TFrm_Clt_PicFile1::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Setup runs once. A dialog hidden and shown again keeps its tiles and its condition.
    if (shown_)
        return;
    shown_ = true;
    FitFormToMainWindow(this);
    // The condition depends on the owner and on whether the user sees confidential attachments,
    // and is computed before the first refresh uses it.
    ListCondition = AttachmentListCondition(Owner(), SeesConfidentialAttachments());
    RefreshBrowser();
}

void TFrm_Clt_PicFile1::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    EnsureMinFormSize(this);
}

// Rows first, then one tile a row as its thumbnail or icon arrives.
void TFrm_Clt_PicFile1::RefreshBrowser()
{
    // A copy goes into the lambda, so a later change of ListCondition cannot alter a read already
    // running.
    const QString condition = ListCondition;
    StartReadStep(
        this,
        [condition](const QPointer<QWidget> &form) {
            // The pointer becomes null once the dialog is destroyed. Synchronize and the batches
            // are given it for that reason.
            const QPointer<TFrm_Clt_PicFile1> self(qobject_cast<TFrm_Clt_PicFile1 *>(form.data()));
            HttpClient NHP_Master1;
            MemTable rows;
            const PackDataCounts read = PostGetPackData(rows, NHP_Master1, 0, QStringLiteral("v_aa_picfilelist a"),
                                                        QStringLiteral("*"),
                                                        QStringLiteral("defaultflag desc,picfileid asc"), 1, condition);
            if (KeepsShownRows(read))
                return read;   // the tiles shown stay
            // The flag is shared with the fetch callback and outlives the dialog. The destroyed
            // connection made on the window's thread sets it.
            const auto closed = std::make_shared<std::atomic_bool>(false);
            // Synchronize returning false means the dialog is gone, so no thumbnails are fetched.
            // The table is filled before any tile exists, because the viewers read it.
            if (!Synchronize(self, [&](TFrm_Clt_PicFile1 *f) {
                    f->Tiles()->clear();
                    f->FDM_Master1.copyFrom(rows);
                    f->FDM_Master1.first();
                    connect(f, &QObject::destroyed, [closed] { *closed = true; });
                }))
                return read;
            // The tiles are built from the worker's own copy of the rows, so the fetch never reads
            // FDM_Master1, which belongs to the window.
            std::vector<AttachmentTile> tiles;
            for (int r = 0; r < rows.rowCount(); ++r)
                tiles.push_back(TileOfRow(rows, r));
            // Tiles go to the window in row order as they arrive, never waiting for the window.
            TileBatches shown(self);
            FetchInOrder<QImage>(
                int(tiles.size()), TileConnections,
                [&tiles](HttpClient &client, int i) { return TilePicture(client, tiles[size_t(i)]); },
                [&](int i, QImage picture, bool nextReady) {
                    shown.add(std::move(picture), tiles[size_t(i)], nextReady);
                    // Returns false once the dialog has been destroyed, and true while it lives.
                    return !*closed;
                });
            return read;
        },
        [self = QPointer<TFrm_Clt_PicFile1>(this)] {
            if (!self)
                return;
            // Runs after the worker is done. The first tile becomes current when there is one,
            // then BrowserLoaded is emitted.
            if (self->Tiles()->TileCount() > 0)
                self->Tiles()->setCurrentRow(0);
            emit self->BrowserLoaded();
        });
}

void TFrm_Clt_PicFile1::OpenEditor(int editMode, const QString &rowCondition)
{
    TFrm_Clt_PicFile3 editor(this);
    editor.ReferBillType = ReferBillType;
    editor.ReferMasterId = ReferMasterId;
    editor.ReferDetailId = ReferDetailId;
    editor.EditMode = editMode;
    editor.RowCondition = rowCondition;
    editor.exec();
    // The editor is modal. A cancelled editor leaves the tiles as they are, and any save reloads
    // the whole list.
    if (editor.Saved)
        RefreshBrowser();
}

// Each ticked tile is deleted on its own: the tiles whose delete succeeded go, the others stay
// and their reasons are listed.
void TFrm_Clt_PicFile1::DeleteAttachments()
{
    if (!Permitted(AttachmentAction::Delete))
        return;
    QList<AttachmentTile> ticked;
    for (int i : Tiles()->TickedIndexes())
        ticked << Tiles()->Tile(i);
    if (ticked.isEmpty()) {
        ShowTip(NothingTickedText, this);
        return;
    }
    if (!AskQuestion(QStringLiteral("是否确定删除数据？"), this))
        return;
    // Each ticked tile becomes one row of the write step, keyed by its id as text.
    RowWriteStep step{WaitDeleteText, QStringLiteral("aa_picfile"), {}, {}};
    for (const AttachmentTile &tile : ticked)
        step.rows.append({QString::number(tile.picFileId), tile.picFileId, {}});
    // The pass's answers in the order of the tiles; a tile without an answer is not among them.
    // The step says when a tile's outcome is unknown and which tiles wait behind it.
    auto results = std::make_shared<QList<TileDeleted>>();
    const QPointer<TFrm_Clt_PicFile1> self(this);
    StartRowWriteStep(
        this, std::move(step),
        [ticked](HttpClient &client, int r) {
            // Each row's work is one delete request that carries the attachment's id and stored
            // file name.
            return PostAttachmentFile(client, DeleteFileBody(ticked[r].picFileId, ticked[r].fileName));
        },
        [ticked, results, self](HttpClient &, int r, const std::optional<std::optional<QString>> &msg, RowNews news) {
            if (!msg)
                return;
            // The message may be absent, empty or a reason. It goes unchanged into the row result
            // together with the tile's display name.
            const TileDeleted result{ticked[r].picFileId, {ticked[r].userName, *msg}};
            // Answers of the main pass are gathered and applied together at the end. Any other
            // answer is applied to the window at once.
            if (news == RowNews::Pass) {
                results->append(result);
                return;
            }
            Synchronize(self, [&](TFrm_Clt_PicFile1 *f) { f->TakeDeleteResults({result}); });
        },
        [this, results](const QString &error) {
            // The gathered deletions are applied first, so the tiles are right before the step's
            // own error is shown.
            TakeDeleteResults(*results);
            if (!error.isEmpty())
                ShowTip(error, this);
        });
}

// The deleted tiles go, and the failures are told.
void TFrm_Clt_PicFile1::TakeDeleteResults(const QList<TileDeleted> &results)
{
    QList<qint64> deleted;
    QList<RowResult> told;
    for (const TileDeleted &r : results) {
        // Only successful results remove tiles and rows. Every result goes to the report, which is
        // empty when nothing failed.
        if (r.result.done())
            deleted << r.picFileId;
        told << r.result;
    }
    Tiles()->RemoveTiles(deleted);
    RemoveDeletedRows(deleted);
    if (const QString report = FailedRowsReport(QStringLiteral("删除失败！"), told); !report.isEmpty())
        ShowTip(report, this);
}

void TFrm_Clt_PicFile1::RemoveDeletedRows(const QList<qint64> &picFileIds)
{
    // Before the first refresh has filled the table, there is nothing to remove.
    if (!FDM_Master1.isOpen())
        return;
    // An id that is no longer in the table is skipped. Afterwards the cursor goes back to the
    // first row.
    for (qint64 id : picFileIds)
        if (FDM_Master1.locate(u"picfileid", id))
            FDM_Master1.deleteRow();
    FDM_Master1.mergeChangeLog();
    FDM_Master1.first();
}

void TFrm_Clt_PicFile1::ImageEnMView1DblClick()
{
    const int selected = Tiles()->SelectedIndex();
    // Without a selected tile, a double-click does nothing.
    if (selected < 0)
        return;
    const AttachmentTile tile = Tiles()->Tile(selected);
    // The viewer is chosen from the file's show flag and type. Files with no viewer can only be
    // saved, which needs export permission and a yes.
    const AttachmentViewer viewer = ViewerForAttachment(tile.showFlag, tile.fileType);
    if (viewer != AttachmentViewer::None) {
        OpenViewer(viewer, tile);
        return;
    }
    if (Permitted(AttachmentAction::Export) && AskQuestion(QStringLiteral("该文档需下载后浏览，是否继续？"), this))
        DownloadAndSave(tile.fileName, tile.userName);
}

void TFrm_Clt_PicFile1::OpenViewer(AttachmentViewer viewer, const AttachmentTile &tile)
{
    switch (viewer) {
    case AttachmentViewer::Picture: {
        TFrm_Clt_PicFile2 form(FDM_Master1, this);
        // The picture viewer gets the tile's own bill type, which its export check uses, and the
        // whole row table so it can step through the pictures.
        form.ReferBillType = tile.owner.referBillType;
        form.FileUid = tile.fileName;
        form.PicFileId = tile.picFileId;
        form.exec();
        break;
    }
    case AttachmentViewer::Pdf:
        OpenFileViewer<TFrm_Clt_PicFilePDF>(FDM_Master1, tile, this);
        break;
    case AttachmentViewer::Spreadsheet:
        OpenFileViewer<TFrm_Clt_PicFileExcel>(FDM_Master1, tile, this);
        break;
    case AttachmentViewer::Document:
        OpenFileViewer<TFrm_Clt_PicFileDoc>(FDM_Master1, tile, this);
        break;
    case AttachmentViewer::None:
        break;
    }
}

void TFrm_Clt_PicFile1::N10Click()
{
    const int selected = Tiles()->SelectedIndex();
    if (selected < 0)
        return;
    const AttachmentTile tile = Tiles()->Tile(selected);
    if (Permitted(AttachmentAction::Export) && AskQuestion(QStringLiteral("是否确定下载图文？"), this))
        DownloadAndSave(tile.fileName, tile.userName);
}

// The whole stored file, saved where the operator says; the dialog asks before it replaces a file.
void TFrm_Clt_PicFile1::DownloadAndSave(const QString &saveFileUid, const QString &saveFileName)
{
    // The worker fills the buffer and the finishing lambda reads it. The shared pointer keeps it
    // alive between the two.
    auto bytes = std::make_shared<QByteArray>();
    StartWaitStep(
        this, WaitLoadText,
        [saveFileUid, bytes](const QPointer<QWidget> &) {
            HttpClient NHP_File1;
            *bytes = FetchFileContent(NHP_File1, FileFlag::Attachment, saveFileUid);
        },
        [self = QPointer<TFrm_Clt_PicFile1>(this), saveFileName, bytes] {
            // An empty buffer, from a failed fetch or an empty file, ends here without a save
            // dialog.
            if (!self || bytes->isEmpty())
                return;
            const QString path = QFileDialog::getSaveFileName(self, QString(), OfferedSaveName(saveFileName));
            if (path.isEmpty())
                return;
            // QSaveFile writes to a temporary file and replaces the target only on commit, so a
            // failed write leaves an existing file untouched.
            QSaveFile file(path);
            // A short write counts as a failure just like an open or commit error. The file's
            // error text is included in the tip.
            if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !file.commit())
                ShowTip(LoggedFailureText(QStringLiteral("保存文件失败！"), file.errorString()), self);
        });
}
