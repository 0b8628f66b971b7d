#include "ReportTemplate.h"

ReportObject *ReportTemplate::findObject(const QString &name)
{
    for (auto &page : pages)
        for (auto &band : page.bands)
            for (auto &object : band.objects)
                if (object.name.compare(name, Qt::CaseInsensitive) == 0)
                    return &object;
    return nullptr;
}

const ReportObject *ReportTemplate::findObject(const QString &name) const
{
    return const_cast<ReportTemplate *>(this)->findObject(name);
}
