/*
 * The two-column lookup panel for staff and company tables. OpenTwoColumnLookup sets the columns
 * and the popup size for the table and keeps the companion editors. PickedRow then fills those
 * editors from the chosen row. CanAdd and AddEntry resolve the table to its base table and open
 * the matching staff or company editor service.
 */
#include "AA_TwoQuery.h"

#include "GridView.h"
#include "MemTable.h"
#include "Messages.h"
#include "PopupEdit.h"
#include "Rights.h"

namespace {

// This is the popup height in editor mode. The width comes from TwoColumnLookupWidth for the
// table.
constexpr int PanelHeight = 260;

void setText(QLineEdit *edit, const MemTable &row, QStringView field)
{
    // A null edit is skipped. A row without the field clears the edit rather than leaving old
    // text.
    if (edit)
        edit->setText(row.hasField(field) ? row.fieldText(field) : QString());
}

} // namespace

TFrm_AA_TwoQuery::TFrm_AA_TwoQuery(QWidget *host) : LookupPanel(LookupKind::TwoColumn, host)
{
    setObjectName(QStringLiteral("Frm_AA_TwoQuery1"));
}

void TFrm_AA_TwoQuery::OpenTwoColumnLookup(const TwoColumnLookup &lookup)
{
    // These pointers outlive the call. PickedRow uses whatever the last open stored, null
    // included.
    contactPerson_ = lookup.contactPerson;
    phone_ = lookup.phone;
    address_ = lookup.address;
    departmentEditor_ = lookup.departmentEditor;
    Grid()->setColumns(TwoColumnLookupColumns(lookup.table));
    if (lookup.editor)
        lookup.editor->setPopupSize(QSize(TwoColumnLookupWidth(lookup.table), PanelHeight));
    Target target;
    target.editor = lookup.editor;
    // An empty field list becomes "*", so every field is read.
    OpenLookup(target, Source{lookup.table, lookup.keyField, lookup.fields.isEmpty() ? QStringLiteral("*") : lookup.fields,
                              lookup.extraCondition});
}

void TFrm_AA_TwoQuery::PickedRow(const MemTable &row)
{
    const QString table = CurrentSource().table;
    // Company rows fill the contact, phone and address edits. Each edit may be null.
    if (IsCompanyTable(table)) {
        setText(contactPerson_, row, u"linkman");
        setText(phone_, row, u"phone");
        setText(address_, row, u"adr");
    } else if (IsStaffTable(table) && departmentEditor_) {
        // A missing or null departmentid clears the department editor. Otherwise the id is set,
        // with the by_department name when present.
        const QVariant id = row.hasField(u"departmentid") ? row.fieldValue(u"departmentid") : QVariant();
        if (id.isNull())
            departmentEditor_->clearValue();
        else
            departmentEditor_->setValue(id, row.hasField(u"by_department") ? row.fieldText(u"by_department") : QString());
    }
}

bool TFrm_AA_TwoQuery::CanAdd(const Source &source) const
{
    // The check runs on the base table, so CanAdd and AddEntry agree for any table that resolves
    // to the same base.
    const QString base = TwoColumnLookupBaseTable(source.table);
    if (IsStaffTable(base))
        return bool(Services().admin.EditStaff);
    if (IsCompanyTable(base))
        return bool(Services().admin.EditCompany);
    return false;
}

void TFrm_AA_TwoQuery::AddEntry(QWidget *owner, RecordSink &sink)
{
    const QString base = TwoColumnLookupBaseTable(CurrentSource().table);
    const bool staff = IsStaffTable(base);
    if (!staff && !IsCompanyTable(base))
        return;
    // The right code and the refused directory named in the tip both follow from the staff or
    // company choice.
    if (!HasRight(staff ? QStringLiteral("0100303") : QStringLiteral("0100603"))) {
        ShowTip(RightRefusalText(RightMenuPath::BaseData, staff ? QStringLiteral("员工目录") : QStringLiteral("客户目录"),
                                 QStringLiteral("新增")),
                owner);
        return;
    }
    const auto &edit = staff ? Services().admin.EditStaff : Services().admin.EditCompany;
    // Mode 0 opens a new entry. If the service is unset, the right passes but nothing opens.
    if (edit)
        edit(owner, 0, sink);
}
