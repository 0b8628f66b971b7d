#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <memory>

namespace Ui { class Frm_Clt_StaffSelect1; }
class MemTable;

// The staff the picker lists, as the condition of its read of v_aa_stafflist: the search
// condition; by mode 0 everybody, 1 those who may log in, 2 those who may log in except the
// operator opId; the department when departmentId > 0; staff in service only.
QString StaffListCondition(const QString &searchCondition, int mode, int opId, int departmentId);
// The search of the keyword in number, name, mnemonic code and department name and code.
QString StaffSearchCondition(const QString &keyword);
// Whether the text a comes before b when the list is sorted with direction (the direction
// flips before every sort, so the first sort, direction 0, is descending). Latin letters
// compare without regard to case.
bool StaffSortsBefore(const QString &a, const QString &b, int direction);

// Modal "选择员工": the operator ticks staff members, listed by department and searched by a
// keyword, and confirms with "确定". The opener sets the mode, runs it modally, then reads
// Picked() and the ticked staff. The departments and the staff are read on workers from the
// first show, the dialog disabled until both are in; a failed read leaves the tree with "全部"
// alone or the list empty, a staff read the server refused is told.
class TFrm_Clt_StaffSelect1 : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_Clt_StaffSelect1(QWidget *owner = nullptr);
    ~TFrm_Clt_StaffSelect1() override;

    void SetMode(int mode);          // before the dialog is shown; see StaffListCondition
    bool Picked() const;             // "确定" with staff listed
    QStringList PickedStaffIds() const;   // staffid of every ticked entry, in list order

signals:
    void TreeLoaded();   // the departments' read has ended
    void RowsLoaded();   // a staff read has ended and the list is filled

protected:
    void showEvent(QShowEvent *event) override;

private:
    void StartDepartmentsLoad();
    void FillDepartments(const MemTable &departments);
    void StartStaffListLoad(QWidget *focusAfter);
    void FillStaffList(const MemTable &staff);
    void Search();
    void SortByColumn(int column);
    int SelectedDepartmentId() const;

    std::unique_ptr<Ui::Frm_Clt_StaffSelect1> ui;
    int mode_ = 0;
    bool picked_ = false;
    bool shown_ = false;
    int sortDirection_ = 1;
    QString searchCondition_ = QStringLiteral("1=1");
};
