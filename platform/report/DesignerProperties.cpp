/*
 * Describes every editable property of report objects, bands and pages as tables of accessors, and
 * turns the panel's reads and writes into checked changes on the model. Each table row pairs a
 * PropertyDef with an applies predicate over the element's kind, a getter and a setter over one
 * member, and a numeric range. Listing filters a table with the predicate. Reading and writing
 * look up the first row with the key that applies, and a write passes the value through checked
 * before the setter runs. Lengths stay in the model's own unit; propertyText and propertyInput
 * convert to and from millimetres only at the panel's edge.
 */
#include "DesignerProperties.h"

#include "FrxValues.h"
#include "ReportData.h"

#include <cmath>
#include <functional>

namespace {

// The upper bound for every length and size unless a row sets its own max; positions in geometry
// also take its negative as their lower bound.
constexpr double kMaxSize = 1e5;   // pixels or millimetres: far beyond any paper

// One row of a property table. min and max are read only by checked, and only for Number, Integer
// and Choice, where a value outside [min, max] is refused before set runs.
template <class T>
struct Accessor {
    PropertyDef def;
    // Decides from the element whether the property is listed and may be read or written; for
    // objects and bands it looks only at the kind, and for pages it is always true.
    std::function<bool(const T &)> applies;
    std::function<QVariant(const T &)> get;
    std::function<void(T &, const QVariant &)> set;   // gets a value already checked
    double min = 0;
    double max = kMaxSize;
};

// Kinds of objects as bits, for which objects a property applies to.
unsigned bit(ObjectKind k) { return 1u << unsigned(k); }
// Each mask is an OR of 1 << kind, so every ObjectKind's number must stay below the bit width of
// unsigned for bit() to give distinct bits.
const unsigned kTextKinds = bit(ObjectKind::Memo) | bit(ObjectKind::SysMemo);
const unsigned kFramed = kTextKinds | bit(ObjectKind::Picture) | bit(ObjectKind::Barcode) | bit(ObjectKind::Shape)
    | bit(ObjectKind::CheckBox) | bit(ObjectKind::RichText);
// Line is the only kind in kAll outside kFramed: lines get frame colour and width but none of the
// per-side frame switches.
const unsigned kAll = kFramed | bit(ObjectKind::Line);
const unsigned kFonted = kTextKinds | bit(ObjectKind::Barcode);
const unsigned kFilled = kTextKinds | bit(ObjectKind::Barcode) | bit(ObjectKind::Shape);
const unsigned kRotated = kTextKinds | bit(ObjectKind::Barcode);
const unsigned kValued = bit(ObjectKind::Barcode) | bit(ObjectKind::CheckBox);
// The kinds offered dataSet and dataField: the text kinds, barcodes, checkboxes and pictures.
const unsigned kDataBound = kTextKinds | kValued | bit(ObjectKind::Picture);

// The predicate reads only the object's kind, which lets objectProperties test it on a probe
// object that has nothing else set.
std::function<bool(const ReportObject &)> kinds(unsigned mask)
{
    return [mask](const ReportObject &o) { return (mask & bit(o.kind)) != 0; };
}

// Binds a member path both ways: `m` gives a reference to the member.
template <class T, class V, class M>
void bind(Accessor<T> &a, M m)
{
    // The member-path lambdas take a non-const reference, so the getter casts constness away only
    // to reach the member, then builds a V from it; the setter converts the variant back with
    // value<V>().
    a.get = [m](const T &t) { return QVariant::fromValue(V(m(const_cast<T &>(t)))); };
    a.set = [m](T &t, const QVariant &v) { m(t) = v.value<V>(); };
}

// type may be LongText for multi-line fields; checked never looks at min or max for text rows.
template <class T, class M>
Accessor<T> text(const char *key, const QString &label, std::function<bool(const T &)> applies, M m,
                 PropertyType type = PropertyType::Text)
{
    Accessor<T> a{{QString::fromLatin1(key), label, type, {}}, applies, {}, {}};
    bind<T, QString>(a, m);
    return a;
}

// min defaults to 0 so sizes cannot go negative, and checked then gives a negative input its own
// message.
template <class T, class M>
Accessor<T> number(const char *key, const QString &label, std::function<bool(const T &)> applies, M m,
                   double min = 0, double max = kMaxSize)
{
    Accessor<T> a{{QString::fromLatin1(key), label, PropertyType::Number, {}}, applies, {}, {}, min, max};
    bind<T, double>(a, m);
    return a;
}

// Integer rows must name their range; checked also refuses fractions, e.g. 2.5 for rowCount.
template <class T, class M>
Accessor<T> integer(const char *key, const QString &label, std::function<bool(const T &)> applies, M m, double min,
                    double max)
{
    Accessor<T> a{{QString::fromLatin1(key), label, PropertyType::Integer, {}}, applies, {}, {}, min, max};
    bind<T, int>(a, m);
    return a;
}

template <class T, class M>
Accessor<T> boolean(const char *key, const QString &label, std::function<bool(const T &)> applies, M m)
{
    Accessor<T> a{{QString::fromLatin1(key), label, PropertyType::Bool, {}}, applies, {}, {}};
    bind<T, bool>(a, m);
    return a;
}

// An invalid QColor is an accepted value here and stands for no colour.
template <class T, class M>
Accessor<T> color(const char *key, const QString &label, std::function<bool(const T &)> applies, M m)
{
    Accessor<T> a{{QString::fromLatin1(key), label, PropertyType::Color, {}}, applies, {}, {}};
    bind<T, QColor>(a, m);
    return a;
}

// An enum shown as a list of labels; the value is the enum's own number.
template <class T, class E, class M>
Accessor<T> choice(const char *key, const QString &label, std::function<bool(const T &)> applies, M m,
                   const QStringList &labels)
{
    // The range 0 to labels.size()-1 makes checked refuse an index with no label, e.g. 4 for the
    // four hAlign labels, so the cast to E receives an index the list covers.
    Accessor<T> a{{QString::fromLatin1(key), label, PropertyType::Choice, labels}, applies, {}, {}, 0,
                  double(labels.size() - 1)};
    a.get = [m](const T &t) { return QVariant(int(m(const_cast<T &>(t)))); };
    a.set = [m](T &t, const QVariant &v) { m(t) = E(v.toInt()); };
    return a;
}

// A choice among fixed texts (barcode types), kept as the text.
template <class T, class M>
Accessor<T> textChoice(const char *key, const QString &label, std::function<bool(const T &)> applies, M m,
                       const QStringList &values)
{
    Accessor<T> a{{QString::fromLatin1(key), label, PropertyType::Choice, values}, applies, {}, {}, 0,
                  double(values.size() - 1)};
    // A stored text missing from values reads as index -1, which matches no label; set maps an
    // index back to its text, and values.value gives an empty string for an index it lacks.
    a.get = [m, values](const T &t) { return QVariant(int(values.indexOf(m(const_cast<T &>(t))))); };
    a.set = [m, values](T &t, const QVariant &v) { m(t) = values.value(v.toInt()); };
    return a;
}

template <class T>
Accessor<T> frameSide(const char *key, const QString &label, std::function<bool(const T &)> applies, int side)
{
    Accessor<T> a{{QString::fromLatin1(key), label, PropertyType::Bool, {}}, applies, {}, {}};
    // Each switch owns one bit of frame.sides: turning it on ORs the bit in and turning it off
    // masks it out, leaving the other sides as they were, e.g. sides 0b0101 with side 0b0100
    // turned off gives 0b0001.
    a.get = [side](const T &t) { return QVariant((t.frame.sides & side) != 0); };
    a.set = [side](T &t, const QVariant &v) { t.frame.sides = v.toBool() ? (t.frame.sides | side) : (t.frame.sides & ~side); };
    return a;
}

template <class T>
Accessor<T> fontStyle(const char *key, const QString &label, std::function<bool(const T &)> applies, int style)
{
    Accessor<T> a{{QString::fromLatin1(key), label, PropertyType::Bool, {}}, applies, {}, {}};
    // The same bit handling as frameSide, applied to font.style.
    a.get = [style](const T &t) { return QVariant((t.font.style & style) != 0); };
    a.set = [style](T &t, const QVariant &v) { t.font.style = v.toBool() ? (t.font.style | style) : (t.font.style & ~style); };
    return a;
}

// Only tags the definition; the value stays in the model's unit and propertyText and propertyInput
// do the conversion.
template <class T>
Accessor<T> inUnit(Accessor<T> a, PropertyUnit unit)
{
    a.def.unit = unit;
    return a;
}

// Geometry: a rect's parts, each written back through QRectF's setters.
Accessor<ReportObject> geometry(const char *key, const QString &label, int part)
{
    // Every kind gets geometry; part picks left, top, width or height, in that order.
    Accessor<ReportObject> a{{QString::fromLatin1(key), label, PropertyType::Number, {}}, kinds(kAll), {}, {}};
    a.get = [part](const ReportObject &o) {
        const QRectF &r = o.rect;
        const double v[] = {r.left(), r.top(), r.width(), r.height()};
        return QVariant(v[part]);
    };
    // moveLeft and moveTop shift the rect and keep its size, while setWidth and setHeight keep its
    // top-left corner, so editing one field never changes another.
    a.set = [part](ReportObject &o, const QVariant &v) {
        const double x = v.toDouble();
        switch (part) {
        case 0: o.rect.moveLeft(x); break;
        case 1: o.rect.moveTop(x); break;
        case 2: o.rect.setWidth(x); break;
        default: o.rect.setHeight(x); break;
        }
    };
    // Only positions may go below zero, down to -kMaxSize; widths and heights keep the lower bound
    // 0.
    if (part < 2)
        a.min = -kMaxSize;
    return a;
}

// The texts stored in barType; the panel's choice shows the index into this list.
const QStringList kBarTypes = {
    QStringLiteral("bcCode128"), QStringLiteral("bcCode128A"), QStringLiteral("bcCode128B"), QStringLiteral("bcCode128C"),
    QStringLiteral("bcCode39"), QStringLiteral("bcCode39Extended"), QStringLiteral("bcCodeEAN13"), QStringLiteral("bcCodeEAN8")};

// A font size in pixels, stored as the negative character height templates use.
Accessor<ReportObject> fontSize()
{
    // Range 1 to 4096 pixels. Typing 12 stores height -12, and a stored height of either sign
    // reads back as its absolute value.
    Accessor<ReportObject> a{{QStringLiteral("font.size"), QStringLiteral("字号(像素)"), PropertyType::Integer, {}},
                             kinds(kFonted), {}, {}, 1, 4096};
    a.get = [](const ReportObject &o) { return QVariant(std::abs(o.font.height)); };
    a.set = [](ReportObject &o, const QVariant &v) { o.font.height = -v.toInt(); };
    return a;
}

// Rotation in quarter turns, as the engine prints them.
Accessor<ReportObject> rotation()
{
    // The choice index maps to these degrees; a stored rotation missing from the list reads as
    // index 0, so the panel shows 0° for it.
    static const QList<int> degrees = {0, 90, 180, 270};
    Accessor<ReportObject> a{{QStringLiteral("rotation"), QStringLiteral("旋转"), PropertyType::Choice,
                              {QStringLiteral("0°"), QStringLiteral("90°"), QStringLiteral("180°"), QStringLiteral("270°")}},
                             kinds(kRotated), {}, {}, 0, 3};
    a.get = [](const ReportObject &o) { return QVariant(int(std::max<qsizetype>(0, degrees.indexOf(o.rotation)))); };
    a.set = [](ReportObject &o, const QVariant &v) { o.rotation = degrees.value(v.toInt()); };
    return a;
}

// Built once on the first call and kept for the program's life, so find can hand out pointers into
// it; the row order here is the order of rows in the panel.
const QVector<Accessor<ReportObject>> &objectAccessors()
{
    using O = ReportObject;
    static const QVector<Accessor<O>> table = {
        text<O>("name", QStringLiteral("名称"), kinds(kAll), [](O &o) -> QString & { return o.name; }),
        inUnit(geometry("left", QStringLiteral("左"), 0), PropertyUnit::PixelAsMillimetre),
        inUnit(geometry("top", QStringLiteral("上"), 1), PropertyUnit::PixelAsMillimetre),
        inUnit(geometry("width", QStringLiteral("宽"), 2), PropertyUnit::PixelAsMillimetre),
        inUnit(geometry("height", QStringLiteral("高"), 3), PropertyUnit::PixelAsMillimetre),
        boolean<O>("visible", QStringLiteral("可见"), kinds(kAll), [](O &o) -> bool & { return o.visible; }),
        text<O>("text", QStringLiteral("文本"), kinds(kTextKinds | kValued), [](O &o) -> QString & { return o.text; },
                PropertyType::LongText),
        boolean<O>("allowExpressions", QStringLiteral("计算[表达式]"), kinds(kTextKinds),
                   [](O &o) -> bool & { return o.allowExpressions; }),
        text<O>("expression", QStringLiteral("表达式"), kinds(kValued), [](O &o) -> QString & { return o.expression; }),
        text<O>("dataSet", QStringLiteral("数据集"), kinds(kDataBound), [](O &o) -> QString & { return o.dataSet; }),
        text<O>("dataField", QStringLiteral("数据字段"), kinds(kDataBound), [](O &o) -> QString & { return o.dataField; }),
        text<O>("font.name", QStringLiteral("字体"), kinds(kFonted), [](O &o) -> QString & { return o.font.name; }),
        fontSize(),
        fontStyle<O>("font.bold", QStringLiteral("粗体"), kinds(kFonted), FontBold),
        fontStyle<O>("font.italic", QStringLiteral("斜体"), kinds(kFonted), FontItalic),
        fontStyle<O>("font.underline", QStringLiteral("下划线"), kinds(kFonted), FontUnderline),
        color<O>("font.color", QStringLiteral("文字颜色"), kinds(kFonted), [](O &o) -> QColor & { return o.font.color; }),
        frameSide<O>("frame.left", QStringLiteral("左框线"), kinds(kFramed), FrameLeft),
        frameSide<O>("frame.top", QStringLiteral("上框线"), kinds(kFramed), FrameTop),
        frameSide<O>("frame.right", QStringLiteral("右框线"), kinds(kFramed), FrameRight),
        frameSide<O>("frame.bottom", QStringLiteral("下框线"), kinds(kFramed), FrameBottom),
        color<O>("frame.color", QStringLiteral("框线颜色"), kinds(kAll), [](O &o) -> QColor & { return o.frame.color; }),
        number<O>("frame.width", QStringLiteral("框线宽"), kinds(kAll), [](O &o) -> double & { return o.frame.width; }, 0, 100),
        color<O>("fill", QStringLiteral("填充色"), kinds(kFilled), [](O &o) -> QColor & { return o.fill; }),
        choice<O, HAlign>("hAlign", QStringLiteral("水平对齐"), kinds(kTextKinds), [](O &o) -> HAlign & { return o.hAlign; },
                          {QStringLiteral("左"), QStringLiteral("右"), QStringLiteral("居中"), QStringLiteral("两端")}),
        choice<O, VAlign>("vAlign", QStringLiteral("垂直对齐"), kinds(kTextKinds), [](O &o) -> VAlign & { return o.vAlign; },
                          {QStringLiteral("上"), QStringLiteral("下"), QStringLiteral("居中")}),
        boolean<O>("wordWrap", QStringLiteral("自动换行"), kinds(kTextKinds), [](O &o) -> bool & { return o.wordWrap; }),
        choice<O, StretchMode>("stretch", QStringLiteral("伸展"), kinds(kTextKinds),
                               [](O &o) -> StretchMode & { return o.stretch; },
                               {QStringLiteral("不伸展"), QStringLiteral("按实际高度"), QStringLiteral("按最大高度")}),
        choice<O, FormatKind>("format.kind", QStringLiteral("显示格式"), kinds(kTextKinds),
                              [](O &o) -> FormatKind & { return o.displayFormat.kind; },
                              {QStringLiteral("文本"), QStringLiteral("数字"), QStringLiteral("日期时间"), QStringLiteral("布尔")}),
        text<O>("format.string", QStringLiteral("格式串"), kinds(kTextKinds),
                [](O &o) -> QString & { return o.displayFormat.format; }),
        rotation(),
        textChoice<O>("barType", QStringLiteral("条码类型"), kinds(bit(ObjectKind::Barcode)),
                      [](O &o) -> QString & { return o.barType; }, kBarTypes),
        boolean<O>("showText", QStringLiteral("显示文字"), kinds(bit(ObjectKind::Barcode)),
                   [](O &o) -> bool & { return o.showText; }),
        boolean<O>("keepAspect", QStringLiteral("保持比例"), kinds(bit(ObjectKind::Picture)),
                   [](O &o) -> bool & { return o.keepAspect; }),
        boolean<O>("pictureStretched", QStringLiteral("缩放到框"), kinds(bit(ObjectKind::Picture)),
                   [](O &o) -> bool & { return o.pictureStretched; }),
        boolean<O>("diagonal", QStringLiteral("斜线"), kinds(bit(ObjectKind::Line)), [](O &o) -> bool & { return o.diagonal; }),
        choice<O, ShapeKind>("shape", QStringLiteral("形状"), kinds(bit(ObjectKind::Shape)),
                             [](O &o) -> ShapeKind & { return o.shape; },
                             {QStringLiteral("矩形"), QStringLiteral("圆角矩形"), QStringLiteral("椭圆"), QStringLiteral("三角形"),
                              QStringLiteral("菱形"), QStringLiteral("斜线 /"), QStringLiteral("斜线 \\")}),
        boolean<O>("checked", QStringLiteral("选中"), kinds(bit(ObjectKind::CheckBox)), [](O &o) -> bool & { return o.checked; }),
    };
    return table;
}

// An empty list means every band kind: bandKinds({}) applies to all bands, while {GroupHeader}
// applies to group headers only.
std::function<bool(const ReportBand &)> bandKinds(std::initializer_list<BandKind> list)
{
    const QVector<BandKind> set(list);
    return [set](const ReportBand &b) { return set.isEmpty() || set.contains(b.kind); };
}

const QVector<Accessor<ReportBand>> &bandAccessors()
{
    using B = ReportBand;
    // The predicate shared by the data-band rows: dataSet, columns, column width and column gap.
    const auto data = bandKinds({BandKind::MasterData, BandKind::DetailData});
    static const QVector<Accessor<B>> table = {
        text<B>("name", QStringLiteral("名称"), bandKinds({}), [](B &b) -> QString & { return b.name; }),
        inUnit(number<B>("height", QStringLiteral("高"), bandKinds({}), [](B &b) -> double & { return b.height; }),
               PropertyUnit::PixelAsMillimetre),
        boolean<B>("visible", QStringLiteral("可见"), bandKinds({}), [](B &b) -> bool & { return b.visible; }),
        text<B>("dataSet", QStringLiteral("数据集"), data, [](B &b) -> QString & { return b.dataSet; }),
        integer<B>("rowCount", QStringLiteral("行数(无数据集时)"), bandKinds({BandKind::MasterData}),
                   [](B &b) -> int & { return b.rowCount; }, 0, 1000000),
        integer<B>("columns", QStringLiteral("列数"), data, [](B &b) -> int & { return b.columns; }, 0, 1000),
        inUnit(number<B>("columnWidth", QStringLiteral("列宽"), data, [](B &b) -> double & { return b.columnWidth; }),
               PropertyUnit::PixelAsMillimetre),
        inUnit(number<B>("columnGap", QStringLiteral("列间距"), data, [](B &b) -> double & { return b.columnGap; }),
               PropertyUnit::PixelAsMillimetre),
        text<B>("condition", QStringLiteral("分组条件"), bandKinds({BandKind::GroupHeader}),
                [](B &b) -> QString & { return b.condition; }),
        boolean<B>("reprintOnNewPage", QStringLiteral("每页重印"), bandKinds({BandKind::Header, BandKind::GroupHeader}),
                   [](B &b) -> bool & { return b.reprintOnNewPage; }),
        boolean<B>("startNewPage", QStringLiteral("新起一页"), bandKinds({}), [](B &b) -> bool & { return b.startNewPage; }),
        boolean<B>("stretched", QStringLiteral("伸展"), bandKinds({}), [](B &b) -> bool & { return b.stretched; }),
    };
    return table;
}

const QVector<Accessor<ReportPage>> &pageAccessors()
{
    using P = ReportPage;
    const std::function<bool(const P &)> all = [](const P &) { return true; };
    // landscape is a two-label choice over a bool, index 0 being false and 1 true; paper sizes
    // have a minimum of 1 mm.
    static const QVector<Accessor<P>> table = {
        text<P>("name", QStringLiteral("名称"), all, [](P &p) -> QString & { return p.name; }),
        inUnit(number<P>("paperWidth", QStringLiteral("纸宽"), all, [](P &p) -> double & { return p.paperWidth; }, 1),
               PropertyUnit::Millimetre),
        inUnit(number<P>("paperHeight", QStringLiteral("纸高"), all, [](P &p) -> double & { return p.paperHeight; }, 1),
               PropertyUnit::Millimetre),
        choice<P, bool>("landscape", QStringLiteral("方向"), all, [](P &p) -> bool & { return p.landscape; },
                        {QStringLiteral("纵向"), QStringLiteral("横向")}),
        inUnit(number<P>("leftMargin", QStringLiteral("左边距"), all, [](P &p) -> double & { return p.leftMargin; }),
               PropertyUnit::Millimetre),
        inUnit(number<P>("rightMargin", QStringLiteral("右边距"), all, [](P &p) -> double & { return p.rightMargin; }),
               PropertyUnit::Millimetre),
        inUnit(number<P>("topMargin", QStringLiteral("上边距"), all, [](P &p) -> double & { return p.topMargin; }),
               PropertyUnit::Millimetre),
        inUnit(number<P>("bottomMargin", QStringLiteral("下边距"), all, [](P &p) -> double & { return p.bottomMargin; }),
               PropertyUnit::Millimetre),
        boolean<P>("visible", QStringLiteral("打印此页"), all, [](P &p) -> bool & { return p.visible; }),
    };
    return table;
}

template <class T>
QVector<PropertyDef> definitions(const QVector<Accessor<T>> &table, const T &element)
{
    // Keeps table order, so the panel lists properties in the order the table gives them.
    QVector<PropertyDef> out;
    for (const auto &a : table)
        if (a.applies(element))
            out.append(a.def);
    return out;
}

template <class T>
const Accessor<T> *find(const QVector<Accessor<T>> &table, const T &element, const QString &key)
{
    // Returns the first row whose key matches and that applies to this element; a known key on a
    // kind it does not fit gives nullptr, just like an unknown key.
    for (const auto &a : table)
        if (a.def.key == key && a.applies(element))
            return &a;
    return nullptr;
}

std::optional<double> numberOf(const QVariant &value)
{
    // Text is trimmed and goes through parseFrxNumber; other variants use QVariant's own
    // conversion, and ok tells whether it succeeded.
    if (value.typeId() == QMetaType::QString)
        return parseFrxNumber(value.toString().trimmed());
    bool ok = false;
    const double d = value.toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

// The value in the property's own form, or why it is not one.
QString checked(const PropertyDef &def, double min, double max, const QVariant &in, QVariant &out)
{
    // Returns an empty string on success, with out holding the converted value; when a message is
    // returned, out is not to be used.
    switch (def.type) {
    case PropertyType::Text:
    case PropertyType::LongText:
        out = in.toString();
        // Each table calls its name row "name", so this single test keeps objects, bands and pages
        // from getting a blank or all-space name.
        if (def.key == QLatin1String("name") && out.toString().trimmed().isEmpty())
            return QStringLiteral("名称不能为空");
        return {};
    case PropertyType::Bool:
        out = in.toBool();
        return {};
    case PropertyType::Color:
        out = in.value<QColor>();
        return {};
    case PropertyType::Number:
    case PropertyType::Integer:
    case PropertyType::Choice: {
        const auto n = numberOf(in);
        // Infinity and NaN are refused as not numbers before the range test, since NaN would pass
        // both the < and > comparisons.
        if (!n || !std::isfinite(*n))
            return QStringLiteral("%1：“%2”不是数字").arg(def.label, in.toString());
        // For frame.width (0 to 100), -1 gets the cannot-be-negative message and 150 the
        // must-be-between message; a range whose min is not 0 always gets the between message.
        if (*n < min || *n > max)
            return min == 0 && *n < 0 ? QStringLiteral("%1不能为负").arg(def.label)
                                      : QStringLiteral("%1须在 %2 到 %3 之间").arg(def.label).arg(min).arg(max);
        // Number keeps the double. Integer and Choice need a whole number and store it as int,
        // e.g. 3.0 passes as 3 and 2.5 is refused.
        if (def.type == PropertyType::Number)
            out = *n;
        else if (*n != std::floor(*n))
            return QStringLiteral("%1须是整数").arg(def.label);
        else
            out = int(*n);
        return {};
    }
    }
    return {};
}

template <class T>
QString setValue(const QVector<Accessor<T>> &table, T &element, const QString &key, const QVariant &value)
{
    // Nothing is written unless the key applies and checked passes, so a refused change leaves the
    // element as it was.
    const Accessor<T> *a = find(table, element, key);
    if (!a)
        return QStringLiteral("没有属性 %1").arg(key);
    QVariant v;
    const QString error = checked(a->def, a->min, a->max, value, v);
    if (error.isEmpty())
        a->set(element, v);
    return error;
}

template <class T>
QVariant getValue(const QVector<Accessor<T>> &table, const T &element, const QString &key)
{
    const Accessor<T> *a = find(table, element, key);
    // An unknown or inapplicable key reads as an invalid QVariant.
    return a ? a->get(element) : QVariant();
}

} // namespace

QVector<PropertyDef> objectProperties(ObjectKind kind)
{
    // A default object with only its kind set is enough, because every object row's applies test
    // reads only the kind.
    ReportObject probe;
    probe.kind = kind;
    return definitions(objectAccessors(), probe);
}

QVector<PropertyDef> bandProperties(BandKind kind)
{
    // The same probe approach as objectProperties; band predicates read only b.kind.
    ReportBand probe;
    probe.kind = kind;
    return definitions(bandAccessors(), probe);
}

// Every page row applies to every page, so a default page lists them all.
QVector<PropertyDef> pageProperties() { return definitions(pageAccessors(), ReportPage()); }

QVariant objectValue(const ReportObject &object, const QString &key) { return getValue(objectAccessors(), object, key); }
QVariant bandValue(const ReportBand &band, const QString &key) { return getValue(bandAccessors(), band, key); }
QVariant pageValue(const ReportPage &page, const QString &key) { return getValue(pageAccessors(), page, key); }

QString setObjectValue(ReportObject &object, const QString &key, const QVariant &value)
{
    return setValue(objectAccessors(), object, key, value);
}

QString setBandValue(ReportBand &band, const QString &key, const QVariant &value)
{
    return setValue(bandAccessors(), band, key, value);
}

QString setPageValue(ReportPage &page, const QString &key, const QVariant &value)
{
    return setValue(pageAccessors(), page, key, value);
}

QStringList designerDataSetNames()
{
    QStringList names;
    // Offers the names ReportData gives for indexes 0 up to kCount-1, in that order.
    for (int i = 0; i < ReportData::kCount; ++i)
        names.append(ReportData::standardName(i));
    return names;
}

QString dataFieldText(const QString &dataSet, const QString &field)
{
    // E.g. data set Orders and field Qty give [Orders."Qty"]; the field sits in double quotes and
    // the set name stays bare.
    return QStringLiteral("[%1.\"%2\"]").arg(dataSet, field);
}

namespace {

// Millimetres per pixel at 96 pixels to the inch and 25.4 mm to the inch: 96 px is 25.4 mm.
constexpr double kMmPerPx = 25.4 / 96.0;

QString trimmedNumber(double value)
{
    // Rounds to two decimals, then strips trailing zeros and a bare dot: 75.499 gives 75.50 and
    // then 75.5, and 100 gives 100.00 and then 100, because the loop stops at the dot and the
    // integer's own zeros stay.
    QString text = QString::number(std::round(value * 100) / 100, 'f', 2);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    // A small negative such as -0.001 rounds to minus zero, and its text would otherwise end as
    // -0.
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

} // namespace

QString propertyText(const PropertyDef &def, const QVariant &value)
{
    // Only numbers are formatted; every other type shows its variant's text.
    if (def.type != PropertyType::Number && def.type != PropertyType::Integer)
        return value.toString();
    const double v = value.toDouble();
    switch (def.unit) {
    // A unitless integer shows as stored, without rounding.
    case PropertyUnit::None: return def.type == PropertyType::Integer ? value.toString() : trimmedNumber(v);
    case PropertyUnit::Millimetre: return trimmedNumber(v) + QStringLiteral(" mm");
    // Pixels shown as millimetres: 96 px shows as 25.4 mm, and 100 px as 26.46 mm.
    case PropertyUnit::PixelAsMillimetre: return trimmedNumber(v * kMmPerPx) + QStringLiteral(" mm");
    }
    return value.toString();
}

QVariant propertyInput(const PropertyDef &def, const QString &typed)
{
    // Unitless input goes back as the typed text, and checked parses it when it is set.
    if (def.unit == PropertyUnit::None)
        return typed;
    QString number = typed.trimmed();
    // A trailing mm in any case is dropped, so "75.5 mm" and "75.5MM" give the same number.
    if (number.endsWith(QLatin1String("mm"), Qt::CaseInsensitive))
        number = number.chopped(2).trimmed();
    const std::optional<double> mm = parseFrxNumber(number);
    // Text that is not a number is passed on as typed, so checked reports it in the user's own
    // words.
    if (!mm)
        return typed;
    // Converts millimetres back to the model's pixels: 25.4 typed becomes 96 px.
    return def.unit == PropertyUnit::PixelAsMillimetre ? *mm / kMmPerPx : *mm;
}
