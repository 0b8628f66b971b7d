/*
 * Runs the shared drop-down lookup panel: opening it for a target, reading its rows in the
 * background, searching and writing picks back. OpenLookup stores the target and source, sets the
 * starting pick and calls StartLoad; each read carries a generation number, and FinishLoad keeps
 * only the newest one's rows. SetLookupBusy brackets every read, freezing grid updates and the
 * search box. A pick goes through WriteTarget, which writes to an editor or to a grid's rows, and
 * then MoveOn, which closes the drop-down and moves on in the grid.
 */
#include "LookupPanel.h"

#include "ui_LookupPanel.h"

#include "GridHelpers.h"
#include "GridView.h"
#include "HttpClient.h"
#include "LoginState.h"
#include "MemTable.h"
#include "PopupEdit.h"
#include "RecordSink.h"
#include "Requests.h"
#include "Worker.h"

#include <QKeyEvent>
#include <QTableView>

struct LookupPanel::Private {
    Ui::LookupPanel ui;
    LookupKind kind = LookupKind::OneColumn;
    QPointer<QWidget> host;
    Target target;
    Source source;
    QString condition;
    QString pickedName;
    QVariant pickedId;
    bool busy = false;
    quint64 generation = 0;          // of the newest read; an older one's rows are dropped
    MemTable pop;                    // FDM_Pop
    std::unique_ptr<GridRecordSink> sink;
};

// The panel stays hidden until a drop-down shows it; its grid is bound to pop, and the search box
// takes focus and has its keys filtered.
LookupPanel::LookupPanel(LookupKind kind, QWidget *host) : QWidget(host), d(std::make_unique<Private>())
{
    d->ui.setupUi(this);
    d->kind = kind;
    d->host = host;
    hide();
    GridView *grid = d->ui.cxGrid1;
    ApplyGridStyles(*grid);
    grid->setTable(&d->pop);
    grid->setHeaderVisible(false);
    grid->setIndicatorWidth(35);
    grid->setAutoFitColumns(true);
    // The sink lands rows saved through Add into this grid, so they can be picked at once.
    d->sink = std::make_unique<GridRecordSink>(grid);
    ShowActivity(d->ui.AID_PopData, false);
    setFocusProxy(d->ui.Edit1);
    d->ui.Edit1->installEventFilter(this);
    connect(d->ui.SpBtSearch, &QAbstractButton::clicked, this, &LookupPanel::Search);
    connect(d->ui.SpBtClear, &QAbstractButton::clicked, this, &LookupPanel::Clear);
    connect(d->ui.SpBtClose, &QAbstractButton::clicked, this, &LookupPanel::Leave);
    connect(d->ui.SpBtAdd, &QAbstractButton::clicked, this, &LookupPanel::Add);
    connect(grid, &GridView::rowActivated, this, [this] { Pick(); });
}

LookupPanel::~LookupPanel() = default;

// Grid mode means no editor target, but rows to write into.
bool LookupPanel::LookupGridMode() const { return !d->target.editor && d->target.rows; }
QString LookupPanel::LookupTable() const { return d->source.table; }
QString LookupPanel::LookupKeyField() const { return d->source.keyField; }
QString LookupPanel::LookupCondition() const { return d->condition; }
QString LookupPanel::LookupPickedName() const { return d->pickedName; }
QVariant LookupPanel::LookupPickedId() const { return d->pickedId; }
bool LookupPanel::LookupBusy() const { return d->busy; }
MemTable &LookupPanel::FDM_Pop() const { return d->pop; }
GridView *LookupPanel::Grid() const { return d->ui.cxGrid1; }
QLineEdit *LookupPanel::SearchBox() const { return d->ui.Edit1; }
QAbstractButton *LookupPanel::AddButton() const { return d->ui.SpBtAdd; }
const LookupPanel::Source &LookupPanel::CurrentSource() const { return d->source; }
QWidget *LookupPanel::Host() const { return d->host; }

void LookupPanel::OpenLookup(const Target &target, const Source &source)
{
    // Busy is raised before the old rows are closed, so a search or pick that comes in before the
    // read starts is ignored.
    d->busy = true;
    d->ui.Edit1->clear();
    d->pop.close();
    d->target = target;
    d->source = source;
    // The starting pick is the editor's key, or the key field of the grid rows' current row when
    // they have one and the field exists; otherwise it is empty.
    if (target.editor)
        d->pickedId = target.editor->key();
    else if (target.rows && target.rows->recNo() >= 0 && target.rows->hasField(source.keyField))
        d->pickedId = target.rows->fieldValue(source.keyField);
    else
        d->pickedId = QVariant();
    d->condition = LookupAllRowsCondition();
    d->ui.SpBtClear->show();
    // Add is hidden for a source whose extra condition is exactly loginflag=1, whatever CanAdd
    // says.
    d->ui.SpBtAdd->setVisible(source.extraCondition != QLatin1String("loginflag=1") && CanAdd(source));
    StartLoad();
}

void LookupPanel::StartLoad()
{
    // Each read gets a new generation number, and FinishLoad drops rows from any read that is no
    // longer the newest.
    const quint64 generation = ++d->generation;
    SetLookupBusy(true);
    QPointer<LookupPanel> self(this);
    // The worker gets copies of everything it needs, and a QPointer to the panel, instead of
    // reaching into d.
    StartWorker([self, generation, table = LookupReadTable(d->source.table), fields = d->source.fields,
                 sort = d->source.keyField + QStringLiteral(" asc"),
                 condition = LookupReadCondition(d->condition, d->source.extraCondition)] {
        MemTable rows;
        HttpClient client;   // NHP_Pop
        const QString failure = PostGetPackData(rows, client, 1, table, fields, sort, 1, condition).failure;
        Synchronize(self, [&](LookupPanel *panel) { panel->FinishLoad(generation, rows, failure); });
    });
}

void LookupPanel::FinishLoad(quint64 generation, const MemTable &rows, const QString &failure)
{
    if (generation != d->generation)
        return;   // a newer read is on its way
    // A read that opened nothing leaves pop closed, so stale rows from an earlier read never stay.
    if (rows.isOpen())
        d->pop.copyFrom(rows);
    else
        d->pop.close();   // a failed read lists nothing
    // A failed read is said in the list itself: a message box would close the drop-down.
    d->ui.cxGrid1->setEmptyText(failure.isEmpty() ? NoDataText : failure);
    SetLookupBusy(false);
    emit RowsLoaded();
}

void LookupPanel::SetLookupBusy(bool busy)
{
    GridView *grid = d->ui.cxGrid1;
    d->busy = busy;
    if (busy) {
        // Grid updates pause during the read; when they resume, the first row becomes current so
        // that arrows and Ctrl+Enter have a row to act on.
        grid->beginUpdate();
    } else {
        grid->endUpdate();
        if (d->pop.isOpen() && d->pop.rowCount() > 0)
            grid->setCurrentRow(0);
    }
    ShowActivity(d->ui.AID_PopData, busy);
    // The search box is read-only while busy, so its text keeps matching the read in flight.
    d->ui.Edit1->setReadOnly(busy);
}

void LookupPanel::Search()
{
    if (d->busy)
        return;
    // Empty search text gives the all-rows condition again, so clearing the box and pressing Enter
    // lists everything.
    d->condition = LookupSearchCondition(d->kind, d->source.table, d->ui.Edit1->text());
    StartLoad();
}

void LookupPanel::Pick()
{
    if (d->busy)
        return;
    const MemTable &pop = d->pop;
    // Without an open list or a current row, the pick is empty and is still written, which clears
    // the target.
    if (!pop.isOpen() || pop.recNo() < 0) {
        d->pickedName.clear();
        d->pickedId = QVariant();
    } else {
        d->pickedName = pop.fieldText(u"name");
        d->pickedId = pop.fieldValue(d->source.keyField);
        // PickedRow is called only for a real row, before the target is written.
        PickedRow(pop);
    }
    WriteTarget(d->pickedName, d->pickedId);
    MoveOn();
}

void LookupPanel::Clear()
{
    WriteTarget(QString(), QVariant());
    Leave();
}

void LookupPanel::Leave()
{
    MoveOn();
}

void LookupPanel::WriteTarget(const QString &name, const QVariant &id)
{
    const Target &t = d->target;
    if (t.editor) {
        // An invalid or null id clears the editor instead of setting it.
        if (id.isValid() && !id.isNull())
            t.editor->setValue(id, name);
        else
            t.editor->clearValue();
        return;
    }
    // The grid cell's drop-down editor gets the name and is closed before the grid commits its
    // edit.
    if (PopupEdit *cell = Holder()) {
        cell->setText(name);   // the cell editor posts the same name when it closes
        cell->hidePopup();
    }
    if (t.view)
        t.view->commitEdit();
    // The grid rows get the pick after the view has committed, through WriteGridPick.
    if (t.rows)
        WriteGridPick(*t.rows, t.nameField, d->source.keyField, name, id);
}

void LookupPanel::MoveOn()
{
    const Target &t = d->target;
    // For an editor target, moving on only closes its drop-down; grid targets also commit and
    // advance.
    if (t.editor) {
        t.editor->hidePopup();
        return;
    }
    if (PopupEdit *cell = Holder())
        cell->hidePopup();
    if (t.view) {
        t.view->commitEdit();
        MoveOnInGrid(*t.view, t.nameField);
    }
}

PopupEdit *LookupPanel::Holder() const
{
    // The panel sits inside the drop-down's container, so the edit is its parent's parent; null
    // when that is not a PopupEdit.
    return qobject_cast<PopupEdit *>(parentWidget() ? parentWidget()->parentWidget() : nullptr);
}

void LookupPanel::Add()
{
    // The drop-down steps aside while the editor runs, and comes back with the new row.
    QPointer<PopupEdit> holder = Holder();
    if (holder)
        holder->hidePopup();
    AddEntry(this, *d->sink);
    if (holder)
        holder->showPopup();
}

bool LookupPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != d->ui.Edit1)
        return QWidget::eventFilter(watched, event);
    // A double click empties the box without starting a search.
    if (event->type() == QEvent::MouseButtonDblClick) {
        d->ui.Edit1->clear();
        return true;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Up and Down move the grid's current row while focus stays in the search box.
        d->ui.cxGrid1->moveCurrent(key->key() == Qt::Key_Down ? 1 : -1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Ctrl+Enter picks the current row; plain Enter searches.
        if (key->modifiers() & Qt::ControlModifier)
            Pick();
        else
            Search();
        return true;
    default:
        return false;
    }
}

void WriteGridPick(MemTable &rows, const QString &nameField, const QString &keyField, const QString &name,
                   const QVariant &id)
{
    if (!rows.isOpen())
        return;
    // With no current row a new row is appended; otherwise the current row is edited.
    if (rows.recNo() < 0)
        rows.append();
    else
        rows.edit();
    try {
        rows.setFieldValue(nameField, name);
        // An invalid id is stored as a null value.
        rows.setFieldValue(keyField, id.isValid() ? id : QVariant());
        rows.post();
    } catch (const MemTableError &e) {
        rows.cancel();
        qWarning("A lookup pick does not fit its grid's rows: %s", e.what());
    }
}

void MoveOnInGrid(GridView &view, const QString &nameField)
{
    view.setFocus();
    const QList<GridColumn> &columns = view.columns();
    int column = -1;
    // No break: with several matches (compared case-insensitively) the last one wins.
    for (int c = 0; c < columns.size(); ++c)
        if (columns[c].field.compare(nameField, Qt::CaseInsensitive) == 0)
            column = c;
    // E.g. nameField at column 2 of 5 opens the editor of column 3; at column 4, the last, the
    // current row moves down by one.
    if (column >= 0 && column + 1 < columns.size())
        view.editCurrentRow(column + 1);
    else
        view.moveCurrent(1);
}
