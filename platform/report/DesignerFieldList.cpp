/*
 * Builds a two-column tree with two top-level branches: the columns of the bound data sets, and
 * the report functions grouped by category. Each leaf stores data in column 0 under its own roles:
 * the text that activation offers, and for columns also the set and field names. Activating an
 * item emits insertRequested with that text. Dragging a column gives the canvas's field MIME type
 * holding the set and field names. Only column leaves keep the drag flag; roots, sets, categories
 * and functions lose it.
 */
#include "DesignerFieldList.h"

#include "DesignerCanvas.h"
#include "DesignerProperties.h"
#include "MemTable.h"
#include "ReportData.h"
#include "ReportFunctions.h"

#include <QHeaderView>
#include <QMap>
#include <QMimeData>

namespace {
// FieldRole and DataSetRole are set only on column leaves, and InsertRole on columns and
// functions. An empty FieldRole is how mimeData tells a non-column apart.
enum Role { FieldRole = Qt::UserRole, DataSetRole, InsertRole };
}

DesignerFieldList::DesignerFieldList(const ReportData &data, const ReportFunctions &functions, QWidget *parent)
    : QTreeWidget(parent)
{
    setColumnCount(2);
    setHeaderLabels({QStringLiteral("名称"), QStringLiteral("类型")});
    header()->setSectionResizeMode(0, QHeaderView::Stretch);
    header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setSelectionMode(QAbstractItemView::SingleSelection);
    addDataSets(data);
    addFunctions(functions);
    // Roots, sets and categories carry no InsertRole, so activating them gives an empty text and
    // nothing is emitted.
    connect(this, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) {
        const QString text = item->data(0, InsertRole).toString();
        if (!text.isEmpty())
            emit insertRequested(text);
    });
}

void DesignerFieldList::addDataSets(const ReportData &data)
{
    auto *root = new QTreeWidgetItem(this, {QStringLiteral("数据集")});
    // Sets are walked by standard index, so they appear in that fixed order, and only those for
    // which data.table gives a table.
    for (int i = 0; i < ReportData::kCount; ++i) {
        const QString name = ReportData::standardName(i);
        const MemTable *table = data.table(name);
        if (!table)
            continue;   // a set the report does not fill
        // The second column shows the column count; a table of three fields gives "3 列".
        auto *set = new QTreeWidgetItem(root, {name, QStringLiteral("%1 列").arg(table->fieldCount())});
        for (int f = 0; f < table->fieldCount(); ++f) {
            const FieldDef &def = table->field(f);
            auto *field = new QTreeWidgetItem(set, {def.name, fieldTypeName(def.type)});
            field->setData(0, FieldRole, def.name);
            field->setData(0, DataSetRole, name);
            // The same text goes out as plain text when the column is dragged.
            field->setData(0, InsertRole, dataFieldText(name, def.name));
            field->setFlags(field->flags() | Qt::ItemIsDragEnabled);
        }
        set->setFlags(set->flags() & ~Qt::ItemIsDragEnabled);
    }
    root->setFlags(root->flags() & ~Qt::ItemIsDragEnabled);
    root->setExpanded(true);
}

void DesignerFieldList::addFunctions(const ReportFunctions &functions)
{
    auto *root = new QTreeWidgetItem(this, {QStringLiteral("函数")});
    root->setFlags(root->flags() & ~Qt::ItemIsDragEnabled);
    // Holds one group per distinct category, created when the first function of that category
    // arrives. The reference into the map lets the new pointer be stored in place, and groups
    // appear in the order their first function comes.
    QMap<QString, QTreeWidgetItem *> categories;
    for (const QString &name : functions.functionNames()) {
        const ReportFunctionInfo *info = functions.find(name);
        // A function with no info, or with an empty category, goes under "其他".
        const QString category = info && !info->category.isEmpty() ? info->category : QStringLiteral("其他");
        QTreeWidgetItem *&group = categories[category];
        if (!group) {
            group = new QTreeWidgetItem(root, {category});
            group->setFlags(group->flags() & ~Qt::ItemIsDragEnabled);
        }
        auto *item = new QTreeWidgetItem(group, {name});
        // A function named Sum offers the text "Sum()".
        item->setData(0, InsertRole, name + QStringLiteral("()"));
        item->setFlags(item->flags() & ~Qt::ItemIsDragEnabled);
        if (info)
            item->setToolTip(0, info->description.isEmpty() ? info->declaration
                                                            : info->declaration + QLatin1Char('\n') + info->description);
    }
}

QStringList DesignerFieldList::mimeTypes() const { return {QLatin1String(DesignerCanvas::kFieldMimeType)}; }

QMimeData *DesignerFieldList::mimeData(const QList<QTreeWidgetItem *> &items) const
{
    // Selection is single, so only the first item counts. Returning null for any item without
    // FieldRole refuses drags of headers and functions.
    if (items.isEmpty() || items.first()->data(0, FieldRole).toString().isEmpty())
        return nullptr;
    auto *mime = new QMimeData;
    const QTreeWidgetItem *item = items.first();
    // The payload is the set name, a newline and the field name, in UTF-8. Column "amount" of set
    // "S" gives "S\namount".
    mime->setData(QLatin1String(DesignerCanvas::kFieldMimeType),
                  (item->data(0, DataSetRole).toString() + QLatin1Char('\n') + item->data(0, FieldRole).toString()).toUtf8());
    mime->setText(item->data(0, InsertRole).toString());
    return mime;
}
