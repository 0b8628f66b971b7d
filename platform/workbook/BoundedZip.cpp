/*
 * Reads a zip archive held in memory. The constructor finds the end record, walks the central
 * directory and indexes each entry's method, CRC, packed size and local offset by name and by
 * lower-case name. read locates the data through the local header, copies or inflates it within
 * the per-entry and total limits, and checks its CRC. Every field goes through le, which throws on
 * any read past the bytes, so a malformed directory ends in WorkbookError. unpacked_ and counted_
 * carry the running total from one read to the next.
 */
#include "BoundedZip.h"

#include "Workbook.h"

#include <zlib.h>

namespace {

constexpr quint32 EndSignature = 0x06054b50;
constexpr quint32 CentralSignature = 0x02014b50;
constexpr quint32 LocalSignature = 0x04034b50;
constexpr int EndSize = 22;
constexpr int CentralSize = 46;
constexpr int LocalSize = 30;

[[noreturn]] void broken(const QString &what)
{
    throw WorkbookError(QStringLiteral("文件内容已损坏：") + what);
}

[[noreturn]] void tooLarge(const QString &name, qint64 limit)
{
    // The shift shows the limit in megabytes: 100 << 20 is shown as 100.
    throw WorkbookError(QStringLiteral("文件过大：%1解压后超过%2 MB").arg(name).arg(limit >> 20));
}

// Reads width bytes little-endian: the bytes 0x34 0x12 read with width 2 give 0x1234.
quint32 le(const QByteArray &b, qint64 at, int width)
{
    if (at < 0 || at + width > b.size())
        broken(QStringLiteral("压缩目录"));
    quint32 v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = (v << 8) | quint8(b[at + i]);
    return v;
}

}  // namespace

BoundedZip::BoundedZip(const QByteArray &bytes, ZipLimits limits, const QString &kind) : bytes_(bytes), limits_(limits)
{
    // The end record sits in the last 64 KB + 22 bytes (its comment comes after it).
    qint64 end = -1;
    // Scans backward from the latest position the record can start at, going at most 65535 bytes
    // further back; at >= 0 stops it early on short files.
    for (qint64 at = bytes_.size() - EndSize; at >= 0 && at >= bytes_.size() - EndSize - 65535; --at)
        if (le(bytes_, at, 4) == EndSignature) {
            end = at;
            break;
        }
    if (end < 0)
        throw WorkbookError(QStringLiteral("文件不是") + kind + QStringLiteral("：不是完整的压缩文件"));
    // The entry count is checked against the limit before any entry is parsed.
    const quint32 count = le(bytes_, end + 10, 2);
    if (count > quint32(limits_.maxEntries))
        throw WorkbookError(QStringLiteral("文件过大：压缩包的条目超过%1个").arg(limits_.maxEntries));
    // The directory's start offset comes from the end record; le checks each read made from it.
    qint64 at = le(bytes_, end + 16, 4);
    for (quint32 i = 0; i < count; ++i) {
        if (le(bytes_, at, 4) != CentralSignature)
            broken(QStringLiteral("压缩目录"));
        Entry e;
        e.method = quint16(le(bytes_, at + 10, 2));
        e.crc = le(bytes_, at + 16, 4);
        e.packedSize = le(bytes_, at + 20, 4);
        const int nameLength = int(le(bytes_, at + 28, 2));
        const int extraLength = int(le(bytes_, at + 30, 2));
        const int commentLength = int(le(bytes_, at + 32, 2));
        e.localOffset = le(bytes_, at + 42, 4);
        // Only the name is read, so only its bytes are checked; the extra field and comment are
        // skipped by their lengths.
        if (at + CentralSize + nameLength > bytes_.size())
            broken(QStringLiteral("压缩目录"));
        const QString name = QString::fromUtf8(bytes_.mid(at + CentralSize, nameLength));
        // Of two entries with one name the later one counts, as the common readers take it.
        entries_.insert(name, e);
        // When two names differ only in case, the later one wins the lower-case lookup.
        byLowerCase_.insert(name.toLower(), name);
        at += CentralSize + nameLength + extraLength + commentLength;
    }
}

// Looking up "xl/Workbook.xml" with only "xl/workbook.xml" present finds it through the lower-case
// index; with neither present, value() gives an empty string.
QString BoundedZip::entryName(const QString &name) const
{
    // Part names ignore case, but an entry of the exact name is the one the workbook means.
    return entries_.contains(name) ? name : byLowerCase_.value(name.toLower());
}

bool BoundedZip::contains(const QString &name) const
{
    return !entryName(name).isEmpty();
}

QByteArray BoundedZip::read(const QString &name)
{
    const QString entry = entryName(name);
    if (entry.isEmpty())
        throw WorkbookError(QStringLiteral("缺少文件内容：") + name);
    const Entry e = entries_.value(entry);
    if (le(bytes_, e.localOffset, 4) != LocalSignature)
        broken(name);
    // The data follows the 30-byte local header plus that header's own name and extra lengths,
    // which may differ from the central directory's.
    const qint64 data = qint64(e.localOffset) + LocalSize + le(bytes_, e.localOffset + 26, 2) + le(bytes_, e.localOffset + 28, 2);
    if (data + e.packedSize > bytes_.size())
        broken(name);
    const auto *packed = reinterpret_cast<const Bytef *>(bytes_.constData() + data);
    // An entry read again counts once: the total bounds what the archive holds, not how often it is read.
    const bool counted = counted_.contains(entry);
    // Chooses the limit that binds first. With 250 MB already unpacked, the 50 MB left of a 300 MB
    // total is below 100 MB per entry, so room is 50 MB and a refusal names the total. An entry
    // already counted always gets the per-entry limit.
    const bool entryBound = counted || limits_.maxEntryBytes <= limits_.maxTotalBytes - unpacked_;
    const qint64 room = entryBound ? limits_.maxEntryBytes : limits_.maxTotalBytes - unpacked_;
    const auto refuse = [&] {
        if (entryBound)
            tooLarge(name, limits_.maxEntryBytes);
        tooLarge(QStringLiteral("全部内容"), limits_.maxTotalBytes);
    };

    QByteArray out;
    // Method 0 is stored data, whose size is known before copying.
    if (e.method == 0) {
        if (e.packedSize > room)
            refuse();
        out = bytes_.mid(data, e.packedSize);
    } else if (e.method == 8) {
        z_stream z{};
        // Negative window bits select raw deflate with no header, as zip stores it.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
            throw WorkbookError(QStringLiteral("内存不足，无法读取工作簿"));
        z.next_in = const_cast<Bytef *>(packed);
        z.avail_in = e.packedSize;
        char chunk[65536];
        int status = Z_OK;
        while (status != Z_STREAM_END) {
            z.next_out = reinterpret_cast<Bytef *>(chunk);
            z.avail_out = sizeof chunk;
            status = inflate(&z, Z_NO_FLUSH);
            if (status != Z_OK && status != Z_STREAM_END) {
                inflateEnd(&z);
                broken(name);
            }
            const qint64 n = qint64(sizeof chunk) - z.avail_out;
            // Checked before appending, so out never grows past room.
            if (out.size() + n > room) {
                inflateEnd(&z);
                refuse();
            }
            out.append(chunk, n);
            // No output, no input left and no stream end means the data stops short; without this
            // check the loop would never end.
            if (n == 0 && z.avail_in == 0 && status != Z_STREAM_END) {
                inflateEnd(&z);
                broken(name);
            }
        }
        inflateEnd(&z);
    } else
        throw WorkbookError(QStringLiteral("不支持的压缩方式：") + name);
    // The CRC is taken over the unpacked bytes and must match the directory's value.
    if (crc32(0, reinterpret_cast<const Bytef *>(out.constData()), uInt(out.size())) != e.crc)
        broken(name);
    if (!counted) {
        unpacked_ += out.size();
        counted_.insert(entry);
    }
    return out;
}
