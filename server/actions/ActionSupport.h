#pragma once

#include "MemTable.h"
#include "Reply.h"
#include "Schema.h"
#include "Sessions.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class BudgetHold;
class Database;
struct ActionContext;

extern const QString NoRightText;           // the refusal of an action without its right
extern const QString NoAdministratorText;   // the refusal of an administrator's action
extern const QString NotBase64Text;         // the refusal of a file's content that is no Base64 text

// Administrators pass every test; an empty code is passed by administrators only.
bool hasRight(const Session &session, const QString &code);

// A table that clients may write (never a view); throws SqlError otherwise.
const Relation &writableTable(const Schema &schema, const QString &name);

// The refusal of a value that another row of the table already has in field.
QString duplicateText(const QString &field);

// The series a save of table numbers its new record from: the table's own, which the request's
// "billid" must name; refused (ActionRefusal) otherwise.
qint64 requestedSeries(const ActionContext &ctx, const Relation &table);

// One row of the system log (xt_log).
void writeLog(Database &db, int logFlag, qint64 billId, qint64 opId, const QDateTime &now, const QString &billCode,
              const QString &content);

// The reply of a write, given as its work ends inside its transaction: a request sent with a
// RequestGuid keeps it with the writes (replyOnCommit). Returns it.
Reply replyWithTheWrites(Reply reply);

// The name when it is a plain file name inside one of the server's folders, else empty.
QString fileNameOrEmpty(const QString &name);
// What a reply carrying a Base64 text of that length takes of the budget while it is made: the
// text, and the reply's JSON it is copied into.
qint64 base64ReplyRoom(qint64 base64Length);
// The file's bytes as Base64, its reply's room taken in the request's room before it is read
// (BudgetHold::grow throws when there is none); empty when it cannot be read.
QByteArray fileAsBase64(BudgetHold &room, const QString &path);

// A copy of a relation reduced to the named columns (in that order); its keys stay.
Relation restricted(const Relation &r, const QStringList &columns);

FieldDef intField(const QString &name);
