/*
 * Decodes picture bytes for a given box and device scale, shrinking while reading, and keeps the
 * results in one process-wide cache under a mutex. decodedPicture builds a key from the bytes'
 * data address and size, the box in device pixels and the two fit flags. On a hit it returns the
 * cached picture and moves it to the front; otherwise it decodes and inserts. pictureTarget is the
 * shared rule for where a picture goes in its box, used both here and by the page painter.
 */
#include "PictureCache.h"

#include <QBuffer>
#include <QImageReader>
#include <QMutex>
#include <QRectF>

#include <list>

namespace {

// Decoding resolution is capped at 300 dpi: a 600-dpi PDF (scale 6.25) decodes at 3.125 pixels per
// 96-dpi pixel.
constexpr double kMaxPictureScale = 300.0 / 96.0;
// 96 MiB of decoded image data.
constexpr qint64 kCacheBytes = qint64(96) << 20;

struct CacheKey {
    // The key compares the data address, not the content, so equal bytes in separate buffers are
    // cached separately.
    const char *data;
    qsizetype size;
    // The box in device pixels, so the same picture at another zoom or resolution gets its own
    // entry.
    QSize device;
    bool keepAspect;
    bool stretched;
    bool operator==(const CacheKey &o) const
    {
        return data == o.data && size == o.size && device == o.device && keepAspect == o.keepAspect
            && stretched == o.stretched;
    }
};

struct CacheEntry {
    CacheKey key;
    QByteArray bytes;    // holds the data alive, so that its address identifies it
    DecodedPicture picture;
};

// Most recently used first, bounded by the decoded bytes.
class PictureCache {
public:
    static PictureCache &instance()
    {
        static PictureCache cache;
        return cache;
    }

    bool find(const CacheKey &key, DecodedPicture &out)
    {
        QMutexLocker lock(&mutex_);
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->key == key) {
                // A hit is moved to the front, which keeps the list in most-recently-used order
                // for eviction from the back.
                entries_.splice(entries_.begin(), entries_, it);
                out = entries_.front().picture;
                return true;
            }
        return false;
    }

    void insert(const CacheKey &key, const QByteArray &bytes, const DecodedPicture &picture)
    {
        QMutexLocker lock(&mutex_);
        entries_.push_front(CacheEntry{key, bytes, picture});
        bytes_ += picture.image.sizeInBytes();
        // Eviction always keeps the newest entry, so a single picture larger than the budget stays
        // cached alone.
        while (bytes_ > kCacheBytes && entries_.size() > 1) {
            bytes_ -= entries_.back().picture.image.sizeInBytes();
            entries_.pop_back();
        }
    }

private:
    QMutex mutex_;
    std::list<CacheEntry> entries_;
    qint64 bytes_ = 0;
};

DecodedPicture decode(const QByteArray &bytes, const QSizeF &boxPx, double scale, bool keepAspect, bool stretched)
{
    DecodedPicture out;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    out.sourceSize = reader.size();
    if (!out.sourceSize.isValid()) {
        out.error = QStringLiteral("图片无法读取：%1").arg(reader.errorString());
        return out;
    }
    const QSizeF target = pictureTarget(QRectF(QPointF(), boxPx), out.sourceSize, keepAspect, stretched).size();
    // The target size times the capped scale, at least 1×1: a 100×50 target at scale 2 decodes at
    // most 200×100.
    const QSize device = (target * qMin(scale, kMaxPictureScale)).toSize().expandedTo(QSize(1, 1));
    // The reader is only ever asked to shrink. boundedTo stops any dimension growing past the
    // source: source 4000×3000 with device 400×300 reads at 400×300.
    if (device.width() < out.sourceSize.width() || device.height() < out.sourceSize.height()) {
        // JPEG decodes straight to the smaller size; other formats are read whole first,
        // which Qt refuses past its allocation limit.
        reader.setScaledSize(device.boundedTo(out.sourceSize));
    }
    out.image = reader.read();
    // The error text is shown by the painter inside a marked box.
    if (out.image.isNull())
        out.error = QStringLiteral("图片无法读取（%1 × %2）：%3")
                        .arg(out.sourceSize.width())
                        .arg(out.sourceSize.height())
                        .arg(reader.errorString());
    return out;
}

} // namespace

QRectF pictureTarget(const QRectF &frame, const QSize &sourceSize, bool keepAspect, bool stretched)
{
    // Without stretching, the picture keeps its natural size at the box's top-left, cut to the
    // box: 300×200 in a 100×100 box gives 100×100.
    if (!stretched)
        return QRectF(frame.topLeft(), QSizeF(sourceSize).boundedTo(frame.size()));
    // Stretched without keeping aspect, or with an empty source size, the picture fills the whole
    // box.
    if (!keepAspect || sourceSize.isEmpty())
        return frame;
    // Fitted and centred: 400×200 in a 100×100 box gives 100×50, 25 pixels from the top.
    QRectF target(QPointF(), QSizeF(sourceSize).scaled(frame.size(), Qt::KeepAspectRatio));
    target.moveCenter(frame.center());
    return target;
}

DecodedPicture decodedPicture(const QByteArray &bytes, const QSizeF &boxPx, double scale, bool keepAspect,
                              bool stretched)
{
    const CacheKey key{bytes.constData(), bytes.size(), (boxPx * scale).toSize(), keepAspect, stretched};
    DecodedPicture picture;
    if (PictureCache::instance().find(key, picture))
        return picture;
    // A failed decode, with its error, is cached like a good one, so the same bytes are not read
    // again for the same key.
    picture = decode(bytes, boxPx, scale, keepAspect, stretched);
    PictureCache::instance().insert(key, bytes, picture);
    return picture;
}
