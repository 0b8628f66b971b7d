/*
 * Looks things up in a loaded template's model. findObject searches objects by name.
 * subreportPages scans the kept nodes for sub-report elements, and printsAsPage uses that list to
 * decide whether a page prints on its own.
 */
#include "ReportTemplate.h"

ReportObject *ReportTemplate::findObject(const QString &name)
{
    // Pages are searched in order, each page's bands before its free objects. The first name that
    // matches, ignoring case, wins, so a duplicate name further on is never returned.
    for (auto &page : pages) {
        for (auto &band : page.bands)
            for (auto &object : band.objects)
                if (object.name.compare(name, Qt::CaseInsensitive) == 0)
                    return &object;
        for (auto &object : page.objects)
            if (object.name.compare(name, Qt::CaseInsensitive) == 0)
                return &object;
    }
    return nullptr;
}

const ReportObject *ReportTemplate::findObject(const QString &name) const
{
    // The const overload reuses the non-const search. The cast only removes const from this, and
    // the result goes back to the caller as const.
    return const_cast<ReportTemplate *>(this)->findObject(name);
}

// Sub-report objects are outside the subset: they stay among the kept children of bands and pages.
static void collectSubreportPages(const FrxNode &node, QStringList &out)
{
    // The search recurses through every child, so a sub-report nested under elements the model
    // does not know is still found.
    for (const auto &child : node.children) {
        if (child.tag == QLatin1String("TfrxSubreport")) {
            if (auto page = child.attribute(QStringLiteral("Page")); page && !page->isEmpty())
                out.append(*page);
        }
        collectSubreportPages(child, out);
    }
}

QStringList ReportTemplate::subreportPages() const
{
    QStringList out;
    for (const auto &page : pages) {
        collectSubreportPages(page.node, out);
        for (const auto &band : page.bands)
            collectSubreportPages(band.node, out);
    }
    return out;
}

bool ReportTemplate::printsAsPage(const ReportPage &page) const
{
    // The sub-report list is rebuilt on every call, which scans the whole template each time.
    return page.visible && !subreportPages().contains(page.name, Qt::CaseInsensitive);
}
