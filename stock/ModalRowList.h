#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class GridView;
class HttpClient;
class MemTable;

// The modal lists of one record's rows (the operation log, the stock movements): one grid over
// every row of a view, read at once under the wait box while the window is disabled, without
// paging, tree or search. Sized to the main window at the first show, then the rows load.
class ModalRowList : public QDialog {
    Q_OBJECT
public:
    ~ModalRowList() override;

    MemTable &Rows() const;           // FDM_Master1

signals:
    void RowsLoadFinished();

protected:
    explicit ModalRowList(QWidget *owner);
    // The grid of the derived window's form; before the first show.
    void SetGrid(GridView *grid);
    GridView *Grid() const;

    struct RowsRequest {
        QString view;
        QString fields;
        QString sort;
        QString condition;
    };
    // All rows, then the sort cleared and the first row focused; after runs on the UI thread.
    void ReadRows(const RowsRequest &request, std::function<void()> after = {});
    // At the first show, after the window has its size.
    virtual void Start() = 0;

    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
