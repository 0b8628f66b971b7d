/*
 * Encodes an image as a one-frame GIF89a. encodeGif reduces the image to 8-bit indexed colour and
 * writes the header, a 256-entry global colour table and one image descriptor. appendLzw then
 * compresses the pixel indices with variable-width LZW codes. It hands each code to a BitWriter,
 * which packs codes least significant bit first and cuts the stream into length-prefixed
 * sub-blocks closed by a zero byte.
 */
#include "GifWriter.h"

#include <QHash>

namespace {

class BitWriter {
public:
    explicit BitWriter(QByteArray &out) : out_(out) {}
    void write(int code, int bits)
    {
        // Codes are packed from the low end: a 9-bit code written while 3 bits are pending lands
        // in bits 3 to 11 of the buffer. Whole bytes are then taken from the bottom, so at most 7
        // bits stay pending between calls.
        buffer_ |= quint32(code) << count_;
        count_ += bits;
        while (count_ >= 8) {
            put(char(buffer_ & 0xFF));
            buffer_ >>= 8;
            count_ -= 8;
        }
    }
    void finish()
    {
        // The leftover bits, at most 7, become one final byte padded with zeros. Then come the
        // last partial sub-block and the zero-length block that ends the image data.
        if (count_ > 0)
            put(char(buffer_ & 0xFF));
        flushBlock();
        out_.append('\0');
    }

private:
    void put(char byte)
    {
        block_.append(byte);
        // The length prefix is one byte, so a sub-block holds at most 255 bytes.
        if (block_.size() == 255)
            flushBlock();
    }
    void flushBlock()
    {
        if (block_.isEmpty())
            return;
        out_.append(char(block_.size()));
        out_.append(block_);
        block_.clear();
    }
    QByteArray &out_;
    QByteArray block_;
    quint32 buffer_ = 0;
    int count_ = 0;
};

void appendWord(QByteArray &out, int v)
{
    // Every GIF size field is 16-bit little-endian; only the low 16 bits of v are written.
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

// The decoder widens its codes once its table reaches the next power of two.
void growCodeSize(int nextCode, int &codeSize)
{
    // Example: with nextCode 512 and 9-bit codes, the width becomes 10 after the code just written
    // and before 512 enters the table. Widths stop at 12.
    if (nextCode == (1 << codeSize) && codeSize < 12)
        ++codeSize;
}

// LZW with 8-bit pixels: codes grow from 9 to 12 bits, then the table starts again.
void appendLzw(QByteArray &out, const QImage &indexed)
{
    // The last code a table holds before it starts again, as decoders expect it.
    constexpr int kClear = 256, kEnd = 257, kMaxCode = 4095;
    // Minimum code size 8, which makes 256 the clear code and 257 the end code.
    out.append(char(8));
    BitWriter bits(out);
    QHash<quint32, int> table;
    int nextCode = kEnd + 1;
    int codeSize = 9;
    bits.write(kClear, codeSize);
    int prefix = -1;
    for (int y = 0; y < indexed.height(); ++y) {
        const uchar *line = indexed.constScanLine(y);
        for (int x = 0; x < indexed.width(); ++x) {
            const int pixel = line[x];
            if (prefix < 0) {
                prefix = pixel;
                continue;
            }
            // prefix is a code below 4096 (12 bits), so prefix and pixel fit in 20 bits and form a
            // unique key.
            const quint32 key = (quint32(prefix) << 8) | quint32(pixel);
            const auto it = table.constFind(key);
            if (it != table.constEnd()) {
                prefix = it.value();
                continue;
            }
            bits.write(prefix, codeSize);
            growCodeSize(nextCode, codeSize);
            // Once nextCode reaches kMaxCode no entry is added. A clear code is sent at the
            // current width, and the table, code counter and width return to their starting state.
            if (nextCode < kMaxCode) {
                table.insert(key, nextCode++);
            } else {
                bits.write(kClear, codeSize);
                table.clear();
                nextCode = kEnd + 1;
                codeSize = 9;
            }
            prefix = pixel;
        }
    }
    // The run still held is written last; an image with no pixels writes only the clear and end
    // codes.
    if (prefix >= 0) {
        bits.write(prefix, codeSize);
        growCodeSize(nextCode, codeSize);
    }
    bits.write(kEnd, codeSize);
    bits.finish();
}

} // namespace

QByteArray encodeGif(const QImage &image)
{
    // Colours are reduced to a palette of at most 256 entries without dithering.
    const QImage indexed = image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
    QByteArray out("GIF89a");
    appendWord(out, indexed.width());
    appendWord(out, indexed.height());
    out.append(char(0xF7));     // global colour table of 256 entries, 8 bits per colour
    out.append('\0');           // background colour index
    out.append('\0');           // square pixels
    const QList<QRgb> colors = indexed.colorTable();
    // The table always has the 256 entries that 0xF7 declares; slots beyond the image's palette
    // are black.
    for (int i = 0; i < 256; ++i) {
        const QRgb c = i < colors.size() ? colors[i] : qRgb(0, 0, 0);
        out.append(char(qRed(c)));
        out.append(char(qGreen(c)));
        out.append(char(qBlue(c)));
    }
    out.append(',');
    appendWord(out, 0);
    appendWord(out, 0);
    appendWord(out, indexed.width());
    appendWord(out, indexed.height());
    out.append('\0');           // no local colour table, not interlaced
    appendLzw(out, indexed);
    out.append(';');
    return out;
}
