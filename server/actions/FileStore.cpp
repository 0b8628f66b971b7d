#include "FileStore.h"

#include "Base64.h"
#include "Database.h"
#include "MemoryBudget.h"

#include <QBuffer>
#include <QDateTime>
#include <QSet>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>

#include <future>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

constexpr int TileSide = 256;
constexpr int SmallSide = 64;

// A picture that scales smoothly in its own format. Scaling keeps the format, and the blended
// pixels of a palette picture matched back to its few colours are dithered into noise: such a
// picture is scaled in true colour. A large one is first brought down by picking pixels, which
// matches no colours, so that its true-colour copy stays small however large the picture is
// (a 1-bit picture takes 32 times its size in true colour).
QImage scalable(const QImage &image)
{
    const QImage::Format format = image.format();
    if (format != QImage::Format_Mono && format != QImage::Format_MonoLSB && format != QImage::Format_Indexed8)
        return image;
    constexpr int MaxTrueColourSide = 2048;   // 16 MiB, and eight times a tile's side
    const QImage reduced = image.width() > MaxTrueColourSide || image.height() > MaxTrueColourSide
                               ? image.scaled(MaxTrueColourSide, MaxTrueColourSide, Qt::KeepAspectRatio, Qt::FastTransformation)
                               : image;
    return reduced.convertToFormat(reduced.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

QByteArray thumbnail(const QImage &image, int side)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const QImage small = image.width() > side || image.height() > side
                             ? scalable(image).scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                             : image;
    small.save(&buffer, "PNG");
    return bytes;
}

// What decoding a picture takes, from its header alone: the picture and one copy of it converted
// for scaling, each at least 32 bits a pixel; -1 when the header tells no size.
qint64 decodingRoom(const QImageReader &reader)
{
    const QSize size = reader.size();
    if (!size.isValid())
        return -1;
    const QImage::Format format = reader.imageFormat();
    const int bits = format == QImage::Format_Invalid ? 64 : QImage::toPixelFormat(format).bitsPerPixel();
    return 2 * qint64(size.width()) * size.height() * std::max(bits, 32) / 8;
}

using Thumbnails = std::vector<std::pair<QString, QByteArray>>;

// The "l_" and "s_" thumbnails of a picture, by name, decoded on a decoder's thread within the
// request's room, while the request's worker waits. A picture the image library cannot read, or
// one whose decoding the memory budget could never hold, keeps its file but gets none: the
// browser then shows no tile for it, as for any picture without one.
Thumbnails thumbnailsOf(const QString &name, const QByteArray &bytes, BudgetHold &room, WorkerPool &decoders)
{
    QBuffer source;
    source.setData(bytes);
    QImageReader reader(&source);
    reader.setAutoTransform(true);
    const qint64 decoding = decodingRoom(reader);
    if (decoding < 0 || !room.canEverHold(room.bytes() + decoding))
        return {};
    // The room is used on the decoder's thread alone while this one waits for the outcome.
    auto decode = std::make_shared<std::packaged_task<Thumbnails()>>([&]() -> Thumbnails {
        const BorrowedRoom decoded(room, decoding);   // throws NoRoom while the budget is spent
        const QImage image = reader.read();
        if (image.isNull())
            return {};
        return {{QStringLiteral("l_") + name, thumbnail(image, TileSide)},
                {QStringLiteral("s_") + name, thumbnail(image, SmallSide)}};
    });
    std::future<Thumbnails> outcome = decode->get_future();
    decoders.post([decode] { (*decode)(); });
    return outcome.get();   // the decoding's exception, or a broken promise when the server stops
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

namespace {

const QString StagedPrefix = QStringLiteral("tmp_");

}  // namespace

StagedAttachment::StagedAttachment(const QString &filesDir, const FileModes &modes, const AttachmentRow &row,
                                   const QByteArray &bytes, BudgetHold &room, WorkerPool &decoders)
    : dir_(filesDir), modes_(modes)
{
    if (!isStoredAttachmentName(row.fileName))
        throw std::invalid_argument("not a stored attachment name");
    if (QFileInfo::exists(dir_.filePath(row.fileName)))
        throw std::invalid_argument("the stored attachment name is taken");
    stage(row.fileName, bytes);
    if (row.showFlag == 1)
        for (const auto &[name, thumbnail] : thumbnailsOf(row.fileName, bytes, room, decoders))
            stage(name, thumbnail);
}

StagedAttachment::~StagedAttachment()
{
    for (const QString &name : names_)
        QFile::remove(dir_.filePath(StagedPrefix + name));
}

void StagedAttachment::stage(const QString &name, const QByteArray &bytes)
{
    names_ << name;
    modes_.writeFile(dir_.filePath(StagedPrefix + name), bytes);
}

void StagedAttachment::commit()
{
    while (!names_.isEmpty()) {
        const QString name = names_.takeFirst();
        if (!QFile::rename(dir_.filePath(StagedPrefix + name), dir_.filePath(name)))
            throw std::runtime_error("cannot move the attachment " + name.toStdString() + " into place");
    }
}

qint64 insertAttachmentRow(Database &db, const AttachmentRow &row)
{
    if (!isStoredAttachmentName(row.fileName))
        throw std::invalid_argument("not a stored attachment name");
    if (db.scalar(QStringLiteral("SELECT count(*) FROM aa_picfile WHERE filename=?"), {row.fileName}).toInt() > 0)
        throw std::invalid_argument("the stored attachment name is taken");
    db.run(QStringLiteral("INSERT INTO aa_picfile (opid, opdate, referbilltype, refermasterid, referdetailid, "
                          "defaultflag, bm, username, filename, remark, filetype, filesize, filepath, upstatus, "
                          "showflag) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
           {row.opId, row.opDate, row.referBillType, row.referMasterId, row.referDetailId, row.defaultFlag ? 1 : 0,
            row.confidential ? 1 : 0, row.userName, row.fileName, row.remark, row.fileType, row.fileSize,
            row.filePath, row.upStatus, row.showFlag});
    return db.lastInsertId();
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

void removeStrayFiles(Database &db, const QString &filesDir, qint64 graceMs)
{
    QSet<QString> named;
    for (Statement s = db.query(QStringLiteral("SELECT filename FROM aa_picfile WHERE filename IS NOT NULL")); s.step();)
        named.insert(s.text(0));
    const QDateTime oldest = QDateTime::currentDateTime().addMSecs(-graceMs);
    const QDir dir(filesDir);
    for (const QFileInfo &file : dir.entryInfoList(QDir::Files)) {
        const QString name = file.fileName();
        const bool staged = name.startsWith(StagedPrefix) && isStoredOrThumbnailName(name.mid(StagedPrefix.size()));
        const bool thumbnail = name.startsWith(QLatin1String("s_")) || name.startsWith(QLatin1String("l_"));
        const bool stray = isStoredOrThumbnailName(name) && !named.contains(thumbnail ? name.mid(2) : name)
                           && file.lastModified() < oldest;
        if (staged || stray)
            QFile::remove(file.filePath());
    }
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

QByteArray storedBase64Range(const QString &path, qint64 start, qint64 end)
{
    end = std::min(end, storedBase64Length(path));
    if (start < 0 || start >= end)
        return QByteArray();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    // Each group of four characters encodes three bytes: read the groups that hold the range.
    const qint64 firstGroup = start / 4;
    const qint64 groups = (end + 3) / 4 - firstGroup;
    if (!file.seek(firstGroup * 3))
        return QByteArray();
    const QByteArray text = EncodeBase64(file.read(groups * 3));
    return text.mid(start - firstGroup * 4, end - start);
}
