#pragma once

#include "GridColumn.h"

#include "MemTable.h"

#include <QAbstractTableModel>
#include <QCache>

#include <atomic>
#include <vector>

// Table model over a MemTable, reading its cells directly: rows are the table's rows in
// table order, or in the order of a sort or a filter (a list of row numbers, no copies).
// The model follows the table's changes by itself: posted values, added and removed rows and
// resets reach the views with the matching model signals. While the table is being refilled,
// possibly on another thread, detach() keeps the model from reading it and from following it;
// refresh() takes it up again. A row added to a sorted or filtered view shows at its end.
class MemTableModel : public QAbstractTableModel, private MemTableObserver {
    Q_OBJECT
public:
    enum Role { ValueRole = Qt::UserRole + 1, ImageRole };

    explicit MemTableModel(QObject *parent = nullptr);
    ~MemTableModel() override;

    void setTable(MemTable *table);
    MemTable *table() const { return m_table; }

    void setColumns(const QList<GridColumn> &columns);
    const QList<GridColumn> &columns() const { return m_columns; }
    int fieldOf(int column) const;      // the table's field index; -1 when it has no such field

    // Editable: cells of fields that are not read-only (and not pictures) take typed values and
    // check-box clicks, each posted to the table at once. A text that is not a value of the
    // field's type is refused, and valueRefused tells why; an empty one makes the value null
    // (an empty text for texts).
    void setEditable(bool editable);
    bool isEditable() const { return m_editable; }

    void detach();                      // shows no rows and reads nothing until refresh()
    bool isDetached() const { return m_detached; }
    void refresh();                     // reads the table afresh, keeping sort and filter

    // Rows whose shown text in any visible column contains the text, ignoring case.
    void setFilterText(const QString &text);
    QString filterText() const { return m_filter; }
    void clearSort();
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    int sourceRow(int row) const;       // table row of a model row
    int rowOf(int sourceRow) const;     // model row of a table row; -1 when filtered out

    QString displayText(int row, int column) const;
    Qt::Alignment alignmentOf(int column) const;   // the column's, else by its field's type
    QVariant footerValue(int column) const;
    QString footerText(int column) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

signals:
    // A typed text that setData refused, with the refusal's words.
    void valueRefused(const QModelIndex &index, const QString &refusal);

private:
    void tableChanged(const TableChange &change) override;
    void tableDestroyed() override;
    void followChange(const TableChange &change);
    void rowInserted(int sourceRow);
    void rowChanged(int sourceRow);
    void rowAboutToBeRemoved(int sourceRow);
    void rowRemoved(int sourceRow);
    bool readable() const;
    ColumnKind effectiveKind(int column) const;
    QString textOf(int sourceRow, int column) const;
    QPixmap imageOf(int sourceRow, int column) const;
    const ImageComboItem *comboItemOf(int sourceRow, int column) const;
    void resolveFields();
    void rebuildOrder();
    void sortOrderRows(std::vector<int> &rows) const;

    MemTable *m_table = nullptr;
    QList<GridColumn> m_columns;
    std::vector<int> m_fields;
    std::atomic_bool m_detached = false;   // read by the table's observer on the loading thread
    bool m_editable = false;
    bool m_ordered = false;            // m_order holds the rows; else table order
    int m_rows = 0;                    // rows shown in table order
    int m_removing = -1;               // model row between the two removal notices
    std::vector<int> m_order;
    QString m_filter;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    mutable QCache<quint64, QPixmap> m_images;
};
