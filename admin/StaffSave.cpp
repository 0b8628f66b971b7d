/*
 * Builds the JSON body of a staff save. It holds the common fields, the aa_staff texts with
 * updateflag 1 for an insert or 2 for an update, and then the rows of delta for
 * xt_authoritydetail. fldname and billflag carry their values only on an insert and go as empty
 * and 0 on an update. The condition text is sent both as condition and as checkid.
 */
#include "StaffSave.h"

#include "DetailDelta.h"
#include "Requests.h"

JsonObject StaffSaveBody(const SaveTexts &texts, bool insert, qint64 recordId, const MemTable &delta)
{
    JsonObject body = CommonBody();
    body.add(QStringLiteral("updateflag"), insert ? QStringLiteral("1") : QStringLiteral("2"))
        .add(QStringLiteral("tbcnt"), QStringLiteral("1"))
        .add(QStringLiteral("tbname"), QStringLiteral("aa_staff"))
        .add(QStringLiteral("fldname"), insert ? texts.fldname : QString())
        .add(QStringLiteral("fldcontent"), texts.fldcontent)
        .add(QStringLiteral("condition"), texts.condition)
        .add(QStringLiteral("repeat"), QStringLiteral("员工编号"))
        .add(QStringLiteral("tbid"), QStringLiteral("staffid"))
        .add(QStringLiteral("checkid"), texts.condition)
        .add(QStringLiteral("checkfld"), texts.checkfld)
        .add(QStringLiteral("m_tbid"), recordId)
        .add(QStringLiteral("billflag"), insert ? texts.billflag : 0)
        .add(QStringLiteral("billid"), QStringLiteral("3"))
        .add(QStringLiteral("referbillid"), QStringLiteral("0"));
    // Called right before AddDetailDelta for each body built, with xt_authoritydetail keyed by
    // authoritydetailid.
    ResetDetailDelta();
    AddDetailDelta(delta, body, 0, QStringLiteral("xt_authoritydetail"), QStringLiteral("authoritydetailid"));
    return body;
}
