/*
 * Sits between a MemTableModel and a view, either passing its rows through one for one or
 * arranging them into groups with group and footer rows. Signals of the source lead to rebuild(),
 * which, when grouped, runs buildGroups(): it ranks the distinct values of each group column,
 * sorts the rows by those ranks, lays out every group, data and footer row in m_allRows, and
 * computes each group's summaries. shownRows() then drops the rows of closed groups to give
 * m_rows, m_rowOfSource and m_numbers. m_closed keeps closed groups by their value key across
 * rebuilds; only a source reset or new group columns empty it. While grouped, an insert, removal
 * or data change of the source becomes a full reset.
 */
#include "GroupedRowsModel.h"

#include "GridSummary.h"
#include "MemTable.h"
#include "MemTableModel.h"

#include <QCollator>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <numeric>
#include <string_view>
#include <unordered_map>

namespace {

// Byte arrays count as text too, so they are ordered by the collator rather than by
// QVariant::compare.
bool isTextValue(const QVariant &v) {
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray;
}

// The order of group values: nulls first, then numbers and dates by value, texts by the
// Chinese collation.
std::vector<int> rankValues(const std::vector<QVariant> &values, const QStringList &texts) {
    // Sorts the indexes of the distinct values and returns each value's position in that order.
    // For values {5, null, 2} the order is {1, 2, 0}, so the ranks are {2, 0, 1}.
    QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
    // Runs of digits compare by their value, so "9" comes before "10".
    collator.setNumericMode(true);
    std::vector<int> order(values.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const QVariant &x = values[size_t(a)], &y = values[size_t(b)];
        // Two nulls compare equal, which keeps the stable sort's order of first appearance.
        const bool nx = !x.isValid() || x.isNull(), ny = !y.isValid() || y.isNull();
        if (nx || ny)
            return nx && !ny;
        // Two values that QVariant cannot order, such as values of unrelated types, fall through
        // to their display texts.
        if (!isTextValue(x) && !isTextValue(y)) {
            const QPartialOrdering order = QVariant::compare(x, y);
            if (order != QPartialOrdering::Unordered)
                return order == QPartialOrdering::Less;
        }
        return collator.compare(texts[a], texts[b]) < 0;
    });
    // Inverts the permutation: rank[v] is where value v landed in the order.
    std::vector<int> rank(values.size());
    for (size_t i = 0; i < order.size(); ++i)
        rank[size_t(order[i])] = int(i);
    return rank;
}

} // namespace

GroupedRowsModel::GroupedRowsModel(MemTableModel *source, QObject *parent)
    : QAbstractTableModel(parent), m_source(source) {
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(source, &QAbstractItemModel::modelReset, this, [this] {
        m_closed.clear();   // rows loaded afresh: their groups open
        rebuild();
        endResetModel();
    });
    // Begins an insert only when ungrouped; when grouped, rowsInserted resets instead, because a
    // new row may land in any group. Both handlers test isGrouped(), so the begin and end calls
    // stay paired.
    connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this, [this](const QModelIndex &, int first, int last) {
        if (!isGrouped())
            beginInsertRows({}, first, last);
    });
    connect(source, &QAbstractItemModel::rowsInserted, this, [this] {
        if (!isGrouped()) {
            rebuild();
            endInsertRows();
        } else {
            resetFromSource();
        }
    });
    connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex &, int first, int last) {
        if (!isGrouped())
            beginRemoveRows({}, first, last);
    });
    connect(source, &QAbstractItemModel::rowsRemoved, this, [this] {
        if (!isGrouped()) {
            rebuild();
            endRemoveRows();
        } else {
            resetFromSource();
        }
    });
    connect(source, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) {
                if (isGrouped()) {   // the row may belong to another group now
                    resetFromSource();
                    return;
                }
                // Ungrouped rows match the source one for one, so the same rows and columns are
                // passed on.
                emit dataChanged(index(topLeft.row(), topLeft.column()), index(bottomRight.row(), bottomRight.column()),
                                 roles);
            });
    // A sort of the source is a layout change, not a reset, so m_closed survives and closed groups
    // stay closed.
    connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { beforeLayoutChange(); });
    connect(source, &QAbstractItemModel::layoutChanged, this, [this] { afterLayoutChange(); });
    connect(source, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
    // Sizes m_rowOfSource for the rows the source already holds.
    rebuild();
}

void GroupedRowsModel::setGroupColumns(const QList<int> &columns) {
    // The closed keys are cleared because they are made of values from the old group columns.
    beginResetModel();
    m_groupColumns = columns;
    m_closed.clear();
    rebuild();
    endResetModel();
}

void GroupedRowsModel::resetFromSource() {
    beginResetModel();
    rebuild();
    endResetModel();
}

// A sort of the source keeps the views' current row and selection on their rows.
void GroupedRowsModel::beforeLayoutChange() {
    emit layoutAboutToBeChanged();
    // Each persistent index is remembered by its table row, not its model row, since the sort
    // moves model rows. Group and footer rows have no table row and are stored as -1.
    m_layoutBefore = persistentIndexList();
    m_layoutSources.clear();
    for (const QPersistentModelIndex &index : m_layoutBefore) {
        const int row = sourceModelRow(index.row());
        m_layoutSources.push_back(row < 0 ? -1 : m_source->sourceRow(row));
    }
}

void GroupedRowsModel::afterLayoutChange() {
    rebuild();
    QModelIndexList from, to;
    for (size_t i = 0; i < m_layoutSources.size(); ++i) {
        // Maps the remembered table row to its new model row and then to its shown row. A row that
        // is gone or not shown gets an invalid index.
        const int modelRow = m_layoutSources[i] < 0 ? -1 : m_source->rowOf(m_layoutSources[i]);
        const int row = modelRow < 0 ? -1 : rowOfSourceModelRow(modelRow);
        from << m_layoutBefore[int(i)];
        to << (row < 0 ? QModelIndex() : index(row, m_layoutBefore[int(i)].column()));
    }
    changePersistentIndexList(from, to);
    m_layoutBefore.clear();
    m_layoutSources.clear();
    emit layoutChanged();
}

// When ungrouped, m_rows stays empty and m_rowOfSource is the identity; rowCount() then reads the
// size of m_rowOfSource.
void GroupedRowsModel::rebuild() {
    m_groups.clear();
    m_allRows.clear();
    m_rows.clear();
    m_sorted.clear();
    m_numbers.clear();
    const int count = m_source->rowCount();
    m_rowOfSource.assign(size_t(count), -1);
    if (!isGrouped()) {
        for (int r = 0; r < count; ++r)
            m_rowOfSource[size_t(r)] = r;
        return;
    }
    buildGroups();
    takeShown(shownRows());
}

// A data row keeps its number while groups before it close: the numbers count every data row.
GroupedRowsModel::Shown GroupedRowsModel::shownRows() const {
    // Numbers count hidden data rows too. With group A (two rows) closed and group B holding one
    // row, B's row shows the number 3.
    Shown shown;
    shown.rowOfSource.assign(size_t(m_source->rowCount()), -1);
    std::vector<char> open(m_groups.size());
    for (size_t g = 0; g < m_groups.size(); ++g) {
        const Group &group = m_groups[g];
        // One forward pass is enough because buildGroups adds a parent before its inner groups, so
        // open[parent] is already known.
        open[g] = group.expanded && (group.parent < 0 || open[size_t(group.parent)]);
    }
    int number = 0;
    for (const Row &row : m_allRows) {
        if (row.kind == RowKind::Data)
            ++number;
        // A group row's owner is its parent group, so a closed group still shows its own row. A
        // footer's owner is its group, so the footer hides with the rows. Top-level group rows,
        // with owner -1, always show.
        if (row.owner >= 0 && !open[size_t(row.owner)])
            continue;
        if (row.kind == RowKind::Data)
            shown.rowOfSource[size_t(row.index)] = int(shown.rows.size());
        shown.numbers.push_back(row.kind == RowKind::Data ? number : 0);
        shown.rows.push_back(row);
    }
    return shown;
}

void GroupedRowsModel::takeShown(Shown shown) {
    m_rows = std::move(shown.rows);
    m_rowOfSource = std::move(shown.rowOfSource);
    m_numbers = std::move(shown.numbers);
}

bool GroupedRowsModel::isExpanded(int row) const {
    return rowKind(row) == RowKind::Group && m_groups[size_t(m_rows[size_t(row)].index)].expanded;
}

// A group's rows, inner groups and footer follow its group row: they come or go as one block.
void GroupedRowsModel::setExpanded(int row, bool expanded) {
    // Only group rows whose state changes go on. The key goes to m_closed so that the state
    // outlives a rebuild.
    if (rowKind(row) != RowKind::Group)
        return;
    Group &group = m_groups[size_t(m_rows[size_t(row)].index)];
    if (group.expanded == expanded)
        return;
    group.expanded = expanded;
    if (expanded)
        m_closed.remove(group.key);
    else
        m_closed.insert(group.key);
    Shown next = shownRows();
    // The group's rows, inner groups and footer sit right below its group row, so the difference
    // is one block. Closing row 4 with three rows under it gives a change of -3 and removes rows 5
    // to 7.
    const int change = int(next.rows.size()) - int(m_rows.size());
    if (change < 0) {
        beginRemoveRows({}, row + 1, row - change);
        takeShown(std::move(next));
        endRemoveRows();
    } else if (change > 0) {
        beginInsertRows({}, row + 1, row + change);
        takeShown(std::move(next));
        endInsertRows();
    }
    // The group row itself is repainted, since its open state is drawn on it.
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

int GroupedRowsModel::shownRowsBelow(int row) const {
    if (!isExpanded(row))
        return 0;
    const int group = m_rows[size_t(row)].index;
    const auto inGroup = [&](const Row &r) {
        // A group row starts from its own group and other rows from their owner, then the parent
        // chain is walked up. A row counts if the group appears anywhere on that chain.
        for (int g = r.kind == RowKind::Group ? r.index : r.owner; g >= 0; g = m_groups[size_t(g)].parent)
            if (g == group)
                return true;
        return false;
    };
    int below = 0;
    while (row + 1 + below < int(m_rows.size()) && inGroup(m_rows[size_t(row + 1 + below)]))
        ++below;
    return below;
}

void GroupedRowsModel::reveal(int sourceRow) {
    // Searches m_allRows because the data row may be hidden in m_rows.
    const auto data = std::find_if(m_allRows.begin(), m_allRows.end(), [sourceRow](const Row &row) {
        return row.kind == RowKind::Data && row.index == sourceRow;
    });
    if (data == m_allRows.end())
        return;
    std::vector<int> chain;   // innermost first
    for (int g = data->owner; g >= 0; g = m_groups[size_t(g)].parent)
        chain.push_back(g);
    // Opens outermost first: an inner group's row is in m_rows only once its outer groups are
    // open, so the find_if below finds it.
    for (auto g = chain.rbegin(); g != chain.rend(); ++g) {
        if (m_groups[size_t(*g)].expanded)
            continue;
        const auto shown = std::find_if(m_rows.begin(), m_rows.end(), [g](const Row &row) {
            return row.kind == RowKind::Group && row.index == *g;
        });
        setExpanded(int(shown - m_rows.begin()), true);
    }
}

namespace {

// A plain text column groups by its stored bytes: the same groups as by its display text,
// without a QString a row.
bool groupsByStoredText(const MemTableModel &source, int column) {
    // Only Default and Text columns of a string field qualify, since other kinds may show stored
    // bytes as a different text.
    const int field = source.fieldOf(column);
    const ColumnKind kind = source.columns()[column].kind;
    return field >= 0 && source.table() && (kind == ColumnKind::Default || kind == ColumnKind::Text)
        && isStringType(source.table()->field(field).type);
}

} // namespace

// Every row's group id at one level (ids in order of first appearance), the distinct values
// and their display texts.
void GroupedRowsModel::distinctValues(int column, std::vector<int> &ids, std::vector<QVariant> &values,
                                      QStringList &texts) const {
    // Each row's id is the index of the first row with the same key, and the value and text stored
    // for it come from that row. A column reading "x", "y", "x" gives ids {0, 1, 0} and two
    // values.
    const int count = m_source->rowCount();
    ids.resize(size_t(count));
    auto addDistinct = [&](int r) {
        values.push_back(m_source->index(r, column).data(MemTableModel::ValueRole));
        texts << m_source->displayText(r, column);
        return int(values.size()) - 1;
    };
    if (groupsByStoredText(*m_source, column)) {
        const MemTable &table = *m_source->table();
        const int field = m_source->fieldOf(column);
        std::unordered_map<std::string_view, int> distinct;
        for (int r = 0; r < count; ++r) {
            const std::string_view bytes = table.storedBytes(m_source->sourceRow(r), field);
            auto it = distinct.find(bytes);
            if (it == distinct.end())
                it = distinct.emplace(bytes, addDistinct(r)).first;
            ids[size_t(r)] = it->second;
        }
        return;
    }
    // Other columns group by display text, so values that show the same text share one group.
    QHash<QString, int> distinct;
    for (int r = 0; r < count; ++r) {
        const QString text = m_source->displayText(r, column);
        auto it = distinct.constFind(text);
        if (it == distinct.constEnd())
            it = distinct.insert(text, addDistinct(r));
        ids[size_t(r)] = *it;
    }
}

void GroupedRowsModel::buildGroups() {
    const int count = m_source->rowCount();
    const int levels = int(m_groupColumns.size());
    // Rank of every row's value per level, through the distinct values of that level.
    std::vector<std::vector<int>> ranks(static_cast<size_t>(levels));
    for (int level = 0; level < levels; ++level) {
        std::vector<int> ids;
        std::vector<QVariant> values;
        QStringList texts;
        distinctValues(m_groupColumns[level], ids, values, texts);
        const std::vector<int> rankOfId = rankValues(values, texts);
        // Turns ids into ranks. Ids {0, 1, 0} with rankOfId {1, 0} become {1, 0, 1}.
        for (int &id : ids)
            id = rankOfId[size_t(id)];
        ranks[size_t(level)] = std::move(ids);
    }
    m_sorted.resize(size_t(count));
    std::iota(m_sorted.begin(), m_sorted.end(), 0);
    // Compares the ranks level by level. The stable sort keeps the source's own order inside a
    // group, so a sort of the source orders rows within their groups.
    std::stable_sort(m_sorted.begin(), m_sorted.end(), [&](int a, int b) {
        for (const std::vector<int> &rank : ranks)
            if (rank[size_t(a)] != rank[size_t(b)])
                return rank[size_t(a)] < rank[size_t(b)];
        return false;
    });

    // Any column with a group summary that is not shown in the group row gives every group a
    // footer row.
    bool footers = false;
    for (const GridColumn &c : m_source->columns())
        footers = footers || (c.groupKind != SummaryKind::None && !c.groupInRow);
    // groupAt[level * count + modelRow] is the group that row belongs to at that level.
    std::vector<int> groupAt(size_t(levels) * size_t(count));   // by level, then model row
    // Open groups, outermost first; a change at a level closes it and every inner one.
    std::vector<int> open;
    // Closing pushes one footer row per closed group, innermost first, owned by that group so it
    // hides with it.
    auto closeTo = [&](int level) {
        while (int(open.size()) > level) {
            if (footers)
                m_allRows.push_back({RowKind::Footer, open.back(), open.back()});
            open.pop_back();
        }
    };
    for (int i = 0; i < count; ++i) {
        const int row = m_sorted[size_t(i)];
        // Finds the outermost level whose value differs from the first row of the open group
        // there. Rows (1,1) then (1,2) give changed = 1: only the inner group closes and a new one
        // opens.
        int changed = int(open.size());
        for (int level = 0; level < int(open.size()); ++level) {
            const int first = m_sorted[size_t(m_groups[size_t(open[size_t(level)])].first)];
            if (ranks[size_t(level)][size_t(first)] != ranks[size_t(level)][size_t(row)]) {
                changed = level;
                break;
            }
        }
        closeTo(changed);
        for (int level = int(open.size()); level < levels; ++level) {
            Group group;
            group.level = level;
            group.parent = open.empty() ? -1 : open.back();
            group.first = i;
            // The group row is owned by its parent, so it shows whenever the parent is open.
            m_allRows.push_back({RowKind::Group, int(m_groups.size()), group.parent});
            open.push_back(int(m_groups.size()));
            m_groups.push_back(group);
        }
        // At this point open holds one group per level, and open.back() is the innermost.
        m_allRows.push_back({RowKind::Data, row, open.back()});
        for (int level = 0; level < levels; ++level)
            groupAt[size_t(level) * size_t(count) + size_t(row)] = open[size_t(level)];
    }
    // Group ranges in m_sorted: a group ends where the next group of its level or an outer
    // one begins.
    std::vector<int> nextStart(static_cast<size_t>(levels), count);
    // Walks the groups backwards. nextStart[level] is where the next group of that level, or of an
    // outer level, begins, so a group's start also ends the inner groups before it. At first every
    // level ends at count.
    for (int g = int(m_groups.size()) - 1; g >= 0; --g) {
        Group &group = m_groups[size_t(g)];
        group.end = nextStart[size_t(group.level)];
        for (int level = group.level; level < levels; ++level)
            nextStart[size_t(level)] = group.first;
    }
    // Closes the last groups so that their footer rows follow them.
    closeTo(0);
    const GroupTotals totals = groupTotals(groupAt);
    for (size_t g = 0; g < m_groups.size(); ++g) {
        Group &group = m_groups[g];
        group.end = std::min(group.end, count);
        summarise(group, totals, int(g));
    }
}

// These kinds come from running totals; the others need the group's rows.
bool GroupedRowsModel::addsUp(SummaryKind kind) {
    return kind == SummaryKind::Sum || kind == SummaryKind::Count || kind == SummaryKind::Average;
}

// The sums and counts of every group in one pass over the rows: each value is read once and
// added to the group of every level it belongs to, in the rows' own order, so that the table's
// columns are read from start to end.
GroupedRowsModel::GroupTotals GroupedRowsModel::groupTotals(const std::vector<int> &groupAt) const {
    const QList<GridColumn> &columns = m_source->columns();
    const MemTable *table = m_source->table();
    const size_t count = m_sorted.size();
    const size_t levels = size_t(m_groupColumns.size());
    GroupTotals totals;
    totals.columns = int(columns.size());
    totals.cells.assign(m_groups.size() * columns.size(), Totals());
    for (int c = 0; c < columns.size(); ++c) {
        const int field = m_source->fieldOf(c);
        if (!table || field < 0 || !addsUp(columns[c].groupKind))
            continue;
        const FieldType type = table->field(field).type;
        // Booleans are summed as integers.
        const bool number = isIntegerType(type) || isFloatType(type) || type == FieldType::Boolean;
        const bool integral = number && !isFloatType(type);
        // Walks model rows in the source's order, not in m_sorted, so each field is read front to
        // back. count equals the source's row count.
        for (size_t modelRow = 0; modelRow < count; ++modelRow) {
            const int row = m_source->sourceRow(int(modelRow));
            NumberCell cell;
            if (number) {
                const std::optional<NumberCell> read = table->numberCell(row, field);
                if (!read)
                    continue;
                cell = *read;
            } else if (table->isNull(row, field)) {
                continue;
            }
            for (size_t level = 0; level < levels; ++level) {
                // The row adds to its group at every level, so an outer group's totals include all
                // its inner groups.
                Totals &t = totals.cells[size_t(groupAt[level * count + modelRow]) * columns.size() + size_t(c)];
                ++t.count;
                t.sum += cell.value;
                t.intSum += cell.whole;
            }
        }
        for (size_t g = 0; g < m_groups.size(); ++g) {
            Totals &t = totals.cells[g * columns.size() + size_t(c)];
            t.number = number;
            t.integral = integral;
        }
    }
    return totals;
}

// As summaryValue gives it for the group's rows.
QVariant GroupedRowsModel::Totals::value(SummaryKind kind) const {
    // Count is given for any field. Sum and average are null for fields that are not numbers or
    // that have no values. Integral fields sum in qint64, others in double: a count of 4 and a sum
    // of 10 give an average of 2.5.
    if (kind == SummaryKind::Count)
        return count;
    if (!number || count == 0)
        return QVariant();
    if (kind == SummaryKind::Average)
        return sum / double(count);
    return integral ? QVariant(intSum) : QVariant(sum);
}

std::vector<int> GroupedRowsModel::tableRows(const Group &group) const {
    std::vector<int> rows;
    rows.reserve(size_t(group.end - group.first));
    for (int i = group.first; i < group.end; ++i)
        rows.push_back(m_source->sourceRow(m_sorted[size_t(i)]));
    return rows;
}

// The caption text comes from the group's first row, which holds the same value as every other row
// in the group.
void GroupedRowsModel::summarise(Group &group, const GroupTotals &totals, int groupIndex) const {
    const QList<GridColumn> &columns = m_source->columns();
    const int column = m_groupColumns[group.level];
    const int first = m_sorted[size_t(group.first)];
    const QString value = m_source->displayText(first, column);
    group.text = columns[column].caption + QStringLiteral(" : ") + value;
    // The key joins the parent's key, a U+001F separator and the value, so the same value under
    // two parents gives two keys, for example "North" U+001F "Shop 1".
    group.key = (group.parent < 0 ? QString() : m_groups[size_t(group.parent)].key + QChar(0x1F)) + value;
    group.expanded = !m_closed.contains(group.key);
    const MemTable *table = m_source->table();
    std::vector<int> rows;
    QStringList inRow;
    bool footer = false;
    group.footer = QStringList();
    for (int c = 0; c < columns.size(); ++c)
        group.footer << QString();
    for (int c = 0; c < columns.size(); ++c) {
        const GridColumn &col = columns[c];
        if (col.groupKind == SummaryKind::None || !table)
            continue;
        QVariant value;
        // Summaries that totals cannot give, or columns without a field, go through summaryValue
        // over the group's table rows, which are fetched at most once per group.
        if (addsUp(col.groupKind) && m_source->fieldOf(c) >= 0) {
            value = totals.cells[size_t(groupIndex) * size_t(totals.columns) + size_t(c)].value(col.groupKind);
        } else {
            if (rows.empty())
                rows = tableRows(group);
            value = summaryValue(*table, m_source->fieldOf(c), col.groupKind, rows);
        }
        const QString text = summaryText(value, col.groupFormat);
        if (col.groupInRow)
            inRow << text;
        else {
            group.footer[c] = text;
            footer = true;
        }
    }
    if (!inRow.isEmpty())
        group.text += QStringLiteral("  (") + inRow.join(QStringLiteral(", ")) + QStringLiteral(")");
    // A footer row may still exist when no column filled it; data() then gives empty texts for it.
    if (!footer)
        group.footer.clear();
}

GroupedRowsModel::RowKind GroupedRowsModel::rowKind(int row) const {
    // Ungrouped, and for rows out of range, every row counts as a data row.
    if (!isGrouped() || row < 0 || row >= int(m_rows.size()))
        return RowKind::Data;
    return m_rows[size_t(row)].kind;
}

int GroupedRowsModel::sourceModelRow(int row) const {
    if (row < 0 || row >= rowCount())
        return -1;
    if (!isGrouped())
        return row;
    const Row &r = m_rows[size_t(row)];
    return r.kind == RowKind::Data ? r.index : -1;
}

int GroupedRowsModel::rowOfSourceModelRow(int sourceRow) const {
    return sourceRow >= 0 && sourceRow < int(m_rowOfSource.size()) ? m_rowOfSource[size_t(sourceRow)] : -1;
}

int GroupedRowsModel::dataRowNumber(int row) const {
    if (row < 0 || row >= rowCount())
        return 0;
    // Ungrouped, the numbers are simply row + 1.
    return isGrouped() ? m_numbers[size_t(row)] : row + 1;
}

QString GroupedRowsModel::groupText(int row) const {
    return rowKind(row) == RowKind::Group ? m_groups[size_t(m_rows[size_t(row)].index)].text : QString();
}

int GroupedRowsModel::rowCount(const QModelIndex &parent) const {
    if (parent.isValid())
        return 0;
    return isGrouped() ? int(m_rows.size()) : int(m_rowOfSource.size());
}

int GroupedRowsModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : m_source->columnCount();
}

QVariant GroupedRowsModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid())
        return QVariant();
    // RowKindRole is answered for every row. A footer row's index is its group, so both group and
    // footer rows read from m_groups.
    const RowKind kind = rowKind(index.row());
    if (role == RowKindRole)
        return int(kind);
    if (kind == RowKind::Data)
        return m_source->index(sourceModelRow(index.row()), index.column()).data(role);
    const Group &group = m_groups[size_t(m_rows[size_t(index.row())].index)];
    switch (role) {
    case GroupLevelRole:
        return group.level;
    case GroupTextRole:
        return kind == RowKind::Group ? group.text : QString();
    case Qt::DisplayRole:
        return kind == RowKind::Footer && index.column() < group.footer.size() ? group.footer[index.column()]
                                                                               : QString();
    case Qt::TextAlignmentRole:
        // Footer summaries line up with their column's data.
        return QVariant::fromValue(m_source->alignmentOf(index.column()));
    default:
        return QVariant();
    }
}

QVariant GroupedRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Vertical)
        return role == Qt::DisplayRole ? QVariant(dataRowNumber(section)) : QVariant();
    return m_source->headerData(section, orientation, role);
}

Qt::ItemFlags GroupedRowsModel::flags(const QModelIndex &index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Group and footer rows are enabled but neither selectable nor editable.
    if (rowKind(index.row()) != RowKind::Data)
        return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    return m_source->flags(m_source->index(sourceModelRow(index.row()), index.column()));
}

// Edits reach the data rows only; group and footer rows are computed.
bool GroupedRowsModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    const int sourceRow = index.isValid() ? sourceModelRow(index.row()) : -1;
    if (sourceRow < 0)
        return false;
    return m_source->setData(m_source->index(sourceRow, index.column()), value, role);
}

// The source sorts and emits a layout change, which beforeLayoutChange and afterLayoutChange
// handle. The group order stays outermost, and the sort only orders rows within groups.
void GroupedRowsModel::sort(int column, Qt::SortOrder order) {
    m_source->sort(column, order);
}
