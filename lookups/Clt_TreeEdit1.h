#pragma once

#include "CategoryRequests.h"

#include "EditDialog.h"

#include <functional>
#include <memory>

namespace Ui { class Frm_Clt_TreeEdit1; }
class QLineEdit;

// "分类资料": adds a category (mode 0 beside, 1 below the selected one) or renames and
// renumbers one (mode 2) through "AA_Tree1/". "保存新增(&S)" may add several under the same
// parent; Esc and the close box with unsaved changes ask whether to save them, "取消退出(&C)"
// closes at once.
class TFrm_Clt_TreeEdit1 : public EditDialog {
    Q_OBJECT
public:
    explicit TFrm_Clt_TreeEdit1(QWidget *owner = nullptr);
    ~TFrm_Clt_TreeEdit1() override;

    int TreeEditMode = 0;
    int TreeNodeId = 0;
    int TreeParentId = -1;
    QString TreeEditTable;
    QString TreeEditKeyField;
    bool TreeSaved = false;
    bool TreeGone = false;   // the server refused the change: the category was deleted meanwhile
    // What the opener does with a save answered after the editor closed (reads its tree again).
    std::function<void()> SavedAfterClose;
    bool TreeEditCancelled = false;
    QString TreeOrigName;
    QString TreeOrigCode;

    QLineEdit *Edit1() const;   // name
    QLineEdit *Edit2() const;   // code
    // Saves the entry through the write step; closeAfter: the editor closes once it is saved (at
    // once when nothing needed saving).
    void SaveCategory(bool closeAfter);
    // Whether the editor may close now (asks when there are unsaved changes; a save asked for
    // closes it once done).
    bool CategoryCloseQuery();

signals:
    void CategorySaveFinished(bool saved);   // a save, or the repeat of one without an answer, was answered

protected:
    bool ConfirmClose() override;   // CategoryCloseQuery
    void showEvent(QShowEvent *event) override;

private:
    bool Unchanged() const;
    void CategorySaved(const QString &msg, const QString &name, const QString &code, bool closeAfter);

    std::unique_ptr<Ui::Frm_Clt_TreeEdit1> ui;
};
