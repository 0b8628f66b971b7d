/*
 * Builds a zip archive in memory. Each entry is raw-deflated by deflated(), and its local header
 * and data are appended to out. A central-directory record, holding the offset of that local
 * header, is gathered in directory. After the last entry, the directory follows, then the end
 * record with its size and start. An entry of zeros is fed from one 1 MiB buffer of zero bytes,
 * again and again, so its full declared size never sits in memory.
 */
#include "TestZip.h"

#include <zlib.h>

#include <algorithm>

namespace {

// Little-endian, width bytes: 0x0403 with width 2 gives 03 04.
void put(QByteArray &out, quint32 value, int width)
{
    for (int i = 0; i < width; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

struct Packed {
    QByteArray bytes;
    quint32 crc = 0;
    quint32 size = 0;
};

Packed deflated(const TestZipEntry &entry)
{
    z_stream z{};
    // A negative window size makes raw deflate with no zlib header or trailer, as zip method 8
    // stores it; the CRC is kept separately below.
    deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // For zeros = 3 MiB the same buffer is fed three times, and the CRC is extended over it each
    // time.
    const QByteArray zeros(entry.zeros > 0 ? 1 << 20 : 0, '\0');
    const QByteArray &source = entry.zeros > 0 ? zeros : entry.bytes;
    Packed packed;
    packed.size = quint32(entry.zeros > 0 ? entry.zeros : entry.bytes.size());
    char chunk[65536];
    for (qint64 left = packed.size; left > 0 || z.avail_in > 0;) {
        // New input is handed over only once deflate has taken all of the previous input.
        if (z.avail_in == 0 && left > 0) {
            const qint64 n = std::min<qint64>(left, source.size());
            z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(source.constData()));
            z.avail_in = uInt(n);
            packed.crc = quint32(crc32(packed.crc, reinterpret_cast<const Bytef *>(source.constData()), uInt(n)));
            left -= n;
        }
        z.next_out = reinterpret_cast<Bytef *>(chunk);
        z.avail_out = sizeof chunk;
        deflate(&z, left > 0 ? Z_NO_FLUSH : Z_FINISH);
        packed.bytes.append(chunk, qsizetype(sizeof chunk - z.avail_out));
        // Ends once Z_FINISH has been asked for and deflate left room in the chunk.
        if (left == 0 && z.avail_in == 0 && z.avail_out != 0)
            break;
    }
    // With no input the loop body never runs, so Z_FINISH is called here instead.
    if (packed.size == 0) {   // nothing went in: the empty stream still has its end
        z.next_out = reinterpret_cast<Bytef *>(chunk);
        z.avail_out = sizeof chunk;
        deflate(&z, Z_FINISH);
        packed.bytes.append(chunk, qsizetype(sizeof chunk - z.avail_out));
    }
    deflateEnd(&z);
    return packed;
}

}  // namespace

QByteArray TestZip(const QList<TestZipEntry> &entries)
{
    QByteArray out, directory;
    for (const TestZipEntry &entry : entries) {
        const Packed packed = deflated(entry);
        // Taken before the header is written, so the directory record points at the header's
        // signature.
        const quint32 offset = quint32(out.size());
        // Local header: signature, version 20, flags 0, method 8 (deflate), a zero time and date,
        // the CRC, the compressed and uncompressed sizes, the name length and no extra field.
        put(out, 0x04034b50, 4); put(out, 20, 2); put(out, 0, 2); put(out, 8, 2); put(out, 0, 4);
        put(out, packed.crc, 4); put(out, quint32(packed.bytes.size()), 4); put(out, packed.size, 4);
        put(out, quint32(entry.name.size()), 2); put(out, 0, 2);
        out += entry.name + packed.bytes;
        // Central record: the same fields, preceded by a version made by, then comment length,
        // disk number and attributes all zero, and last the local header's offset.
        put(directory, 0x02014b50, 4); put(directory, 20, 2); put(directory, 20, 2); put(directory, 0, 2);
        put(directory, 8, 2); put(directory, 0, 4); put(directory, packed.crc, 4);
        put(directory, quint32(packed.bytes.size()), 4); put(directory, packed.size, 4);
        put(directory, quint32(entry.name.size()), 2); put(directory, 0, 2); put(directory, 0, 2); put(directory, 0, 2);
        put(directory, 0, 2); put(directory, 0, 4); put(directory, offset, 4);
        directory += entry.name;
    }
    const quint32 start = quint32(out.size());
    out += directory;
    // End record: disk numbers 0, the entry count for this disk and in all, the directory's size
    // and the offset where it starts, and no comment.
    put(out, 0x06054b50, 4); put(out, 0, 2); put(out, 0, 2); put(out, quint32(entries.size()), 2);
    put(out, quint32(entries.size()), 2); put(out, quint32(directory.size()), 4); put(out, start, 4); put(out, 0, 2);
    return out;
}
