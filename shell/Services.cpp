#include "Services.h"

#include <vector>

namespace {

// Every entry point, in the order the services were built.
std::vector<const ServiceEntryState *> &AllEntries()
{
    static std::vector<const ServiceEntryState *> entries;
    return entries;
}

} // namespace

ServiceEntryState::ServiceEntryState(const char *name)
    : name_(name)
{
    AllEntries().push_back(this);
}

ClientServices &Services()
{
    static ClientServices services;
    return services;
}

QStringList UnboundServiceEntries()
{
    Services();   // builds the entries
    QStringList names;
    for (const ServiceEntryState *entry : AllEntries())
        if (!entry->filled() && !entry->disabled())
            names << entry->name();
    return names;
}
