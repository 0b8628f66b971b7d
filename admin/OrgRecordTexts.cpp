/*
 * Builds the texts of the save requests for staff, customer and department records. Inserts get
 * field names and values; updates get the changed assignments; both get the condition that locates
 * the record, and updates also get a duplicate check. Staff and customer records share the
 * numbered layout (head fields, then the tablecode number, then the rest) and get insert or update
 * stamps. Departments use their plain field list without stamps.
 */
#include "OrgRecordTexts.h"
#include "TextHelpers.h"

#include "MemTable.h"

using F = FieldValue;

namespace {

QString numberCondition(const QString &number)
{
    // The duplicate test of a number: tablecode equal to the quoted number.
    return QStringLiteral("tablecode=") + QuotedSqlText(number);
}

} // namespace

SaveTexts NumberedInsertTexts(const NumberedFields &fields, const QDateTime &now, int opId)
{
    InsertLists lists;
    lists.add(fields.head);
    lists.add(fields.rest);
    // The stamps follow the record fields, and tablecode is the last name.
    AddInsertStamps(lists, now, opId);
    lists.names << QStringLiteral("tablecode");
    if (!fields.number.isEmpty())
        lists.values << QuotedSqlText(fields.number);
    SaveTexts texts;
    texts.fldname = lists.fldname();
    texts.fldcontent = lists.fldcontent();
    // The condition uses the number whether or not it is empty. billflag is 1 when no number was
    // typed and 0 otherwise.
    texts.condition = numberCondition(fields.number);
    texts.billflag = fields.number.isEmpty() ? 1 : 0;
    return texts;
}

SaveTexts NumberedUpdateTexts(const NumberedFields &fields, const MemTable &loaded, const QString &keyField,
                              qint64 recordId, const QDateTime &now, int opId)
{
    const FieldValue number = F::Text(QStringLiteral("tablecode"), fields.number);
    // tablecode sits between the head and the rest, in the same order the record's fields give.
    const QList<FieldValue> all = fields.head + QList<FieldValue>{number} + fields.rest;
    SaveTexts texts;
    // Only fields whose value differs from the loaded row are assigned. The update stamps follow,
    // and everything is joined by commas.
    texts.fldcontent = (ChangedAssignments(all, loaded) + UpdateStamps(now, opId)).join(u',');
    // The record is located by its key, for example staffid=15.
    texts.condition = keyField + u'=' + QString::number(recordId);
    // The number is checked for duplicates only when it changed. Otherwise checkfld is the key
    // below zero, such as staffid<0.
    texts.checkfld = FieldChanged(number, loaded) ? numberCondition(fields.number) : keyField + QStringLiteral("<0");
    return texts;
}

NumberedFields StaffRecord::fields() const
{
    return {{F::Text("name", name), F::Text("namecode", namecode)},
            tablecode,
            {F::Text("phone", phone), F::Date("birthday", birthday), F::Text("sex", sex), F::Text("place", place),
             F::Text("education", education), F::Text("professional", professional), F::Text("school", school),
             F::Text("job", job), F::Id("departmentid", departmentid), F::Date("entrydate", entrydate),
             F::Date("leavedate", leavedate), F::Text("idcard", idcard), F::Text("zip", zip), F::Text("adr", adr),
             F::Text("wxcode", wxcode), F::Text("e_mail", e_mail), F::Text("qq", qq), F::Text("remark", remark),
             F::Flag("useflag", useflag), F::Flag("loginflag_p", loginflag_p), F::Flag("loginflag_m", loginflag_m),
             F::Flag("gly_flag", gly_flag), F::Flag("ywy_flag", ywy_flag)}};
}

NumberedFields CompanyRecord::fields() const
{
    return {{F::Text("name", name), F::Text("namecode", namecode)},
            tablecode,
            {F::Text("phone", phone), F::Text("linkman", linkman), F::Id("companytypeid", companytypeid),
             F::Text("wxcode", wxcode), F::Text("zip", zip), F::Text("adr", adr), F::Text("url", url),
             F::Text("e_mail", e_mail), F::Text("qq", qq), F::Text("fax", fax), F::Text("taxno", taxno),
             F::Text("bankno", bankno), F::Text("bank", bank), F::Text("remark", remark), F::Flag("useflag", useflag)}};
}

QList<FieldValue> DepartmentRecord::fields() const
{
    return {F::Text("name", name),         F::Text("namecode", namecode), F::Text("controller", controller),
            F::Text("billmark", billmark), F::Text("remark", remark),     F::Flag("useflag", useflag)};
}

SaveTexts DepartmentInsertTexts(const DepartmentRecord &record)
{
    InsertLists lists;
    lists.add(record.fields(), true);
    SaveTexts texts;
    texts.fldname = lists.fldname();
    texts.fldcontent = lists.fldcontent();
    // The insert condition finds the department by its name.
    texts.condition = QStringLiteral("name=") + QuotedSqlText(record.name);
    return texts;
}

std::optional<SaveTexts> DepartmentUpdateTexts(const DepartmentRecord &record, const MemTable &loaded, qint64 recordId)
{
    // With no changed field there is nothing to send, and the caller gets no texts.
    const QStringList changed = ChangedAssignments(record.fields(), loaded);
    if (changed.isEmpty())
        return std::nullopt;
    SaveTexts texts;
    texts.fldcontent = changed.join(u',');
    texts.condition = QStringLiteral("departmentid=") + QString::number(recordId);
    // As with numbers, the name is checked only when it changed; otherwise the check is
    // departmentid<0.
    texts.checkfld = FieldChanged(F::Text("name", record.name), loaded) ? QStringLiteral("name=") + QuotedSqlText(record.name)
                                                                          : QStringLiteral("departmentid<0");
    return texts;
}
