#pragma once

#include "ExportSheet.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class ActivityIndicator;
class GridView;
class MemTable;
class QTreeWidget;
class QWidget;

// The shared styles and the empty-grid text NoDataText.
void ApplyGridStyles(GridView &grid);
void ClearGridSort(GridView &grid);
// Focuses the grid, scrolls to the top and makes the first row current and selected.
void FocusFirstRow(GridView &grid);
void ShowActivity(ActivityIndicator *indicator, bool on);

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
// Rebuilds the tree from the rows: all collapsed, the root expanded one level.
void FillTreeFromDataSet(const MemTable &rows, bool withRoot, QTreeWidget &tree, const QString &idField);
std::optional<CategoryNode> CategoryNodeOf(const QTreeWidget &tree);   // of the current node

// Export of a grid's rows to a file the operator picks.
QString DefaultExportName(const QString &formCaption, const QDateTime &now);
struct ExportTarget {
    QString path;
    ExportFormat format = ExportFormat::Xlsx;
};
// The save dialog: the file name and the format of the filter chosen; none when cancelled.
using ExportFileChooser = std::function<std::optional<ExportTarget>(QWidget *form, const QString &defaultName)>;
std::optional<ExportTarget> AskExportFile(QWidget *form, const QString &defaultName);
// The grid's shown rows (only the ticked ones in a grid with check boxes) under its columns.
std::unique_ptr<ExportSheet> GridExportSheet(const GridView &grid);
// Nothing happens for a grid without rows. The operator confirms overwriting a file; success
// and failure (with its reason) are told. Returns whether a file was written.
bool ExportGridToFile(QWidget *form, GridView &grid, const ExportFileChooser &choose = AskExportFile);
