#include "FileStore.h"

#include "Database.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QSaveFile>

#include <stdexcept>

namespace {

constexpr int TileSide = 256;
constexpr int SmallSide = 64;

void writeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error("cannot store the attachment " + path.toStdString() + ": "
                                 + file.errorString().toStdString());
}

QByteArray thumbnail(const QImage &image, int side)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const QImage small = image.width() > side || image.height() > side
                             ? image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                             : image;
    small.save(&buffer, "PNG");
    return bytes;
}

// A picture the image library cannot read keeps its file but gets no thumbnails: the browser
// then shows no tile for it, as for any picture without one.
void writeThumbnails(const QDir &dir, const QString &name, const QByteArray &bytes)
{
    QBuffer source;
    source.setData(bytes);
    QImageReader reader(&source);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull())
        return;
    writeFile(dir.filePath(QStringLiteral("l_") + name), thumbnail(image, TileSide));
    writeFile(dir.filePath(QStringLiteral("s_") + name), thumbnail(image, SmallSide));
}

}  // namespace

bool isStoredAttachmentName(const QString &name)
{
    // Anchored as a whole: "$" alone would also match before a final line feed.
    static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral(
        "\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}(\\.[0-9A-Za-z]{1,10})?")));
    return form.match(name).hasMatch();
}

bool isStoredOrThumbnailName(const QString &name)
{
    const bool thumbnail = name.startsWith(QLatin1String("s_")) || name.startsWith(QLatin1String("l_"));
    return isStoredAttachmentName(thumbnail ? name.mid(2) : name);
}

qint64 storeAttachment(Database &db, const QString &filesDir, const AttachmentRow &row, const QByteArray &bytes)
{
    if (!isStoredAttachmentName(row.fileName))
        throw std::invalid_argument("not a stored attachment name");
    const QDir dir(filesDir);
    if (db.scalar(QStringLiteral("SELECT count(*) FROM aa_picfile WHERE filename=?"), {row.fileName}).toInt() > 0
        || QFileInfo::exists(dir.filePath(row.fileName)))
        throw std::invalid_argument("the stored attachment name is taken");
    db.run(QStringLiteral("INSERT INTO aa_picfile (opid, opdate, referbilltype, refermasterid, referdetailid, "
                          "defaultflag, bm, username, filename, remark, filetype, filesize, filepath, upstatus, "
                          "showflag) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
           {row.opId, row.opDate, row.referBillType, row.referMasterId, row.referDetailId, row.defaultFlag ? 1 : 0,
            row.confidential ? 1 : 0, row.userName, row.fileName, row.remark, row.fileType, row.fileSize,
            row.filePath, row.upStatus, row.showFlag});
    const qint64 id = db.lastInsertId();
    // Written last: a file that cannot be stored rolls the row back.
    writeFile(dir.filePath(row.fileName), bytes);
    if (row.showFlag == 1)
        writeThumbnails(dir, row.fileName, bytes);
    return id;
}

QStringList removeAttachment(Database &db, qint64 picFileId)
{
    return removeAttachments(db, QStringLiteral("picfileid=?"), {picFileId});
}

QStringList removeAttachments(Database &db, const QString &where, const QVariantList &params)
{
    QStringList names;
    for (Statement s = db.query(QStringLiteral("SELECT ifnull(filename,'') FROM aa_picfile WHERE ") + where, params); s.step();)
        names << s.text(0);
    db.run(QStringLiteral("DELETE FROM aa_picfile WHERE ") + where, params);
    QStringList freed;
    for (const QString &name : names)
        if (isStoredAttachmentName(name) && !freed.contains(name)
            && db.scalar(QStringLiteral("SELECT count(*) FROM aa_picfile WHERE filename=?"), {name}).toInt() == 0)
            freed << name << QStringLiteral("l_") + name << QStringLiteral("s_") + name;
    return freed;
}

void removeAttachmentFiles(const QString &filesDir, const QStringList &names)
{
    const QDir dir(filesDir);
    for (const QString &name : names)
        if (isStoredOrThumbnailName(name))
            QFile::remove(dir.filePath(name));
}

qint64 storedBase64Length(const QString &path)
{
    const qint64 bytes = QFileInfo(path).size();
    return (bytes + 2) / 3 * 4;
}

QString storedBase64Range(const QString &path, qint64 start, qint64 end)
{
    end = std::min(end, storedBase64Length(path));
    if (start < 0 || start >= end)
        return QString();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // Each group of four characters encodes three bytes: read the groups that hold the range.
    const qint64 firstGroup = start / 4;
    const qint64 groups = (end + 3) / 4 - firstGroup;
    if (!file.seek(firstGroup * 3))
        return QString();
    const QByteArray text = file.read(groups * 3).toBase64();
    return QString::fromLatin1(text.mid(start - firstGroup * 4, end - start));
}
