/*
 * Copies each lookup's id and name from the record's current row into its PopupEdit, or clears the
 * edits.
 */
#include "LookupBindings.h"

#include "MemTable.h"
#include "PopupEdit.h"

void ShowLookups(const LookupBindings &bindings, const MemTable &record)
{
    for (const LookupBinding &b : bindings) {
        // With no current row or a missing field, id stays invalid and the edit is cleared.
        const bool known = record.recNo() >= 0 && record.hasField(b.idField) && record.hasField(b.nameField);
        const QVariant id = known ? record.fieldValue(b.idField) : QVariant();
        if (id.isValid())
            b.edit->setValue(id, record.fieldText(b.nameField));
        else
            b.edit->clearValue();
    }
}

void ClearLookups(const LookupBindings &bindings)
{
    for (const LookupBinding &b : bindings)
        b.edit->clearValue();
}
