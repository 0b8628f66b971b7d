#pragma once

#include "LookupRequests.h"

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <memory>

class GridView;
class MemTable;
class PopupEdit;
class QAbstractButton;
class QLineEdit;
class RecordSink;

// The drop-down lookup panel that the one- and two-column panels share: one instance per host
// window, shown inside the drop-down of whichever editor dropped down last. Every drop-down
// opens it afresh for that editor; it then reads the first page of the table's rows in use
// (ordered by key), searches them on Enter, and writes a pick into the editor (its text and
// key) or into the current row of a grid's rows. Busy lasts from the open to the end of its
// read: a search or pick meanwhile is ignored, and only the newest read fills the rows.
class LookupPanel : public QWidget {
    Q_OBJECT
public:
    ~LookupPanel() override;

    // The panel's state, as its handlers leave it.
    bool LookupGridMode() const;
    QString LookupTable() const;
    QString LookupKeyField() const;
    QString LookupCondition() const;
    QString LookupPickedName() const;
    QVariant LookupPickedId() const;
    bool LookupBusy() const;
    MemTable &FDM_Pop() const;
    GridView *Grid() const;               // cxGrid1
    QLineEdit *SearchBox() const;         // Edit1
    QAbstractButton *AddButton() const;   // SpBtAdd

    void Search();   // SpBtSearchClick, Enter in the search box
    void Pick();     // PickLookupRow: Ctrl+Enter in the search box, Enter or a double click in the grid
    void Clear();    // SpBtClearClick: empties the target, then as Leave
    void Leave();    // SpBtCloseClick
    void Add();      // SpBtAddClick

signals:
    void RowsLoaded();   // a read has ended and the panel is no longer busy

protected:
    // Where picks go: an editor, or (editor null) the current row of rows shown in view.
    struct Target {
        QPointer<PopupEdit> editor;
        MemTable *rows = nullptr;
        QPointer<GridView> view;
        QString nameField;
    };
    struct Source {
        QString table;
        QString keyField;
        QString fields;
        QString extraCondition;
    };

    LookupPanel(LookupKind kind, QWidget *host);

    // Opens the panel for target (the editor's drop-down: OnInitPopup) and starts the read.
    void OpenLookup(const Target &target, const Source &source);
    // The further targets of a pick of the current row of FDM_Pop (two-column panel).
    virtual void PickedRow(const MemTable &) {}
    // "新增": the editor of a new entry (after its right test); it lands the saved row in
    // sink, the panel's grid, so that it can be picked at once, also when the save is answered
    // after the editor closed.
    virtual void AddEntry(QWidget *owner, RecordSink &sink) = 0;
    // Whether "新增" is offered for the open source.
    virtual bool CanAdd(const Source &source) const = 0;
    const Source &CurrentSource() const;
    QWidget *Host() const;

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void StartLoad();
    void FinishLoad(quint64 generation, const MemTable &rows, const QString &failure);
    void SetLookupBusy(bool busy);
    void WriteTarget(const QString &name, const QVariant &id);
    void MoveOn();
    PopupEdit *Holder() const;   // the edit whose drop-down shows the panel now

    struct Private;
    std::unique_ptr<Private> d;
};

// A pick in grid mode: name and id into the current row of rows (a new row when it has none),
// posted. A null id clears the pick. Nothing for rows that are not open; a field rows lacks is
// reported and leaves rows as they were.
void WriteGridPick(MemTable &rows, const QString &nameField, const QString &keyField, const QString &name,
                   const QVariant &id);
// After a pick in grid mode: the cell editor of the column after nameField's in the current
// row, or the next row when nameField's column is the last.
void MoveOnInGrid(GridView &view, const QString &nameField);
