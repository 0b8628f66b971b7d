#pragma once

#include "EditDialog.h"

#include <QDialog>

#include <memory>

class GridView;
class MemTable;
class QToolButton;

// "部门目录": every department in one grid (no paging, no search); add, edit, delete the
// ticked rows, export. A modal window of the main window.
class TFrm_Clt_DepartmentList : public WriteGuardedDialog {
    Q_OBJECT
public:
    explicit TFrm_Clt_DepartmentList(QWidget *owner = nullptr);
    ~TFrm_Clt_DepartmentList() override;

    GridView *Grid() const;
    MemTable &Rows() const;
    QToolButton *SpBtAdd = nullptr;
    QToolButton *SpBtEdit = nullptr;
    QToolButton *SpBtDelete = nullptr;
    QToolButton *SpBtClose = nullptr;

    void LoadDepartmentRows();
    void AddDepartment();
    void EditDepartment();
    void DeleteSelectedDepartments();
    void ExportRows();

signals:
    void RowsLoaded();
    void DeleteFinished(const QString &failures);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void OpenEditor(int editMode);

    struct Private;
    std::unique_ptr<Private> d;
};
