#pragma once

#include <QList>
#include <QString>

class MemTable;
class PopupEdit;

// An editor's drop-down lookup: the edit that shows the picked name and keeps its id, and the
// record's fields they come from.
struct LookupBinding {
    PopupEdit *edit = nullptr;
    QString idField;      // e.g. "unitid"
    QString nameField;    // e.g. "unitname"
};
using LookupBindings = QList<LookupBinding>;

// Each edit from the current row of record: the id as its key, the name as its text; a null
// id clears it. A field the record lacks clears the edit too.
void ShowLookups(const LookupBindings &bindings, const MemTable &record);
void ClearLookups(const LookupBindings &bindings);
