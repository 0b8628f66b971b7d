#include "TemplateSupport.h"

#include "TemplateFile.h"

#include <QRegularExpression>

#include <functional>

namespace {

struct Feature {
    const char *tag;        // element name, or its start when it ends with '*'
    const char *text;
};

const Feature kFeatures[] = {
    {"TfrxDialogPage", "dialog pages"},
    {"TfrxDMP*", "dot-matrix pages and objects"},
    {"TfrxCrossView", "cross-tabs"},
    {"TfrxDBCrossView", "cross-tabs"},
    {"TfrxSubreport", "sub-reports"},
    {"TfrxChartView", "charts"},
    {"TfrxBarcode2DView", "2D barcodes"},
    {"TfrxTableObject", "tables"},
    {"TfrxChild", "child bands"},
    {"TfrxOverlay", "overlay bands"},
    {"TfrxColumnHeader", "column headers and footers"},
    {"TfrxColumnFooter", "column headers and footers"},
    {"TfrxOLEView", "OLE objects"},
    {"TfrxGradientView", "gradients"},
};

// Elements the engine reads, and those that hold nothing printed: data components and their lists.
bool isHarmless(const QString &tag)
{
    return isKnownElement(tag) || tag == QLatin1String("TfrxDataPage") || tag == QLatin1String("TfrxRichView")
        || !tag.startsWith(QLatin1String("Tfrx"));
}

QString featureOf(const QString &tag)
{
    for (const auto &f : kFeatures) {
        const QLatin1String name(f.tag);
        const bool match = name.endsWith(QLatin1Char('*')) ? tag.startsWith(name.chopped(1)) : tag == name;
        if (match)
            return QString::fromLatin1(f.text);
    }
    return isHarmless(tag) ? QString() : QStringLiteral("objects of kind %1").arg(tag);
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
    static const QRegularExpression empty(QStringLiteral("^\\s*(begin\\s*end\\.?)?\\s*$"),
                                          QRegularExpression::CaseInsensitiveOption);
    return !empty.match(script).hasMatch();
}

class Survey {
public:
    void node(const FrxNode &n)
    {
        if (hasEventHandler(n))
            add(QStringLiteral("scripts (kept, never run)"));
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

    QStringList found() const { return found_; }

private:
    QStringList found_;
};

} // namespace

QStringList unsupportedFeatures(const ReportTemplate &report)
{
    Survey survey;
    if (hasScriptCode(report.scriptText))
        survey.add(QStringLiteral("scripts (kept, never run)"));
    if (report.node.attribute(QStringLiteral("DotMatrixReport"), QString()).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        survey.add(QStringLiteral("dot-matrix pages and objects"));
    survey.node(report.node);
    for (const auto &page : report.pages) {
        survey.node(page.node);
        for (const auto &o : page.objects)
            survey.node(o.node);
        for (const auto &band : page.bands) {
            survey.node(band.node);
            for (const auto &o : band.objects)
                survey.node(o.node);
        }
    }
    return survey.found();
}
