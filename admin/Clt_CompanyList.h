#pragma once

#include "OrgListTab.h"

// "客户目录": the customers by category and use state, page by page; add, edit, delete,
// move the ticked rows to another category, export, grid configuration.
class TFrm_Clt_CompanyList : public OrgListTab {
    Q_OBJECT
public:
    explicit TFrm_Clt_CompanyList(QWidget *owner = nullptr);

    void DeleteSelectedCompanies();
    void ChangeCompanyType();

signals:
    void TreeLoaded();

protected:
    RowsSource ListRows() const override;
    QString NodeCondition(const QTreeWidgetItem &node) const override;
    void OpenEditor(int editMode) override;
    void LoadTree() override;
};
