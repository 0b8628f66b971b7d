#pragma once

#include "DetailWrites.h"

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <vector>

class Database;
struct ActionContext;

// What a table's own check sees of one master save, inside its transaction,
// after the master row and its detail rows were written.
struct MasterSave {
    Database &db;
    const ActionContext &ctx;   // the request, its session and time
    qint64 masterId = 0;        // the key of the row written (a new row's own)
    bool inserted = false;
    size_t detailInserts = 0;   // over all detail blocks
    size_t detailEdits = 0;
    size_t detailDeletes = 0;
};

// The table-specific parts of the master-detail save "AA_EditMulit/"; whether
// and how its saves are logged is the table's policy (TablePolicies).
struct MasterDetailRule {
    QString masterTable;
    QString codeColumn;              // unique among the table's rows; numbered when empty on insert
    std::vector<DetailLink> details; // the only detail tables the save writes
    // Further checks of the table; throws ActionRefusal to refuse the whole save.
    void (*check)(MasterSave &save) = nullptr;
};

// The rule of a master table (case-insensitive); nullptr when the save does not take it.
const MasterDetailRule *masterDetailRule(QStringView table);
