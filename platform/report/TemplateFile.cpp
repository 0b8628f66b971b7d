#include "TemplateFile.h"

#include "FrxValues.h"
#include "RichText.h"

#include <QFile>
#include <QSaveFile>

#include <array>
#include <utility>

namespace {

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
    for (const auto &[v, text] : table)
        if (v == value)
            return QString::fromLatin1(text);
    return {};
}

// Pictures may carry a leading class name (length byte + "TPngImage" and the like).
QByteArray decodePicture(const QString &hex)
{
    QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
    const int n = bytes.isEmpty() ? 0 : quint8(bytes.at(0));
    if (n > 0 && n < 64 && bytes.size() > n && bytes.at(1) == 'T') {
        bool nameLike = true;
        for (int i = 1; i <= n; ++i)
            nameLike = nameLike && QChar::fromLatin1(bytes.at(i)).isLetterOrNumber();
        if (nameLike)
            bytes.remove(0, n + 1);
    }
    return bytes;
}

// Reads attributes into the model: an absent or unreadable attribute leaves the default.
class AttrReader {
public:
    explicit AttrReader(const FrxNode &node) : node_(node) {}
    void number(const char *name, double &v) { if (auto a = get(name)) v = parseFrxNumber(*a, v); }
    void integer(const char *name, int &v)
    {
        if (auto a = get(name))
            v = int(parseFrxNumber(*a, v));
    }
    void text(const char *name, QString &v) { if (auto a = get(name)) v = *a; }
    void boolean(const char *name, bool &v) { if (auto a = get(name)) v = parseFrxBool(*a, v); }
    void color(const char *name, QColor &v) { if (auto a = get(name)) v = parseWindowsColor(*a, v); }
    void picture(const char *name, QByteArray &v) { if (auto a = get(name)) v = decodePicture(*a); }
    template <typename E>
    void choice(const char *name, E &v, const NameTable<E> &table)
    {
        if (auto a = get(name))
            v = valueOfName(table, *a).value_or(v);
    }

private:
    std::optional<QString> get(const char *name) const { return node_.attribute(QLatin1String(name)); }
    const FrxNode &node_;
};

// Writes the model into the kept node; a value equal to what the kept text means keeps that text.
class AttrWriter {
public:
    explicit AttrWriter(FrxNode &node) : node_(node) {}
    void number(const char *name, double &v)
    {
        if (auto a = get(name); a && parseFrxNumber(*a) == v)
            return;
        put(name, formatFrxNumber(v));
    }
    void integer(const char *name, int &v)
    {
        if (auto a = get(name); a && parseFrxNumber(*a) == double(v))
            return;
        put(name, QString::number(v));
    }
    void text(const char *name, QString &v) { if (get(name) != v) put(name, v); }
    void boolean(const char *name, bool &v)
    {
        if (auto a = get(name); a && parseFrxBool(*a, !v) == v)
            return;
        put(name, formatFrxBool(v));
    }
    void color(const char *name, QColor &v)
    {
        if (auto a = get(name); a && parseWindowsColor(*a, QColor(1, 2, 3, 4)) == v)
            return;
        put(name, formatWindowsColor(v));
    }
    void picture(const char *name, QByteArray &v)
    {
        auto a = get(name);
        if ((a && decodePicture(*a) == v) || (!a && v.isEmpty()))
            return;
        put(name, QString::fromLatin1(v.toHex().toUpper()));
    }
    template <typename E>
    void choice(const char *name, E &v, const NameTable<E> &table)
    {
        if (auto a = get(name); a && valueOfName(table, *a) == v)
            return;
        put(name, nameOfValue(table, v));
    }

private:
    std::optional<QString> get(const char *name) const { return node_.attribute(QLatin1String(name)); }
    void put(const char *name, const QString &value) { node_.setAttribute(QLatin1String(name), value); }
    FrxNode &node_;
};

template <typename IO>
void mapRect(IO &io, QRectF &rect)
{
    double l = rect.left(), t = rect.top(), w = rect.width(), h = rect.height();
    io.number("Left", l);
    io.number("Top", t);
    io.number("Width", w);
    io.number("Height", h);
    rect = QRectF(l, t, w, h);
}

template <typename IO>
void mapObject(IO &io, ReportObject &o)
{
    io.text("Name", o.name);
    mapRect(io, o.rect);
    io.boolean("Visible", o.visible);
    io.text("DataSetName", o.dataSet);
    io.text("DataField", o.dataField);
    switch (o.kind) {
    case ObjectKind::Memo:
    case ObjectKind::SysMemo:
        io.text("Text", o.text);
        io.boolean("AllowExpressions", o.allowExpressions);
        io.text("Font.Name", o.font.name);
        io.integer("Font.Height", o.font.height);
        io.integer("Font.Style", o.font.style);
        io.color("Font.Color", o.font.color);
        io.choice("HAlign", o.hAlign, kHAlign);
        io.choice("VAlign", o.vAlign, kVAlign);
        io.boolean("WordWrap", o.wordWrap);
        io.number("GapX", o.gap.x);
        io.number("GapY", o.gap.y);
        io.choice("DisplayFormat.Kind", o.displayFormat.kind, kFormatKind);
        io.text("DisplayFormat.FormatStr", o.displayFormat.format);
        io.text("DisplayFormat.DecimalSeparator", o.displayFormat.decimalSeparator);
        io.integer("Rotation", o.rotation);
        io.choice("StretchMode", o.stretch, kStretch);
        io.color("Fill.BackColor", o.fill);
        break;
    case ObjectKind::Barcode:
        io.text("Text", o.text);
        io.text("Expression", o.expression);
        io.text("BarType", o.barType);
        io.boolean("ShowText", o.showText);
        io.integer("Rotation", o.rotation);
        io.text("Font.Name", o.font.name);
        io.integer("Font.Height", o.font.height);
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
    io.integer("Frame.Typ", o.frame.sides);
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
    io.text("DataSetName", b.dataSet);
    io.boolean("StartNewPage", b.startNewPage);
    io.boolean("Stretched", b.stretched);
    io.integer("Columns", b.columns);
    io.number("ColumnWidth", b.columnWidth);
    io.number("ColumnGap", b.columnGap);
    io.integer("RowCount", b.rowCount);
    io.text("Condition", b.condition);
    io.boolean("ReprintOnNewPage", b.reprintOnNewPage);
}

template <typename IO>
void mapPage(IO &io, ReportPage &p)
{
    io.text("Name", p.name);
    io.number("PaperWidth", p.paperWidth);
    io.number("PaperHeight", p.paperHeight);
    io.number("LeftMargin", p.leftMargin);
    io.number("RightMargin", p.rightMargin);
    io.number("TopMargin", p.topMargin);
    io.number("BottomMargin", p.bottomMargin);
    io.choice("Orientation", p.landscape, kOrientation);
    io.integer("Columns", p.columns);
    io.number("ColumnWidth", p.columnWidth);
}

template <typename IO>
void mapReport(IO &io, ReportTemplate &r)
{
    io.text("PrintOptions.Printer", r.printer);
    io.integer("PrintOptions.Copies", r.copies);
    io.text("ScriptText.Text", r.scriptText);
}

ReportObject readObject(const FrxNode &node, ObjectKind kind, int index)
{
    ReportObject o;
    o.kind = kind;
    AttrReader io(node);
    mapObject(io, o);
    if (o.dataSet.isEmpty())
        o.dataSet = node.attribute(QStringLiteral("DataSet"), QString());
    if (kind == ObjectKind::RichText)
        o.rtf = richEditRtf(node.attribute(QStringLiteral("PropData"), QString()));
    o.node = node;
    o.nodeIndex = index;
    return o;
}

ReportBand readBand(const FrxNode &node, BandKind kind, int index)
{
    ReportBand b;
    b.kind = kind;
    AttrReader io(node);
    mapBand(io, b);
    if (b.dataSet.isEmpty())
        b.dataSet = node.attribute(QStringLiteral("DataSet"), QString());
    for (int i = 0; i < node.children.size(); ++i)
        if (auto k = valueOfName(kObjectTags, node.children[i].tag))
            b.objects.append(readObject(node.children[i], *k, i));
    b.node = node;
    b.nodeIndex = index;
    return b;
}

ReportPage readPage(const FrxNode &node, int index)
{
    ReportPage p;
    AttrReader io(node);
    mapPage(io, p);
    for (int i = 0; i < node.children.size(); ++i)
        if (auto k = valueOfName(kBandTags, node.children[i].tag))
            p.bands.append(readBand(node.children[i], *k, i));
    p.node = node;
    p.nodeIndex = index;
    return p;
}

// Puts a written child back where it was read from, or appends a new one.
void placeChild(FrxNode &parent, int index, FrxNode child)
{
    if (index >= 0 && index < parent.children.size())
        parent.children[index] = std::move(child);
    else
        parent.children.append(std::move(child));
}

FrxNode writeObject(ReportObject o)
{
    FrxNode node = o.node;
    if (node.tag.isEmpty())
        node.tag = nameOfValue(kObjectTags, o.kind);
    AttrWriter io(node);
    mapObject(io, o);
    return node;
}

FrxNode writeBand(ReportBand b)
{
    FrxNode node = b.node;
    if (node.tag.isEmpty())
        node.tag = QString::fromLatin1(bandTag(b.kind));
    AttrWriter io(node);
    mapBand(io, b);
    for (const auto &o : b.objects)
        placeChild(node, o.nodeIndex, writeObject(o));
    return node;
}

FrxNode writePage(ReportPage p)
{
    FrxNode node = p.node;
    if (node.tag.isEmpty())
        node.tag = QStringLiteral("TfrxReportPage");
    AttrWriter io(node);
    mapPage(io, p);
    for (const auto &b : p.bands)
        placeChild(node, b.nodeIndex, writeBand(b));
    return node;
}

} // namespace

const char *bandTag(BandKind kind)
{
    for (const auto &[k, tag] : kBandTags)
        if (k == kind)
            return tag;
    return "";
}

TemplateLoadResult loadTemplate(const QByteArray &bytes)
{
    TemplateLoadResult result;
    FrxParseResult parsed = parseFrxXml(bytes);
    if (!parsed.root) {
        result.error = QStringLiteral("the template is not readable XML: ") + parsed.error;
        return result;
    }
    if (parsed.root->tag != QLatin1String("TfrxReport")) {
        result.error = QStringLiteral("the file is not a report template (root element %1)").arg(parsed.root->tag);
        return result;
    }
    ReportTemplate report;
    AttrReader io(*parsed.root);
    mapReport(io, report);
    const FrxNode &root = *parsed.root;
    for (int i = 0; i < root.children.size(); ++i)
        if (root.children[i].tag == QLatin1String("TfrxReportPage"))
            report.pages.append(readPage(root.children[i], i));
    report.node = root;
    result.report = std::move(report);
    return result;
}

TemplateLoadResult loadTemplateFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        TemplateLoadResult result;
        result.error = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        return result;
    }
    return loadTemplate(file.readAll());
}

QByteArray saveTemplate(const ReportTemplate &report)
{
    ReportTemplate r = report;
    FrxNode root = r.node;
    if (root.tag.isEmpty())
        root.tag = QStringLiteral("TfrxReport");
    AttrWriter io(root);
    mapReport(io, r);
    for (const auto &p : r.pages)
        placeChild(root, p.nodeIndex, writePage(p));
    return writeFrxXml(root);
}

bool saveTemplateFile(const ReportTemplate &report, const QString &path, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(saveTemplate(report)) < 0 || !file.commit()) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
