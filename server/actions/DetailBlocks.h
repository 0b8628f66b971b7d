#pragma once

#include "JsonReply.h"

#include <QString>
#include <QStringList>

#include <vector>

// The change lists of a save request's detail blocks, as the client's AddDetailDelta writes
// them: per block N "detailtbname"N and the counts "insertcnt"N, "editcnt"N, "delcnt"N; the
// entries "insertdata"k, "editdata"k, "deldata"k numbered on over the whole request.
struct DetailInsert {
    QString fields;
    QString values;
};
struct DetailEdit {
    QString assignments;
    QString condition;   // "key=id"
};
struct DetailBlock {
    QString table;
    std::vector<DetailInsert> inserts;
    std::vector<DetailEdit> edits;
    QStringList deletes;   // conditions "key=id"
};

// Throws ActionRefusal when a count or an entry is missing or malformed.
std::vector<DetailBlock> readDetailBlocks(const JsonFields &body, int blockCount);

// The id of a condition "key=id" (spaces allowed); -1 when it has another form.
qint64 keyConditionId(const QString &condition, const QString &keyColumn);
