// Excel 97-2003 (BIFF8) and Excel 5.0/95 (BIFF5) workbooks: libgsf opens the compound-document
// container, our own reader walks the records of its workbook stream. The globals give the
// sheets, the shared strings and the number formats; each sheet is read from its own offset on
// demand.
#include "CellText.h"
#include "WorkbookFormat.h"

#include <QHash>
#include <QLibrary>
#include <QStringDecoder>

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-utils.h>

#include <cstring>

namespace {

// The workbook stream a file may hold before it is refused as too large.
constexpr qint64 MaxStreamBytes = qint64(256) << 20;

enum Record : quint16 {
    BOF = 0x0809,
    EOF_ = 0x000A,
    FILEPASS = 0x002F,
    CODEPAGE = 0x0042,
    DATEMODE = 0x0022,
    BOUNDSHEET = 0x0085,
    SST = 0x00FC,
    CONTINUE = 0x003C,
    FORMAT = 0x041E,
    XF = 0x00E0,
    LABELSST = 0x00FD,
    LABEL = 0x0204,
    RSTRING = 0x00D6,
    RK = 0x027E,
    MULRK = 0x00BD,
    NUMBER = 0x0203,
    FORMULA = 0x0006,
    STRING = 0x0207,
    BOOLERR = 0x0205,
};

// A record ends before the field that is read: the record is skipped or the read stops.
struct ShortRecord {};

// Little-endian fields of a run of record bodies: a record and the CONTINUE records after it.
// Characters that run on into the next body start there with a fresh flag byte (compressed or
// UTF-16), as BIFF8 strings do; every other field just runs on.
class Fields {
public:
    explicit Fields(QList<QByteArrayView> bodies) : bodies_(std::move(bodies)) {}
    explicit Fields(QByteArrayView body) : bodies_{body} {}

    quint8 u8() { return quint8(take(1)[0]); }
    quint16 u16() { return quint16(bytes(2)); }
    quint32 u32() { return quint32(bytes(4)); }
    double f64()
    {
        const quint64 bits = bytes(8);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    void skip(qint64 count)
    {
        while (count > 0) {
            const qint64 n = std::min(count, left());
            if (n == 0)
                nextBody();
            at_ += n;
            count -= n;
        }
    }
    QString chars(int count, bool wide)
    {
        QString text;
        while (count > 0) {
            if (left() == 0) {
                nextBody();
                wide = u8() & 1;
            }
            const int n = int(std::min<qint64>(count, left() / (wide ? 2 : 1)));
            if (n == 0)
                throw ShortRecord{};
            const QByteArrayView part = take(n * (wide ? 2 : 1));
            if (wide)
                for (int i = 0; i < n; ++i)
                    text += QChar(char16_t(quint8(part[2 * i]) | quint8(part[2 * i + 1]) << 8));
            else
                text += QString::fromLatin1(part.data(), n);
            count -= n;
        }
        return text;
    }
    QByteArrayView rest() { return take(left()); }
    bool atEnd() const { return body_ + 1 >= bodies_.size() && left() == 0; }

private:
    qint64 left() const { return body_ < bodies_.size() ? bodies_[body_].size() - at_ : 0; }
    void nextBody()
    {
        if (body_ + 1 >= bodies_.size())
            throw ShortRecord{};
        ++body_;
        at_ = 0;
    }
    QByteArrayView take(qint64 count)
    {
        while (left() == 0 && count > 0)
            nextBody();
        if (left() < count)
            throw ShortRecord{};
        const QByteArrayView part = bodies_[body_].sliced(at_, count);
        at_ += count;
        return part;
    }
    quint64 bytes(int width)
    {
        const QByteArrayView part = take(width);
        quint64 value = 0;
        for (int i = width - 1; i >= 0; --i)
            value = value << 8 | quint8(part[i]);
        return value;
    }

    QList<QByteArrayView> bodies_;
    int body_ = 0;
    qint64 at_ = 0;
};

struct RecordAt {
    quint16 type = 0;
    QByteArrayView body;
};

// The records of the workbook stream from an offset on; a record cut off by the stream's end
// ends the walk.
class RecordWalk {
public:
    RecordWalk(QByteArrayView stream, qint64 offset) : stream_(stream), at_(offset) {}
    bool next(RecordAt &record)
    {
        if (at_ < 0 || at_ + 4 > stream_.size())
            return false;
        const auto *p = reinterpret_cast<const quint8 *>(stream_.data() + at_);
        const qint64 length = p[2] | p[3] << 8;
        if (at_ + 4 + length > stream_.size())
            return false;
        record = {quint16(p[0] | p[1] << 8), stream_.sliced(at_ + 4, length)};
        at_ += 4 + length;
        return true;
    }
    // The CONTINUE records that follow, their bodies after the one given.
    QList<QByteArrayView> withContinues(QByteArrayView first)
    {
        QList<QByteArrayView> bodies{first};
        RecordWalk ahead = *this;
        RecordAt record;
        while (ahead.next(record) && record.type == CONTINUE) {
            bodies << record.body;
            *this = ahead;
        }
        return bodies;
    }

private:
    QByteArrayView stream_;
    qint64 at_;
};

double rkNumber(quint32 rk)
{
    double value;
    if (rk & 2)
        value = double(qint32(rk) >> 2);
    else {
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return rk & 1 ? value / 100 : value;
}

QByteArray codecName(int codePage)
{
    switch (codePage) {
    case 367: return "US-ASCII";
    case 437: return "IBM437";
    case 850: return "IBM850";
    case 10000: return "macintosh";
    case 32768: return "macintosh";
    case 32769: return "windows-1252";
    case 1200: return "UTF-16LE";
    default: return "windows-" + QByteArray::number(codePage);
    }
}

// libgsf's functions, the library loaded on the first .xls rather than at launch: it pulls in
// GIO, GObject, libxml2 and more, which the client would otherwise map before its first window.
struct Gsf {
    void (*init)();
    GsfInput *(*input_memory_new)(const guint8 *buf, gsf_off_t length, gboolean needs_free);
    GsfInfile *(*infile_msole_new)(GsfInput *source, GError **err);
    int (*infile_num_children)(GsfInfile *infile);
    const char *(*infile_name_by_index)(GsfInfile *infile, int i);
    GsfInput *(*infile_child_by_index)(GsfInfile *infile, int i);
    gsf_off_t (*input_size)(GsfInput *input);
    const guint8 *(*input_read)(GsfInput *input, size_t num_bytes, guint8 *optional_buffer);
    void (*object_unref)(gpointer object);   // GObject's, reached through libgsf
};

template <class Function>
bool resolveGsf(QLibrary &library, const char *name, Function &into)
{
    into = reinterpret_cast<Function>(library.resolve(name));
    return into != nullptr;
}

// Loaded and initialised once; an empty reason when it is there.
struct LoadedGsf {
    Gsf functions{};
    QString error;
};

LoadedGsf loadGsf()
{
    LoadedGsf loaded;
    // A loaded library stays loaded.
    QLibrary library(QStringLiteral(MOX_GSF_SONAME));
    Gsf &f = loaded.functions;
    if (!library.load() || !resolveGsf(library, "gsf_init", f.init)
        || !resolveGsf(library, "gsf_input_memory_new", f.input_memory_new)
        || !resolveGsf(library, "gsf_infile_msole_new", f.infile_msole_new)
        || !resolveGsf(library, "gsf_infile_num_children", f.infile_num_children)
        || !resolveGsf(library, "gsf_infile_name_by_index", f.infile_name_by_index)
        || !resolveGsf(library, "gsf_infile_child_by_index", f.infile_child_by_index)
        || !resolveGsf(library, "gsf_input_size", f.input_size)
        || !resolveGsf(library, "gsf_input_read", f.input_read)
        || !resolveGsf(library, "g_object_unref", f.object_unref)) {
        loaded.error = library.errorString();
        return loaded;
    }
    f.init();
    // A damaged container is refused with our own message; libgsf's complaints on stderr say nothing more.
    // (its stream reader warns without a domain of its own)
    for (const char *domain : {"libgsf", "libgsf:msole", static_cast<const char *>(nullptr)})
        g_log_set_handler(domain, GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL),
                          [](const gchar *, GLogLevelFlags, const gchar *, gpointer) {}, nullptr);
    return loaded;
}

const Gsf &gsf()
{
    static const LoadedGsf loaded = loadGsf();
    if (!loaded.error.isEmpty())
        throw WorkbookError(QStringLiteral("无法读取Excel 97-2003工作簿：") + loaded.error);
    return loaded.functions;
}

// A libgsf object that this scope owns.
template <typename T>
struct Ref {
    T *object = nullptr;
    ~Ref()
    {
        if (object)
            gsf().object_unref(object);
    }
};

// The names of the streams that hold a workbook: BIFF8 "Workbook", BIFF5 "Book"; Excel itself
// is not strict about their case.
GsfInput *childNamed(GsfInfile *folder, const char *name)
{
    for (int i = 0; i < gsf().infile_num_children(folder); ++i)
        if (g_ascii_strcasecmp(gsf().infile_name_by_index(folder, i), name) == 0)
            return gsf().infile_child_by_index(folder, i);
    return nullptr;
}

// The workbook stream of a compound document, refused when the file holds none.
QByteArray workbookStream(const QByteArray &bytes)
{
    Ref<GsfInput> memory{gsf().input_memory_new(reinterpret_cast<const guint8 *>(bytes.constData()), bytes.size(), FALSE)};
    GError *error = nullptr;
    Ref<GsfInfile> folder{gsf().infile_msole_new(memory.object, &error)};
    if (error)
        g_error_free(error);
    if (!folder.object)
        ThrowDamaged(QStringLiteral("复合文档结构"));
    Ref<GsfInput> stream{childNamed(folder.object, "Workbook")};
    if (!stream.object)
        stream.object = childNamed(folder.object, "Book");
    if (!stream.object) {
        Ref<GsfInput> encrypted{childNamed(folder.object, "EncryptedPackage")};
        if (encrypted.object)
            ThrowEncrypted();
        throw WorkbookError(QStringLiteral("文件不是Excel工作簿：复合文档中没有工作簿数据"));
    }
    const gsf_off_t size = gsf().input_size(stream.object);
    if (size > MaxStreamBytes)
        throw WorkbookError(QStringLiteral("文件过大：工作簿数据超过%1 MB").arg(MaxStreamBytes >> 20));
    QByteArray data(qsizetype(size), Qt::Uninitialized);
    if (size > 0 && !gsf().input_read(stream.object, size_t(size), reinterpret_cast<guint8 *>(data.data())))
        ThrowDamaged(QStringLiteral("工作簿数据流"));
    return data;
}

struct SheetEntry {
    QString name;
    qint64 offset = 0;
};

class XlsWorkbook : public WorkbookFormat {
public:
    XlsWorkbook(const QByteArray &bytes, const WorkbookLimits &limits)
        : stream_(workbookStream(bytes)), maxStrings_(limits.sharedStrings)
    {
        readGlobals();
    }

    QStringList sheetNames() const override
    {
        QStringList names;
        for (const SheetEntry &s : sheets_)
            names << s.name;
        return names;
    }

    SheetCells sheet(int index, const CellBudget &budget) const override
    {
        const SheetEntry &entry = sheets_.at(index);
        SheetBuilder cells(entry.name, budget);
        RecordWalk walk(stream_, entry.offset);
        RecordAt record;
        if (!walk.next(record) || record.type != BOF)
            ThrowDamaged(QStringLiteral("工作表“%1”").arg(entry.name));
        int depth = 1;           // a chart inside the sheet brings a BOF .. EOF of its own
        int stringRow = -1, stringColumn = -1;   // the formula whose text the next STRING holds
        while (depth > 0 && walk.next(record)) {
            if (record.type == BOF)
                ++depth;
            else if (record.type == EOF_)
                --depth;
            else if (depth == 1) {
                try {
                    if (record.type == STRING && stringRow >= 0) {
                        Fields f(walk.withContinues(record.body));
                        cells.add(stringRow, stringColumn, unicodeText(f));
                        stringRow = -1;
                    } else
                        readCell(record, cells, stringRow, stringColumn);
                } catch (const ShortRecord &) {
                    // a cell record cut short holds no cell
                }
            }
        }
        return cells.finish();
    }

private:
    void readGlobals()
    {
        RecordWalk walk(stream_, 0);
        RecordAt record;
        if (!walk.next(record) || record.type != BOF || record.body.size() < 4)
            ThrowDamaged(QStringLiteral("工作簿数据流"));
        const quint16 version = quint16(quint8(record.body[0]) | quint8(record.body[1]) << 8);
        biff8_ = version == 0x0600;
        if (!biff8_ && version != 0x0500)
            throw WorkbookError(QStringLiteral("不支持的旧版Excel格式（Excel 5.0之前），请在Excel中另存为.xls或.xlsx"));
        while (walk.next(record) && record.type != EOF_) {
            try {
                readGlobal(record, walk);
            } catch (const ShortRecord &) {
                if (record.type == BOUNDSHEET || record.type == FILEPASS)
                    ThrowDamaged(QStringLiteral("工作表目录"));
            }
        }
    }

    void readGlobal(const RecordAt &record, RecordWalk &walk)
    {
        Fields f(record.body);
        switch (record.type) {
        case FILEPASS:
            ThrowEncrypted();
        case CODEPAGE:
            decoder_ = QStringDecoder(codecName(f.u16()).constData(), QStringConverter::Flag::Stateless);
            break;
        case DATEMODE:
            date1904_ = f.u16() == 1;
            break;
        case BOUNDSHEET: {
            const qint64 offset = f.u32();
            f.u8();   // visibility: hidden sheets are listed too
            const quint8 kind = f.u8();
            const QString name = biff8_ ? unicodeText(f, f.u8()) : byteText(f, f.u8());
            if (kind == 0)   // worksheets; charts, macro and VBA sheets hold no cells to import
                sheets_.append({name, offset});
            break;
        }
        case SST:
            readSharedStrings(walk.withContinues(record.body));
            break;
        case FORMAT: {
            const int id = f.u16();
            const QString code = biff8_ ? unicodeText(f) : byteText(f, f.u8());
            formats_.insert(id, IsDateFormat(code));
            break;
        }
        case XF:
            f.u16();
            xfFormats_.append(f.u16());
            break;
        default:
            break;
        }
    }

    void readSharedStrings(QList<QByteArrayView> bodies)
    {
        Fields f(std::move(bodies));
        f.u32();
        const quint32 unique = f.u32();
        try {
            for (quint32 i = 0; i < unique && !f.atEnd(); ++i) {
                if (strings_.size() >= maxStrings_)
                    ThrowTooManySharedStrings(maxStrings_);
                strings_.append(unicodeText(f));
            }
        } catch (const ShortRecord &) {
            // a table cut short keeps the strings before the cut
        }
    }

    // BIFF8's string: a 16-bit length unless given, the flags, then the characters with their
    // formatting runs and phonetic data after them.
    QString unicodeText(Fields &f, int length = -1) const
    {
        if (!biff8_)
            return byteText(f, length < 0 ? f.u16() : length);
        const int count = length < 0 ? f.u16() : length;
        const quint8 flags = f.u8();
        const int runs = flags & 0x08 ? f.u16() : 0;
        const quint32 phonetic = flags & 0x04 ? f.u32() : 0;
        const QString text = f.chars(count, flags & 0x01);
        f.skip(qint64(runs) * 4);
        f.skip(phonetic);
        return text;
    }

    // BIFF5's string: bytes in the workbook's code page.
    QString byteText(Fields &f, int length) const
    {
        QByteArrayView bytes = f.rest();
        if (bytes.size() < length)
            throw ShortRecord{};
        bytes = bytes.first(length);
        if (!decoder_.isValid())
            return QString::fromLatin1(bytes.data(), bytes.size());
        return decoder_.decode(bytes);
    }

    QString numberText(int xf, double value) const
    {
        if (xf >= 0 && xf < xfFormats_.size()) {
            const int id = xfFormats_[xf];
            const auto custom = formats_.constFind(id);
            if (custom != formats_.cend() ? *custom : IsBuiltInDateFormat(id))
                return DateCellText(value + (date1904_ ? 1462 : 0));
        }
        return NumberCellText(value);
    }

    void readCell(const RecordAt &record, SheetBuilder &cells, int &stringRow, int &stringColumn) const
    {
        Fields f(record.body);
        switch (record.type) {
        case LABELSST: {
            const int row = f.u16(), column = f.u16();
            f.u16();
            const quint32 index = f.u32();
            if (index < quint32(strings_.size()))
                cells.add(row, column, strings_[index]);
            break;
        }
        case LABEL:
        case RSTRING: {
            const int row = f.u16(), column = f.u16();
            f.u16();
            cells.add(row, column, unicodeText(f));
            break;
        }
        case NUMBER: {
            const int row = f.u16(), column = f.u16(), xf = f.u16();
            cells.add(row, column, numberText(xf, f.f64()), true);
            break;
        }
        case RK: {
            const int row = f.u16(), column = f.u16(), xf = f.u16();
            cells.add(row, column, numberText(xf, rkNumber(f.u32())), true);
            break;
        }
        case MULRK: {
            const int row = f.u16();
            int column = f.u16();
            // xf and number pairs, the last column after them
            for (qsizetype left = record.body.size() - 4; left >= 8; left -= 6, ++column) {
                const int xf = f.u16();
                cells.add(row, column, numberText(xf, rkNumber(f.u32())), true);
            }
            break;
        }
        case BOOLERR: {
            const int row = f.u16(), column = f.u16();
            f.u16();
            const quint8 value = f.u8();
            if (f.u8() == 0)   // errors show as empty cells
                cells.add(row, column, BoolCellText(value != 0));
            break;
        }
        case FORMULA: {
            const int row = f.u16(), column = f.u16(), xf = f.u16();
            const QByteArrayView result = f.rest();
            if (result.size() < 8)
                throw ShortRecord{};
            if (quint8(result[6]) != 0xFF || quint8(result[7]) != 0xFF) {
                Fields number(result);
                cells.add(row, column, numberText(xf, number.f64()), true);
            } else if (result[0] == 0) {
                stringRow = row;
                stringColumn = column;
            } else if (result[0] == 1)
                cells.add(row, column, BoolCellText(result[2] != 0));
            break;
        }
        default:
            break;
        }
    }

    QByteArray stream_;
    qint64 maxStrings_;
    bool biff8_ = true;
    bool date1904_ = false;
    mutable QStringDecoder decoder_{"windows-1252", QStringConverter::Flag::Stateless};
    QList<SheetEntry> sheets_;
    QStringList strings_;
    QHash<int, bool> formats_;   // number format id: whether the file's own code shows a date
    QList<int> xfFormats_;       // number format id of each cell style
};

}  // namespace

std::unique_ptr<WorkbookFormat> OpenXls(const QByteArray &bytes, const WorkbookLimits &limits)
{
    return std::make_unique<XlsWorkbook>(bytes, limits);
}
