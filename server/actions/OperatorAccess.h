#pragma once

#include "Sessions.h"

#include <QHash>
#include <QStringView>

#include <functional>

class Database;

// The number that grows with every change of operators' rights and flags.
qint64 accessVersion(Database &db);

// The operator's access as stored; an unknown operator may not log in.
OperatorAccess readOperatorAccess(Database &db, qint64 staffId);

// Every operator's access, by staff id.
QHash<qint64, OperatorAccess> readAllOperatorAccess(Database &db);

// Runs work, one write of the session to table, in one transaction. When the table
// holds operators' access, the write may change administrator flags and rights rows
// only with right 0102603 (or as administrator), and never the session's own, and may not
// leave the system without an administrator who can log in; else it is rolled back and
// refused (ActionRefusal).
void writeGuardingAccess(const Session &session, Database &db, QStringView table, const std::function<void()> &work);
