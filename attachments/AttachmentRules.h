#pragma once

#include "AttachmentRequests.h"

#include <QList>
#include <QString>
#include <QStringList>

// The browser's rules without a window: what a tile carries, who may do what, which viewer
// opens a file, the names of icons and offered files, the report of a delete.

// What a tile knows of its row; the commands act on this, not on the table.
struct AttachmentTile {
    qint64 picFileId = 0;
    AttachmentOwner owner;
    QString fileName;
    QString userName;
    QString remark;
    QString fileType;
    int showFlag = 0;
    bool defaultFlag = false;
};

// The texts a tile shows: "【√】" on a default attachment, else nothing; the name and the
// remark, a single blank when empty.
QString TileTopText(const AttachmentTile &tile);
QString TileInfoText(const AttachmentTile &tile);
QString TileBottomText(const AttachmentTile &tile);

// "referbilltype=… and refermasterid=… and referdetailid=…", with " and bm=0" for an operator
// who may not see confidential attachments.
QString AttachmentListCondition(const AttachmentOwner &owner, bool seesConfidential);
// 查看保密图文, or an administrator.
bool SeesConfidentialAttachments();

enum class AttachmentAction { Add, Edit, Delete, Export };
// The right code of the action on attachments of that record kind; empty for another kind.
QString AttachmentRightCode(int referBillType, AttachmentAction action);
// The refusal text, or empty when the operator holds the right (or the kind tests none).
QString AttachmentRefusal(int referBillType, AttachmentAction action);

// " picfileid=1 or picfileid=5": the editor's rows of the ticked tiles, in tile order.
QString EditRowCondition(const QList<qint64> &picFileIds);

// The window that shows an attachment: pictures in the image viewer, the other files by
// their type, case aside; None for a file that must be saved to be seen.
enum class AttachmentViewer { Picture, Pdf, Spreadsheet, Document, None };
AttachmentViewer ViewerForAttachment(int showFlag, const QString &fileType);

// The icon file of a file type in the icon folder: fileType + ".png" when the type is a plain
// extension (a dot and up to ten letters or digits), else none; and the fallback ".new.png".
QString FileTypeIconName(const QString &fileType);
QString FallbackIconName();

// The name a save dialog offers for a stored user name: its last path part only, so a name
// from the server never points into another folder.
QString OfferedSaveName(const QString &userName);

// One row of a pass (a delete of the browser, an upload): its name and the answer (nothing: no
// reply).
struct RowResult {
    QString userName;
    std::optional<QString> msg;
    bool done() const { return msg && msg->isEmpty(); }
};
// The message after a pass: empty when every row succeeded, else heading ("删除失败！") followed
// by one line per failed row with its reason.
QString FailedRowsReport(const QString &heading, const QList<RowResult> &results);

// The details beside a viewed attachment: "编号：", the owner's code, "名称：", its name, then
// nameCaption ("图片名称：" or "文件名称：") with the user name, "备注：" and "文件大小：", each
// value on its own line followed by an empty one.
struct AttachmentDetails {
    QString referCode;
    QString referName;
    QString userName;
    QString remark;
    QString fileSize;
};
QString AttachmentInfoText(const AttachmentDetails &details, const QString &nameCaption);

// Which of the four step buttons (first, previous, next, last) are enabled on picture no of
// count: none for a single picture, the backward ones off on the first, the forward ones off
// on the last.
struct StepButtons {
    bool first = false, prior = false, next = false, last = false;
    bool operator==(const StepButtons &) const = default;
};
StepButtons StepButtonStates(int count, int no);

// The image viewer's export: the save dialog's filters, and the file and format of a name
// typed under a chosen filter. A name ending in one of the offered picture types is written in
// that type (so its content never contradicts its name); any other name gets the chosen type's
// extension and format.
QStringList PictureExportFilters();
struct PictureExport {
    QString path;
    QByteArray format;
};
PictureExport PictureExportOf(const QString &typedPath, const QString &chosenFilter);
