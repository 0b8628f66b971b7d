#pragma once

#include "OrgListTab.h"

// "员工目录": the staff by department and service state, page by page; add, edit, delete,
// reset a member's password (administrators), export, grid configuration.
class TFrm_AA_StaffList : public OrgListTab {
    Q_OBJECT
public:
    explicit TFrm_AA_StaffList(QWidget *owner = nullptr);

    void DeleteSelectedStaff();
    void ResetStaffPassword();

signals:
    void TreeLoaded();
    void PasswordReset(const QString &message);

protected:
    RowsSource ListRows() const override;
    QString NodeCondition(const QTreeWidgetItem &node) const override;
    void OpenEditor(int editMode) override;
    void LoadTree() override;
};
