#include "FormContent.h"

#include "PopupEdit.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QDataStream>
#include <QIODevice>
#include <QMetaProperty>
#include <QScrollBar>
#include <QWidget>

namespace {

void addCells(QDataStream &out, const QAbstractItemModel &model)
{
    out << model.rowCount() << model.columnCount();
    for (int row = 0; row < model.rowCount(); ++row)
        for (int column = 0; column < model.columnCount(); ++column) {
            const QModelIndex cell = model.index(row, column);
            out << model.data(cell, Qt::DisplayRole) << model.data(cell, Qt::CheckStateRole);
        }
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
        if (const auto *view = qobject_cast<const QAbstractItemView *>(widget)) {
            if (view->model())
                addCells(out, *view->model());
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
