#pragma once

#include "FieldCheck.h"
#include "ListLayoutSteps.h"
#include "PageState.h"
#include "RecordSink.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <functional>

class GridView;
class HttpClient;
class MemTable;
class QAbstractButton;
class QAction;
class QHBoxLayout;
class QMenu;
class QSplitter;

// The base of the list tabs: a tab of the main window (caption = tab caption) whose grid shows
// the rows of one server view, read page by page under the shared wait box. At the first show
// it runs the layout pipeline: the grid configuration (WaitGridCfgText), then the rows
// (WaitLoadText), then the label captions; after every rows read the paging buttons and the
// counts follow and the first row is focused. Esc and "退出" close it, but no close does while
// one of its writes waits for the answer; F5 "刷新" reads again.
// Unless a list sets its own steps, its columns and labels follow the operator's configuration
// of gridName, and "表格列配置" in the grids' menus edits it and lays the grid out again.
// A list adds its search bar, commands, tree or line grid, and says what it reads.
class ListWindow : public QWidget {
    Q_OBJECT
public:
    // caption: the list's name; gridName: the name of its grid configuration.
    ListWindow(const QString &caption, const QString &gridName, QWidget *owner = nullptr);
    ~ListWindow() override;

    GridView *Grid() const;           // cxGrid1
    MemTable &Rows() const;           // FDM_Master1, the grid's rows
    GridRecordSink &Sink() const;     // the grid as the opener of a record editor
    // The pane of splitter keeps pixels (the tree's width, the line area's height) from the
    // window's first show on, when the splitter has its real size; the other pane takes the rest.
    void SetPaneSize(QSplitter *splitter, int pane, int pixels);
    void SetPaneShare(QSplitter *splitter, int pane, double share);   // the same as a share of the whole
    // After a delete the server confirmed: the row of key goes from the list and its count.
    void RemoveListRow(QStringView keyField, const QVariant &key);
    // Replaces the default steps (DefaultLayoutSteps, made anew for every layout load).
    void SetLayoutSteps(std::unique_ptr<ListLayoutSteps> steps);
    // The key fields and settings of the row grid's columns under the default steps.
    void SetColumnVariant(const ColumnBuildVariant &variant);
    // The containers whose labels take their captions from the row grid's configuration.
    void SetLabelContainers(const QList<QWidget *> &containers);

    // The paging members of the last rows read.
    int CurPage() const;
    int PageCount() const;
    int PagingFlag() const;
    QString MasterFields() const;
    QString DetailFields() const;
    bool RowsLoaded() const;
    PageButtons PagingButtons() const;
    QString StatusText(int panel) const;   // 0 records, 1 pages, 2 current page

    // Grids a layout load rebuilds: both, the row grid only, or the line grid only.
    enum class LayoutMode { Both = 0, Rows = 1, Lines = 2 };
    // Then the rows (the lines for the line grid alone).
    void LoadListLayout(LayoutMode mode = LayoutMode::Both);
    void LoadListRows();               // with the paging members as they are ("刷新")
    void PageTo(PageAction button);    // a paging button
    // A new filter or search: page 1 of paged reading under condition.
    void RestartRows(const QString &searchCondition);
    void ExportRows();

signals:
    void RowsLoadFinished();          // after the hide step of every rows read

protected:
    struct RowsQuery {
        QString view;        // "v_st_inout a"
        QString sort;        // "inoutid desc"
        QString condition;   // the whole condition, SearchCondition() included
    };
    // UI thread, before every rows read.
    virtual RowsQuery ListRowsQuery() const = 0;
    // A search criterion that cannot be read stops every rows read with its message and the
    // focus on it; none by default.
    virtual std::optional<MissingField> UnreadableCriterion() const { return std::nullopt; }
    QString SearchCondition() const;
    // A list that reads all its rows at once instead of page by page; before the first show.
    void ReadAllRows();
    ListLayoutSteps &LayoutSteps() const;
    // A second grid whose columns the layout load builds from its own configuration.
    void SetLinesLayout(GridView *grid, const QString &gridName, const ColumnBuildVariant &variant = {});
    // After a layout load of the line grid alone.
    virtual void LinesLayoutLoaded() {}
    HttpClient &RowsClient() const;          // NHP_Master1

    QHBoxLayout *SearchBar() const;          // left part of the top bar
    void AddCommand(QAbstractButton *button); // before "退出"
    QMenu *RowMenu() const;                  // the grid's context menu, "刷新" first
    // A command for the grid's context menu, placed there by AddRowCommands.
    QAction *RowCommand(const QString &caption, std::function<void()> run);
    // A group of the grid's commands: after a separator, before the separator that leads to
    // "表格列配置", which stays last.
    void AddRowCommands(const QList<QAction *> &commands);
    QSplitter *Splitter1() const;            // room for a tree on the left
    QSplitter *Splitter2() const;            // room for a line area below the grid

    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void ShowPagingState(int pageCount, int recordCount);
    void CountRecords(int recordCount);   // "总记录"
    void FinishRowsLoad();
    ConfiguredGrids Grids() const;
    // "表格列配置" of one grid: a changed configuration lays that grid out again.
    QAction *AddGridCfgCommand(QMenu *menu, LayoutMode mode);

    struct Private;
    std::unique_ptr<Private> d;
};
