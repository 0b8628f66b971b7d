#include "FormContent.h"

#include "GridView.h"
#include "MemTableModel.h"
#include "PopupEdit.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QAbstractScrollArea>
#include <QDataStream>
#include <QIODevice>
#include <QMetaProperty>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace {

void addCell(QDataStream &out, const QModelIndex &cell)
{
    out << cell.data(Qt::DisplayRole) << cell.data(Qt::CheckStateRole);
}

// A grid's cells in the order of its table's rows, whatever order a sort shows them in.
void addGridCells(QDataStream &out, const GridView &grid)
{
    const MemTableModel &model = *grid.model();
    std::vector<std::pair<int, int>> rows;   // table row, shown row
    for (int row = 0; row < model.rowCount(); ++row)
        rows.emplace_back(model.sourceRow(row), row);
    std::sort(rows.begin(), rows.end());
    out << model.rowCount() << model.columnCount();
    for (const auto &[tableRow, row] : rows)
        for (int column = 0; column < model.columnCount(); ++column)
            addCell(out, model.index(row, column));
}

// A view's cells in the order of the model under any sorting proxy.
void addCells(QDataStream &out, const QAbstractItemModel *model)
{
    while (const auto *proxy = qobject_cast<const QAbstractProxyModel *>(model))
        model = proxy->sourceModel();
    if (!model)
        return;
    out << model->rowCount() << model->columnCount();
    for (int row = 0; row < model->rowCount(); ++row)
        for (int column = 0; column < model->columnCount(); ++column)
            addCell(out, model->index(row, column));
}

bool isFormInput(const QWidget &widget)
{
    return !widget.isWindow() && !IsDropDownContent(widget) && !qobject_cast<const QScrollBar *>(&widget);
}

// Depth first, parents before their children: the order findChildren gives.
void addWidgets(QDataStream &out, const QWidget &parent)
{
    // In a scroll area only its viewport holds input (a grid's cell editors, a scrolled form):
    // beside it lie its scroll bars, in containers whose order it changes as it likes.
    if (const auto *area = qobject_cast<const QAbstractScrollArea *>(&parent)) {
        if (area->viewport())
            addWidgets(out, *area->viewport());
        return;
    }
    for (const QObject *child : parent.children()) {
        const auto *widget = qobject_cast<const QWidget *>(child);
        if (!widget || !isFormInput(*widget))
            continue;
        out << widget->objectName();
        if (const auto *grid = qobject_cast<const GridView *>(widget)) {
            addGridCells(out, *grid);
        } else if (const auto *view = qobject_cast<const QAbstractItemView *>(widget)) {
            if (!qobject_cast<const GridView *>(view->parentWidget()))   // its grid has told them
                addCells(out, view->model());
        } else if (const QMetaProperty user = widget->metaObject()->userProperty(); user.isValid()) {
            out << user.read(widget);
        }
        addWidgets(out, *widget);   // a view's cell widgets and open cell editor too
    }
}

} // namespace

QByteArray FormContent(const QWidget &form)
{
    QByteArray content;
    QDataStream out(&content, QIODevice::WriteOnly);
    addWidgets(out, form);
    return content;
}
