#pragma once

#include <QDateTime>
#include <QString>

class Database;
class FileModes;

// The demo account set's server print styles: the four factory templates and a second
// stock-in style. Their rows go into pr_printcfg, stamped as uploaded by the administrator
// at now; their templates are written into templatesDir, with the modes' file mode, where a file
// of that name is missing. Throws std::runtime_error when a template cannot be made or written.
void fillDemoPrintStyles(Database &db, const QString &templatesDir, const FileModes &modes, const QDateTime &now);
