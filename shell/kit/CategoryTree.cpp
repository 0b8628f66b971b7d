/*
 * Turns the rows of a category table into a list of nodes with parent indexes (PlaceCategories),
 * then into QTreeWidget items that carry their CategoryNode, which CategoryNodeOf reads back from
 * the current item. LoadCategoryTree fetches the rows on a worker and fills the tree on the UI
 * thread. BindCategoryDropDown makes a panel the drop-down of a PopupEdit.
 */
#include "CategoryTree.h"

#include "HttpClient.h"
#include "MemTable.h"
#include "PopupEdit.h"
#include "Requests.h"
#include "Worker.h"

#include <QHash>
#include <QPointer>
#include <QStyle>
#include <QTreeWidget>

QIcon TreeNodeIcon(const QStyle &style)
{
    QIcon icon;
    // Both sizes go in so the icon scales; Normal mode holds the closed folder, Selected the open
    // one.
    for (const int size : {16, 32}) {
        icon.addPixmap(style.standardIcon(QStyle::SP_DirClosedIcon).pixmap(size), QIcon::Normal);
        icon.addPixmap(style.standardIcon(QStyle::SP_DirOpenIcon).pixmap(size), QIcon::Selected);
    }
    return icon;
}

namespace {

// A missing field or a null value reads as an empty text or 0; a row whose parentid is null gets
// parentId 0, which matches only a row with id 0.
CategoryNode nodeOfRow(const MemTable &rows, int row, int idField) {
    auto text = [&](QStringView name) {
        const int field = rows.fieldIndex(name);
        return field < 0 || rows.isNull(row, field) ? QString() : rows.value(row, field).toString();
    };
    auto number = [&](int field) {
        return field < 0 || rows.isNull(row, field) ? 0 : rows.value(row, field).toInt();
    };
    return {number(idField), number(rows.fieldIndex(u"parentid")), text(u"name"), text(u"levelcode"),
            text(u"tablecode")};
}

// Walks up the parent links from node. The walk ends because a link is set only when it makes no
// cycle.
bool isAncestorOf(const std::vector<CategoryPlacement> &nodes, int ancestor, int node) {
    for (int at = node; at >= 0; at = nodes[size_t(at)].parent)
        if (at == ancestor)
            return true;
    return false;
}

} // namespace

std::vector<CategoryPlacement> PlaceCategories(const MemTable &rows, bool withRoot, const QString &idField) {
    std::vector<CategoryPlacement> nodes;
    QHash<QString, int> byId;
    if (withRoot) {
        // The root is keyed "-1", so rows with parentid -1 hang under "全部". The root's own
        // parentId -1 finds itself, and isAncestorOf keeps it at the top level.
        nodes.push_back({{-1, -1, QStringLiteral("全部"), QStringLiteral("-1"), QStringLiteral("-1")}, -1});
        byId.insert(QStringLiteral("-1"), 0);
    }
    const int idColumn = rows.fieldIndex(idField);
    // A closed table gives no rows, so only the root comes back, or nothing at all.
    const int count = rows.isOpen() ? rows.rowCount() : 0;
    for (int r = 0; r < count; ++r) {
        nodes.push_back({nodeOfRow(rows, r, idColumn), -1});
        const QString id = QString::number(nodes.back().node.id);
        // A duplicate id still gets its own node; only its children go to the first node.
        if (!byId.contains(id))   // the first row of an id keeps it
            byId.insert(id, int(nodes.size()) - 1);
    }
    // The top-level nodes in order, each moved under its parent unless that would put it
    // under itself.
    for (size_t i = 0; i < nodes.size(); ++i) {
        const auto parent = byId.constFind(QString::number(nodes[i].node.parentId));
        // Example without root: A (id 1, parent 2) at index 0 and B (id 2, parent 1) at index 1. A
        // goes under B, since B has no parent yet. For B, the walk from A reaches B, so B stays at
        // the top level. A node whose parentid is its own id stays at the top level the same way.
        if (parent == byId.constEnd() || isAncestorOf(nodes, int(i), *parent))
            continue;
        nodes[i].parent = *parent;
    }
    return nodes;
}

void FillTreeFromDataSet(const MemTable &rows, bool withRoot, QTreeWidget &tree, const QString &idField) {
    const std::vector<CategoryPlacement> nodes = PlaceCategories(rows, withRoot, idField);
    // Repaints are off while the tree is cleared and rebuilt, and come back on at the end.
    tree.setUpdatesEnabled(false);
    tree.clear();
    std::vector<QTreeWidgetItem *> items(nodes.size());
    const QIcon icon = TreeNodeIcon(*tree.style());
    // Every item is created before any is linked, so a child can go under a parent whose row comes
    // after it.
    for (size_t i = 0; i < nodes.size(); ++i) {
        items[i] = new QTreeWidgetItem(QStringList{nodes[i].node.name});
        items[i]->setData(0, Qt::UserRole, QVariant::fromValue(nodes[i].node));
        items[i]->setIcon(0, icon);
    }
    // Children in row order under their parents; top-level nodes in row order.
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].parent < 0)
            tree.addTopLevelItem(items[i]);
        else
            items[size_t(nodes[i].parent)]->addChild(items[i]);
    }
    tree.collapseAll();
    // The root is items.front(); expanding it shows the first level of categories.
    if (withRoot && !items.empty())
        items.front()->setExpanded(true);
    tree.setUpdatesEnabled(true);
}

std::optional<CategoryNode> CategoryNodeOf(const QTreeWidget &tree) {
    const QTreeWidgetItem *item = tree.currentItem();
    if (!item)
        return std::nullopt;
    // An item without stored data gives a default CategoryNode (id -1).
    return item->data(0, Qt::UserRole).value<CategoryNode>();
}


void LoadCategoryTree(QTreeWidget *tree, const QString &table, const QString &idField, std::function<void()> loaded)
{
    // Watches the tree across the worker's run, which may outlast it.
    QPointer<QTreeWidget> target(tree);
    StartWorker([target, table, idField, loaded = std::move(loaded)] {
        HttpClient client;
        MemTable rows;
        // The rows come sorted by tablecode, so siblings appear in that order.
        PostGetPackData(rows, client, 0, table, QStringLiteral("*"), QStringLiteral("tablecode asc"), 1, QString());
        Synchronize(target, [&](QTreeWidget *t) {
            FillTreeFromDataSet(rows, true, *t, idField);
            if (loaded)
                loaded();
        });
    });
}

void BindCategoryDropDown(PopupEdit &box, QWidget &panel, const QSize &size)
{
    box.setPopupWidget(&panel);
    box.setPopupSize(size);
    // A request for the drop-down opens it directly.
    QObject::connect(&box, &PopupEdit::popupRequested, &box, &PopupEdit::showPopup);
}
