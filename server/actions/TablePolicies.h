#pragma once

#include <QString>
#include <QSet>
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

// A column of another table that names rows of this one: such rows are not deleted.
struct RowUse {
    QString table;
    QString column;
    QString userWord;   // who uses them, for the refusal: "样品"
};

// Rows of another table that belong to a row of this one: they go with it, in the delete's
// transaction (attachments with their files, once it has committed).
struct OwnedRows {
    QString table;
    QString column;      // holds the owner's key
    QString condition;   // the server's own SQL that picks them among that table's rows; may be empty
    bool attachments = false;   // rows of aa_picfile, whose stored files go too
};

// What the server allows on one table or view. Codes are "01" + module + action.
struct TablePolicy {
    QString name;
    QString module;                 // writes need its codes 03, 04, 05; empty: administrators only
    QString writeRight;             // one code for every write instead of the module's
    std::vector<FreeUpdate> freeUpdates;
    QStringList counters;           // changed only by the exact increment "c=c+1", which is free
    bool mnemonic = false;          // namecode holds the initials of name
    bool holdsAccess = false;       // administrator flags or rights rows: writes are checked by what they change
    std::vector<RowUse> usedBy;     // deletes of rows still named there are refused
    std::vector<OwnedRows> owns;    // deleted with the row
    // Written through its own actions only, which keep its rules and its log: the generic
    // writes refuse it for everybody with this text.
    QString ownActionsOnly;
    bool tree = false;              // rows form a tree by parentid: a row with children is not deleted
    bool lookupSource = false;      // the drop-down lookups read its pages (their own page size)
    int logFlag = -1;               // writes leave operation log rows with this logflag; -1: none
    QString logNoun;                // what the log rows call a row: "样品"

    // Rows that belong to the operator in ownerWrites: only that operator changes or deletes
    // them (a counter's increment aside), and a new row must name its inserting operator.
    QString ownerWrites;
    bool administratorsWriteAll = false;   // with ownerWrites: administrators write every row
    // With ownerWrites: rows whose privateFlag is not 0 are read by their owner only, whatever
    // the reader's rights; duplicate tests look at the operator's own rows only.
    QString privateFlag;
    bool ownDuplicates = false;

    // Reads. Everything: administrators, or any of browseRights (empty: everybody).
    // Without: only lookupColumns of every row, or every column of the rows whose
    // ownerColumn is the operator; neither given: nothing.
    QStringList browseRights;
    QStringList lookupColumns;
    QString ownerColumn;
    // Rows of several kinds by kindColumn: without everything, the rows of each kind whose
    // browse rights the operator holds (any one of them).
    QString kindColumn;
    std::vector<std::pair<qint64, QStringList>> kindRights;
    // Rows whose confidentialFlag is not 0 are read only with confidentialRight (administrators
    // always); the others never see them.
    QString confidentialFlag;
    QString confidentialRight;
};

// The policy of a table or view (case-insensitive); nullptr for one nobody but administrators uses.
const TablePolicy *tablePolicy(QStringView relation);
const std::vector<TablePolicy> &tablePolicies();

// The code needed to write the table; empty when only administrators may.
QString writeRightFor(QStringView table, WriteKind kind);

// How much of a relation an operator may read.
struct ReadGrant {
    bool everything = false;
    QStringList lookupColumns;   // without everything: the columns of every row
    QString ownerColumn;         // without everything: the rows of the operator, every column
    QString kindColumn;          // without everything: the rows whose kindColumn is one of kinds
    QList<qint64> kinds;
};
// A relation without a policy is read by administrators only.
ReadGrant readGrantFor(QStringView relation, bool administrator, const QSet<QString> &rights);
