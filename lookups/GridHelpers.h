#pragma once

#include "CategoryTree.h"
#include "ExportSheet.h"
#include "GridLook.h"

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

void ClearGridSort(GridView &grid);
// Focuses the grid, scrolls to the top and makes the first row current and selected.
void FocusFirstRow(GridView &grid);
void ShowActivity(ActivityIndicator *indicator, bool on);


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
