#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

enum class WriteKind { Insert, Update, Delete };

// An update every operator may make without the table's update right: counters
// advanced by printing, personal settings.
struct FreeUpdate {
    QStringList columns;     // the update assigns these only
    QString right;           // code it needs instead; empty: none
    bool ownRowOnly = false; // only the operator's own row (the table's key is the operator's id)
};

// What the server allows on one table or view. Codes are "01" + module + action.
struct TablePolicy {
    QString name;
    QString module;                 // writes need its codes 03, 04, 05; empty: administrators only
    QString writeRight;             // one code for every write instead of the module's
    std::vector<FreeUpdate> freeUpdates;
    bool mnemonic = false;          // namecode holds the initials of name
};

// The policy of a table or view (case-insensitive); nullptr for one nobody but administrators uses.
const TablePolicy *tablePolicy(QStringView relation);
const std::vector<TablePolicy> &tablePolicies();

// The code needed to write the table; empty when only administrators may.
QString writeRightFor(QStringView table, WriteKind kind);
