/*
 * Writes an ExportSheet as a one-sheet BIFF8 workbook wrapped in a compound file. WriteXls builds
 * the worksheet stream first, because that pass fills the Formats and StringTable that the globals
 * stream then writes. The bound-sheet field in the globals is then patched with the globals' own
 * size, which is the sheet's offset, and the sheet bytes are appended. CompoundFile lays that one
 * Workbook stream out in sectors, using the mini stream for small streams. Bytes writes every
 * field little-endian whatever the host's byte order.
 */
#include "XlsWriter.h"

#include "ExportSheet.h"

#include <QHash>
#include <QSaveFile>
#include <QtEndian>

#include <cstring>
#include <vector>

namespace {

// The body size at which StringTable starts a further record; maxRows counts the captions' row.
constexpr int maxRecordData = 8224;
constexpr int maxRows = 65536;
constexpr int maxColumns = 256;

// Little-endian record and field writer.
class Bytes {
public:
    // Only the low 8 bits of v are kept, so the wider writers below split their values into bytes.
    void u8(int v) { m_data.append(char(v & 0xFF)); }
    void u16(int v) { u8(v); u8(v >> 8); }
    void u32(quint32 v) { u16(int(v & 0xFFFF)); u16(int(v >> 16)); }
    // The double's bytes are reversed on a big-endian host, so the file always holds them
    // little-endian.
    void f64(double v) {
        char raw[8];
        std::memcpy(raw, &v, 8);
        if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN)
            std::reverse(raw, raw + 8);
        m_data.append(raw, 8);
    }
    void utf16(QStringView text) {
        for (QChar c : text)
            u16(c.unicode());
    }
    void bytes(const QByteArray &b) { m_data.append(b); }
    int size() const { return int(m_data.size()); }
    QByteArray &data() { return m_data; }

private:
    QByteArray m_data;
};

// A record is its type, its body length and the body; the length is written in 16 bits, so a body
// has to stay below 65536 bytes.
void record(Bytes &out, int type, const QByteArray &body) {
    out.u16(type);
    out.u16(int(body.size()));
    out.bytes(body);
}

// Builds the body in a scratch Bytes first, since the length has to be written before it.
template <class Fill>
void record(Bytes &out, int type, Fill fill) {
    Bytes body;
    fill(body);
    record(out, type, body.data());
}

void bof(Bytes &out, int kind) {
    record(out, 0x0809, [&](Bytes &b) {
        b.u16(0x0600);
        b.u16(kind);      // 0x0005 workbook globals, 0x0010 worksheet
        b.u16(0x0DBB);
        b.u16(0x07CC);
        b.u32(0);
        b.u32(0x06);
    });
}

void eof(Bytes &out) {
    record(out, 0x000A, QByteArray());
}

// The shared strings, split over CONTINUE records as the format wants: a string's header
// never splits, and a string's characters that go on in the next record get a flags byte.
class StringTable {
public:
    // Every call adds to the total of uses, duplicates included, but a text gets an index only on
    // its first call: "a", "b", "a" give 0, 1, 0, with a total of 3 and 2 unique strings.
    quint32 indexOf(const QString &text) {
        ++m_total;
        auto it = m_index.constFind(text);
        if (it != m_index.constEnd())
            return *it;
        const quint32 index = quint32(m_strings.size());
        m_index.insert(text, index);
        m_strings << text;
        return index;
    }

    void write(Bytes &out) const {
        // The record bodies; the first one starts with the total of uses and the unique count.
        std::vector<QByteArray> records(1);
        Bytes head;
        head.u32(m_total);
        head.u32(quint32(m_strings.size()));
        records.back() = head.data();
        auto room = [&] { return maxRecordData - int(records.back().size()); };
        for (const QString &s : m_strings) {
            // A string's 3-byte header, plus 2 bytes for one character when it has any, must fit
            // in the current record, or a new record starts.
            if (room() < 3 + (s.isEmpty() ? 0 : 2))
                records.emplace_back();
            Bytes header;
            header.u16(int(s.size()));
            header.u8(0x01);   // UTF-16
            records.back().append(header.data());
            qsizetype done = 0;
            while (done < s.size()) {
                // Only whole 2-byte characters fit. With 9 bytes of room, a 10-character string's
                // header leaves 6, so 3 characters go here and the other 7 go to the next record.
                qsizetype chars = std::min<qsizetype>(s.size() - done, room() / 2);
                // With no room for even one character, the next record begins with the 0x01 flags
                // byte, and the rest of the string follows it.
                if (chars == 0) {
                    records.emplace_back(1, char(0x01));
                    continue;
                }
                Bytes part;
                part.utf16(QStringView(s).mid(done, chars));
                records.back().append(part.data());
                done += chars;
            }
        }
        // The first body goes out as the shared strings record, and each later one as a CONTINUE
        // record.
        for (size_t i = 0; i < records.size(); ++i)
            record(out, i == 0 ? 0x00FC : 0x003C, records[i]);
    }

private:
    QHash<QString, quint32> m_index;
    QStringList m_strings;
    quint32 m_total = 0;
};

// Cell formats: 15 style formats and the default cell format come first (as readers expect),
// then one per number format in use.
struct Formats {
    // These match the order in which globals writes the cell formats: 15 style formats (0-14), the
    // default at 15, the two date formats at 16 and 17, and custom formats from 18.
    enum : int { General = 15, Date = 16, DateTime = 17, FirstCustom = 18 };
    QStringList numberFormats;   // format code 166 + i, cell format FirstCustom + i

    // An empty format means General. A new format is appended, so equal formats share one cell
    // format: columns with "0.00", "#,##0", "0.00" get 18, 19, 18, with number format codes 166
    // and 167.
    int cellFormatOf(const QString &numberFormat) {
        if (numberFormat.isEmpty())
            return General;
        int i = int(numberFormats.indexOf(numberFormat));
        if (i < 0) {
            i = int(numberFormats.size());
            numberFormats << numberFormat;
        }
        return FirstCustom + i;
    }
};

void xf(Bytes &out, int font, int format, bool style) {
    record(out, 0x00E0, [&](Bytes &b) {
        b.u16(font);
        b.u16(format);
        b.u16(style ? 0xFFF5 : 0x0001);
        b.u8(0x20);
        b.u8(0);
        b.u8(0);
        b.u8(style ? 0 : 0xF8);
        b.u32(0);
        b.u32(0);
        b.u16(0x20C0);
    });
}

// A number format record: its code, then the text's length, a 0x01 flags byte and the text as
// UTF-16.
void format(Bytes &out, int code, const QString &text) {
    record(out, 0x041E, [&](Bytes &b) {
        b.u16(code);
        b.u16(int(text.size()));
        b.u8(0x01);
        b.utf16(text);
    });
}

// The cell format records have to follow the order of Formats' indexes. sheetOffsetPatch goes into
// the bound-sheet record, and *patchAt receives its position, so the caller can overwrite it once
// the globals' size is known.
QByteArray globals(const Formats &formats, const StringTable &strings, quint32 sheetOffsetPatch, int *patchAt) {
    Bytes out;
    bof(out, 0x0005);
    record(out, 0x0042, [](Bytes &b) { b.u16(1200); });   // UTF-16 code page
    record(out, 0x003D, [](Bytes &b) {
        b.u16(0); b.u16(0); b.u16(0x4000); b.u16(0x2000); b.u16(0x38); b.u16(0); b.u16(0); b.u16(1); b.u16(0x258);
    });
    // Five identical font records; every cell format written here uses font 0.
    for (int i = 0; i < 5; ++i) {
        record(out, 0x0031, [](Bytes &b) {
            b.u16(220); b.u16(0); b.u16(0x7FFF); b.u16(400); b.u16(0); b.u8(0); b.u8(0); b.u8(0x86); b.u8(0);
            const QString name = QStringLiteral("SimSun");
            b.u8(int(name.size()));
            b.u8(0x01);
            b.utf16(name);
        });
    }
    format(out, 164, QStringLiteral("yyyy-mm-dd"));
    format(out, 165, QStringLiteral("yyyy-mm-dd hh:mm:ss"));
    // Number format codes from 166 on match cell formats from 18 on, one for one.
    for (int i = 0; i < formats.numberFormats.size(); ++i)
        format(out, 166 + i, formats.numberFormats[i]);
    for (int i = 0; i < 15; ++i)
        xf(out, 0, 0, true);
    xf(out, 0, 0, false);
    xf(out, 0, 164, false);
    xf(out, 0, 165, false);
    for (int i = 0; i < formats.numberFormats.size(); ++i)
        xf(out, 0, 166 + i, false);
    record(out, 0x0293, [](Bytes &b) { b.u16(0x8000); b.u8(0); b.u8(0xFF); });
    // The position of the bound-sheet body: the record's 4-byte type and length come before it.
    const int boundSheet = out.size() + 4;
    record(out, 0x0085, [&](Bytes &b) {
        b.u32(sheetOffsetPatch);
        b.u8(0);
        b.u8(0);
        const QString name = QStringLiteral("Sheet1");
        b.u8(int(name.size()));
        b.u8(0x01);
        b.utf16(name);
    });
    // Every string must already be in the table here, which is why worksheet runs before globals.
    strings.write(out);
    eof(out);
    *patchAt = boundSheet;
    return out.data();
}

void labelCell(Bytes &out, int row, int col, int format, quint32 string) {
    record(out, 0x00FD, [&](Bytes &b) { b.u16(row); b.u16(col); b.u16(format); b.u32(string); });
}

QByteArray worksheet(const ExportSheet &sheet, Formats &formats, StringTable &strings) {
    // There is one row more than the sheet has, for the captions in row 0; data row r comes from
    // the sheet's row r - 1.
    const int rows = sheet.rowCount() + 1, cols = sheet.columnCount();
    Bytes out;
    bof(out, 0x0010);
    record(out, 0x0200, [&](Bytes &b) { b.u32(0); b.u32(quint32(rows)); b.u16(0); b.u16(cols); b.u16(0); });
    // Each column's cell format is looked up once here and reused for every number cell in that
    // column.
    std::vector<int> numberFormat(static_cast<size_t>(cols));
    for (int c = 0; c < cols; ++c) {
        numberFormat[size_t(c)] = formats.cellFormatOf(sheet.numberFormat(c));
        record(out, 0x007D, [&](Bytes &b) {
            // Widths are scaled by 256 / 7 and clamped to 256..0xFF00: a width of 70 gives 2560,
            // and a width of 0 gives 256.
            b.u16(c); b.u16(c); b.u16(std::clamp(sheet.width(c) * 256 / 7, 256, 0xFF00)); b.u16(Formats::General);
            b.u16(0); b.u16(0);
        });
    }
    record(out, 0x023E, [](Bytes &b) {
        b.u16(0x06B6); b.u16(0); b.u16(0); b.u16(0x40); b.u16(0); b.u16(0); b.u16(0); b.u32(0);
    });
    // The captions go in row 0 as shared strings with the General format.
    for (int c = 0; c < cols; ++c)
        labelCell(out, 0, c, Formats::General, strings.indexOf(sheet.caption(c)));
    for (int r = 1; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const ExportCell cell = sheet.cell(r - 1, c);
            switch (cell.kind) {
            case ExportCell::Empty:
                break;
            // Numbers take their column's format. Dates and date-times ignore it and use the fixed
            // formats 16 and 17; all three are written as a double.
            case ExportCell::Number:
            case ExportCell::Date:
            case ExportCell::DateTime: {
                const int fmt = cell.kind == ExportCell::Number ? numberFormat[size_t(c)]
                                : cell.kind == ExportCell::Date ? int(Formats::Date) : int(Formats::DateTime);
                record(out, 0x0203, [&](Bytes &b) { b.u16(r); b.u16(c); b.u16(fmt); b.f64(cell.number); });
                break;
            }
            // Any nonzero number is written as true.
            case ExportCell::Bool:
                record(out, 0x0205, [&](Bytes &b) {
                    b.u16(r); b.u16(c); b.u16(Formats::General); b.u8(cell.number != 0); b.u8(0);
                });
                break;
            case ExportCell::Text:
                if (!cell.text.isEmpty())   // an empty text is a blank cell
                    labelCell(out, r, c, Formats::General, strings.indexOf(cell.text));
                break;
            }
        }
    }
    eof(out);
    return out.data();
}

// A compound file: 512-byte sectors chained through the allocation table, which the header
// and, beyond its 109 entries, further sectors list. A stream below the cut-off lives in the
// mini stream (64-byte sectors inside the root entry's own stream).
constexpr quint32 freeSector = 0xFFFFFFFF, endOfChain = 0xFFFFFFFE, fatSector = 0xFFFFFFFD,
                  difatSector = 0xFFFFFFFC;
constexpr int sectorSize = 512, miniSectorSize = 64, idsPerSector = sectorSize / 4, headerDifat = 109,
              miniStreamCutoff = 4096;

// Each entry is 128 bytes: the name padded to 64 bytes, then its byte length with the terminator
// ("Root Entry" gives 22, an empty name 0), the type, the colour, no siblings, the child, the
// start sector and the size.
void directoryEntry(Bytes &out, const QString &name, int type, quint32 child, quint32 start, quint32 size) {
    const int begin = out.size();
    out.utf16(name);
    while (out.size() - begin < 64)
        out.u8(0);
    out.u16(name.isEmpty() ? 0 : int(name.size() + 1) * 2);
    out.u8(type);
    out.u8(1);   // black
    out.u32(freeSector);
    out.u32(freeSector);
    out.u32(child);
    for (int i = 0; i < 16 + 4 + 16; ++i)
        out.u8(0);
    out.u32(start);
    out.u32(size);
    out.u32(0);
}

// Chains of sectors and the table that links them.
class SectorChains {
public:
    // The bytes as a new chain of sectors of the given size; returns its first sector.
    static quint32 chain(QByteArray &sectors, std::vector<quint32> &table, const QByteArray &bytes, int size) {
        // The new chain's first sector number is the table's current size, since sectors are
        // appended in the same order as their table entries.
        const quint32 first = quint32(table.size());
        // There is at least one sector, even for empty bytes. 1000 bytes in 512-byte sectors take
        // 2, linked first to first + 1 and then to endOfChain, and are padded with 24 zero bytes.
        const int count = std::max(1, int((bytes.size() + size - 1) / size));
        for (int i = 0; i < count; ++i)
            table.push_back(i + 1 < count ? first + quint32(i) + 1 : endOfChain);
        sectors.append(bytes);
        sectors.append(QByteArray(count * size - int(bytes.size()), '\0'));
        return first;
    }
};

// Pads the table with free entries up to entries, which callers give as whole sectors.
QByteArray tableBytes(const std::vector<quint32> &table, int entries) {
    Bytes out;
    for (int i = 0; i < entries; ++i)
        out.u32(i < int(table.size()) ? table[size_t(i)] : freeSector);
    return out.data();
}

} // namespace

QByteArray CompoundFile(const QString &streamName, QByteArray stream) {
    QByteArray sectors;
    std::vector<quint32> fat;
    // Streams under 4096 bytes go into 64-byte mini sectors. A 1000-byte stream takes 16 of them,
    // which makes a 1024-byte root stream of 2 sectors and one mini table sector of 128 entries.
    const bool mini = stream.size() < miniStreamCutoff;
    quint32 streamStart = 0, rootStart = endOfChain, rootSize = 0, miniFatStart = endOfChain, miniFatSectors = 0;
    if (mini) {
        QByteArray container;
        std::vector<quint32> miniFat;
        streamStart = SectorChains::chain(container, miniFat, stream, miniSectorSize);
        rootSize = quint32(container.size());
        rootStart = SectorChains::chain(sectors, fat, container, sectorSize);
        miniFatSectors = quint32((miniFat.size() + idsPerSector - 1) / idsPerSector);
        miniFatStart = SectorChains::chain(sectors, fat, tableBytes(miniFat, int(miniFatSectors) * idsPerSector), sectorSize);
    } else {
        streamStart = SectorChains::chain(sectors, fat, stream, sectorSize);
    }
    Bytes directory;
    // The root's child 1 is the stream's entry; the two empty entries fill out the directory's one
    // 512-byte sector.
    directoryEntry(directory, QStringLiteral("Root Entry"), 5, 1, rootStart, rootSize);
    directoryEntry(directory, streamName, 2, freeSector, streamStart, quint32(stream.size()));
    directoryEntry(directory, QString(), 0, freeSector, 0, 0);
    directoryEntry(directory, QString(), 0, freeSector, 0, 0);
    const quint32 dirSector = SectorChains::chain(sectors, fat, directory.data(), sectorSize);

    // Allocation sectors cover every sector, themselves and their list included.
    const quint32 used = quint32(fat.size());
    // Each table sector holds 128 entries and must cover every sector, the table and list sectors
    // included. The header lists 109 table sectors, and each list sector lists 127 more. With 200
    // sectors used, (200 + 1 + 127) / 128 gives 2, and a second pass gives 2 again, so the loop
    // stops; fats never shrinks, so the loop ends.
    quint32 fats = 1, difats = 0;
    for (;;) {
        const quint32 neededFats = (used + fats + difats + idsPerSector - 1) / idsPerSector;
        const quint32 neededDifats =
            neededFats > headerDifat ? (neededFats - headerDifat + idsPerSector - 2) / (idsPerSector - 1) : 0;
        if (neededFats <= fats && neededDifats == difats)
            break;
        fats = std::max(fats, neededFats);
        difats = neededDifats;
    }
    // The table sectors follow the data sectors, and the list sectors follow them, which is the
    // order out writes them in below.
    const quint32 firstFat = used, firstDifat = used + fats;
    fat.insert(fat.end(), fats, fatSector);
    fat.insert(fat.end(), difats, difatSector);

    Bytes out;
    const char signature[] = {char(0xD0), char(0xCF), 0x11, char(0xE0), char(0xA1), char(0xB1), 0x1A, char(0xE1)};
    out.data().append(signature, 8);
    for (int i = 0; i < 16; ++i)
        out.u8(0);
    // 9 and 6 are the sector sizes as powers of two: 512 and 64.
    out.u16(0x003E); out.u16(0x0003); out.u16(0xFFFE); out.u16(9); out.u16(6);
    for (int i = 0; i < 6; ++i)
        out.u8(0);
    out.u32(0);
    out.u32(fats);
    out.u32(dirSector);
    out.u32(0);
    out.u32(miniStreamCutoff);
    out.u32(miniFatStart);
    out.u32(miniFatSectors);
    out.u32(difats ? firstDifat : endOfChain);
    out.u32(difats);
    // The header's 109 slots list the first table sectors; unused slots are free.
    for (quint32 i = 0; i < headerDifat; ++i)
        out.u32(i < fats ? firstFat + i : freeSector);
    // Sector n starts at byte 512 * (n + 1), right after the 512-byte header.
    out.bytes(sectors);
    out.bytes(tableBytes(fat, int(fats) * idsPerSector));
    quint32 listed = headerDifat;
    // Each list sector names the next 127 table sectors, carrying on from the 109th, and ends with
    // a link to the next list sector.
    for (quint32 d = 0; d < difats; ++d) {
        for (int i = 0; i < idsPerSector - 1; ++i, ++listed)
            out.u32(listed < fats ? firstFat + listed : freeSector);
        out.u32(d + 1 < difats ? firstDifat + d + 1 : endOfChain);
    }
    return out.data();
}

void WriteXls(const ExportSheet &sheet, const QString &path) {
    // The row count includes the captions' row, so the message reports at most 65535 data rows.
    if (sheet.rowCount() + 1 > maxRows)
        throw ExportError(ExportFailureText(ExportFailure::TooManyRows).arg(maxRows - 1).arg(sheet.rowCount()));
    if (sheet.columnCount() > maxColumns)
        throw ExportError(ExportFailureText(ExportFailure::TooManyColumns).arg(maxColumns));
    Formats formats;
    StringTable strings;
    const QByteArray cells = worksheet(sheet, formats, strings);
    int patchAt = 0;
    // The offset field starts at 0 and is replaced with the globals' size, since the worksheet
    // follows the globals directly.
    QByteArray book = globals(formats, strings, 0, &patchAt);
    qToLittleEndian(quint32(book.size()), book.data() + patchAt);
    book += cells;
    // QSaveFile replaces the target only on commit, so a failed write leaves any earlier file as
    // it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw ExportError(ExportFailureText(ExportFailure::CannotCreate).arg(path), file.errorString());
    if (file.write(CompoundFile(QStringLiteral("Workbook"), book)) < 0 || !file.commit())
        throw ExportError(ExportFailureText(ExportFailure::CannotWrite).arg(path), file.errorString());
}
