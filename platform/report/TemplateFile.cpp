/*
 * Loads and saves report templates as FRX XML, keeping everything the model does not cover. On
 * load, TemplateReader reads each known element's attributes into the model through AttrReader. It
 * then replaces each known child in the kept node with an empty placeholder that holds the child's
 * place. On save, each element starts again from its kept node; AttrWriter rewrites only the
 * attributes whose value differs from what the text already means, and ChildQueue puts the written
 * children into the placeholders in model order. The map functions name each attribute once and
 * are run with a reader, a writer or AttrDefaults, so all three stay in step.
 */
#include "TemplateFile.h"

#include "FrxValues.h"
#include "ReportMessages.h"
#include "RichText.h"

#include <QFile>
#include <QHash>
#include <QVariant>
#include <QSaveFile>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <utility>

namespace {

// Each entry pairs an enum value with its FRX text. Lookups in either direction are linear scans.
template <typename E>
using NameTable = std::initializer_list<std::pair<E, const char *>>;

const NameTable<HAlign> kHAlign = {{HAlign::Left, "haLeft"}, {HAlign::Right, "haRight"},
                                   {HAlign::Center, "haCenter"}, {HAlign::Block, "haBlock"}};
const NameTable<VAlign> kVAlign = {{VAlign::Top, "vaTop"}, {VAlign::Bottom, "vaBottom"}, {VAlign::Center, "vaCenter"}};
const NameTable<StretchMode> kStretch = {{StretchMode::None, "smDontStretch"},
                                         {StretchMode::ActualHeight, "smActualHeight"},
                                         {StretchMode::MaxHeight, "smMaxHeight"}};
const NameTable<FormatKind> kFormatKind = {{FormatKind::Text, "fkText"}, {FormatKind::Numeric, "fkNumeric"},
                                           {FormatKind::DateTime, "fkDateTime"}, {FormatKind::Boolean, "fkBoolean"}};
const NameTable<ShapeKind> kShape = {{ShapeKind::Rectangle, "skRectangle"}, {ShapeKind::RoundRectangle, "skRoundRectangle"},
                                     {ShapeKind::Ellipse, "skEllipse"}, {ShapeKind::Triangle, "skTriangle"},
                                     {ShapeKind::Diamond, "skDiamond"}, {ShapeKind::Diagonal1, "skDiagonal1"},
                                     {ShapeKind::Diagonal2, "skDiagonal2"}};
// Orientation is mapped onto the page's bool landscape.
const NameTable<bool> kOrientation = {{false, "poPortrait"}, {true, "poLandscape"}};

const NameTable<ObjectKind> kObjectTags = {
    {ObjectKind::Memo, "TfrxMemoView"}, {ObjectKind::SysMemo, "TfrxSysMemoView"},
    {ObjectKind::Picture, "TfrxPictureView"}, {ObjectKind::Barcode, "TfrxBarCodeView"},
    {ObjectKind::Line, "TfrxLineView"}, {ObjectKind::Shape, "TfrxShapeView"},
    {ObjectKind::CheckBox, "TfrxCheckBoxView"}, {ObjectKind::RichText, "TfrxRichView"}};

const NameTable<BandKind> kBandTags = {
    {BandKind::ReportTitle, "TfrxReportTitle"}, {BandKind::PageHeader, "TfrxPageHeader"},
    {BandKind::Header, "TfrxHeader"}, {BandKind::MasterData, "TfrxMasterData"},
    {BandKind::DetailData, "TfrxDetailData"}, {BandKind::Footer, "TfrxFooter"},
    {BandKind::PageFooter, "TfrxPageFooter"}, {BandKind::ReportSummary, "TfrxReportSummary"},
    {BandKind::GroupHeader, "TfrxGroupHeader"}, {BandKind::GroupFooter, "TfrxGroupFooter"}};

// Matching is exact and case-sensitive. An unknown name gives nullopt, so the reader keeps the
// default.
template <typename E>
std::optional<E> valueOfName(const NameTable<E> &table, const QString &name)
{
    for (const auto &[value, text] : table)
        if (name == QLatin1String(text))
            return value;
    return std::nullopt;
}

template <typename E>
QString nameOfValue(const NameTable<E> &table, E value)
{
    // A value that is not in the table gives an empty string.
    for (const auto &[v, text] : table)
        if (v == value)
            return QString::fromLatin1(text);
    return {};
}

// Embedded pictures come wrapped as the designer stored them: a property record
// ("Data", binary, length) around a class name ("TPngImage", "TBitmap", ...),
// a bitmap's own length before its data, or a format name ("PNG") with a length.
bool hasShortName(const QByteArray &b, qsizetype at, qsizetype *length)
{
    // A short name is a length byte from 1 to 63, followed by that many letters, digits or
    // underscores, with at least one byte after the name. For example, a byte 9 followed by a
    // nine-letter class name gives length 9.
    if (at >= b.size())
        return false;
    const int n = quint8(b.at(at));
    if (n == 0 || n > 63 || at + n >= b.size())
        return false;
    for (qsizetype i = at + 1; i <= at + n; ++i)
        if (!QChar::fromLatin1(b.at(i)).isLetterOrNumber() && b.at(i) != '_')
            return false;
    *length = n;
    return true;
}

std::optional<quint32> lengthAt(const QByteArray &b, qsizetype at)
{
    // The value is little-endian. nullopt means fewer than four bytes are available at that
    // offset.
    if (at < 0 || at + 4 > b.size())
        return std::nullopt;
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16
        | quint32(quint8(b[at + 3])) << 24;
}

bool isImageStart(const QByteArray &b, qsizetype at)
{
    // sliced is given a clamped offset, so an offset past the end gives an empty view that matches
    // no signature.
    const QByteArrayView v = QByteArrayView(b).sliced(qMin(at, b.size()));
    return v.startsWith("\x89PNG") || v.startsWith("\xFF\xD8") || v.startsWith("BM") || v.startsWith("GIF8")
        || v.startsWith("\xD7\xCD\xC6\x9A") || v.startsWith("\x01\x00\x00\x00");
}

QByteArray unwrapPicture(QByteArray bytes)
{
    // At most three wrappers are removed. Unwrapping stops as soon as the bytes begin like an
    // image, or when no short name leads them.
    for (int layer = 0; layer < 3 && !isImageStart(bytes, 0); ++layer) {
        qsizetype n = 0;
        if (!hasShortName(bytes, 0, &n))
            break;
        qsizetype at = n + 1;
        // A binary property is the name, the byte 0x0A, a 32-bit length, then the payload. The
        // payload becomes the next layer.
        if (at < bytes.size() && bytes.at(at) == '\x0A') {   // a binary property: its length follows
            const auto length = lengthAt(bytes, at + 1);
            if (!length)
                break;
            // A length larger than what remains simply takes the rest of the bytes.
            bytes = bytes.mid(at + 5, qsizetype(*length));
            continue;
        }
        // Four bytes are skipped only when an image starts right after them and not right after
        // the name.
        if (!isImageStart(bytes, at) && isImageStart(bytes, at + 4))
            at += 4;   // a bitmap's or JPEG's own length
        // Otherwise the layer continues with the bytes that follow the name.
        bytes.remove(0, at);
    }
    return bytes;
}

QByteArray decodePicture(const QString &hex)
{
    return unwrapPicture(QByteArray::fromHex(hex.toLatin1()));
}

// The value types of attributes: how a text reads, and how a value is written.
constexpr double kMaxCoordinate = 1e7;   // pixels or millimetres: far beyond any paper

// Texts that are not numbers are rejected, as are infinities, NaN and magnitudes above the limit.
// For example, "1e9" is not usable and the default is kept.
std::optional<double> readNumber(const QString &text)
{
    const auto v = parseFrxNumber(text);
    if (!v || !std::isfinite(*v) || std::fabs(*v) > kMaxCoordinate)
        return std::nullopt;
    return v;
}

struct IntRange {
    int min, max;
};

std::optional<int> readInteger(const QString &text, IntRange range)
{
    const auto v = parseFrxNumber(text);
    // The bounds are widened by half so that rounding still lands inside the range: 255.4 reads as
    // 255 for kBits, while 255.6 is rejected.
    if (!v || !std::isfinite(*v) || *v < range.min - 0.5 || *v > range.max + 0.5)
        return std::nullopt;
    return int(std::lround(*v));
}

std::optional<bool> readBool(const QString &text)
{
    // parseFrxBool is called with both fallbacks. The two results agree only when the text decides
    // the result rather than the fallback, so anything else counts as unreadable.
    const bool t = parseFrxBool(text, true), f = parseFrxBool(text, false);
    return t == f ? std::optional<bool>(t) : std::nullopt;
}

// FireMonkey templates say so on the report; their colours carry alpha.
ColorForm colorFormOf(const FrxNode &root)
{
    // A missing attribute is read as an empty string with a false fallback, which means Windows
    // colours.
    return parseFrxBool(root.attribute(QStringLiteral("IsFMXReport"), QString()), false) ? ColorForm::Argb
                                                                                        : ColorForm::Windows;
}

template <typename E>
std::optional<E> readChoice(const QString &text, const NameTable<E> &table)
{
    return valueOfName(table, text);
}

constexpr IntRange kFontHeight{-4096, 4096};
constexpr IntRange kBits{0, 255};
constexpr IntRange kRotation{-360, 360};
constexpr IntRange kColumns{0, 1000};
constexpr IntRange kCount{0, std::numeric_limits<int>::max()};

// Reads attributes into the model: an absent attribute leaves the default, an
// unusable one too, with a warning.
class AttrReader {
public:
    AttrReader(const FrxNode &node, ColorForm colors, QStringList &warnings)
        : node_(node), colors_(colors), warnings_(warnings) {}

    // Only number and integer pass warn = true. The other kinds keep the default silently when the
    // text is unusable.
    void number(const char *name, double &v) { take(name, nullptr, v, readNumber, true); }
    void integer(const char *name, int &v, IntRange range)
    {
        take(name, nullptr, v, [range](const QString &t) { return readInteger(t, range); }, true);
    }
    void text(const char *name, QString &v, const char *alias = nullptr)
    {
        take(name, alias, v, [](const QString &t) { return std::optional<QString>(t); }, false);
    }
    void boolean(const char *name, bool &v) { take(name, nullptr, v, readBool, false); }
    void color(const char *name, QColor &v)
    {
        take(name, nullptr, v, [this](const QString &t) { return parseFrxColor(t, colors_); }, false);
    }
    void picture(const char *name, QByteArray &v)
    {
        take(name, nullptr, v, [](const QString &t) { return std::optional<QByteArray>(decodePicture(t)); }, false);
    }
    template <typename E>
    void choice(const char *name, E &v, const NameTable<E> &table)
    {
        take(name, nullptr, v, [&table](const QString &t) { return readChoice(t, table); }, false);
    }

private:
    template <typename T, typename Read>
    void take(const char *name, const char *alias, T &v, Read read, bool warn)
    {
        // The alias is tried only when the main name is absent.
        auto a = node_.attribute(QLatin1String(name));
        if (!a && alias)
            a = node_.attribute(QLatin1String(alias));
        if (!a)
            return;
        if (const auto value = read(*a)) {
            v = *value;
            return;
        }
        // The warning quotes at most 40 characters of the text and names the value that stays in
        // use.
        if (warn)
            warnings_.append(QStringLiteral("%1 %2: %3=\"%4\" is not a usable value; %5 is used")
                                 .arg(node_.tag, node_.attribute(QStringLiteral("Name"), QString()),
                                      QLatin1String(name), a->left(40), QVariant::fromValue(v).toString()));
    }

    const FrxNode &node_;
    const ColorForm colors_;
    QStringList &warnings_;
};

// Records the model's defaults, the values an absent attribute stands for.
class AttrDefaults {
public:
    // Running a map function on a blank model through this class records each attribute's default
    // under its name. A choice is stored as an int, matching what AttrWriter::choice compares.
    void number(const char *name, double &v) { put(name, v); }
    void integer(const char *name, int &v, IntRange) { put(name, v); }
    void text(const char *name, QString &v, const char * = nullptr) { put(name, v); }
    void boolean(const char *name, bool &v) { put(name, v); }
    void color(const char *name, QColor &v) { put(name, v); }
    void picture(const char *name, QByteArray &v) { put(name, v); }
    template <typename E>
    void choice(const char *name, E &v, const NameTable<E> &) { put(name, int(v)); }

    // A name that was never recorded gives an invalid QVariant, which converts to T's default
    // value.
    QVariant value(const char *name) const { return values_.value(QLatin1String(name)); }

private:
    template <typename T>
    void put(const char *name, const T &v) { values_.insert(QLatin1String(name), QVariant::fromValue(v)); }
    QHash<QString, QVariant> values_;
};

// Writes the model into the kept node. An attribute that reads as the model's
// value keeps its text; an absent one stays absent while the value is the default.
class AttrWriter {
public:
    AttrWriter(FrxNode &node, ColorForm colors, const AttrDefaults &defaults)
        : node_(node), colors_(colors), defaults_(defaults) {}

    void number(const char *name, double &v) { give(name, nullptr, v, readNumber, formatFrxNumber); }
    void integer(const char *name, int &v, IntRange range)
    {
        give(name, nullptr, v, [range](const QString &t) { return readInteger(t, range); },
             [](int x) { return QString::number(x); });
    }
    void text(const char *name, QString &v, const char *alias = nullptr)
    {
        give(name, alias, v, [](const QString &t) { return std::optional<QString>(t); }, [](const QString &x) { return x; });
    }
    void boolean(const char *name, bool &v) { give(name, nullptr, v, readBool, formatFrxBool); }
    void color(const char *name, QColor &v)
    {
        give(name, nullptr, v, [this](const QString &t) { return parseFrxColor(t, colors_); },
             [this](const QColor &c) { return formatFrxColor(c, colors_); });
    }
    void picture(const char *name, QByteArray &v)
    {
        give(name, nullptr, v, [](const QString &t) { return std::optional<QByteArray>(decodePicture(t)); },
             [](const QByteArray &x) { return QString::fromLatin1(x.toHex().toUpper()); });
    }
    template <typename E>
    void choice(const char *name, E &v, const NameTable<E> &table)
    {
        // A choice is compared and written as an int, because that is the type of the recorded
        // default.
        const int value = int(v);
        give(name, nullptr, value, [&table](const QString &t) -> std::optional<int> {
                 const auto e = readChoice(t, table);
                 return e ? std::optional<int>(int(*e)) : std::nullopt;
             },
             [&table](int x) { return nameOfValue(table, E(x)); });
    }

private:
    template <typename T, typename Read, typename Format>
    void give(const char *name, const char *alias, const T &v, Read read, Format format)
    {
        // meant is what the node's current text stands for. An absent or unreadable attribute
        // means the default, just as it did on load.
        const T byDefault = defaults_.value(name).template value<T>();
        auto a = node_.attribute(QLatin1String(name));
        if (!a && alias)
            a = node_.attribute(QLatin1String(alias));
        const T meant = a ? read(*a).value_or(byDefault) : byDefault;
        // An unchanged value leaves its text as written. For example, Width="100.0" stays as is
        // while the model's width is 100.
        if (meant == v)
            return;
        bool written = false;
        // When both the name and the alias are present, both are rewritten so they do not
        // disagree. When neither is present, only the main name is added.
        for (const char *n : {name, alias})
            if (n && node_.attribute(QLatin1String(n))) {
                node_.setAttribute(QLatin1String(n), format(v));
                written = true;
            }
        if (!written)
            node_.setAttribute(QLatin1String(name), format(v));
    }

    FrxNode &node_;
    const ColorForm colors_;
    const AttrDefaults &defaults_;
};

template <typename IO>
void mapRect(IO &io, QRectF &rect)
{
    // The rectangle is split so each edge goes through number(). With a reader, an absent
    // attribute keeps the edge it had before.
    double l = rect.left(), t = rect.top(), w = rect.width(), h = rect.height();
    io.number("Left", l);
    io.number("Top", t);
    io.number("Width", w);
    io.number("Height", h);
    rect = QRectF(l, t, w, h);
}

template <typename IO>
void mapFont(IO &io, FontStyle &f)
{
    io.text("Font.Name", f.name);
    io.integer("Font.Height", f.height, kFontHeight);
    io.integer("Font.Style", f.style, kBits);
    io.color("Font.Color", f.color);
}

template <typename IO>
void mapObject(IO &io, ReportObject &o)
{
    io.text("Name", o.name);
    mapRect(io, o.rect);
    io.boolean("Visible", o.visible);
    io.text("DataSetName", o.dataSet, "DataSet");
    io.text("DataField", o.dataField);
    // Attributes depend on the object kind; the frame attributes that follow apply to every kind.
    switch (o.kind) {
    case ObjectKind::Memo:
    case ObjectKind::SysMemo:
        io.text("Text", o.text, "Memo.Text");
        io.boolean("AllowExpressions", o.allowExpressions);
        mapFont(io, o.font);
        io.choice("HAlign", o.hAlign, kHAlign);
        io.choice("VAlign", o.vAlign, kVAlign);
        io.boolean("WordWrap", o.wordWrap);
        io.number("GapX", o.gap.x);
        io.number("GapY", o.gap.y);
        io.choice("DisplayFormat.Kind", o.displayFormat.kind, kFormatKind);
        io.text("DisplayFormat.FormatStr", o.displayFormat.format);
        io.text("DisplayFormat.DecimalSeparator", o.displayFormat.decimalSeparator);
        io.integer("Rotation", o.rotation, kRotation);
        io.choice("StretchMode", o.stretch, kStretch);
        io.color("Fill.BackColor", o.fill);
        break;
    case ObjectKind::Barcode:
        io.text("Text", o.text);
        io.text("Expression", o.expression);
        io.text("BarType", o.barType);
        io.boolean("ShowText", o.showText);
        io.integer("Rotation", o.rotation, kRotation);
        mapFont(io, o.font);
        io.color("Fill.BackColor", o.fill);
        break;
    case ObjectKind::Picture:
        io.picture("Picture.PropData", o.picture);
        io.boolean("KeepAspectRatio", o.keepAspect);
        io.boolean("Stretched", o.pictureStretched);
        break;
    case ObjectKind::Line:
        io.boolean("Diagonal", o.diagonal);
        break;
    case ObjectKind::Shape:
        io.choice("Shape", o.shape, kShape);
        io.color("Fill.BackColor", o.fill);
        break;
    case ObjectKind::CheckBox:
        io.boolean("Checked", o.checked);
        io.text("Expression", o.expression);
        break;
    case ObjectKind::RichText:   // its document stays in the node as read
        break;
    }
    io.integer("Frame.Typ", o.frame.sides, kBits);
    io.color("Frame.Color", o.frame.color);
    io.number("Frame.Width", o.frame.width);
}

template <typename IO>
void mapBand(IO &io, ReportBand &b)
{
    io.text("Name", b.name);
    io.number("Top", b.top);
    io.number("Height", b.height);
    io.number("Width", b.width);
    io.boolean("Visible", b.visible);
    io.text("DataSetName", b.dataSet, "DataSet");
    io.boolean("StartNewPage", b.startNewPage);
    io.boolean("Stretched", b.stretched);
    io.integer("Columns", b.columns, kColumns);
    io.number("ColumnWidth", b.columnWidth);
    io.number("ColumnGap", b.columnGap);
    io.integer("RowCount", b.rowCount, kCount);
    io.text("Condition", b.condition);
    io.boolean("ReprintOnNewPage", b.reprintOnNewPage);
}

template <typename IO>
void mapPage(IO &io, ReportPage &p)
{
    io.text("Name", p.name);
    io.boolean("Visible", p.visible);
    io.number("PaperWidth", p.paperWidth);
    io.number("PaperHeight", p.paperHeight);
    io.number("LeftMargin", p.leftMargin);
    io.number("RightMargin", p.rightMargin);
    io.number("TopMargin", p.topMargin);
    io.number("BottomMargin", p.bottomMargin);
    io.choice("Orientation", p.landscape, kOrientation);
    io.integer("Columns", p.columns, kColumns);
    io.number("ColumnWidth", p.columnWidth);
}

template <typename IO>
void mapReport(IO &io, ReportTemplate &r)
{
    // The report root carries only these three attributes in the model.
    io.text("PrintOptions.Printer", r.printer);
    io.integer("PrintOptions.Copies", r.copies, kCount);
    io.text("ScriptText.Text", r.scriptText);
}

// An object's values before its attributes are read: its parent's font (a memo
// without a font of its own prints in the band's or page's).
ReportObject blankObject(ObjectKind kind, const FontStyle &parentFont)
{
    // The same blank object gives the starting values on load and the defaults on save. A memo
    // without font attributes therefore means its parent's font in both directions, and an
    // inherited font that did not change is not written out.
    ReportObject o;
    o.kind = kind;
    if (kind == ObjectKind::Memo || kind == ObjectKind::SysMemo || kind == ObjectKind::Barcode)
        o.font = parentFont;
    return o;
}

FontStyle fontOf(const FrxNode &node, const FontStyle &parentFont, ColorForm colors, QStringList &warnings)
{
    // Font attributes on a band or page override the parent font. The result is used only as the
    // font its children inherit.
    FontStyle font = parentFont;
    AttrReader io(node, colors, warnings);
    mapFont(io, font);
    return font;
}

// A kept node holds the places of its known children, not their content (that is in the model).
FrxNode placeholder(const FrxNode &child)
{
    // Only the tag is kept; ChildQueue later matches placeholders to children by the kind of their
    // tag.
    FrxNode slot;
    slot.tag = child.tag;
    return slot;
}

class TemplateReader {
public:
    explicit TemplateReader(QStringList &warnings) : warnings_(warnings) {}

    ReportTemplate read(const FrxNode &root)
    {
        ReportTemplate report;
        // The colour form comes from the root before any colour attribute is read, because it
        // changes how colours parse.
        colors_ = colorFormOf(root);
        AttrReader io(root, colors_, warnings_);
        mapReport(io, report);
        report.node = root;
        // The loop runs over the kept copy's children, so known pages become placeholders in
        // report.node while other children stay whole.
        for (auto &child : report.node.children)
            if (child.tag == QLatin1String("TfrxReportPage")) {
                report.pages.append(readPage(child));
                child = placeholder(child);
            }
        // Ids are given from 1 in document order. lastId lets newId continue after the highest
        // one.
        report.lastId = lastId_;
        return report;
    }

private:
    ReportObject readObject(const FrxNode &node, ObjectKind kind, const FontStyle &parentFont)
    {
        ReportObject o = blankObject(kind, parentFont);
        o.id = ++lastId_;
        AttrReader io(node, colors_, warnings_);
        mapObject(io, o);
        // The RTF is taken from PropData outside mapObject and is never written back; PropData
        // stays in the kept node.
        if (kind == ObjectKind::RichText)
            o.rtf = richEditRtf(node.attribute(QStringLiteral("PropData"), QString()));
        o.node = node;
        return o;
    }

    ReportBand readBand(const FrxNode &node, BandKind kind, const FontStyle &pageFont)
    {
        ReportBand b;
        b.id = ++lastId_;
        b.kind = kind;
        AttrReader io(node, colors_, warnings_);
        mapBand(io, b);
        b.node = node;
        const FontStyle font = fontOf(node, pageFont, colors_, warnings_);
        // Objects inherit the band's font, which in turn inherits the page's font.
        for (auto &child : b.node.children)
            if (auto k = valueOfName(kObjectTags, child.tag)) {
                b.objects.append(readObject(child, *k, font));
                child = placeholder(child);
            }
        return b;
    }

    ReportPage readPage(const FrxNode &node)
    {
        ReportPage p;
        p.id = ++lastId_;
        AttrReader io(node, colors_, warnings_);
        mapPage(io, p);
        p.node = node;
        const FontStyle font = fontOf(node, FontStyle(), colors_, warnings_);
        for (auto &child : p.node.children) {
            if (auto k = valueOfName(kBandTags, child.tag))
                p.bands.append(readBand(child, *k, font));
            else if (auto o = valueOfName(kObjectTags, child.tag))
                p.objects.append(readObject(child, *o, font));
            else
                continue;
            child = placeholder(child);
        }
        return p;
    }

    QStringList &warnings_;
    ColorForm colors_ = ColorForm::Windows;
    quint64 lastId_ = 0;
};

// Puts the written children into the places the kept node holds for their kind,
// in the model's order; places left over are dropped, children beyond them appended.
class ChildQueue {
public:
    void add(int kind, FrxNode node) { queues_[kind].append(std::move(node)); }

    // The kept children are walked in order. A child of no known kind stays. Each placeholder of a
    // kind takes the next queued node of that kind, or is dropped when none is left. For example,
    // three object placeholders with two model objects keep two objects and drop the third
    // placeholder; with four objects, the fourth is appended after all the other children.
    void fill(FrxNode &parent, const std::function<int(const QString &tag)> &kindOf)
    {
        QVector<FrxNode> children;
        for (auto &child : parent.children) {
            const int kind = kindOf(child.tag);
            if (kind < 0)
                children.append(std::move(child));
            else if (!queues_[kind].isEmpty())
                children.append(queues_[kind].takeFirst());
        }
        // std::map orders the leftovers by kind, so on a page extra bands come before extra
        // objects.
        for (auto &[kind, queue] : queues_)
            for (auto &node : queue)
                children.append(std::move(node));
        parent.children = std::move(children);
    }

private:
    std::map<int, QVector<FrxNode>> queues_;
};

// These values are the keys of ChildQueue; -1 from a classifier means "keep the child as it is".
enum ChildKind { PageChild, BandChild, ObjectChild };

int pageChildKind(const QString &tag)
{
    if (valueOfName(kBandTags, tag))
        return BandChild;
    return valueOfName(kObjectTags, tag) ? ObjectChild : -1;
}

class TemplateWriter {
public:
    QByteArray write(const ReportTemplate &report)
    {
        // The template is copied because the map functions take non-const references.
        ReportTemplate r = report;
        FrxNode root = r.node;
        // A model built from scratch has no kept node, so its root gets the report tag here.
        if (root.tag.isEmpty())
            root.tag = QStringLiteral("TfrxReport");
        colors_ = colorFormOf(root);
        AttrDefaults defaults;
        // A blank template supplies the defaults that decide which report attributes need writing.
        ReportTemplate blank;
        mapReport(defaults, blank);
        AttrWriter io(root, colors_, defaults);
        mapReport(io, r);
        ChildQueue queue;
        for (const auto &p : r.pages)
            queue.add(PageChild, writePage(p));
        queue.fill(root, [](const QString &tag) { return tag == QLatin1String("TfrxReportPage") ? PageChild : -1; });
        return writeFrxXml(root);
    }

private:
    // The attributes and children of the kept node stay; only the element name follows the model's
    // kind.
    static FrxNode keptNode(const FrxNode &node, const QString &tag)
    {
        FrxNode out = node;
        if (out.tag != tag) {
            out.tag = tag;
            out.endTag.clear();
        }
        return out;
    }

    FrxNode writeObject(ReportObject o, const FontStyle &parentFont)
    {
        FrxNode node = keptNode(o.node, nameOfValue(kObjectTags, o.kind));
        AttrDefaults defaults;
        // The defaults use the parent font, so an object whose font equals the inherited one
        // writes no font attributes unless its node already had them.
        ReportObject blank = blankObject(o.kind, parentFont);
        mapObject(defaults, blank);
        AttrWriter io(node, colors_, defaults);
        mapObject(io, o);
        return node;
    }

    FrxNode writeBand(ReportBand b, const FontStyle &pageFont)
    {
        FrxNode node = keptNode(b.node, QString::fromLatin1(bandTag(b.kind)));
        AttrDefaults defaults;
        ReportBand blank;
        mapBand(defaults, blank);
        AttrWriter io(node, colors_, defaults);
        mapBand(io, b);
        // The band font is read from the node after it has been written, so object defaults follow
        // the band's saved font. ignored_ takes warnings that were already given on load.
        const FontStyle font = fontOf(node, pageFont, colors_, ignored_);
        ChildQueue queue;
        for (const auto &o : b.objects)
            queue.add(ObjectChild, writeObject(o, font));
        queue.fill(node, [](const QString &tag) { return valueOfName(kObjectTags, tag) ? ObjectChild : -1; });
        return node;
    }

    FrxNode writePage(ReportPage p)
    {
        FrxNode node = keptNode(p.node, QStringLiteral("TfrxReportPage"));
        AttrDefaults defaults;
        ReportPage blank;
        mapPage(defaults, blank);
        AttrWriter io(node, colors_, defaults);
        mapPage(io, p);
        const FontStyle font = fontOf(node, FontStyle(), colors_, ignored_);
        ChildQueue queue;
        for (const auto &b : p.bands)
            queue.add(BandChild, writeBand(b, font));
        for (const auto &o : p.objects)
            queue.add(ObjectChild, writeObject(o, font));
        queue.fill(node, pageChildKind);
        return node;
    }

    QStringList ignored_;   // the reader has reported them
    ColorForm colors_ = ColorForm::Windows;
};

} // namespace

// A kind that is not in the table gives an empty string.
const char *bandTag(BandKind kind)
{
    for (const auto &[k, tag] : kBandTags)
        if (k == kind)
            return tag;
    return "";
}

bool isKnownElement(const QString &tag)
{
    // These are the element tags the model reads.
    return tag == QLatin1String("TfrxReport") || tag == QLatin1String("TfrxReportPage") || pageChildKind(tag) >= 0;
}

TemplateLoadResult loadTemplate(const QByteArray &bytes)
{
    TemplateLoadResult result;
    FrxParseResult parsed = parseFrxXml(bytes);
    // A parse failure or a root other than TfrxReport marks the result damaged and leaves the
    // template at its defaults.
    if (!parsed.root) {
        result.error = reportMessage(ReportMessage::TemplateNotXml).arg(parsed.error);
        result.damaged = true;
        return result;
    }
    if (parsed.root->tag != QLatin1String("TfrxReport")) {
        result.error = reportMessage(ReportMessage::NotATemplate).arg(parsed.root->tag);
        result.damaged = true;
        return result;
    }
    result.report = TemplateReader(result.warnings).read(*parsed.root);
    // The parser's notes are passed on next to the reader's warnings.
    result.notes = parsed.notes;
    return result;
}

TemplateLoadResult loadTemplateFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened sets the error but is not marked damaged.
    if (!file.open(QIODevice::ReadOnly)) {
        TemplateLoadResult result;
        result.error = reportMessage(ReportMessage::CannotOpen).arg(path, file.errorString());
        return result;
    }
    return loadTemplate(file.readAll());
}

QByteArray saveTemplate(const ReportTemplate &report)
{
    return TemplateWriter().write(report);
}

bool saveTemplateFile(const ReportTemplate &report, const QString &path, QString *error)
{
    QSaveFile file(path);
    // QSaveFile replaces the target only on commit, so any failure here leaves the old file in
    // place. The || chain stops at the first failing step.
    if (!file.open(QIODevice::WriteOnly) || file.write(saveTemplate(report)) < 0 || !file.commit()) {
        if (error)
            *error = reportMessage(ReportMessage::CannotWrite).arg(path, file.errorString());
        return false;
    }
    return true;
}
