/*
 * Serves a MemTable to Qt item views as a flat table model. Each grid column maps to a table field
 * index in m_fields. Each model row maps to a table row either one-to-one, counted by m_rows, or
 * through the row list m_order while a sort or filter is active. As the table's observer, it turns
 * change notices into insert, change, remove and reset signals. When a notice comes from another
 * thread, it queues a full refresh instead. detach() empties the model while the table is
 * refilled, and refresh() rebuilds it. Cell texts come from textOf, pictures from the imageOf
 * cache, and edits go to the table through setData.
 */
#include "MemTableModel.h"

#include "DelphiFormat.h"
#include "GridSummary.h"
#include "MemTable.h"
#include "ValueTexts.h"

#include <QCollator>
#include <QLocale>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <utility>
#include <optional>

namespace {

bool isNumberKind(FieldType type) {
    return isIntegerType(type) || isFloatType(type);
}

// The patterns are fixed and independent of the locale; any other type falls back to QVariant's
// own text.
QString dateText(const QVariant &v) {
    switch (v.typeId()) {
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QTime: return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    default: return v.toString();
    }
}

// A display format wins over a decimal count, and a decimal count of -1 means none was given.
// Otherwise doubles go through floatText and other values use their own text. For example, 2
// decimals turn 3.14159 into "3.14".
QString numberText(const GridColumn &column, const QVariant &v) {
    if (!column.displayFormat.isEmpty())
        return formatDelphiFloat(column.displayFormat, v.toDouble());
    if (column.decimalPlaces >= 0)
        return QString::number(v.toDouble(), 'f', column.decimalPlaces);
    if (v.typeId() == QMetaType::Double)
        return floatText(v.toDouble());
    return v.toString();
}

// One row's sort key: nulls first, then numbers, or texts by the Chinese collation.
struct SortKey {
    // Starts as null, so rows outside the list being sorted and rows whose field is null both
    // count as nulls and sort first.
    bool null = true;
    double number = 0;
    std::optional<QCollatorSortKey> text;
};

// A typed text as a value of a field of type; nothing when it is none. Whole numbers only for
// integer fields, so that "12abc" or "1.5" never becomes a width or a position.
std::optional<QVariant> typedValue(FieldType type, const QString &typed) {
    // Texts are stored as typed, untrimmed; an empty text stays an empty string rather than
    // becoming null.
    if (isStringType(type))
        return QVariant(typed);
    const QString text = typed.trimmed();
    // A blank text for any other type yields a null QVariant, which is a value and not a refusal.
    if (text.isEmpty())
        return QVariant();
    bool ok = false;
    if (isIntegerType(type)) {
        // The conversion and the pattern must both accept the text, so only an optional sign and
        // digits pass. After trimming, " 42" gives 42, while "1.5" is refused.
        static const QRegularExpression whole(QStringLiteral("^[-+]?[0-9]+$"));
        const qint64 value = text.toLongLong(&ok);
        return ok && whole.match(text).hasMatch() ? std::optional<QVariant>(QVariant(value)) : std::nullopt;
    }
    if (isFloatType(type)) {
        const double value = text.toDouble(&ok);
        return ok ? std::optional<QVariant>(QVariant(value)) : std::nullopt;
    }
    if (type == FieldType::Boolean) {
        // Only these exact spellings are accepted; lower-case "true" is refused.
        if (text == QLatin1String("True") || text == QLatin1String("1"))
            return QVariant(true);
        if (text == QLatin1String("False") || text == QLatin1String("0"))
            return QVariant(false);
        return std::nullopt;
    }
    if (type == FieldType::Date) {
        // Only the ISO year-month-day form is accepted.
        const QDate date = QDate::fromString(text, Qt::ISODate);
        return date.isValid() ? std::optional<QVariant>(QVariant(date)) : std::nullopt;
    }
    if (isDateTimeType(type)) {
        const QDateTime moment = QDateTime::fromString(text, Qt::ISODate);
        return moment.isValid() ? std::optional<QVariant>(QVariant(moment)) : std::nullopt;
    }
    // A typed text for any other field type is always refused.
    return std::nullopt;
}

} // namespace

MemTableModel::MemTableModel(QObject *parent) : QAbstractTableModel(parent) {
    // insert() is called with its default cost of 1, so this keeps at most 2000 decoded pictures.
    m_images.setMaxCost(2000);
}

MemTableModel::~MemTableModel() {
    // Unregisters so the table never calls back into a destroyed model.
    if (m_table)
        m_table->removeObserver(this);
}

void MemTableModel::setTable(MemTable *table) {
    // A new table starts attached and unsorted. The filter text is kept and applied again by
    // rebuildOrder.
    beginResetModel();
    if (m_table)
        m_table->removeObserver(this);
    m_table = table;
    if (m_table)
        m_table->addObserver(this);
    m_detached = false;
    m_sortColumn = -1;
    // Fields must be resolved before rebuildOrder, which filters and sorts through fieldOf.
    resolveFields();
    rebuildOrder();
    endResetModel();
}

void MemTableModel::setColumns(const QList<GridColumn> &columns) {
    beginResetModel();
    m_columns = columns;
    // The sort column indexes m_columns, so a new column list drops the sort.
    m_sortColumn = -1;
    resolveFields();
    rebuildOrder();
    endResetModel();
}

int MemTableModel::fieldOf(int column) const {
    // Any out-of-range column, including the -1 that marks no sort, gives -1. sortOrderRows takes
    // that as "leave the order alone".
    return column >= 0 && column < int(m_fields.size()) ? m_fields[column] : -1;
}

// Detached, the model is no observer: the thread that refills the table never reaches it.
void MemTableModel::detach() {
    beginResetModel();
    m_detached = true;
    if (m_table)
        m_table->removeObserver(this);
    m_fields.assign(m_columns.size(), -1);   // the table's structure may change meanwhile
    m_order.clear();
    m_ordered = false;
    m_rows = 0;
    // Cached pictures are keyed by table row and could be stale after the reload.
    m_images.clear();
    endResetModel();
}

void MemTableModel::refresh() {
    beginResetModel();
    m_detached = false;
    if (m_table)
        m_table->addObserver(this);
    resolveFields();
    rebuildOrder();
    endResetModel();
}

bool MemTableModel::readable() const {
    // Every read of the table goes through this gate; a closed table shows no rows.
    return m_table && !m_detached && m_table->isOpen();
}

void MemTableModel::resolveFields() {
    m_images.clear();
    m_fields.assign(m_columns.size(), -1);
    // Without a table, or while detached, every column stays at -1, so data() and textOf return
    // nothing.
    if (!m_table || m_detached)
        return;
    for (int i = 0; i < m_columns.size(); ++i)
        m_fields[i] = m_table->fieldIndex(m_columns[i].field);
}

void MemTableModel::setFilterText(const QString &text) {
    // An unchanged text skips a needless model reset.
    if (text == m_filter)
        return;
    beginResetModel();
    m_filter = text;
    rebuildOrder();
    endResetModel();
}

void MemTableModel::clearSort() {
    if (m_sortColumn < 0)
        return;
    beginResetModel();
    m_sortColumn = -1;
    rebuildOrder();
    endResetModel();
}

// A change made on another thread is taken up on the model's own, by a refresh; a detached
// model ignores changes (its refresh follows the load).
void MemTableModel::tableChanged(const TableChange &change) {
    if (m_detached)
        return;
    // Notices may arrive on the loading thread, and the model changes its state and emits signals
    // only on its own thread. It therefore queues a full refresh rather than follow the single
    // change. The lambda checks m_detached again because a detach may come between queueing and
    // running.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this] { if (!m_detached) refresh(); }, Qt::QueuedConnection);
        return;
    }
    // A change made on the model's own thread is followed precisely, row by row.
    followChange(change);
}

void MemTableModel::tableDestroyed() {
    beginResetModel();
    // The pointer is dropped first, so resolveFields and rebuildOrder see no table and the model
    // shows zero rows.
    m_table = nullptr;
    resolveFields();
    rebuildOrder();
    endResetModel();
}

void MemTableModel::followChange(const TableChange &change) {
    switch (change.kind) {
    case TableChange::Reset:
        refresh();
        return;
    case TableChange::RowInserted:
        rowInserted(change.row);
        return;
    case TableChange::RowChanged:
        rowChanged(change.row);
        return;
    case TableChange::RowAboutToBeRemoved:
        rowAboutToBeRemoved(change.row);
        return;
    case TableChange::RowRemoved:
        rowRemoved(change.row);
        return;
    }
}

void MemTableModel::rowInserted(int source) {
    // An insertion shifts the key of every later row, so the whole cache goes.
    m_images.clear();   // keyed by table row
    if (!m_ordered) {
        // In table order only an appended row is expected; its number equals the count already
        // shown. For example, with 10 rows shown, a new row 10 becomes model row 10, while a row
        // inserted at 3 forces a refresh.
        if (source != m_rows) {   // not the next row: the model lost step with the table
            refresh();
            return;
        }
        beginInsertRows({}, source, source);
        ++m_rows;
        endInsertRows();
        return;
    }
    // Table rows at or after the insertion point move down by one, and the new row joins the end.
    // For example, the order {5,2,7} with a row inserted at 5 becomes {6,2,7,5}.
    for (int &row : m_order)
        row += row >= source ? 1 : 0;
    const int at = int(m_order.size());
    beginInsertRows({}, at, at);
    m_order.push_back(source);
    endInsertRows();
}

void MemTableModel::rowChanged(int source) {
    m_images.clear();
    // A row that is filtered out gives -1 and no signal. A changed row keeps its place; the sort
    // and filter are not applied again.
    const int row = rowOf(source);
    if (row >= 0 && !m_columns.isEmpty())
        emit dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
}

// The views are told while the row is still in the table; the model drops it on the second notice.
void MemTableModel::rowAboutToBeRemoved(int source) {
    // Kept as the model row between the two notices. It is -1 for a row that is filtered out, and
    // then no begin/end pair is sent.
    m_removing = rowOf(source);
    if (m_removing >= 0)
        beginRemoveRows({}, m_removing, m_removing);
}

void MemTableModel::rowRemoved(int source) {
    m_images.clear();
    // Reset to -1, so a removal notice without its first notice removes nothing from the views.
    const int row = std::exchange(m_removing, -1);
    if (row >= 0) {
        if (m_ordered)
            m_order.erase(m_order.begin() + row);
        else
            --m_rows;
    }
    // Later table rows move up by one after the entry is erased. For example, the order {5,3,1}
    // with table row 3 removed becomes {5,1}, then {4,1}.
    for (int &r : m_order)
        r -= r > source ? 1 : 0;
    if (row >= 0)
        endRemoveRows();
}

void MemTableModel::rebuildOrder() {
    m_order.clear();
    m_rows = readable() ? m_table->rowCount() : 0;
    // With no sort and no filter, rows map one-to-one and m_order stays empty.
    m_ordered = readable() && (m_sortColumn >= 0 || !m_filter.isEmpty());
    if (!m_ordered)
        return;
    const int rows = m_table->rowCount();
    m_order.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        if (m_filter.isEmpty()) {
            m_order.push_back(r);
            continue;
        }
        for (int c = 0; c < m_columns.size(); ++c) {
            // Matches on the shown text of visible columns, so the filter sees what the user sees,
            // such as an ImageCombo's description rather than its stored value.
            if (m_columns[c].visible && textOf(r, c).contains(m_filter, Qt::CaseInsensitive)) {
                m_order.push_back(r);
                break;
            }
        }
    }
    // Sorting runs after filtering, on the kept rows only.
    sortOrderRows(m_order);
}

void MemTableModel::sortOrderRows(std::vector<int> &rows) const {
    const int field = fieldOf(m_sortColumn);
    // With no sort column, or one whose field is not in the table, the rows keep table order.
    if (field < 0)
        return;
    const FieldType type = m_table->field(field).type;
    // Image-combo columns sort by their shown description, not their stored value.
    const bool byText = isStringType(type) || m_columns[m_sortColumn].kind == ColumnKind::ImageCombo;
    QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Numeric mode places "item2" before "item10"; case is ignored.
    collator.setNumericMode(true);
    // Keys are indexed by table row across the whole table, so the comparator looks them up by row
    // number.
    std::vector<SortKey> keys(m_table->rowCount());
    for (int r : rows) {
        if (m_table->isNull(r, field))
            continue;
        SortKey &key = keys[r];
        key.null = false;
        if (byText) {
            key.text = collator.sortKey(textOf(r, m_sortColumn));
            continue;
        }
        QVariant v = m_table->value(r, field);
        // Dates, date-times and times become numbers: a Julian day, milliseconds since the epoch,
        // and milliseconds since midnight.
        if (v.typeId() == QMetaType::QDate)
            key.number = double(v.toDate().toJulianDay());
        else if (v.typeId() == QMetaType::QDateTime)
            key.number = double(v.toDateTime().toMSecsSinceEpoch());
        else if (v.typeId() == QMetaType::QTime)
            key.number = v.toTime().msecsSinceStartOfDay();
        else
            key.number = v.toDouble();
    }
    auto less = [&keys](int a, int b) {
        const SortKey &x = keys[a], &y = keys[b];
        // A null sorts before any value. Two nulls are equal, so the stable sort keeps their table
        // order.
        if (x.null || y.null)
            return x.null && !y.null;
        // Within one sort, non-null keys are all texts or all numbers, since byText decides for
        // the whole column.
        return x.text ? x.text->compare(*y.text) < 0 : x.number < y.number;
    };
    // Descending order swaps the arguments, which also moves nulls to the end; equal keys still
    // keep table order.
    if (m_sortOrder == Qt::AscendingOrder)
        std::stable_sort(rows.begin(), rows.end(), less);
    else
        std::stable_sort(rows.begin(), rows.end(), [&less](int a, int b) { return less(b, a); });
}

void MemTableModel::sort(int column, Qt::SortOrder order) {
    // A column out of range, such as -1, clears the sort.
    if (column < 0 || column >= m_columns.size()) {
        clearSort();
        return;
    }
    // A layout change, so that the current row and the selection follow their rows.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Each persistent index is noted by its table row before the order is rebuilt.
    const QModelIndexList before = persistentIndexList();
    std::vector<int> sources;
    sources.reserve(before.size());
    for (const QModelIndex &index : before)
        sources.push_back(sourceRow(index.row()));
    m_sortColumn = column;
    m_sortOrder = order;
    rebuildOrder();
    // Maps each table row to its new model row; rows filtered out stay at -1.
    std::vector<int> rowOfSource(readable() ? m_table->rowCount() : 0, -1);
    for (int row = 0, rows = rowCount(); row < rows; ++row)
        rowOfSource[sourceRow(row)] = row;
    QModelIndexList after;
    after.reserve(before.size());
    for (int i = 0; i < before.size(); ++i) {
        // A persistent index whose row no longer shows becomes invalid.
        int row = sources[i] < 0 ? -1 : rowOfSource[sources[i]];
        after << (row < 0 ? QModelIndex() : index(row, before[i].column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// -1 also for a row the table no longer has while the views are being told of its removal.
int MemTableModel::sourceRow(int row) const {
    if (row < 0 || row >= rowCount())
        return -1;
    const int source = m_ordered ? m_order[row] : row;
    // During a removal, m_order or m_rows can still count a row the table has already dropped.
    return source < m_table->rowCount() ? source : -1;
}

int MemTableModel::rowOf(int sourceRow) const {
    if (!readable() || sourceRow < 0 || sourceRow >= m_table->rowCount())
        return -1;
    if (!m_ordered)
        return sourceRow;
    // A linear search, costing time in proportion to the rows shown.
    auto it = std::find(m_order.begin(), m_order.end(), sourceRow);
    return it == m_order.end() ? -1 : int(it - m_order.begin());
}

int MemTableModel::rowCount(const QModelIndex &parent) const {
    if (parent.isValid() || !readable())
        return 0;
    return m_ordered ? int(m_order.size()) : m_rows;
}

int MemTableModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

ColumnKind MemTableModel::effectiveKind(int column) const {
    // An explicit kind wins. Default is derived from the field's type, and a column without a
    // field keeps Default.
    ColumnKind kind = m_columns[column].kind;
    int field = fieldOf(column);
    if (kind != ColumnKind::Default || field < 0)
        return kind;
    FieldType type = m_table->field(field).type;
    if (type == FieldType::Boolean)
        return ColumnKind::CheckBox;
    if (isNumberKind(type))
        return ColumnKind::Number;
    if (isDateTimeType(type))
        return ColumnKind::Date;
    return ColumnKind::Text;
}

Qt::Alignment MemTableModel::alignmentOf(int column) const {
    // A nonzero column alignment overrides the alignment derived from the kind.
    if (m_columns[column].alignment)
        return m_columns[column].alignment;
    switch (effectiveKind(column)) {
    case ColumnKind::Number: case ColumnKind::Calc:
        return Qt::AlignRight | Qt::AlignVCenter;
    case ColumnKind::CheckBox: case ColumnKind::Image:
        return Qt::AlignCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

const ImageComboItem *MemTableModel::comboItemOf(int sourceRow, int column) const {
    QVariant v = m_table->value(sourceRow, fieldOf(column));
    // The first item whose value compares equal wins; an invalid value matches no item.
    for (const ImageComboItem &item : m_columns[column].items)
        if (v.isValid() && QVariant::compare(v, item.value) == QPartialOrdering::Equivalent)
            return &item;
    return nullptr;
}

QString MemTableModel::textOf(int sourceRow, int column) const {
    const int field = fieldOf(column);
    // A null value shows as empty text for every kind of column.
    if (field < 0 || m_table->isNull(sourceRow, field))
        return QString();
    switch (effectiveKind(column)) {
    // These kinds show no text; their content comes through CheckStateRole and ImageRole.
    case ColumnKind::CheckBox:
    case ColumnKind::Image:
        return QString();
    case ColumnKind::ImageCombo: {
        const ImageComboItem *item = comboItemOf(sourceRow, column);
        if (item)
            return item->description;
        // An unknown value is hidden or shown raw, depending on the column's setting.
        return m_columns[column].hideUnknownValues ? QString() : m_table->value(sourceRow, field).toString();
    }
    case ColumnKind::Number:
    case ColumnKind::Calc:
        return numberText(m_columns[column], m_table->value(sourceRow, field));
    case ColumnKind::Date:
        return dateText(m_table->value(sourceRow, field));
    default: {
        QVariant v = m_table->value(sourceRow, field);
        // A plain column over a date or time field still formats the way date columns do.
        return isDateTimeType(m_table->field(field).type) ? dateText(v) : v.toString();
    }
    }
}

QPixmap MemTableModel::imageOf(int sourceRow, int column) const {
    const int field = fieldOf(column);
    if (field < 0 || m_table->isNull(sourceRow, field))
        return QPixmap();
    // Packs the row above the column's 16 bits. For example, row 3 and column 2 give (3<<16)|2 =
    // 196610.
    const quint64 key = (quint64(sourceRow) << 16) | quint64(column);
    if (QPixmap *cached = m_images.object(key))
        return *cached;
    auto *pixmap = new QPixmap;
    // Bytes that are not a picture leave a null pixmap, which is cached as well.
    pixmap->loadFromData(m_table->value(sourceRow, field).toByteArray());
    // The copy is taken before insert, because from then on the cache owns the pixmap and may
    // delete it.
    QPixmap result = *pixmap;
    m_images.insert(key, pixmap);
    return result;
}

QString MemTableModel::displayText(int row, int column) const {
    int source = sourceRow(row);
    return source < 0 || column < 0 || column >= m_columns.size() ? QString() : textOf(source, column);
}

QVariant MemTableModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || !readable())
        return QVariant();
    const int source = sourceRow(index.row());
    const int column = index.column();
    const int field = fieldOf(column);
    if (source < 0 || field < 0)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return textOf(source, column);
    case ValueRole:
        return m_table->value(source, field);
    case Qt::EditRole:
        // The free displayText function, not this class's member, renders the raw value for the
        // editor by the field's type.
        return ::displayText(m_table->field(field).type, m_table->value(source, field));
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(alignmentOf(column));
    case Qt::CheckStateRole:
        if (effectiveKind(column) != ColumnKind::CheckBox)
            return QVariant();
        return m_table->value(source, field).toBool() ? Qt::Checked : Qt::Unchecked;
    case Qt::DecorationRole:
        if (effectiveKind(column) == ColumnKind::ImageCombo) {
            const ImageComboItem *item = comboItemOf(source, column);
            const QList<QPixmap> &images = m_columns[column].images;
            if (item && item->imageIndex >= 0 && item->imageIndex < images.size())
                return images[item->imageIndex];
        }
        return QVariant();
    case ImageRole:
        return effectiveKind(column) == ColumnKind::Image ? QVariant(imageOf(source, column)) : QVariant();
    default:
        return QVariant();
    }
}

QVariant MemTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Vertical)
        return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
    if (section < 0 || section >= m_columns.size())
        return QVariant();
    if (role == Qt::DisplayRole)
        return m_columns[section].caption;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    return QVariant();
}

void MemTableModel::setEditable(bool editable) {
    m_editable = editable;
}

Qt::ItemFlags MemTableModel::flags(const QModelIndex &index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    const int field = fieldOf(index.column());
    // A cell is selectable only, and never editable, when editing is off, the table is unreadable,
    // or the field or column is read-only.
    if (!m_editable || !readable() || field < 0 || m_table->field(field).readOnly || m_columns[index.column()].readOnly)
        return flags;
    switch (effectiveKind(index.column())) {
    case ColumnKind::Image:
    case ColumnKind::ImageCombo:
        return flags;
    case ColumnKind::CheckBox:
        return flags | Qt::ItemIsUserCheckable;
    default:
        return flags | Qt::ItemIsEditable;
    }
}

bool MemTableModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    const Qt::ItemFlags allowed = flags(index);
    // The role must fit the flags: a check only on checkable cells, and typed text only on
    // editable ones.
    const bool check = role == Qt::CheckStateRole && (allowed & Qt::ItemIsUserCheckable);
    const bool typed = role == Qt::EditRole && (allowed & Qt::ItemIsEditable);
    if (!check && !typed)
        return false;
    const int field = fieldOf(index.column());
    // Only Qt::Checked stores true; Unchecked and PartiallyChecked store false.
    const std::optional<QVariant> stored = check ? std::optional<QVariant>(QVariant(value.toInt() == Qt::Checked))
                                                 : typedValue(m_table->field(field).type, value.toString());
    if (!stored) {
        const GridColumn &column = m_columns[index.column()];
        // The refusal names the column by its caption, or by its field name when the caption is
        // empty.
        emit valueRefused(index, MisfitValueText(column.caption.isEmpty() ? column.field : column.caption,
                                                 value.toString()));
        return false;
    }
    try {
        // Moves the table to the row, then edits, sets and posts. Any MemTableError cancels the
        // pending edit and reports failure. setData emits no dataChanged of its own.
        m_table->setRecNo(sourceRow(index.row()));
        m_table->edit();
        m_table->setFieldValue(field, *stored);
        m_table->post();
    } catch (const MemTableError &) {
        m_table->cancel();
        return false;
    }
    return true;
}

QVariant MemTableModel::footerValue(int column) const {
    if (!readable() || column < 0 || column >= m_columns.size())
        return QVariant();
    const GridColumn &c = m_columns[column];
    if (c.footerKind == SummaryKind::None)
        return QVariant();
    const int field = fieldOf(column);
    if (field < 0)
        return QVariant();
    // While filtered or sorted, the footer summarizes only the rows shown; otherwise it summarizes
    // the whole table.
    return m_ordered ? summaryValue(*m_table, field, c.footerKind, m_order)
                     : summaryValue(*m_table, field, c.footerKind);
}

QString MemTableModel::footerText(int column) const {
    if (column < 0 || column >= m_columns.size() || m_columns[column].footerKind == SummaryKind::None)
        return QString();
    return summaryText(footerValue(column), m_columns[column].footerFormat);
}
