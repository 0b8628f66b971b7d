#pragma once

#include <QString>
#include <QStringList>

class MemTable;
class JsonObject;

// Change lists of one detail table, turned into SQL fragments for a save request.
// Process-wide: one save request is built at a time.
extern QStringList DeltaInsertList;   // five texts per inserted row
extern QStringList DeltaEditList;     // four texts per modified row
extern QStringList DeltaDeleteList;   // one text per deleted row
extern int DeltaInsertCount;
extern int DeltaEditCount;
extern int DeltaDeleteCount;
// Next "insertdata"/"editdata"/"deldata" number in the request being built.
extern int DeltaInsertSeq;
extern int DeltaEditSeq;
extern int DeltaDeleteSeq;

// Starts a request afresh: numbers to 0, lists and counts emptied.
void ResetDetailDelta();

// Fills the lists and counts from table's change log; table is not changed.
// Throws MemTableError when keyname is not a field of table.
void BuildDeltaTexts(const MemTable &table, const QString &keyname);

// BuildDeltaTexts, then adds "detailtbname"N, "insertcnt"N, "insertdata"k...,
// "editcnt"N, "editdata"k..., "delcnt"N, "deldata"k... to request; k runs on
// over the whole request.
void AddDetailDelta(const MemTable &table, JsonObject &request, int N, const QString &tablename,
                    const QString &keyname);
