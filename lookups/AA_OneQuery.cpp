/*
 * The one-column lookup panel on LookupPanel. OpenOneColumnLookup turns a request into a Target
 * and Source for OpenLookup. CanAdd and AddEntry decide when "新增" is offered and run it: the
 * department table goes through the EditDepartment service, and other tables only through the
 * dictionary that DictionaryOfLookup finds.
 */
#include "AA_OneQuery.h"

#include "AA_BaseEdit1.h"
#include "Dictionaries.h"
#include "GridView.h"
#include "Messages.h"
#include "PopupEdit.h"
#include "Rights.h"

namespace {

// The comparison ignores case, so "AA_Department" also matches.
bool isDepartmentTable(const QString &table) { return table.compare(QLatin1String("aa_department"), Qt::CaseInsensitive) == 0; }

} // namespace

TFrm_AA_OneQuery::TFrm_AA_OneQuery(QWidget *host) : LookupPanel(LookupKind::OneColumn, host)
{
    setObjectName(QStringLiteral("Frm_AA_OneQuery1"));
    Grid()->setColumns(OneColumnLookupColumns());
}

void TFrm_AA_OneQuery::OpenOneColumnLookup(const OneColumnLookup &lookup)
{
    Target target;
    target.editor = lookup.editor;
    // Grid mode, with no editor, writes into the rows and view it was given, so only then are they
    // kept.
    if (!lookup.editor) {
        target.rows = lookup.rows;
        target.view = lookup.view;
        target.nameField = lookup.nameField;
    }
    const std::optional<Dictionary> dictionary = DictionaryOfLookup(lookup.table, lookup.extraCondition);
    // A dictionary found for the table gives the key field, which replaces lookup.keyField.
    Source source{lookup.table, dictionary ? dictionary->keyField : lookup.keyField, lookup.fields,
                  lookup.extraCondition};
    OpenLookup(target, source);
}

bool TFrm_AA_OneQuery::CanAdd(const Source &source) const
{
    // Offered only when the EditDepartment service is set.
    if (isDepartmentTable(source.table))
        return bool(Services().admin.EditDepartment);
    return DictionaryOfLookup(source.table, source.extraCondition).has_value();
}

void TFrm_AA_OneQuery::AddEntry(QWidget *owner, RecordSink &sink)
{
    const Source &source = CurrentSource();
    if (isDepartmentTable(source.table)) {
        if (!HasRight(QStringLiteral("0100203"))) {
            ShowTip(RightRefusalText(RightMenuPath::BaseData, QStringLiteral("部门目录"), QStringLiteral("新增")), owner);
            return;
        }
        // The right is checked first. If the service is unset, nothing opens and no tip is shown.
        if (Services().admin.EditDepartment)
            Services().admin.EditDepartment(owner, 0, sink);
        return;
    }
    const std::optional<Dictionary> dictionary = DictionaryOfLookup(source.table, source.extraCondition);
    if (!dictionary)
        return;
    if (!HasRight(QStringLiteral("0100103"))) {
        ShowTip(RightRefusalText(RightMenuPath::BaseData, QStringLiteral("系统字典"), QStringLiteral("新增")), owner);
        return;
    }
    // Mode 0 means a new entry, and the saved entry goes into the caller's sink.
    TFrm_AA_BaseEdit1 editor(*dictionary, 0, &sink, owner);
    editor.exec();
}
