#include "MediaPlugins.h"

#include <QCoreApplication>
#include <QLibrary>

QFunctionPointer PluginFunction(const char *plugin, const char *function, QString *error)
{
    QStringList tried;
    for (const QString &folder : {QCoreApplication::applicationDirPath(), QStringLiteral(MOX_PLUGIN_BUILD_DIR)}) {
        // A loaded library stays loaded: what it made may live as long as the program.
        QLibrary library(folder + QStringLiteral("/lib") + QLatin1String(plugin));
        if (library.load()) {
            if (const QFunctionPointer found = library.resolve(function))
                return found;
        }
        tried << library.errorString();
    }
    *error = tried.join(QStringLiteral("; "));
    return nullptr;
}
