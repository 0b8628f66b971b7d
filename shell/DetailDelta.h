#pragma once

#include <QString>
#include <QStringList>

#include <functional>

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

// A save refused because a line it changes or deletes is no longer the record's (another operator
// deleted it; the server names the line by its id), as the user reads it: "第" + number + "行（" +
// code + "）已被其他操作员修改或删除，请重新打开单据后再保存！", number being shownNumber of the
// line's row in lines and code its codeField. msg as it is for any other answer, and for a line
// that lines no longer holds.
QString SavedLineGoneText(const QString &msg, const MemTable &lines, const QString &keyField, const QString &codeField,
                          const std::function<int(int row)> &shownNumber);
