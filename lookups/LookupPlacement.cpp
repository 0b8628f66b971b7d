/*
 * Wires editors and grid columns to the host window's shared lookup panels. Each placement
 * connects the editor's popupRequested to a handler that fetches or makes the window's panel,
 * moves it into that editor's drop-down, opens it for the lookup and shows the drop-down. Grid
 * lookups do the same for every cell editor the column makes.
 */
#include "LookupPlacement.h"

#include "AA_OneQuery.h"
#include "AA_TwoQuery.h"
#include "GridView.h"
#include "PopupEdit.h"

#include <QTimer>

namespace {

const QString DropDownHint = QStringLiteral("下拉选择");

template <class Panel>
Panel *panelOf(QWidget *host, const QString &name)
{
    // The panel is found by object name among the host's descendants; only when none is found is a
    // new one made as a child of host.
    if (auto *panel = host->findChild<Panel *>(name))
        return panel;
    return new Panel(host);
}

// The editor shows names only: it is typed into through its panel.
void prepareEditor(PopupEdit *editor)
{
    // The placeholder is set only when the editor has none of its own.
    editor->setReadOnly(true);
    if (editor->placeholderText().isEmpty())
        editor->setPlaceholderText(DropDownHint);
}

// On every drop-down of edit: open (with the panel moved into edit's drop-down), then show.
template <class Open>
void onDropDown(PopupEdit *edit, Open open)
{
    // The edit is the connection's context, so the handler goes away with the edit; open is copied
    // into it.
    QObject::connect(edit, &PopupEdit::popupRequested, edit, [edit, open] {
        open(edit);
        edit->showPopup();
    });
}

} // namespace

TFrm_AA_OneQuery *OneColumnPanelOf(QWidget *host)
{
    return panelOf<TFrm_AA_OneQuery>(host, QStringLiteral("Frm_AA_OneQuery1"));
}

TFrm_AA_TwoQuery *TwoColumnPanelOf(QWidget *host)
{
    return panelOf<TFrm_AA_TwoQuery>(host, QStringLiteral("Frm_AA_TwoQuery1"));
}

void PlaceOneColumnLookup(const OneColumnLookup &lookup)
{
    if (lookup.editor) {
        prepareEditor(lookup.editor);
        onDropDown(lookup.editor, [lookup](PopupEdit *edit) {
            TFrm_AA_OneQuery *panel = OneColumnPanelOf(edit->window());
            // One panel serves all editors of a window; each drop-down moves it into its own popup
            // before opening it.
            edit->setSharedPopupWidget(panel, edit->window());
            panel->OpenOneColumnLookup(lookup);
        });
        return;
    }
    // A grid lookup needs its view, rows and name field; without them it only logs a warning.
    if (!lookup.view || !lookup.rows || lookup.nameField.isEmpty()) {
        qWarning("A grid lookup of %s lacks its grid, rows or name field", qPrintable(lookup.table));
        return;
    }
    // Cell editors are made later, so the view is checked through a QPointer at every drop-down.
    QPointer<GridView> view = lookup.view;
    lookup.view->setPopupEditor(lookup.nameField, [lookup, view](PopupEdit *cell) {
        cell->setReadOnly(true);
        onDropDown(cell, [lookup, view](PopupEdit *edit) {
            if (!view)
                return;
            TFrm_AA_OneQuery *panel = OneColumnPanelOf(view->window());
            edit->setSharedPopupWidget(panel, view->window());
            panel->OpenOneColumnLookup(lookup);
        });
        // A cell editor drops down as soon as it opens.
        QTimer::singleShot(0, cell, [cell] { emit cell->popupRequested(); });
    });
}

void PlaceTwoColumnLookup(const TwoColumnLookup &lookup)
{
    // Two-column lookups need an editor; there is no grid form for them here.
    if (!lookup.editor) {
        qWarning("A two-column lookup of %s has no editor", qPrintable(lookup.table));
        return;
    }
    prepareEditor(lookup.editor);
    onDropDown(lookup.editor, [lookup](PopupEdit *edit) {
        TFrm_AA_TwoQuery *panel = TwoColumnPanelOf(edit->window());
        edit->setSharedPopupWidget(panel, edit->window());
        panel->OpenTwoColumnLookup(lookup);
    });
}
