#pragma once

#include "Settings.h"

#include <QDateTime>

class Database;
class PasswordHasher;

// Fills a freshly created database with a demo account set: an administrator and
// two operators with different rights, departments, the nine dictionaries,
// customers, samples with generated pictures, notices, notes, bills, print styles with
// their templates and a log.
void fillDemoData(Database &db, const ServerSettings &settings, const PasswordHasher &hasher, const QDateTime &now);
