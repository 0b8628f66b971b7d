#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

class HttpClient;
class JsonFields;
struct HttpResult;

// The families of stored files a download names ("fileflag").
namespace FileFlag {
inline const QString Backup = QStringLiteral("0");
inline const QString Attachment = QStringLiteral("1");   // attachments, sample pictures and their thumbnails
inline const QString PrintTemplate = QStringLiteral("2");
}

// The stored names of an attachment's thumbnails: "s_" the small one of the lists and labels,
// "l_" the attachment browser's tile.
QString SmallThumbnailName(const QString &filename);
QString TileThumbnailName(const QString &filename);

// The bytes of a Base64 text whose characters outside the alphabet (line breaks among them)
// are skipped, so a text broken into lines gives the same bytes as the unbroken one.
QByteArray DecodeFileContent(QStringView base64Text);

// "AA_GetFile/": the one download of a stored file, on the caller's own client. Empty bytes
// mean no file: no reply, a reply of another form, or a server without that file.
QByteArray FetchFileContent(HttpClient &client, const QString &fileflag, const QString &fileuid);

// The same, telling a transfer that failed (no answer at all) from an answer without a file,
// and why no file came, in words for the user (empty when it came).
struct FileFetch {
    bool answered = false;
    QByteArray bytes;
    QString failure;
};
FileFetch FetchFile(HttpClient &client, const QString &fileflag, const QString &fileuid);

// Why a read of a stored file brought no file, in words for the user: no answer to the transfer
// (result), an answer that cannot be read (no reply), the server's refusal ("msg"), or no such
// file on the server.
QString FileReadFailure(const HttpResult &result, const std::optional<JsonFields> &reply);
