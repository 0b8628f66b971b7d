#include "FormContent.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QDataStream>
#include <QIODevice>
#include <QMetaProperty>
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

} // namespace

QByteArray FormContent(const QWidget &form)
{
    QByteArray content;
    QDataStream out(&content, QIODevice::WriteOnly);
    for (const QWidget *widget : form.findChildren<QWidget *>()) {
        out << widget->objectName();
        if (const auto *view = qobject_cast<const QAbstractItemView *>(widget)) {
            if (view->model())
                addCells(out, *view->model());
            continue;
        }
        const QMetaProperty user = widget->metaObject()->userProperty();
        if (user.isValid())
            out << user.read(widget);
    }
    return content;
}
