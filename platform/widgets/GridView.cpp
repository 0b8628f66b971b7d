/*
 * GridView wraps a QTableView over two model layers. MemTableModel presents the table, and
 * GroupedRowsModel adds group and footer rows on top of it, so tableRowOf and viewRowOf convert
 * between view rows, model rows and table rows. The delegate and view subclasses take their looks
 * from the shared styles. The vertical header numbers data rows and, with check boxes, ticks them
 * through the selection model, and a footer draws cached summaries under the columns. Model
 * refusals of edited values are recorded by the view to keep the editor open, and the current view
 * row drives the table's cursor.
 */
#include "GridView.h"

#include "GroupedRowsModel.h"
#include "MemTable.h"
#include "MemTableModel.h"
#include "PopupEdit.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

const QString indicatorCaption = QStringLiteral("序号");

QFont styledFont(const GridStyles &styles, bool bold) {
    QFont font = styles.font;
    font.setBold(bold);
    return font;
}

GroupedRowsModel::RowKind rowKindOf(const QModelIndex &index) {
    return GroupedRowsModel::RowKind(index.data(GroupedRowsModel::RowKindRole).toInt());
}

void drawCheckBox(QPainter *painter, const QRect &cell, bool checked, const QWidget *widget) {
    QStyleOptionButton box;
    // Takes the style's indicator size and centres it on the cell, whatever the cell's alignment.
    box.rect = widget->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &box, widget);
    box.rect.moveCenter(cell.center());
    box.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
    widget->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, widget);
}

// Cell looks from the shared styles; pictures and check boxes drawn centred.
class GridDelegate : public QStyledItemDelegate {
public:
    GridDelegate(const GridStyles &styles, const GridView *grid, QObject *parent)
        : QStyledItemDelegate(parent), m_styles(styles), m_grid(grid) {}

    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // Layers from the palette's base colours: content first, then the group, group-footer or
        // even/odd data look; parity goes by view row, so the even/odd look follows view rows,
        // group rows counted.
        QColor background = option->palette.color(QPalette::Base);
        QColor text = option->palette.color(QPalette::Text);
        bool bold = false;
        applyCellStyle(m_styles.content, background, text, bold);
        switch (rowKindOf(index)) {
        case GroupedRowsModel::RowKind::Group:
            applyCellStyle(m_styles.group, background, text, bold);
            break;
        case GroupedRowsModel::RowKind::Footer:
            applyCellStyle(m_styles.groupSummary, background, text, bold);
            break;
        case GroupedRowsModel::RowKind::Data:
            applyCellStyle(index.row() % 2 == 0 ? m_styles.contentEven : m_styles.contentOdd, background, text, bold);
            break;
        }
        // The selection's colours reach the cell through the Highlight palette that setStyles
        // installs; only the selection's boldness is added here.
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
        // Plain cells take the base painting; a cell with a picture or a check state is drawn here
        // on the styled panel.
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
            // The picture fits the cell less a one-pixel margin, keeps its aspect ratio and is
            // centred: a 64×32 picture in a 100×20 cell is drawn 36×18.
            QSize size = pixmap.size().scaled(area.size(), Qt::KeepAspectRatio);
            QRect target(QPoint(0, 0), size);
            target.moveCenter(area.center());
            painter->drawPixmap(target, pixmap);
            return;
        }
        drawCheckBox(painter, opt.rect, check.toInt() == Qt::Checked, widget);
    }

    // Every text can be typed: one that is no value of the field is refused with a word.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        // A column whose field has a registered popup editor gets a PopupEdit; every other column
        // gets the default editor for its value.
        if (QWidget *popup = m_grid->createPopupEditor(index.column(), parent))
            return popup;
        return QStyledItemDelegate::createEditor(parent, option, index);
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
        // Writes the opposite state through the model, whose answer decides whether the event
        // counts as handled.
        return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }

private:
    // Refers to the grid's own styles member, so a later setStyles shows in the cells without a
    // new delegate.
    const GridStyles &m_styles;
    const GridView *m_grid;
};

} // namespace

// Row numbers in the order shown (group rows have none); a selected row's number maroon and
// bold. With check-box selection each data row also has a box that ticks or unticks it.
class IndicatorHeader : public QHeaderView {
public:
    IndicatorHeader(GridView *grid, QWidget *parent) : QHeaderView(Qt::Vertical, parent), m_grid(grid) {}

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override {
        QStyleOptionHeader opt;
        // The plain section is drawn first, so group and footer rows keep an empty header cell.
        initStyleOption(&opt);
        opt.rect = rect;
        opt.section = logicalIndex;
        style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);
        const int number = m_grid->rowNumber(logicalIndex);
        if (number <= 0)
            return;
        const bool selected = selectionModel() && selectionModel()->isRowSelected(logicalIndex, QModelIndex());
        const GridStyles &styles = m_grid->styles();
        // The background stays invalid and is never painted; only the selection's text colour and
        // boldness reach the number.
        QColor background, text = palette().color(QPalette::WindowText);
        bool bold = false;
        if (selected)
            applyCellStyle(styles.selection, background, text, bold);
        QRect area = rect.adjusted(1, 1, -1, -1);
        painter->save();
        if (m_grid->isCheckBoxSelect()) {
            // The box is at most 16 pixels and sits left of the number, which is centred in the
            // space that remains.
            const int box = std::min(area.height(), 16);
            drawCheckBox(painter, QRect(area.left(), area.top(), box + 2, area.height()), selected, this);
            area.setLeft(area.left() + box + 2);
        }
        painter->setFont(styledFont(styles, bold));
        painter->setPen(selected ? text : palette().color(QPalette::WindowText));
        painter->drawText(area, Qt::AlignCenter, QString::number(number));
        painter->restore();
    }

    void mousePressEvent(QMouseEvent *event) override {
        const int row = logicalIndexAt(event->position().toPoint());
        // Without check boxes, or for another button or outside any row, the header behaves as
        // usual.
        if (!m_grid->isCheckBoxSelect() || row < 0 || event->button() != Qt::LeftButton) {
            QHeaderView::mousePressEvent(event);
            return;
        }
        // Group and footer rows have no box, so a click on them does nothing.
        if (m_grid->rowNumber(row) <= 0)
            return;
        QItemSelectionModel *selection = selectionModel();
        const bool ticking = !selection->isRowSelected(row, QModelIndex());
        // Toggle with Rows flips only this row and keeps the other ticks; ticking is read first
        // because the toggle changes the answer.
        selection->select(model()->index(row, 0), QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
        // The current row, whose lines a list shows, is a highlighted one: a row ticked becomes
        // current; unticking the current row moves it to the nearest ticked row, unticking
        // another row leaves it.
        if (ticking || selection->currentIndex().row() == row)
            moveCurrentTo(ticking ? row : nearestTickedRow(row));
    }

    void mouseMoveEvent(QMouseEvent *event) override {
        // With check boxes, moving the pressed mouse over the header selects nothing, so a drag
        // cannot tick a run of rows.
        if (!m_grid->isCheckBoxSelect())
            QHeaderView::mouseMoveEvent(event);
    }

private:
    // -1 when no row is ticked.
    int nearestTickedRow(int row) const {
        int nearest = -1;
        // A tie goes to the row met first in selectedRows: with ticks at 3 and 7, unticking 5
        // moves the current row to whichever of them comes first.
        for (const QModelIndex &ticked : selectionModel()->selectedRows())
            if (nearest < 0 || std::abs(ticked.row() - row) < std::abs(nearest - row))
                nearest = ticked.row();
        return nearest;
    }

    void moveCurrentTo(int row) {
        // NoUpdate moves only the current index and leaves the ticks; -1 leaves the current row
        // where it was.
        if (row >= 0)
            selectionModel()->setCurrentIndex(model()->index(row, 0), QItemSelectionModel::NoUpdate);
    }

    GridView *m_grid;
};

class GridTableView : public QTableView {
public:
    explicit GridTableView(GridView *grid) : QTableView(grid), m_grid(grid) {}

protected:
    void paintEvent(QPaintEvent *event) override {
        // Group rows are painted over the cells after the base painting, and the empty text is
        // drawn last when showsEmptyText allows it.
        QTableView::paintEvent(event);
        paintGroupRows();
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

    // A group row's text runs across the whole row after its box, indented by its level; the
    // current group row shows in the selection's colours.
    void paintGroupRows() {
        GroupedRowsModel *rows = m_grid->m_rows;
        if (!rows->isGrouped() || rows->rowCount() == 0)
            return;
        QPainter painter(viewport());
        QColor background, text = palette().color(QPalette::Text);
        bool bold = false;
        applyCellStyle(m_grid->m_styles.content, background, text, bold);
        applyCellStyle(m_grid->m_styles.group, background, text, bold);
        painter.setFont(styledFont(m_grid->m_styles, bold));
        // Only rows inside the viewport are visited; when the rows end above its bottom, rowAt
        // gives -1 and the last row bounds the loop.
        const int top = std::max(0, rowAt(0));
        int bottom = rowAt(viewport()->height() - 1);
        if (bottom < 0)
            bottom = rows->rowCount() - 1;
        for (int row = top; row <= bottom; ++row) {
            if (rows->rowKind(row) != GroupedRowsModel::RowKind::Group)
                continue;
            const bool current = currentIndex().row() == row;
            QRect line(0, rowViewportPosition(row), viewport()->width(), rowHeight(row));
            // A look that sets no background leaves the fill invalid and unpainted, so the cells
            // beneath show through.
            const QColor fill = current ? palette().color(QPalette::Highlight) : background;
            if (fill.isValid())
                painter.fillRect(line, fill);
            painter.setPen(palette().color(QPalette::Mid));
            painter.drawLine(line.bottomLeft(), line.bottomRight());
            const QRect box = expanderRect(row);
            painter.setPen(palette().color(QPalette::Dark));
            painter.fillRect(box, palette().color(QPalette::Base));
            painter.drawRect(box.adjusted(0, 0, -1, -1));
            painter.setPen(palette().color(QPalette::Text));
            const QPoint middle = box.center();
            painter.drawLine(box.left() + 2, middle.y(), box.right() - 2, middle.y());
            // The box shows a minus when the group is open and a plus when it is closed.
            if (!rows->isExpanded(row))
                painter.drawLine(middle.x(), box.top() + 2, middle.x(), box.bottom() - 2);
            painter.setPen(current ? palette().color(QPalette::HighlightedText) : text);
            painter.drawText(line.adjusted(box.right() + 5, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                             rows->groupText(row));
        }
    }

    // The box of a group row that opens and closes its group.
    QRect expanderRect(int row) const {
        // Indented 4 pixels plus 16 per group level and shifted with horizontal scrolling: a
        // level-1 group's 11-pixel box starts 20 pixels from the row's left edge.
        const int indent = 4 + 16 * m_grid->m_rows->data(m_grid->m_rows->index(row, 0), GroupedRowsModel::GroupLevelRole).toInt();
        constexpr int size = 11;
        return QRect(indent - horizontalOffset(), rowViewportPosition(row) + (rowHeight(row) - size) / 2, size, size);
    }

    bool isGroupRow(const QModelIndex &index) const {
        return index.isValid() && rowKindOf(index) == GroupedRowsModel::RowKind::Group;
    }

    void toggleGroup(int row) {
        m_grid->setGroupExpanded(row, !m_grid->m_rows->isExpanded(row));
    }

    void mouseDoubleClickEvent(QMouseEvent *event) override {
        const QModelIndex index = indexAt(event->position().toPoint());
        // Double-clicking anywhere on a group row opens or closes it instead of starting an edit.
        if (event->button() == Qt::LeftButton && isGroupRow(index)) {
            toggleGroup(index.row());
            return;
        }
        QTableView::mouseDoubleClickEvent(event);
    }

    // The viewport also narrows when the vertical scroll bar comes.
    bool viewportEvent(QEvent *event) override {
        if (event->type() == QEvent::Resize)
            m_grid->fitColumnsToWidth();
        return QTableView::viewportEvent(event);
    }

    // With check boxes a right-click on a ticked row makes it current and keeps the ticks, which the
    // menu's commands act on; on another row it picks that row, as a click does: what is
    // highlighted and the current row (whose lines a list shows) never differ.
    void mousePressEvent(QMouseEvent *event) override {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (event->button() == Qt::LeftButton && isGroupRow(index)
            && expanderRect(index.row()).adjusted(-2, -2, 2, 2).contains(event->position().toPoint())) {
            toggleGroup(index.row());
            return;
        }
        if (m_grid->isCheckBoxSelect() && event->button() == Qt::RightButton && index.isValid()) {
            const bool ticked = selectionModel()->isRowSelected(index.row(), QModelIndex());
            // An unticked row replaces all ticks with itself, as a left click would.
            selectionModel()->setCurrentIndex(index, ticked ? QItemSelectionModel::NoUpdate
                                                            : QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            return;
        }
        QTableView::mousePressEvent(event);
    }

    // Enter in a cell editor reaches the view too: the editor's delegate posts the value and
    // closes the editor after it, and the view moves on then (closeEditor). Moving here would
    // close the editor first and leave the delegate committing an editor the view no longer has.
    void keyPressEvent(QKeyEvent *event) override {
        // Left and Right on a group row close and open it instead of moving between columns.
        if ((event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) && isGroupRow(currentIndex())) {
            m_grid->setGroupExpanded(currentIndex().row(), event->key() == Qt::Key_Right);
            return;
        }
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {   // -1 on an empty grid
            if (state() == QAbstractItemView::EditingState)
                return;
            // An editable grid steps to the next cell; a read-only one emits rowActivated for the
            // current table row.
            if (m_grid->isEditable())
                moveToNextCell();
            else
                emit m_grid->rowActivated(m_grid->tableRowOf(currentIndex()));
            return;
        }
        QTableView::keyPressEvent(event);
    }

public:
    // False when the value was refused: the editor stays open with its text.
    bool commitOpenEditor() {
        // Only an editor on the current cell is committed; an editor open on another cell is left
        // alone.
        QWidget *editor = indexWidget(currentIndex());
        if (!editor)
            return true;
        // Goes through the override below, which learns from noteRefusal whether the model
        // refused.
        commitData(editor);
        if (editor == m_refusedEditor) {
            keepRefusedEditor();
            return false;
        }
        // Calls the base directly, so the override's move after Enter does not run.
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
        return true;
    }

    // The model refused the value being committed (index is the view's).
    void noteRefusal(const QModelIndex &index, const QString &refusal) {
        // Kept until commitData reads it; the grid maps the model's index to this view index
        // before calling.
        m_refusedIndex = index;
        m_refusal = refusal;
    }

protected:
    void commitData(QWidget *editor) override {
        // Cleared first, so a refusal left over from an earlier commit is not charged to this one.
        m_refusal.clear();
        QTableView::commitData(editor);   // the model's refusal comes through noteRefusal
        // Only a refusal noted during this commit marks the editor as refused.
        m_refusedEditor = m_refusal.isEmpty() ? nullptr : editor;
    }

    // A refused value keeps its editor open, unless the edit is given up (Esc). Enter in an
    // editor posts the value and moves on, as Enter outside one does; a close because another
    // cell became current stays there.
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override {
        if (editor == m_refusedEditor && hint != QAbstractItemDelegate::RevertModelCache) {
            keepRefusedEditor();
            return;
        }
        m_refusedEditor = nullptr;
        // Enter arrives as SubmitModelCache; the base receives NoHint instead, and the move to the
        // next cell is made here after the close, only when the editor belonged to the current
        // cell.
        const bool enterInCurrentCell = hint == QAbstractItemDelegate::SubmitModelCache && indexWidget(currentIndex()) == editor;
        QTableView::closeEditor(editor, hint == QAbstractItemDelegate::SubmitModelCache ? QAbstractItemDelegate::NoHint : hint);
        if (enterInCurrentCell)
            moveToNextCell();
    }

    // The corner above the row numbers carries the indicator's caption.
    // With check-box selection its box ticks every row or none.
    bool eventFilter(QObject *watched, QEvent *event) override {
        // The filter is installed only on the corner button; any other watched object goes to the
        // base filter.
        auto *corner = qobject_cast<QAbstractButton *>(watched);
        if (!corner)
            return QTableView::eventFilter(watched, event);
        if (event->type() == QEvent::MouseButtonPress && m_grid->isCheckBoxSelect()) {
            // A press ticks every row unless all are ticked already, in which case it clears them.
            m_grid->selectAllRows(!m_grid->allRowsSelected());
            corner->update();
            return true;
        }
        if (event->type() != QEvent::Paint)
            return QTableView::eventFilter(watched, event);
        QPainter painter(corner);
        QStyleOptionHeader opt;
        opt.initFrom(corner);
        opt.rect = corner->rect();
        opt.position = QStyleOptionHeader::OnlyOneSection;
        opt.textAlignment = Qt::AlignCenter;
        // With check boxes the corner shows its box without the caption.
        opt.text = m_grid->isCheckBoxSelect() ? QString() : indicatorCaption;
        painter.setFont(styledFont(m_grid->m_styles, false));
        corner->style()->drawControl(QStyle::CE_Header, &opt, &painter, corner);
        if (m_grid->isCheckBoxSelect())
            drawCheckBox(&painter, corner->rect(), m_grid->allRowsSelected(), corner);
        // The whole corner is painted here, so the button's own painting is suppressed.
        return true;
    }

private:
    // Once the focus has settled (the editor may be losing it to a click elsewhere), its cell is
    // current again, the editor has the focus and a tip at the cell says why.
    void keepRefusedEditor() {
        // Editor, index and text are captured by value; the guard drops the tip if the editor has
        // closed or moved to another cell in the meantime.
        QTimer::singleShot(0, this, [this, editor = QPointer<QWidget>(m_refusedEditor), index = m_refusedIndex,
                                     refusal = m_refusal] {
            if (!editor || !index.isValid() || indexWidget(index) != editor)
                return;
            if (currentIndex() != index)
                setCurrentIndex(index);
            editor->setFocus();
            const QRect cell = visualRect(index);
            QToolTip::showText(viewport()->mapToGlobal(cell.bottomLeft()), refusal, viewport());
        });
    }

    // The next shown column of the row, else the first shown column of the next row.
    void moveToNextCell() {
        const QModelIndex current = currentIndex();
        if (!current.isValid())
            return;
        // moveCursor gives the next cell in the view's order; an invalid or unchanged result
        // leaves the current cell where it is.
        const QModelIndex next = moveCursor(QAbstractItemView::MoveNext, Qt::NoModifier);
        if (next.isValid() && next != current)
            setCurrentIndex(next);
    }

    GridView *m_grid;
    QPointer<QWidget> m_refusedEditor;   // open after its value was refused
    // The view's index of the refused cell, kept valid across row changes as a persistent index.
    QPersistentModelIndex m_refusedIndex;
    QString m_refusal;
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
        // left is the viewport's left edge in the footer's coordinates; cells follow the header's
        // viewport positions, so they scroll and resize with the columns.
        const int left = view->viewport()->mapTo(m_grid, QPoint(0, 0)).x() - x();
        const int right = left + view->viewport()->width();
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(0, 0, width(), 0);
        // Clipping to the viewport's span keeps text from running under the row-number column or
        // the scroll bar.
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
            // Each footer cell takes its column's horizontal alignment and is always centred
            // vertically.
            Qt::Alignment align = (m_grid->model()->alignmentOf(column) & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter;
            painter.drawText(cell.adjusted(3, 0, -3, 0), align | Qt::TextSingleLine, m_grid->footerText(column));
        }
    }

private:
    GridView *m_grid;
};

GridView::GridView(QWidget *parent)
    : QFrame(parent), m_model(new MemTableModel(this)), m_rows(new GroupedRowsModel(m_model, this)),
      m_styles(sharedGridStyles()) {
    setFrameShape(QFrame::StyledPanel);
    m_view = new GridTableView(this);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setVerticalHeader(new IndicatorHeader(this, m_view));
    m_view->setModel(m_rows);
    // The delegate is a child of the view and reads the grid's styles and popup editors through
    // the pointer it is given.
    m_view->setItemDelegate(new GridDelegate(m_styles, this, m_view));
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    // Editing stays off until setEditable turns it on.
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setWordWrap(false);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The indicator is cleared before sorting is enabled, because enabling sorts by the indicated
    // column.
    m_view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_view->setSortingEnabled(true);
    m_view->horizontalHeader()->setHighlightSections(false);
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The first QAbstractButton child found is taken as the corner button above the row numbers;
    // its paints and presses go to the view's eventFilter.
    if (auto *corner = m_view->findChild<QAbstractButton *>())
        corner->installEventFilter(m_view);

    m_footer = new GridFooter(this);
    // The footer stays hidden until setFooterVisible shows it.
    m_footer->setVisible(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_footer);

    QHeaderView *header = m_view->horizontalHeader();
    auto repaintFooter = [this] { m_footer->update(); };
    connect(header, &QHeaderView::sectionResized, this, repaintFooter);
    // Resizing, moving or scrolling columns repaints the footer, so its cells stay under their
    // columns.
    connect(header, &QHeaderView::sectionMoved, this, repaintFooter);
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, this, repaintFooter);
    // After a reset the footer cache is dropped and the current row goes back to the table's
    // cursor.
    connect(m_rows, &QAbstractItemModel::modelReset, this, [this] {
        rowsChanged();
        followTableCursor();
    });
    connect(m_rows, &QAbstractItemModel::rowsInserted, this, &GridView::rowsChanged);
    connect(m_rows, &QAbstractItemModel::rowsRemoved, this, &GridView::rowsChanged);
    // Any change of data marks the cached footer texts stale, since a summary may depend on any
    // cell.
    connect(m_rows, &QAbstractItemModel::dataChanged, this, &GridView::rowsChanged);
    connect(m_rows, &QAbstractItemModel::layoutChanged, this, repaintFooter);
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { onCurrentChanged(current); });
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        m_view->verticalHeader()->viewport()->update();
        if (auto *corner = m_view->findChild<QAbstractButton *>())
            corner->update();
    });
    connect(m_model, &MemTableModel::valueRefused, this, [this](const QModelIndex &index, const QString &refusal) {
        // The model reports in its own rows, so the refused cell is mapped to the view's row
        // before the view records it.
        m_view->noteRefusal(m_rows->index(m_rows->rowOfSourceModelRow(index.row()), index.column()), refusal);
    });
    connect(m_view, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex &index) { emit rowActivated(tableRowOf(index)); });
    // Applies palette, fonts, column widths and row height from the shared styles once all the
    // children exist.
    setStyles(m_styles);
}

GridView::~GridView() = default;

QTableView *GridView::view() const {
    return m_view;
}

void GridView::setTable(MemTable *table) {
    m_model->setTable(table);
    // A new table resets the sort arrow, so it does not claim an order the rows no longer have.
    m_view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
}

MemTable *GridView::table() const {
    return m_model->table();
}

void GridView::setColumns(const QList<GridColumn> &columns) {
    // Grouping is cleared before the columns change, because group columns are indexes into the
    // old columns.
    m_rows->setGroupColumns({});
    m_model->setColumns(columns);
    m_view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    applyColumnGeometry();
}

const QList<GridColumn> &GridView::columns() const {
    return m_model->columns();
}

void GridView::setGroupColumns(const QList<int> &columns) {
    QList<int> valid;
    // Out-of-range and repeated columns are dropped and the first occurrences kept in order: {2,
    // 9, 2, 0} with five columns groups by 2, then 0.
    for (int column : columns)
        if (column >= 0 && column < m_model->columnCount() && !valid.contains(column))
            valid << column;
    m_rows->setGroupColumns(valid);
}

QList<int> GridView::groupColumns() const {
    return m_rows->groupColumns();
}

void GridView::setGroupExpanded(int viewRow, bool expanded) {
    const QModelIndex current = m_view->currentIndex();
    // Before the rows go, so that the view does not move the current row onto another record.
    if (!expanded && current.isValid() && current.row() > viewRow
        && current.row() <= viewRow + m_rows->shownRowsBelow(viewRow))
        m_view->selectionModel()->setCurrentIndex(m_rows->index(viewRow, current.column()), QItemSelectionModel::NoUpdate);
    m_rows->setExpanded(viewRow, expanded);
    m_view->viewport()->update();
}

void GridView::rowsChanged() {
    // Only marks the footer texts stale; footerText rebuilds them on its next call.
    m_footerValid = false;
    updateIndicatorWidth();
    m_footer->update();
}

void GridView::applyColumnGeometry() {
    QHeaderView *header = m_view->horizontalHeader();
    const QList<GridColumn> &columns = m_model->columns();
    for (int i = 0; i < columns.size(); ++i) {
        header->setSectionHidden(i, !columns[i].visible);
        header->setSectionResizeMode(i, m_autoFit ? QHeaderView::Fixed : QHeaderView::Interactive);
        // A column is never narrower than its caption or image-combo texts need, whatever width it
        // was configured with.
        header->resizeSection(i, std::max(columns[i].width, contentWidth(columns[i])));
    }
    // In auto-fit mode the widths just set are replaced by proportional ones.
    fitColumnsToWidth();
    m_footerValid = false;
    m_footer->update();
}

// What a column needs to show its caption and every text of its image combo whole: a cell as
// the style lays it out, picture and margins included, in the bold font of a selected row.
int GridView::contentWidth(const GridColumn &column) const {
    const int margin = 2 * m_view->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, m_view) + 4;
    int width = m_view->horizontalHeader()->fontMetrics().horizontalAdvance(column.caption) + margin;
    if (column.kind != ColumnKind::ImageCombo)
        return width;
    QStyleOptionViewItem cell;
    cell.initFrom(m_view->viewport());
    cell.font = styledFont(m_styles, true);
    cell.fontMetrics = QFontMetrics(cell.font);
    cell.decorationPosition = QStyleOptionViewItem::Left;
    cell.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    for (const ImageComboItem &item : column.items) {
        const bool pictured = item.imageIndex >= 0 && item.imageIndex < column.images.size();
        const QPixmap picture = pictured ? column.images[item.imageIndex] : QPixmap();
        cell.features = QStyleOptionViewItem::HasDisplay;
        if (pictured)
            cell.features |= QStyleOptionViewItem::HasDecoration;
        cell.text = item.description;
        cell.icon = QIcon(picture);
        cell.decorationSize = picture.deviceIndependentSize().toSize();
        // The style computes the cell size as it would paint it, picture and text together.
        const int needed = m_view->style()->sizeFromContents(QStyle::CT_ItemViewItem, &cell, QSize(), m_view).width();
        width = std::max(width, needed + 1);   // and the grid line
    }
    return width;
}

// Auto-fit: the shown columns share the view's width in proportion to their own widths.
void GridView::fitColumnsToWidth() {
    if (!m_autoFit)
        return;
    const QList<GridColumn> &columns = m_model->columns();
    QList<int> shown;
    qint64 total = 0;
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].visible) {
            shown << i;
            // Widths of zero or less count as 1, so each shown column still gets a share.
            total += std::max(1, columns[i].width);
        }
    const int width = m_view->viewport()->width();
    int given = 0;
    qint64 before = 0;
    for (int i : shown) {
        before += std::max(1, columns[i].width);
        // Each column ends at its running share of the width and starts where the previous one
        // ended, so rounding leaves no gap: widths 100 and 200 in 301 pixels end at 100 and 301,
        // giving sections of 100 and 201.
        const int end = int(width * before / std::max<qint64>(total, 1));   // the last column ends at the edge
        m_view->horizontalHeader()->resizeSection(i, std::max(1, end - given));
        given = end;
    }
}

void GridView::beginUpdate() {
    // showsEmptyText and onCurrentChanged test isDetached, so between beginUpdate and endUpdate
    // neither the empty text shows nor the table's cursor follows the grid.
    m_model->detach();
}

void GridView::endUpdate() {
    m_model->refresh();
}

// After a reset the grid's current row is the table's cursor row again.
void GridView::followTableCursor() {
    MemTable *table = m_model->table();
    if (table && table->isOpen() && table->recNo() >= 0) {
        int row = viewRowOf(table->recNo());
        if (row >= 0)
            m_view->selectionModel()->setCurrentIndex(m_rows->index(row, 0), QItemSelectionModel::NoUpdate);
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
    // Selection colours start from the palette's highlight, are overlaid by the selection look,
    // and go to both the active and inactive groups, so a grid without focus shows the same
    // selection.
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
    applyColumnGeometry();   // the widths that fit the texts follow the fonts
    m_footer->setFixedHeight(m_footer->heightFor());
    // A row is one line of the plain font plus 8 pixels.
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
    // The empty text shows only while the model is attached and has no rows, never during a batch
    // update.
    return !m_emptyText.isEmpty() && !m_model->isDetached() && m_model->rowCount() == 0;
}

int GridView::rowNumber(int viewRow) const {
    return m_rows->dataRowNumber(viewRow);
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
    // The largest number is the row count, measured in bold as a selected row draws it, so 1200
    // rows measure "1200"; check-box selection adds 18 pixels for the box.
    int digits = QFontMetrics(bold).horizontalAdvance(QString::number(std::max(1, m_model->rowCount()))) + 8;
    int caption = QFontMetrics(m_styles.font).horizontalAdvance(indicatorCaption) + 8;
    if (m_checkBoxes)
        digits += 18;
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
    // Editing starts on a double-click, a click on a selected cell, the platform's edit key or any
    // typed key.
    m_view->setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                                           | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed
                                     : QAbstractItemView::NoEditTriggers);
}

bool GridView::commitEdit() {
    return m_view->commitOpenEditor();
}

void GridView::setPopupEditor(const QString &field, std::function<void(PopupEdit *editor)> prepare) {
    // Fields are keyed in lower case, so the lookup in createPopupEditor ignores case.
    m_popupEditors.insert(field.toLower(), std::move(prepare));
}

QWidget *GridView::createPopupEditor(int column, QWidget *parent) const {
    if (column < 0 || column >= columns().size())
        return nullptr;
    const auto prepare = m_popupEditors.constFind(columns()[column].field.toLower());
    if (prepare == m_popupEditors.constEnd())
        return nullptr;
    auto *editor = new PopupEdit(parent);
    // A new editor is made as a child of the given parent each time a cell opens, and prepare sets
    // it up.
    editor->setFrame(false);
    (*prepare)(editor);
    return editor;
}

void GridView::editCurrentRow(int column) {
    // Edits the given column of the current table row; with no current row or a column out of
    // range, nothing happens.
    const int viewRow = viewRowOf(currentRow());
    if (viewRow < 0 || column < 0 || column >= columns().size())
        return;
    const QModelIndex index = m_rows->index(viewRow, column);
    m_view->setCurrentIndex(index);
    m_view->edit(index);
}

bool GridView::isEditable() const {
    return m_model->isEditable();
}

void GridView::setCheckBoxSelect(bool on) {
    m_checkBoxes = on;
    // Ticking several rows needs multi-selection, so turning check boxes on enables it, and
    // turning them off leaves the mode as it is.
    if (on)
        setMultiSelect(true);
    updateIndicatorWidth();
    m_view->verticalHeader()->viewport()->update();
}

void GridView::selectAllRows(bool select) {
    if (select)
        m_view->selectAll();
    else
        m_view->clearSelection();
}

void GridView::setSelectedRows(const QList<int> &tableRows) {
    QItemSelection selection;
    for (int tableRow : tableRows)
        if (const int row = viewRowOf(tableRow); row >= 0)
            selection.select(m_rows->index(row, 0), m_rows->index(row, 0));
    m_view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool GridView::allRowsSelected() const {
    const int rows = m_model->rowCount();
    // Counts against the table model's rows, so an empty grid is never all selected.
    return rows > 0 && int(m_view->selectionModel()->selectedRows().size()) == rows;
}

void GridView::setRowHeight(int pixels) {
    m_view->verticalHeader()->setMinimumSectionSize(std::min(pixels, 8));
    m_view->verticalHeader()->setDefaultSectionSize(pixels);
}

void GridView::clearSort() {
    m_view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_model->clearSort();
}

void GridView::setSortable(bool sortable) {
    // Turning sorting off first brings back the table's order.
    if (!sortable)
        clearSort();
    m_view->setSortingEnabled(sortable);
    // No arrow that promises an order the rows do not take.
    m_view->horizontalHeader()->setSortIndicatorShown(sortable);
    m_view->horizontalHeader()->setSectionsClickable(sortable);
}

void GridView::setFilterText(const QString &text) {
    m_model->setFilterText(text);
}

int GridView::rowCount() const {
    return m_model->rowCount();
}

int GridView::tableRowOf(const QModelIndex &index) const {
    // View row to MemTableModel row, then to table row; an invalid index gives -1.
    return index.isValid() ? m_model->sourceRow(m_rows->sourceModelRow(index.row())) : -1;
}

int GridView::viewRowOf(int tableRow) const {
    return m_rows->rowOfSourceModelRow(m_model->rowOf(tableRow));
}

int GridView::currentRow() const {
    return tableRowOf(m_view->currentIndex());
}

void GridView::setCurrentRow(int tableRow) {
    // A table row that the model holds but no view row shows, as inside a closed group, is
    // revealed first; a row the model does not hold leaves everything unchanged.
    if (viewRowOf(tableRow) < 0 && m_model->rowOf(tableRow) >= 0)
        m_rows->reveal(m_model->rowOf(tableRow));
    int row = viewRowOf(tableRow);
    if (row < 0)
        return;
    // The current column is kept while the row changes.
    QModelIndex index = m_rows->index(row, std::max(0, m_view->currentIndex().column()));
    m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_view->scrollTo(index);
}

// By data rows: group and footer rows are passed over. Without a current row, the first.
bool GridView::moveCurrent(int delta) {
    const QModelIndex current = m_view->currentIndex();
    int row = current.isValid() ? current.row() : -1;
    // With no current row, one step forward is taken from -1, landing on the first data row
    // whatever delta is.
    int steps = current.isValid() ? std::abs(delta) : 1;
    const int step = current.isValid() && delta < 0 ? -1 : 1;
    while (steps > 0) {
        row += step;
        if (row < 0 || row >= m_rows->rowCount())
            return false;
        // Only rows with a source row count as steps; reaching either end before the steps run out
        // fails without moving.
        if (m_rows->sourceModelRow(row) >= 0)
            --steps;
    }
    const int table = tableRowOf(m_rows->index(row, 0));
    if (table < 0)
        return false;
    setCurrentRow(table);
    return true;
}

QList<int> GridView::selectedRows() const {
    QModelIndexList rows = m_view->selectionModel()->selectedRows();
    // selectedRows comes in selection order, so it is sorted into view order; rows without a table
    // row are left out.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QList<int> result;
    for (const QModelIndex &index : rows)
        if (tableRowOf(index) >= 0)
            result << tableRowOf(index);
    return result;
}

void GridView::focusFirstRow() {
    m_view->setFocus();
    m_view->scrollToTop();
    for (int row = 0; row < m_rows->rowCount(); ++row) {
        if (m_rows->sourceModelRow(row) >= 0) {
            // The first data row, after any group rows at the top.
            setCurrentRow(tableRowOf(m_rows->index(row, 0)));
            return;
        }
    }
}

QString GridView::footerText(int column) const {
    // The texts of all columns are built together on the first call after a change and reused by
    // every paint until rowsChanged or applyColumnGeometry clears the flag; the cache is mutable
    // to allow this from a const method.
    if (!m_footerValid) {
        m_footerTexts.clear();
        for (int c = 0; c < m_model->columnCount(); ++c)
            m_footerTexts << m_model->footerText(c);
        m_footerValid = true;
    }
    return column >= 0 && column < m_footerTexts.size() ? m_footerTexts[column] : QString();
}

// The table's cursor follows the grid's current row.
void GridView::onCurrentChanged(const QModelIndex &current) {
    const int row = tableRowOf(current);
    MemTable *table = m_model->table();
    // A row being edited keeps the cursor until its editor posts or cancels it.
    if (row >= 0 && table && !m_model->isDetached() && !table->isEditing() && table->recNo() != row)
        table->setRecNo(row);
    // The signal fires on every change of the current view row, even when the table's cursor was
    // left where it was.
    emit currentRowChanged(row);
}
