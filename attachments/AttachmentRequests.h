#pragma once

#include "JsonWriter.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

class HttpClient;

// The owner of attachments: kind 0 a sample, 1 a staff member, and its id pair.
struct AttachmentOwner {
    int referBillType = 0;
    qint64 referMasterId = 0;
    qint64 referDetailId = 0;
};

// The fields of one attachment row that uploads and edits send.
struct AttachmentFields {
    qint64 picFileId = 0;
    bool defaultFlag = false;
    bool confidential = false;   // bm
    QString userName;
    QString fileName;            // the stored name
    QString remark;
    QString fileType;
    QString fileSize;
    QString filePath;
    int showFlag = 0;
};

// Base64 of bytes in lines of 76 characters, each followed by CR LF (the last one too when the
// text ends on a full line).
QString WrapBase64Lines(const QByteArray &bytes);

// The file of a row about to be sent, as WrapBase64Lines gives it: nothing when the file is gone
// (the row stays pending), an empty text for an empty file. A file that exists but cannot be
// read ends the pass: it throws.
std::optional<QString> FileDataToSend(const QString &path);

// The three forms of "AA_PostFile/": editflag 0 uploads, 1 edits, 2 deletes.
JsonObject AddFileBody(const AttachmentFields &row, const AttachmentOwner &owner, const QString &fileData,
                       const QDateTime &now);
JsonObject EditFileBody(const AttachmentFields &row);
JsonObject DeleteFileBody(qint64 picFileId, const QString &fileName);

// The reply of one "AA_PostFile/": "msg" (empty = done), and for uploads and edits the row's id
// in tbid; nothing when the request failed or the reply lacks "msg" (or "tbid" where needed).
std::optional<QString> PostAttachmentFile(HttpClient &client, const JsonObject &body, qint64 *tbid = nullptr);
