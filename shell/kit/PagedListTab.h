#pragma once

#include "Clt_ShowBillInfo.h"
#include "GridColumn.h"
#include "ListWindow.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ActivityIndicator;
class QComboBox;
class QLineEdit;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

// The base of every list of server rows read page by page: beside what ListWindow gives (the
// row grid, paging, counts, "刷新"), a filter tree on the left, a search bar, commands over the
// ticked rows one request a row, and optionally a grid of the focused row's lines.
// The lines follow the focused row while the rows are loaded; their loads run one at a time
// and a reply for a row that is no longer focused is dropped, so the last focused row wins.
class PagedListTab : public ListWindow {
    Q_OBJECT
public:
    PagedListTab(const QString &caption, const QString &gridName, QWidget *owner = nullptr);
    ~PagedListTab() override;

    QTreeWidget *TreeView1() const;
    QTabWidget *PageControl1() const;        // the tree's tab and any further filter pages
    QComboBox *ComboBox1() const;
    QLineEdit *Edit1() const;
    QAbstractButton *SpeedButton3() const;   // "查询"

    // One entry of the field combo: "{t}" marks where the typed text goes. An entry with a
    // filter of its own reads the rows under it as soon as it is chosen.
    struct SearchEntry {
        QString caption;
        QString condition;
        QString onChoose;
    };
    // The first is "模糊查询", the last "显示全部".
    void SetSearchEntries(const QList<SearchEntry> &entries);
    void Search();                    // "查询" and Enter in the search text

    // The fixed period tree of the bill queries: the period words and the review states
    // filter on dateField.
    void SetPeriodTree(const QString &dateField);
    // The tree's tab (caption) gets three state buttons below the tree (RadioButton1..3), the
    // second ticked; a click reads the rows from page 1 without the search.
    void EnableStateButtons(const QString &caption, const QStringList &states);
    int State() const;                        // 0 the first button ... 2; 0 without buttons
    QAbstractButton *StateButton(int state) const;
    // The category tree's pop-up menu "TreePop1": "刷新" runs reload, "展开" and "收拢" the whole tree.
    void EnableTreeMenu(std::function<void()> reload);

    GridView *LinesGrid() const;      // cxGrid2; null without lines
    MemTable &LinesRows() const;      // FDM_Detail1
    qint64 FocusedBillId() const;

    // A command over the ticked rows (StartTickedBatch): the right is tested, then, with rows
    // ticked, the question asked and every ticked row sent from the last to the first. send runs
    // on a worker and returns the server's message (empty: success) or throws. A deleted row
    // leaves the grid, and the next row becomes current with its lines; a row the command edits
    // is changed in place; any other success re-reads the row, and the ticks and the current row
    // stay. Refused rows are listed in the shell's result box. A row whose request got no answer
    // is listed with UnknownOutcomeText and sent again until the server answers; it is followed
    // up then as after a success, also when the list has closed meanwhile.
    struct BatchCommand {
        QString right;
        QString refusal;
        QString question;           // empty: nothing is asked
        QString waitText;
        QString table;              // the server table whose records the rows are
        bool deletes = false;
        std::function<QString(HttpClient &client, qint64 key)> send;
        // UI thread, after a success: writes what was sent into the row (the table's cursor).
        std::function<void(MemTable &rows)> editRow;
        BatchKind kind = BatchKind::DeleteOrAudit;   // how failed rows are numbered
        // What makes two runs on a row the same command when its requests carry more (a time
        // stamp); empty: the requests say it.
        QString work;
    };
    void RunBatchCommand(const BatchCommand &command);

    // Re-reads the current row by its key under the wait box, then its lines: after a bill
    // window that the list opened saved the bill.
    void RefreshCurrentRow();
    // A record saved in a window that closed before the save was answered (a bill tab): read by
    // its key and written into the list, as a new row when the list does not hold it, and made
    // current with its lines. Nothing while the rows are being read, which read it anyway.
    void ShowSavedRow(qint64 key);

signals:
    void LinesLoadFinished(qint64 key);
    void BatchFinished(const QString &failures);
    void BatchOutcomeKnown();   // the server answered every row that the last batch got no answer for

protected:
    struct RowsSource {
        QString view;
        QString sort;
        QString keyField;
        QString fixedCondition;   // added behind the search condition, " and ..." form
    };
    virtual RowsSource ListRows() const = 0;
    // The condition a selected node other than the root adds; the period tree's by default.
    virtual QString NodeCondition(const QTreeWidgetItem &node) const;

    struct LinesSource {
        QString view;
        QString sort;
        QString keyField;         // of the rows, which the lines carry too
        ColumnBuildVariant columns;   // of the line grid under the default layout steps
        // A line grid of its own fixed columns and fields instead of a configuration's.
        QString fields;
        QList<GridColumn> fixedColumns;
    };
    // Adds the line area below the row grid, its columns from gridName's configuration (or the
    // source's fixed ones).
    void EnableLines(const QString &caption, const QString &gridName, const LinesSource &source);

    RowsQuery ListRowsQuery() const final;
    void LinesLayoutLoaded() override;
    void showEvent(QShowEvent *event) override;
    // The lines of the focused row are read (again).
    void FollowFocusedRow();

private:
    void TreeClicked();
    void ComboChanged(int index);
    void RequestLines();
    void LinesArrived(qint64 key, const std::shared_ptr<MemTable> &lines, const QString &failure);
    void RefreshRow(qint64 key, const MemTable &fresh);
    void TakeSavedRow(qint64 key, const MemTable &fresh);
    void EditRowInPlace(qint64 key, const std::function<void(MemTable &rows)> &editRow);
    qint64 KeyOfRow(int tableRow) const;

    struct Private;
    std::unique_ptr<Private> d;
};

// The condition that "查询" sets for the typed text under the entry: the text's apostrophes
// doubled and put where the entry marks "{t}", " 1=1" for an empty text whatever the entry;
// none (no search at all) for "显示全部" or no entry with a text.
std::optional<QString> SearchConditionOf(const QList<PagedListTab::SearchEntry> &entries, int entry,
                                         const QString &typed);
