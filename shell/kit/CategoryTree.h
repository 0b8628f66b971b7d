#pragma once

#include <functional>

#include <QIcon>
#include <QMetaType>
#include <QString>

#include <optional>
#include <vector>

class MemTable;
class PopupEdit;
class QSize;
class QStyle;
class QTreeWidget;
class QWidget;

// Category trees built from rows of a category table (aa_goodstype, aa_companytype): the
// lookups' category windows and the lists' tree panels share them.

// The record every category node carries (Qt::UserRole of column 0, as a CategoryNode).
struct CategoryNode {
    int id = -1;
    int parentId = -1;
    QString name;
    QString levelCode;
    QString tableCode;
};
Q_DECLARE_METATYPE(CategoryNode)

// Where each category goes: nodes in the order they are added (the root "全部" first when
// asked for), each with the index of its parent node or -1 at the top level. A node hangs under
// the first node of its parentid; a node whose parent is missing, or under which its parent
// already hangs (a cycle), stays at the top level.
struct CategoryPlacement {
    CategoryNode node;
    int parent = -1;
};
std::vector<CategoryPlacement> PlaceCategories(const MemTable &rows, bool withRoot, const QString &idField);
// The picture of a tree node: a closed folder, open while the node is selected.
QIcon TreeNodeIcon(const QStyle &style);
// Rebuilds the tree from the rows: every node a folder (open while selected), all collapsed,
// the root expanded one level.
void FillTreeFromDataSet(const MemTable &rows, bool withRoot, QTreeWidget &tree, const QString &idField);
std::optional<CategoryNode> CategoryNodeOf(const QTreeWidget &tree);   // of the current node

// Reads every category of table ("aa_goodstype", "aa_companytype") on a worker and fills tree
// with the root "全部"; then loaded runs on the UI thread. A tree gone meanwhile is left alone.
void LoadCategoryTree(QTreeWidget *tree, const QString &table, const QString &idField,
                      std::function<void()> loaded = {});

// An editor's category box whose drop-down is panel (the tree and its buttons): it opens on
// Down and on the box's button, at size.
void BindCategoryDropDown(PopupEdit &box, QWidget &panel, const QSize &size);
