#pragma once

#include "RecordTexts.h"

#include <QDateTime>

#include <optional>

// The save texts of one record: field and value lists (insert) or assignments (update), the
// duplicate test and, for an update, the check field.
struct SaveTexts {
    QString fldname;
    QString fldcontent;
    QString condition;
    QString checkfld;
    int billflag = 0;   // 1: the server numbers the record
};

// A record numbered by the server when its number is left empty: the fields before the
// number, the number (tablecode) and the fields after it, in the editor's order.
struct NumberedFields {
    QList<FieldValue> head;
    QString number;
    QList<FieldValue> rest;
};

// Insert: head and rest where not empty, the stamps, then "tablecode" last, its value only
// with a number. Update: changed fields of head, tablecode, rest, then the stamps; the check
// field is the new number when it changed, else keyField + "<0".
SaveTexts NumberedInsertTexts(const NumberedFields &fields, const QDateTime &now, int opId);
SaveTexts NumberedUpdateTexts(const NumberedFields &fields, const MemTable &loaded, const QString &keyField,
                              qint64 recordId, const QDateTime &now, int opId);

// A staff member as the editor's controls hold it.
struct StaffRecord {
    QString name, namecode, tablecode, phone;
    QDate birthday;
    QString sex, place, education, professional, school, job;
    qint64 departmentid = 0;
    QDate entrydate, leavedate;
    QString idcard, zip, adr, wxcode, e_mail, qq, remark;
    bool useflag = false, loginflag_p = false, loginflag_m = false, gly_flag = false, ywy_flag = false;

    NumberedFields fields() const;
};

// A customer as the editor's controls hold it.
struct CompanyRecord {
    QString name, namecode, tablecode, phone, linkman;
    qint64 companytypeid = 0;
    QString wxcode, zip, adr, url, e_mail, qq, fax, taxno, bankno, bank, remark;
    bool useflag = false;

    NumberedFields fields() const;
};

// A department: every field is sent on insert; the name is the unique field.
struct DepartmentRecord {
    QString name, namecode, controller, billmark, remark;
    bool useflag = false;

    QList<FieldValue> fields() const;
};
SaveTexts DepartmentInsertTexts(const DepartmentRecord &record);
// nullopt when nothing differs from loaded (nothing is sent).
std::optional<SaveTexts> DepartmentUpdateTexts(const DepartmentRecord &record, const MemTable &loaded, qint64 recordId);
