#pragma once

#include "PagedListTab.h"

class QRadioButton;

// What the staff list and the customer list share beyond the paged list: the tree tab with
// three state buttons below it ("全部", the in-use state ticked at start, the other state),
// the columns of the grid configuration, its export and the "表格列配置" command of the row
// menu, and the record editor commands.
class OrgListTab : public PagedListTab {
    Q_OBJECT
public:
    struct Setup {
        QString caption;        // "员工目录"
        QString gridName;       // "员工目录主项"
        QString treeCaption;    // "部门"
        QStringList states;     // the three state buttons
        QString module;         // "员工目录": the refusals' module word
        QString rightModule;    // "01003"
        QString keyField;       // "staffid"
        bool readAllFields = false;   // the rows request reads "*" instead of the configured fields
    };
    OrgListTab(const Setup &setup, QWidget *owner = nullptr);
    ~OrgListTab() override;

    QRadioButton *RadioButton(int state) const;   // 0 全部, 1 in use, 2 not
    int State() const;
    QAbstractButton *SpBtAdd() const;
    QAbstractButton *SpBtEdit() const;
    QAbstractButton *SpBtDelete() const;

    void Add();
    void Edit();
    void ExportData();
    // Refuses with a tip when the module's right of action is missing.
    bool Allowed(const QString &actionCode, const QString &actionWord);

protected:
    // The editor of the list's records, opened modally; editMode 0 new, 1 the focused row.
    virtual void OpenEditor(int editMode) = 0;
    virtual void LoadTree() = 0;
    void showEvent(QShowEvent *event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
