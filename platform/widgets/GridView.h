#pragma once

#include "GridColumn.h"
#include "GridStyles.h"

#include <QFrame>
#include <QHash>
#include <QList>

#include <functional>

class GridFooter;
class GridTableView;
class GroupedRowsModel;
class MemTable;
class MemTableModel;
class PopupEdit;
class QTableView;

// A data-aware grid over a MemTable: run-time columns, an indicator column with row
// numbers under the caption "序号", footer summaries, a text drawn when there are no rows,
// sorting by a click on a header (unless turned off), multi-selection, editing and the shared styles.
// The grid's current row is the table's cursor row. Changes of the table show at once.
class GridView : public QFrame {
    Q_OBJECT
public:
    explicit GridView(QWidget *parent = nullptr);
    ~GridView() override;

    QTableView *view() const;
    MemTableModel *model() const { return m_model; }   // the table's rows as columns
    GroupedRowsModel *shownRows() const { return m_rows; }   // what the view shows

    void setTable(MemTable *table);
    MemTable *table() const;
    // New columns drop the grouping.
    void setColumns(const QList<GridColumn> &columns);
    void clearColumns() { setColumns({}); }
    const QList<GridColumn> &columns() const;
    // Groups the rows by these columns, outermost first; empty: no grouping.
    void setGroupColumns(const QList<int> &columns);
    QList<int> groupColumns() const;
    // Opens or closes the group of a group row (a shown row); closing a group that holds the
    // current row makes its group row current. A click on the group row's box, a double-click
    // on the row and the Left and Right keys on it do the same.
    void setGroupExpanded(int viewRow, bool expanded);

    // Between the two the grid shows nothing and never reads the table, which may be
    // refilled meanwhile on another thread; endUpdate() shows the table's rows.
    void beginUpdate();
    void endUpdate();
    bool isUpdating() const;
    void refresh() { endUpdate(); }   // reads the table afresh (its changes show by themselves)

    void setStyles(const GridStyles &styles);
    const GridStyles &styles() const { return m_styles; }
    void setEmptyText(const QString &text);
    QString emptyText() const { return m_emptyText; }
    bool showsEmptyText() const;

    void setIndicatorVisible(bool visible);
    void setIndicatorWidth(int pixels);
    void setHeaderVisible(bool visible);
    void setFooterVisible(bool visible);
    bool isFooterVisible() const { return m_footerVisible; }
    // The columns share the width in proportion to their own widths instead of keeping them.
    void setAutoFitColumns(bool fit);
    void setMultiSelect(bool multi);
    // Cells of fields that are not read-only take edits (typed, or a click on a check box), each
    // posted at once. A text that is no value of its field (letters in a number) is refused: a
    // tip at the cell says so in the words the server uses, and the editor stays open with the
    // text until it is mended or given up with Esc. Enter moves to the next cell.
    void setEditable(bool editable);
    bool isEditable() const;
    // An open cell editor posts its value and closes; false when the value was refused (the
    // editor stays open, the tip says why).
    bool commitEdit();
    // The cells of field edit in a PopupEdit; prepare gets each new one (its drop-down).
    void setPopupEditor(const QString &field, std::function<void(PopupEdit *editor)> prepare);
    // The cell editor of column when its field has a popup editor (prepared), else none.
    QWidget *createPopupEditor(int column, QWidget *parent) const;
    // Opens the cell editor of column (an index of columns()) in the current row.
    void editCurrentRow(int column);
    // Multi-select through check boxes: one in the indicator of every row, and one in the
    // indicator's header that ticks every row or none.
    void setCheckBoxSelect(bool on);
    bool isCheckBoxSelect() const { return m_checkBoxes; }
    void selectAllRows(bool select);
    void setSelectedRows(const QList<int> &tableRows);   // ticks these rows only; the current row stays
    bool allRowsSelected() const;
    void setRowHeight(int pixels);

    void clearSort();
    // A grid whose rows keep their order (the lines of a bill): a header click does not sort.
    void setSortable(bool sortable);
    void setFilterText(const QString &text);   // shows only rows containing the text
    int rowCount() const;                      // rows shown

    int currentRow() const;                    // table row; -1 when none
    void setCurrentRow(int tableRow);          // opens the groups that hide it
    bool moveCurrent(int delta);               // by shown rows; false at either end
    QList<int> selectedRows() const;           // table rows, in the order shown
    void focusFirstRow();
    QString footerText(int column) const;
    int rowNumber(int viewRow) const;          // the indicator's number; 0 for group rows
    int viewRowOf(int tableRow) const;         // -1 when not shown

signals:
    void currentRowChanged(int tableRow);
    void rowActivated(int tableRow);           // double click or Enter; Enter on no row gives -1

private:
    void applyColumnGeometry();
    void fitColumnsToWidth();
    int contentWidth(const GridColumn &column) const;
    void followTableCursor();
    void updateIndicatorWidth();
    void onCurrentChanged(const QModelIndex &current);
    int tableRowOf(const QModelIndex &index) const;
    void rowsChanged();

    friend class GridFooter;
    friend class GridTableView;

    MemTableModel *m_model;
    GroupedRowsModel *m_rows;
    mutable QStringList m_footerTexts;   // computed once per change of the rows
    mutable bool m_footerValid = false;
    bool m_checkBoxes = false;
    GridTableView *m_view;
    GridFooter *m_footer;
    GridStyles m_styles;
    QString m_emptyText;
    bool m_footerVisible = false;
    bool m_autoFit = false;
    int m_indicatorWidth = 35;
    QHash<QString, std::function<void(PopupEdit *)>> m_popupEditors;   // by lower-case field
};
