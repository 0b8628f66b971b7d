#pragma once

#include "FileModes.h"
#include "WorkerPool.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>
#include <QVariantList>

class BudgetHold;
class Database;

// The stored files of attachments: each row of aa_picfile names one file of the files folder
// by its stored name (a braced GUID and the extension); a picture has two thumbnails beside it,
// "l_" (the browser's tiles) and "s_" (lists and labels).

// True for a braced GUID with an optional extension of up to ten letters or digits.
bool isStoredAttachmentName(const QString &name);
// The same with an optional "l_" or "s_" before it: the names a download may ask for.
bool isStoredOrThumbnailName(const QString &name);

struct AttachmentRow {
    qint64 opId = 0;
    QString opDate;
    int referBillType = 0;
    qint64 referMasterId = 0;
    qint64 referDetailId = 0;
    bool defaultFlag = false;
    bool confidential = false;   // bm
    QString userName;
    QString fileName;            // the stored name
    QString remark;
    QString fileType;
    QString fileSize;
    QString filePath;
    int upStatus = 0;
    int showFlag = 0;            // 1 picture
};

// An attachment's file, with the thumbnails of a picture whose bytes decode, written into the
// files folder under temporary names before the row's transaction: making thumbnails takes
// time, which the transaction would hold every writer up for. commit() moves them into place
// once the row has committed; what is not moved is removed with the object, so that no file
// stays without its row. The files take the modes' file mode. A picture is decoded on the
// decoders' threads, within room, the request's part of the memory budget, which it takes only
// once its turn there has come. Throws when the name is not a stored name or is taken
// already, a file cannot be written, or the budget has no room now for decoding the picture (NoRoom).
class StagedAttachment {
public:
    StagedAttachment(const QString &filesDir, const FileModes &modes, const AttachmentRow &row, const QByteArray &bytes,
                     BudgetHold &room, WorkerPool &decoders);
    ~StagedAttachment();
    StagedAttachment(const StagedAttachment &) = delete;
    StagedAttachment &operator=(const StagedAttachment &) = delete;
    void commit();

private:
    void stage(const QString &name, const QByteArray &bytes);

    QDir dir_;
    FileModes modes_;
    QStringList names_;   // staged and not yet moved into place
};

// Inserts the row inside the caller's transaction; throws when the name is not a stored name or
// another row has it. Returns the new id.
qint64 insertAttachmentRow(Database &db, const AttachmentRow &row);

// Removes what a stopped server left in filesDir: staged files, and the stored files and
// thumbnails that no row names once they are older than graceMs (so that the files of a
// backup restored beside them are not emptied out before the rows arrive).
void removeStrayFiles(Database &db, const QString &filesDir, qint64 graceMs);

// Deletes the row inside the caller's transaction and returns the stored files that no other
// row names any more; remove them with removeAttachmentFiles once the transaction committed,
// so a rolled-back delete keeps its files. Nothing when no such row exists.
QStringList removeAttachment(Database &db, qint64 picFileId);
// The same for every row that where (the server's own SQL over aa_picfile) selects.
QStringList removeAttachments(Database &db, const QString &where, const QVariantList &params);
void removeAttachmentFiles(const QString &filesDir, const QStringList &names);

// The Base64 text of a stored file: its length, and the characters [start, end) of it, read
// from the bytes that hold them only. A missing file has length 0 and no characters.
qint64 storedBase64Length(const QString &path);
QByteArray storedBase64Range(const QString &path, qint64 start, qint64 end);
