/*
 * Finds what a loaded template uses that the engine will not print as designed, and turns the
 * findings into one notice text. unsupportedFeatures first checks report-wide things: script text,
 * the dot-matrix flag and report variables. It then walks the report node, each page, and each
 * band, along with their objects, through a Survey. The Survey descends through every kept child
 * node and adds one text per feature. Texts are kept in first-seen order without duplicates, so
 * tags that share a text, such as the two crosstab tags, give one entry.
 */
#include "TemplateSupport.h"

#include "Barcode.h"
#include "FrxValues.h"
#include "TemplateFile.h"

#include <QRegularExpression>

#include <functional>

namespace {

struct Feature {
    const char *tag;        // element name, or its start when it ends with '*'
    // User text in UTF-8, turned into a QString by fromUtf8 when it matches.
    const char *text;
};

// Shared because two checks add it: the table below and the DotMatrixReport flag. Both give the
// same text, so add keeps it once.
const char *const kDotMatrix = "针式打印页面和对象";
// Added both for script code and for event handlers; one entry results whichever is found first.
const char *const kScripts = "脚本（保留，不运行）";

// Searched in order, and the first match wins; only the TfrxDMP entry is a prefix pattern.
const Feature kFeatures[] = {
    {"TfrxDialogPage", "对话框页"},
    {"TfrxDMP*", kDotMatrix},
    {"TfrxCrossView", "交叉表"},
    {"TfrxDBCrossView", "交叉表"},
    {"TfrxSubreport", "子报表"},
    {"TfrxChartView", "图表"},
    {"TfrxBarcode2DView", "二维码"},
    {"TfrxTableObject", "表格对象"},
    {"TfrxChild", "子区"},
    {"TfrxOverlay", "覆盖区"},
    {"TfrxColumnHeader", "分栏头和分栏尾"},
    {"TfrxColumnFooter", "分栏头和分栏尾"},
    {"TfrxOLEView", "OLE 对象"},
    {"TfrxGradientView", "渐变对象"},
};

// Elements the engine reads, and those that hold nothing printed: data components and their lists.
bool isHarmless(const QString &tag)
{
    // A child such as Highlights or Variables does not start with "Tfrx", so it names no feature.
    return isKnownElement(tag) || tag == QLatin1String("TfrxDataPage") || tag == QLatin1String("TfrxRichView")
        || !tag.startsWith(QLatin1String("Tfrx"));
}

QString featureOf(const QString &tag)
{
    for (const auto &f : kFeatures) {
        const QLatin1String name(f.tag);
        // For "TfrxDMP*", chopped(1) leaves "TfrxDMP", so a tag like "TfrxDMPMemoView" matches by
        // prefix; all other entries need the whole tag.
        const bool match = name.endsWith(QLatin1Char('*')) ? tag.startsWith(name.chopped(1)) : tag == name;
        if (match)
            return QString::fromUtf8(f.text);
    }
    // A Tfrx tag outside the table and not harmless is named by its own tag text, so each such tag
    // gives its own entry.
    return isHarmless(tag) ? QString() : QStringLiteral("%1 类型的对象").arg(tag);
}

bool hasEventHandler(const FrxNode &node)
{
    for (const auto &a : node.attributes)
        if (a.name.startsWith(QLatin1String("On")) && !a.value.isEmpty())
            return true;
    return false;
}

// Script text beyond the empty "begin end." the designer writes.
bool hasScriptCode(const QString &script)
{
    // Matches blank text or a lone "begin end" with an optional period in any case, e.g. "BEGIN\n
    // END." is not code but "begin x := 1; end." is. Static, so it is compiled once.
    static const QRegularExpression empty(QStringLiteral("^\\s*(begin\\s*end\\.?)?\\s*$"),
                                          QRegularExpression::CaseInsensitiveOption);
    return !empty.match(script).hasMatch();
}

bool isSet(const FrxNode &node, const QString &name)
{
    // Whitespace-only counts as unset.
    return !node.attribute(name, QString()).trimmed().isEmpty();
}

bool isFalse(const FrxNode &node, const QString &name)
{
    // Only a literal "false", in any case, is false; an absent attribute is not, so a background
    // picture counts as shown unless hidden.
    return node.attribute(name, QString()).compare(QLatin1String("false"), Qt::CaseInsensitive) == 0;
}

// A side of the frame drawn in a width of its own (the engine draws all sides in Frame.Width).
bool hasOwnSideWidth(const FrxNode &node)
{
    static const QRegularExpression side(QStringLiteral("^Frame\\.(Left|Top|Right|Bottom)Line\\.Width$"));
    // An absent Frame.Width reads as "1". A side is flagged only when it differs, e.g.
    // Frame.Width="2" with LeftLine.Width="2" passes, but "0.5" is flagged.
    const double common = parseFrxNumber(node.attribute(QStringLiteral("Frame.Width"), QStringLiteral("1")), 1);
    for (const auto &a : node.attributes)
        if (side.match(a.name).hasMatch() && parseFrxNumber(a.value, common) != common)
            return true;
    return false;
}

bool hasHighlight(const FrxNode &node)
{
    // Either a single condition attribute or a non-empty Highlights child counts.
    if (isSet(node, QStringLiteral("Highlight.Condition")))
        return true;
    for (const auto &child : node.children)
        if (child.tag == QLatin1String("Highlights") && !child.children.isEmpty())
            return true;
    return false;
}

// Report variables; names that start with a space are their categories.
QStringList variableNames(const FrxNode &report)
{
    QStringList names;
    // Only Variables children are read, e.g. " Totals" is skipped as a category while "Total" is
    // kept.
    for (const auto &child : report.children)
        if (child.tag == QLatin1String("Variables"))
            for (const auto &item : child.children)
                if (const QString name = item.attribute(QStringLiteral("Name"), QString());
                    !name.isEmpty() && !name.startsWith(QLatin1Char(' ')))
                    names.append(name);
    return names;
}

class Survey {
public:
    void node(const FrxNode &n)
    {
        // The node passed in is checked for attributes only; its own tag never goes through
        // featureOf, only the tags of its children do.
        attributes(n);
        for (const auto &child : n.children) {
            if (const QString f = featureOf(child.tag); !f.isEmpty())
                add(f);
            node(child);
        }
    }

    void add(const QString &feature)
    {
        if (!found_.contains(feature))
            found_.append(feature);
    }

    void object(const ReportObject &o)
    {
        // The bar type is part of the text, so each unsupported type gets its own entry.
        if (o.kind == ObjectKind::Barcode && !isSupportedBarType(o.barType))
            add(QStringLiteral("条码类型 %1（打印为红框）").arg(o.barType));
        node(o.node);
    }

    QStringList found() const { return found_; }

private:
    // What the engine skips of an element it reads.
    void attributes(const FrxNode &n)
    {
        if (hasEventHandler(n))
            add(QString::fromUtf8(kScripts));
        // Only report pages, with picture data set and not hidden by BackPictureVisible.
        if (n.tag == QLatin1String("TfrxReportPage") && isSet(n, QStringLiteral("BackPicture.PropData"))
            && !isFalse(n, QStringLiteral("BackPictureVisible")))
            add(QStringLiteral("页面背景图片"));
        if (isSet(n, QStringLiteral("Filter")))
            add(QStringLiteral("数据区的过滤条件（Filter）"));
        if (hasHighlight(n))
            add(QStringLiteral("条件高亮（Highlight）"));
        // An empty Align or "baNone" means no automatic alignment.
        if (const QString align = n.attribute(QStringLiteral("Align"), QString()); !align.isEmpty() && align != QLatin1String("baNone"))
            add(QStringLiteral("对象的自动对齐（Align）"));
        if (hasOwnSideWidth(n))
            add(QStringLiteral("边框各边不同的线宽"));
    }

    QStringList found_;
};

} // namespace

QStringList unsupportedFeatures(const ReportTemplate &report)
{
    Survey survey;
    // Report-wide checks come before the walk, so their texts lead the list.
    if (hasScriptCode(report.scriptText))
        survey.add(QString::fromUtf8(kScripts));
    if (report.node.attribute(QStringLiteral("DotMatrixReport"), QString()).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        survey.add(QString::fromUtf8(kDotMatrix));
    if (const QStringList names = variableNames(report.node); !names.isEmpty())
        survey.add(QStringLiteral("报表变量 %1（不计算，打印为空）").arg(names.join(QStringLiteral("、"))));
    survey.node(report.node);
    for (const auto &page : report.pages) {
        survey.node(page.node);
        for (const auto &o : page.objects)
            survey.object(o);
        for (const auto &band : page.bands) {
            survey.node(band.node);
            for (const auto &o : band.objects)
                survey.object(o);
        }
    }
    return survey.found();
}

QString templateNoticeText(const QStringList &features, const QStringList &loadNotes)
{
    QStringList parts;
    // Feature texts are joined with full-width semicolons after a lead-in; load notes form a
    // second part. The two parts are joined by a space, and the result is empty when both lists
    // are empty.
    if (!features.isEmpty())
        parts.append(QStringLiteral("此样式有以下内容不能按设计打印：") + features.join(QStringLiteral("；")) + QStringLiteral("。"));
    if (!loadNotes.isEmpty())
        parts.append(loadNotes.join(QStringLiteral("；")) + QStringLiteral("。"));
    return parts.join(QLatin1Char(' '));
}
