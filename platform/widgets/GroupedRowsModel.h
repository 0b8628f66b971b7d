#pragma once

#include "GridColumn.h"

#include <QAbstractTableModel>
#include <QList>
#include <QPersistentModelIndex>
#include <QSet>
#include <QStringList>

#include <vector>

class MemTableModel;

// The rows a grid shows over a MemTableModel. Without grouping it passes the model's rows
// through one for one. Grouped by some columns (outermost first), the rows are ordered by the
// group values (groups ascending, rows keeping their order inside a group) and every group
// gets a group row before its rows ("caption : value" and the summaries shown in the group
// row) and, when a column has a group-footer summary, a footer row after them. Groups open
// expanded; a collapsed one shows its group row only, its rows and footer hidden, while its
// summaries and the footer's stay those of all its rows. A group closed stays closed while the
// rows change in place (an edit, a sort); a reload of the rows opens every group. Group and
// footer rows are not selectable.
class GroupedRowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role { RowKindRole = Qt::UserRole + 100, GroupLevelRole, GroupTextRole };
    enum class RowKind { Data, Group, Footer };

    explicit GroupedRowsModel(MemTableModel *source, QObject *parent = nullptr);

    // Columns of the source model, outermost first; empty: no grouping.
    void setGroupColumns(const QList<int> &columns);
    const QList<int> &groupColumns() const { return m_groupColumns; }
    bool isGrouped() const { return !m_groupColumns.isEmpty(); }

    RowKind rowKind(int row) const;
    int sourceModelRow(int row) const;      // -1 for group and footer rows
    int rowOfSourceModelRow(int sourceRow) const;
    int dataRowNumber(int row) const;       // 1-based among the data rows; 0 for the others
    QString groupText(int row) const;       // a group row's text

    bool isExpanded(int row) const;         // a group row's group is open; false for other rows
    // Opens or closes the group of a group row (rows shown after it are inserted or removed).
    void setExpanded(int row, bool expanded);
    // Opens the groups that hide a data row.
    void reveal(int sourceRow);
    // How many shown rows below a group row belong to its group (its rows, inner groups, footer).
    int shownRowsBelow(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    struct Group {
        int level = 0;
        int parent = -1;    // the group one level out
        int first = 0;      // range in m_sorted
        int end = 0;
        QString text;       // the group row's text, summaries included
        QStringList footer; // per column; empty when the group has no footer row
        QString key;        // its values, outermost first: what a closed group is known by
        bool expanded = true;
    };
    struct Row {
        RowKind kind = RowKind::Data;
        int index = 0;      // source model row for data rows, else the group
        int owner = -1;     // the group that must be open for the row to show
    };
    // The rows shown of m_allRows, as the groups' open state gives them.
    struct Shown {
        std::vector<Row> rows;
        std::vector<int> rowOfSource;
        std::vector<int> numbers;
    };

    // Sum, count and average of one column over one group's rows.
    struct Totals {
        double sum = 0;
        qint64 intSum = 0;
        qint64 count = 0;     // values that are not null
        bool number = false;
        bool integral = false;
        QVariant value(SummaryKind kind) const;
    };
    struct GroupTotals {
        int columns = 0;
        std::vector<Totals> cells;   // by group, then column
    };
    static bool addsUp(SummaryKind kind);

    void rebuild();
    void resetFromSource();
    Shown shownRows() const;
    void takeShown(Shown shown);
    bool groupShown(int group) const;
    void buildGroups();
    void distinctValues(int column, std::vector<int> &ids, std::vector<QVariant> &values, QStringList &texts) const;
    GroupTotals groupTotals(const std::vector<int> &groupAt) const;
    void summarise(Group &group, const GroupTotals &totals, int groupIndex) const;
    std::vector<int> tableRows(const Group &group) const;
    void beforeLayoutChange();
    void afterLayoutChange();

    MemTableModel *m_source;
    QList<int> m_groupColumns;
    std::vector<int> m_sorted;    // source model rows in group order
    std::vector<Group> m_groups;
    std::vector<Row> m_allRows;   // every row, as if all groups were open
    std::vector<Row> m_rows;      // the rows shown
    QSet<QString> m_closed;       // keys of the closed groups
    std::vector<int> m_rowOfSource;
    std::vector<int> m_numbers;   // data row number of each shown row
    QModelIndexList m_layoutBefore;
    std::vector<int> m_layoutSources;
};
