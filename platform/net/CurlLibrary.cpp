/*
 * Loads libcurl at run time, once per process, and hands out its functions as a table of pointers.
 * Curl runs load on its first call and keeps the result, either the table or a reason, for the
 * life of the process. A load that failed once is therefore never tried again.
 */
#include "CurlLibrary.h"

#include <QLibrary>

namespace {

struct Loaded {
    CurlLibrary functions{};
    QString error;   // empty once loaded
};

// Looks name up and stores it in into; the || chain in load stops at the first symbol that is
// absent, so the error names that function.
template <class Function>
bool resolve(QLibrary &library, const char *name, Function &into, QString &error)
{
    into = reinterpret_cast<Function>(library.resolve(name));
    if (!into)
        error = QStringLiteral("libcurl lacks %1").arg(QLatin1String(name));
    return into != nullptr;
}

Loaded load()
{
    Loaded loaded;
    // A loaded library stays loaded: handles kept by threads are cleaned up when those end.
    QLibrary library(QStringLiteral("curl"), 4);
    if (!library.load()) {
        loaded.error = QStringLiteral("Cannot load libcurl: ") + library.errorString();
        return loaded;
    }
    CurlLibrary &f = loaded.functions;
    CURLcode (*globalInit)(long) = nullptr;
    if (!resolve(library, "curl_global_init", globalInit, loaded.error)
        || !resolve(library, "curl_easy_init", f.easy_init, loaded.error)
        || !resolve(library, "curl_easy_cleanup", f.easy_cleanup, loaded.error)
        || !resolve(library, "curl_easy_reset", f.easy_reset, loaded.error)
        || !resolve(library, "curl_easy_setopt", f.easy_setopt, loaded.error)
        || !resolve(library, "curl_easy_perform", f.easy_perform, loaded.error)
        || !resolve(library, "curl_easy_getinfo", f.easy_getinfo, loaded.error)
        || !resolve(library, "curl_easy_strerror", f.easy_strerror, loaded.error)
        || !resolve(library, "curl_slist_append", f.slist_append, loaded.error)
        || !resolve(library, "curl_slist_free_all", f.slist_free_all, loaded.error))
        return loaded;
    // A failed initialisation leaves the table filled but the error set, so Curl still returns
    // null.
    if (const CURLcode code = globalInit(CURL_GLOBAL_DEFAULT); code != CURLE_OK)
        loaded.error = QStringLiteral("Cannot start libcurl: ") + QString::fromUtf8(f.easy_strerror(code));
    return loaded;
}

} // namespace

const CurlLibrary *Curl(QString *error)
{
    // A function-local static, so concurrent first calls run load only once.
    static const Loaded loaded = load();
    if (!loaded.error.isEmpty()) {
        if (error)
            *error = loaded.error;
        return nullptr;
    }
    return &loaded.functions;
}
