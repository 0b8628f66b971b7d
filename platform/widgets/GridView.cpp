#include "GridView.h"

#include "MemTable.h"
#include "MemTableModel.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpressionValidator>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString indicatorCaption = QStringLiteral("序号");

QFont styledFont(const GridStyles &styles, bool bold) {
    QFont font = styles.font;
    font.setBold(bold);
    return font;
}

// Cell looks from the shared styles; pictures and check boxes drawn centred.
class GridDelegate : public QStyledItemDelegate {
public:
    GridDelegate(const GridStyles &styles, QObject *parent) : QStyledItemDelegate(parent), m_styles(styles) {}

    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        QColor background = option->palette.color(QPalette::Base);
        QColor text = option->palette.color(QPalette::Text);
        bool bold = false;
        applyCellStyle(m_styles.content, background, text, bold);
        applyCellStyle(index.row() % 2 == 0 ? m_styles.contentEven : m_styles.contentOdd, background, text, bold);
        const bool selected = option->state & QStyle::State_Selected;
        if (selected)
            bold = bold || m_styles.selection.bold;
        option->backgroundBrush = background;
        option->palette.setColor(QPalette::Text, text);
        option->font = styledFont(m_styles, bold);
        if (option->features & QStyleOptionViewItem::HasCheckIndicator)
            option->features &= ~QStyleOptionViewItem::HasCheckIndicator;   // drawn centred below
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        QVariant image = index.data(MemTableModel::ImageRole);
        QVariant check = index.data(Qt::CheckStateRole);
        if (!image.isValid() && !check.isValid()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : nullptr;
        if (!style)
            return;
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
        if (image.isValid()) {
            QPixmap pixmap = image.value<QPixmap>();
            if (pixmap.isNull())
                return;
            QRect area = opt.rect.adjusted(1, 1, -1, -1);
            QSize size = pixmap.size().scaled(area.size(), Qt::KeepAspectRatio);
            QRect target(QPoint(0, 0), size);
            target.moveCenter(area.center());
            painter->drawPixmap(target, pixmap);
            return;
        }
        QStyleOptionViewItem box = opt;
        QRect indicator = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, widget);
        indicator.moveCenter(opt.rect.center());
        box.rect = indicator;
        box.state &= ~(QStyle::State_On | QStyle::State_Off);
        box.state |= check.toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, widget);
    }

    // Integer fields get an editor that takes whole numbers only.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        auto *line = qobject_cast<QLineEdit *>(editor);
        const auto *model = qobject_cast<const MemTableModel *>(index.model());
        const int field = model ? model->fieldOf(index.column()) : -1;
        if (line && field >= 0 && isIntegerType(model->table()->field(field).type)) {
            static const QRegularExpression whole(QStringLiteral("-?[0-9]{0,18}"));
            line->setValidator(new QRegularExpressionValidator(whole, line));
        }
        return editor;
    }

    // A check box is drawn centred, so a click anywhere in its cell (or Space) toggles it.
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override {
        if (!(index.flags() & Qt::ItemIsUserCheckable))
            return QStyledItemDelegate::editorEvent(event, model, option, index);
        bool toggle = false;
        if (event->type() == QEvent::MouseButtonRelease) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            toggle = mouse->button() == Qt::LeftButton && option.rect.contains(mouse->position().toPoint());
        } else if (event->type() == QEvent::KeyPress) {
            toggle = static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space;
        }
        if (!toggle)
            return event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
        const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }

private:
    const GridStyles &m_styles;
};

// Row numbers in the order shown; a selected row's number maroon and bold.
class IndicatorHeader : public QHeaderView {
public:
    IndicatorHeader(const GridStyles &styles, QWidget *parent)
        : QHeaderView(Qt::Vertical, parent), m_styles(styles) {}

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override {
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.rect = rect;
        opt.section = logicalIndex;
        style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);
        const bool selected = selectionModel() && selectionModel()->isRowSelected(logicalIndex, QModelIndex());
        QColor background, text = palette().color(QPalette::WindowText);
        bool bold = false;
        if (selected)
            applyCellStyle(m_styles.selection, background, text, bold);
        painter->save();
        painter->setFont(styledFont(m_styles, bold));
        painter->setPen(selected ? text : palette().color(QPalette::WindowText));
        painter->drawText(rect.adjusted(1, 1, -1, -1), Qt::AlignCenter, QString::number(logicalIndex + 1));
        painter->restore();
    }

private:
    const GridStyles &m_styles;
};

} // namespace

class GridTableView : public QTableView {
public:
    explicit GridTableView(GridView *grid) : QTableView(grid), m_grid(grid) {}

protected:
    void paintEvent(QPaintEvent *event) override {
        QTableView::paintEvent(event);
        if (!m_grid->showsEmptyText())
            return;
        QPainter painter(viewport());
        QColor background, text = palette().color(QPalette::Text);
        bool bold = false;
        applyCellStyle(m_grid->m_styles.content, background, text, bold);
        painter.setPen(text);
        painter.setFont(styledFont(m_grid->m_styles, bold));
        painter.drawText(viewport()->rect().adjusted(4, 8, -4, -4), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                         m_grid->m_emptyText);
    }

    void keyPressEvent(QKeyEvent *event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {   // -1 on an empty grid
            if (m_grid->isEditable())
                moveToNextCell();
            else
                emit m_grid->rowActivated(m_grid->tableRowOf(currentIndex()));
            return;
        }
        QTableView::keyPressEvent(event);
    }

public:
    void commitOpenEditor() {
        if (QWidget *editor = indexWidget(currentIndex())) {
            commitData(editor);
            QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }

protected:

    // Enter in an editor posts the value and moves on, as Enter outside one does.
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override {
        QTableView::closeEditor(editor, hint == QAbstractItemDelegate::SubmitModelCache ? QAbstractItemDelegate::NoHint : hint);
        if (hint == QAbstractItemDelegate::SubmitModelCache)
            moveToNextCell();
    }

    // The corner above the row numbers carries the indicator's caption.
    bool eventFilter(QObject *watched, QEvent *event) override {
        auto *corner = qobject_cast<QAbstractButton *>(watched);
        if (!corner || event->type() != QEvent::Paint)
            return QTableView::eventFilter(watched, event);
        QPainter painter(corner);
        QStyleOptionHeader opt;
        opt.initFrom(corner);
        opt.rect = corner->rect();
        opt.position = QStyleOptionHeader::OnlyOneSection;
        opt.textAlignment = Qt::AlignCenter;
        opt.text = indicatorCaption;
        painter.setFont(styledFont(m_grid->m_styles, false));
        corner->style()->drawControl(QStyle::CE_Header, &opt, &painter, corner);
        return true;
    }

private:
    // The next shown column of the row, else the first shown column of the next row.
    void moveToNextCell() {
        const QModelIndex current = currentIndex();
        if (!current.isValid())
            return;
        const QModelIndex next = moveCursor(QAbstractItemView::MoveNext, Qt::NoModifier);
        if (next.isValid() && next != current)
            setCurrentIndex(next);
    }

    GridView *m_grid;
};

// The summaries under the columns, kept in line with the header as it scrolls and resizes.
class GridFooter : public QWidget {
public:
    explicit GridFooter(GridView *grid) : QWidget(grid), m_grid(grid) {}

    int heightFor() const {
        return QFontMetrics(styledFont(m_grid->m_styles, true)).height() + 8;
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        const CellStyle &look = m_grid->m_styles.footer;
        QColor background = palette().color(QPalette::Window), text = palette().color(QPalette::WindowText);
        bool bold = false;
        applyCellStyle(look, background, text, bold);
        painter.fillRect(rect(), background);
        painter.setFont(styledFont(m_grid->m_styles, bold));
        QTableView *view = m_grid->view();
        QHeaderView *header = view->horizontalHeader();
        const int left = view->viewport()->mapTo(m_grid, QPoint(0, 0)).x() - x();
        const int right = left + view->viewport()->width();
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(0, 0, width(), 0);
        painter.setClipRect(QRect(left, 0, right - left, height()));
        for (int column = 0; column < header->count(); ++column) {
            if (header->isSectionHidden(column))
                continue;
            QRect cell(left + header->sectionViewportPosition(column), 1, header->sectionSize(column), height() - 1);
            if (cell.right() < left || cell.left() > right)
                continue;
            painter.setPen(palette().color(QPalette::Mid));
            painter.drawLine(cell.topRight(), cell.bottomRight());
            painter.setPen(text);
            Qt::Alignment align = (m_grid->model()->alignmentOf(column) & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter;
            painter.drawText(cell.adjusted(3, 0, -3, 0), align | Qt::TextSingleLine, m_grid->footerText(column));
        }
    }

private:
    GridView *m_grid;
};

GridView::GridView(QWidget *parent)
    : QFrame(parent), m_model(new MemTableModel(this)), m_styles(sharedGridStyles()) {
    setFrameShape(QFrame::StyledPanel);
    m_view = new GridTableView(this);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setVerticalHeader(new IndicatorHeader(m_styles, m_view));
    m_view->setModel(m_model);
    m_view->setItemDelegate(new GridDelegate(m_styles, m_view));
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setWordWrap(false);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_view->setSortingEnabled(true);
    m_view->horizontalHeader()->setHighlightSections(false);
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    if (auto *corner = m_view->findChild<QAbstractButton *>())
        corner->installEventFilter(m_view);

    m_footer = new GridFooter(this);
    m_footer->setVisible(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_footer);

    QHeaderView *header = m_view->horizontalHeader();
    auto repaintFooter = [this] { m_footer->update(); };
    connect(header, &QHeaderView::sectionResized, this, repaintFooter);
    connect(header, &QHeaderView::sectionMoved, this, repaintFooter);
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, this, repaintFooter);
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        updateIndicatorWidth();
        m_footer->update();
        followTableCursor();
    });
    auto rowsChanged = [this] {
        updateIndicatorWidth();
        m_footer->update();
    };
    connect(m_model, &QAbstractItemModel::rowsInserted, this, rowsChanged);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, rowsChanged);
    connect(m_model, &QAbstractItemModel::dataChanged, this, repaintFooter);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, repaintFooter);
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { onCurrentChanged(current); });
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, m_view->verticalHeader()->viewport(),
            qOverload<>(&QWidget::update));
    connect(m_view, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex &index) { emit rowActivated(tableRowOf(index)); });
    setStyles(m_styles);
}

GridView::~GridView() = default;

QTableView *GridView::view() const {
    return m_view;
}

void GridView::setTable(MemTable *table) {
    m_model->setTable(table);
    m_view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
}

MemTable *GridView::table() const {
    return m_model->table();
}

void GridView::setColumns(const QList<GridColumn> &columns) {
    m_model->setColumns(columns);
    m_view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    applyColumnGeometry();
}

const QList<GridColumn> &GridView::columns() const {
    return m_model->columns();
}

void GridView::applyColumnGeometry() {
    QHeaderView *header = m_view->horizontalHeader();
    const QList<GridColumn> &columns = m_model->columns();
    for (int i = 0; i < columns.size(); ++i) {
        header->setSectionHidden(i, !columns[i].visible);
        header->setSectionResizeMode(i, m_autoFit ? QHeaderView::Stretch : QHeaderView::Interactive);
        if (!m_autoFit)
            header->resizeSection(i, columns[i].width);
    }
    m_footer->update();
}

void GridView::beginUpdate() {
    m_model->detach();
}

void GridView::endUpdate() {
    m_model->refresh();
}

// After a reset the grid's current row is the table's cursor row again.
void GridView::followTableCursor() {
    MemTable *table = m_model->table();
    if (table && table->isOpen() && table->recNo() >= 0) {
        int row = m_model->rowOf(table->recNo());
        if (row >= 0)
            m_view->selectionModel()->setCurrentIndex(m_model->index(row, 0), QItemSelectionModel::NoUpdate);
    }
}

bool GridView::isUpdating() const {
    return m_model->isDetached();
}

void GridView::setStyles(const GridStyles &styles) {
    m_styles = styles;
    QPalette palette = m_view->palette();
    QColor background, text = palette.color(QPalette::HighlightedText);
    bool bold = false;
    background = palette.color(QPalette::Highlight);
    applyCellStyle(m_styles.selection, background, text, bold);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Highlight, background);
        palette.setColor(group, QPalette::HighlightedText, text);
    }
    m_view->setPalette(palette);
    QColor headerBackground, headerText = palette.color(QPalette::WindowText);
    bool headerBold = false;
    applyCellStyle(m_styles.header, headerBackground, headerText, headerBold);
    m_view->horizontalHeader()->setFont(styledFont(m_styles, headerBold));
    m_view->verticalHeader()->setFont(styledFont(m_styles, false));
    m_view->setFont(m_styles.font);
    m_footer->setFixedHeight(m_footer->heightFor());
    setRowHeight(QFontMetrics(m_styles.font).height() + 8);
    updateIndicatorWidth();
    m_view->viewport()->update();
    m_footer->update();
}

void GridView::setEmptyText(const QString &text) {
    m_emptyText = text;
    m_view->viewport()->update();
}

bool GridView::showsEmptyText() const {
    return !m_emptyText.isEmpty() && !m_model->isDetached() && m_model->rowCount() == 0;
}

void GridView::setIndicatorVisible(bool visible) {
    m_view->verticalHeader()->setVisible(visible);
}

void GridView::setIndicatorWidth(int pixels) {
    m_indicatorWidth = pixels;
    updateIndicatorWidth();
}

// Wide enough for the largest row number, never narrower than asked.
void GridView::updateIndicatorWidth() {
    QFont bold = styledFont(m_styles, true);
    int digits = QFontMetrics(bold).horizontalAdvance(QString::number(std::max(1, m_model->rowCount()))) + 8;
    int caption = QFontMetrics(m_styles.font).horizontalAdvance(indicatorCaption) + 8;
    m_view->verticalHeader()->setFixedWidth(std::max({m_indicatorWidth, digits, caption}));
}

void GridView::setHeaderVisible(bool visible) {
    m_view->horizontalHeader()->setVisible(visible);
}

void GridView::setFooterVisible(bool visible) {
    m_footerVisible = visible;
    m_footer->setVisible(visible);
}

void GridView::setAutoFitColumns(bool fit) {
    m_autoFit = fit;
    applyColumnGeometry();
}

void GridView::setMultiSelect(bool multi) {
    m_view->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void GridView::setEditable(bool editable) {
    m_model->setEditable(editable);
    m_view->setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                                           | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed
                                     : QAbstractItemView::NoEditTriggers);
}

void GridView::commitEdit() {
    m_view->commitOpenEditor();
}

bool GridView::isEditable() const {
    return m_model->isEditable();
}

void GridView::setRowHeight(int pixels) {
    m_view->verticalHeader()->setMinimumSectionSize(std::min(pixels, 8));
    m_view->verticalHeader()->setDefaultSectionSize(pixels);
}

void GridView::clearSort() {
    m_view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_model->clearSort();
}

void GridView::setFilterText(const QString &text) {
    m_model->setFilterText(text);
}

int GridView::rowCount() const {
    return m_model->rowCount();
}

int GridView::tableRowOf(const QModelIndex &index) const {
    return index.isValid() ? m_model->sourceRow(index.row()) : -1;
}

int GridView::currentRow() const {
    return tableRowOf(m_view->currentIndex());
}

void GridView::setCurrentRow(int tableRow) {
    int row = m_model->rowOf(tableRow);
    if (row < 0)
        return;
    QModelIndex index = m_model->index(row, std::max(0, m_view->currentIndex().column()));
    m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_view->scrollTo(index);
}

bool GridView::moveCurrent(int delta) {
    int row = m_view->currentIndex().isValid() ? m_view->currentIndex().row() + delta : 0;
    if (row < 0 || row >= m_model->rowCount())
        return false;
    setCurrentRow(m_model->sourceRow(row));
    return true;
}

QList<int> GridView::selectedRows() const {
    QModelIndexList rows = m_view->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QList<int> result;
    for (const QModelIndex &index : rows)
        result << m_model->sourceRow(index.row());
    return result;
}

void GridView::focusFirstRow() {
    m_view->setFocus();
    m_view->scrollToTop();
    if (m_model->rowCount() > 0)
        setCurrentRow(m_model->sourceRow(0));
}

QString GridView::footerText(int column) const {
    return m_model->footerText(column);
}

// The table's cursor follows the grid's current row.
void GridView::onCurrentChanged(const QModelIndex &current) {
    const int row = tableRowOf(current);
    MemTable *table = m_model->table();
    // A row being edited keeps the cursor until its editor posts or cancels it.
    if (row >= 0 && table && !m_model->isDetached() && !table->isEditing() && table->recNo() != row)
        table->setRecNo(row);
    emit currentRowChanged(row);
}
