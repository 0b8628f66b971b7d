/*
 * Renders prepared report pages to raster images and writes one JPEG, BMP or GIF file per page.
 * exportImages walks the pages in order, renders each one through renderPageImage and encodes it
 * with encodeImage. It writes each result through QSaveFile and stops at the first page that
 * cannot be encoded or written.
 */
#include "ImageExport.h"

#include "GifWriter.h"
#include "PagePainter.h"
#include "ReportMessages.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QSaveFile>

static constexpr int kJpegQuality = 95;

QImage renderPageImage(const PreparedPage &page, int dpi)
{
    // Page geometry is in 96-dpi pixels. At 300 dpi the scale is 3.125, so a page 794 pixels wide
    // becomes 2481 pixels.
    const double scale = dpi / 96.0;
    const QSize size = (page.sizePx() * scale).toSize();
    // A page of zero size still yields a 1×1 image.
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.fill(Qt::white);
    QPainter painter(&image);
    paintPage(painter, page, scale);
    return image;
}

static QByteArray encodeImage(const QImage &image, ImageFormat format)
{
    if (format == ImageFormat::Gif)
        return encodeGif(image);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // When Qt cannot encode, the empty array returned makes exportImages report the page as not
    // encoded.
    const bool ok = format == ImageFormat::Jpeg ? image.save(&buffer, "JPEG", kJpegQuality) : image.save(&buffer, "BMP");
    return ok ? bytes : QByteArray();
}

static QString pagePath(const QString &path, int page, int pageCount)
{
    // A single page keeps the path as given. Otherwise page 3 of "out/report.jpg" goes to
    // "out/report_3.jpg"; completeBaseName keeps inner dots, so "a.b.jpg" gives "a.b_3.jpg".
    if (pageCount == 1)
        return path;
    const QFileInfo info(path);
    return info.dir().filePath(QStringLiteral("%1_%2.%3").arg(info.completeBaseName()).arg(page).arg(info.suffix()));
}

QStringList exportImages(const PreparedReport &report, const QString &path, ImageFormat format, int dpi,
                         QString *error)
{
    QStringList written;
    const int count = int(report.pages.size());
    for (int i = 0; i < count; ++i) {
        const QString target = pagePath(path, i + 1, count);
        const QByteArray bytes = encodeImage(renderPageImage(report.pages[i], dpi), format);
        QSaveFile file(target);
        // QSaveFile replaces the target only on commit, so a failed write leaves any earlier file
        // of that name untouched.
        if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
            if (error)
                *error = reportMessage(ReportMessage::CannotWrite).arg(QFileInfo(target).fileName(),
                                                                   bytes.isEmpty() ? reportMessage(ReportMessage::ImageNotEncoded)
                                                                                   : file.errorString());
            return written;
        }
        written.append(target);
    }
    return written;
}
