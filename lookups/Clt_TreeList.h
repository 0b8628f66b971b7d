#pragma once

#include "EditDialog.h"

#include "CategoryRequests.h"
#include "GridHelpers.h"

#include <QDialog>

#include <memory>
#include <optional>

namespace Ui { class Frm_Clt_TreeList; }
class MemTable;
class QTreeWidget;

// The category tree of samples (aa_goodstype) or customers (aa_companytype). Manage mode adds
// siblings and children, edits, deletes one node or all; pick mode (root "全部", id -1) picks
// one category for the opener. Shown modally by its opener, which sets the members first.
class TFrm_Clt_TreeList : public WriteGuardedDialog {
    Q_OBJECT
public:
    explicit TFrm_Clt_TreeList(QWidget *owner = nullptr);
    ~TFrm_Clt_TreeList() override;

    // Sets the members, the caption and, in pick mode, the buttons a picking opener shows.
    void SetUp(int pickMode, const QString &table);
    // Manage mode from the main window.
    static void ShowManage(QWidget *owner, const QString &table);
    // Pick mode: the category picked (id -1 for the root "全部"); none when given up.
    static std::optional<CategoryNode> PickCategory(QWidget *owner, const QString &table);

    int TreePickMode = 0;
    QString TreeTable;
    QString TreeKeyField;
    bool TreePicked = false;

    QTreeWidget *TreeView1() const;
    // FormShow, "刷新"; after a save, the node of revealId is shown expanded with its ancestors.
    void LoadTree(int revealId = -1);
    void SpBtAdd1Click();     // 新增同级
    void SpBtAdd2Click();     // 新增下级
    void SpBtEditClick();
    void SpBtDeleteClick();
    void N4Click();           // 全部删除
    void PickClick();         // double click, 开始更新

signals:
    void TreeLoaded();
    void DeleteFinished(const QString &msg);   // a delete, or the repeat of one without an answer, was answered

protected:
    void showEvent(QShowEvent *event) override;

private:
    CategoryTable Table() const;
    bool Allowed(const char *action, const char *word);
    void OpenEditor(int mode, int parentId, const std::optional<CategoryNode> &node);
    void RemoveNode(int id);

    std::unique_ptr<Ui::Frm_Clt_TreeList> ui;
    std::shared_ptr<MemTable> rows_;   // FDM_Master1
    bool shown_ = false;
};
