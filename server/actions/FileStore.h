#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantList>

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

// Inserts the row and writes its file (with the thumbnails of a picture whose bytes decode) into
// filesDir, inside the caller's transaction: throws when the name is not a stored name, is
// taken already, or a file cannot be written, so the row is rolled back. Returns the new id.
qint64 storeAttachment(Database &db, const QString &filesDir, const AttachmentRow &row, const QByteArray &bytes);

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
QString storedBase64Range(const QString &path, qint64 start, qint64 end);
