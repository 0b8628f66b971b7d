#include "FormContent.h"

#include "GridView.h"
#include "MemTable.h"
#include "PopupEdit.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QAbstractScrollArea>
#include <QDataStream>
#include <QIODevice>
#include <QMetaProperty>
#include <QScrollBar>
#include <QStackedWidget>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace {

void addCell(QDataStream &out, const QModelIndex &cell)
{
    out << cell.data(Qt::DisplayRole) << cell.data(Qt::CheckStateRole);
}

// A grid's cells as its table holds them, in the table's order: what a sort, a filter or a grid
// that has not read its table yet (on a page not shown) would show differently stays out.
void addGridCells(QDataStream &out, const GridView &grid)
{
    const MemTable *table = grid.table();
    if (!table || !table->isOpen() || grid.isUpdating()) {   // a table being read is not looked at
        out << -1;
        return;
    }
    std::vector<int> fields;
    for (const GridColumn &column : grid.columns())
        fields.push_back(table->fieldIndex(column.field));
    out << table->rowCount() << int(fields.size());
    for (int row = 0; row < table->rowCount(); ++row)
        for (const int field : fields)
            out << (field >= 0 ? table->value(row, field) : QVariant());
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

// A stack of pages (the tabs of a tab widget) raises the page it shows among its children: its
// pages go in their own order instead.
QObjectList ChildrenInOrder(const QWidget &parent)
{
    const auto *stack = qobject_cast<const QStackedWidget *>(&parent);
    if (!stack)
        return parent.children();
    QObjectList pages;
    for (int i = 0; i < stack->count(); ++i)
        pages << stack->widget(i);
    for (QObject *child : parent.children())
        if (!pages.contains(child))
            pages << child;
    return pages;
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
    for (const QObject *child : ChildrenInOrder(parent)) {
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

namespace {

QVariant fieldValue(const QWidget &field)
{
    if (const auto *dropDown = qobject_cast<const PopupEdit *>(&field))
        return QVariantList{dropDown->key(), dropDown->text()};
    const QMetaProperty user = field.metaObject()->userProperty();
    return user.isValid() ? user.read(&field) : QVariant();
}

void setFieldValue(QWidget &field, const QVariant &value)
{
    if (auto *dropDown = qobject_cast<PopupEdit *>(&field)) {
        const QVariantList keyAndText = value.toList();
        dropDown->setValue(keyAndText.value(0), keyAndText.value(1).toString());
        return;
    }
    if (const QMetaProperty user = field.metaObject()->userProperty(); user.isValid() && user.isWritable())
        user.write(&field, value);
}

void addFields(FieldInputs &fields, QWidget &parent)
{
    for (QObject *child : parent.children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (!widget || !isFormInput(*widget) || qobject_cast<QAbstractItemView *>(widget))
            continue;
        if (qobject_cast<PopupEdit *>(widget) || widget->metaObject()->userProperty().isValid()) {
            fields.append({widget, fieldValue(*widget)});
            if (qobject_cast<PopupEdit *>(widget))
                continue;   // its parts are the drop-down's
        }
        addFields(fields, *widget);
    }
}

} // namespace

FieldInputs FieldInputsOf(QWidget &form)
{
    FieldInputs fields;
    addFields(fields, form);
    return fields;
}

void PutBackChanges(const FieldInputs &earlier, const FieldInputs &later)
{
    for (const FieldInput &now : later) {
        if (!now.field)
            continue;
        const auto before = std::find_if(earlier.begin(), earlier.end(),
                                         [&](const FieldInput &e) { return e.field == now.field; });
        if (before != earlier.end() && before->value != now.value)
            setFieldValue(*now.field, now.value);
    }
}
