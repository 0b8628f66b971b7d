#pragma once

#include "Schema.h"
#include "SqlTranslator.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class Database;
struct ActionContext;

// A detail table a master accepts, joined to the master row by linkColumn.
struct DetailLink {
    QString table;
    QString linkColumn;
};

// The change lists of one detail table of a save request, as the client's AddDetailDelta
// writes them, with the ids of edited and deleted lines read, and every change translated
// already: the write lock is taken for the writes alone.
struct DetailChanges {
    struct Edit {
        QString assignments;
        qint64 id = 0;
        sqlg::Fragment set;
        bool setsLink = false;               // assigns the link column: allowed only to its own master
        std::optional<qint64> linkValue;     // the integer it assigns there
    };
    struct Insert {
        QString fields;
        QString values;
        sqlg::Fragment insert;               // its last value is the master's key, bound by the write
    };
    const Relation *table = nullptr;
    QString linkColumn;
    std::vector<qint64> deletes;
    std::vector<Edit> edits;
    std::vector<Insert> inserts;

    size_t size() const { return deletes.size() + edits.size() + inserts.size(); }
};

// Detail tables N = 0, 1, ... while "detailtbname"N is given; the item numbers of "insertdata",
// "editdata" and "deldata" run on over the whole request. Only the tables of links are taken
// (masterTable names the owner in the refusal). Throws SqlError on malformed entries, and
// on changes the translator refuses (now stands for getdate()).
std::vector<DetailChanges> readDetailChanges(const ActionContext &ctx, const std::vector<DetailLink> &links,
                                             const QString &masterTable);

// Writes the changes of the lines of one master row in the caller's transaction: lines are
// deleted and edited only when they belong to that row (else ActionRefusal), and new lines
// always belong to it, whatever the client's list named.
void writeDetailChanges(Database &db, const DetailChanges &c, qint64 masterId);

// The id of a condition that must be exactly key=number; throws SqlError otherwise.
qint64 keyValue(const QString &text, const QString &key);
// The top-level items of a value list: commas inside strings and parentheses stay.
QStringList splitValueList(const QString &text);
// The names of an insert's field list.
QStringList columnNames(const QString &text);
