#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class Database;
class PasswordHasher;
struct Session;

// The staff-specific checks of the master-and-detail save ("AA_EditMulit/") of aa_staff with
// its rights rows (xt_authoritydetail), and of the deletion of staff. Each returns the refusal
// to send, empty when the write may go; all run inside the write's transaction.

// What a staff save changes, as its request says.
struct StaffSaveShape {
    qint64 staffId = 0;              // "m_tbid": the member saved; 0 for a new one
    bool insert = false;             // "updateflag" 1
    QString fldname;                 // insert: the field list
    QString fldcontent;              // insert: the values; update: the assignments
    int rightsInserted = 0;          // rights rows the detail block inserts
    int rightsDeleted = 0;           // rights rows the detail block deletes
};

// The administrator flag and the rights rows: only with right 0102603 or as administrator,
// and never on one's own record.
QString checkStaffAccessChange(const Session &session, const StaffSaveShape &save);

// staffIds are about to be deleted: never oneself, never the last administrator who can log in.
QString checkStaffDelete(const Session &session, Database &db, const QList<qint64> &staffIds);

// A new member's password is empty, stored as the hash of the empty text.
void storeEmptyPassword(Database &db, const PasswordHasher &hasher, qint64 staffId);

// Whether the save sets or changes the administrator flag (an insert with gly_flag 0 does not).
bool touchesAdministratorFlag(const StaffSaveShape &save);
