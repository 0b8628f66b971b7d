#pragma once

#include "HttpClient.h"
#include "MemTable.h"

#include "EditDialog.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace Ui { class Frm_Clt_GridCfg; }
class GridView;

// The entry point of every list's "表格列配置": without the right 0102403 a refusal and 0;
// else the dialog for the grid, modally; 1 when the operator saved or reset in it (the opener
// then builds the grid's columns again), else 0. Over owner, the window of the grid. UI thread
// only.
int OpenGridCfgDialog(QWidget *owner, const QString &gridName);

// Modal "表格列配置": the operator's columns of one grid (caption, width, order, shown), all of
// them, from his configuration or else the defaults. "保存(&S)" stores them as his own,
// "恢复默认列配置" drops his own so that the defaults serve again, "复制操作员列配置" copies
// his stored configuration of the grid to the staff he ticks in the staff picker. Every
// command runs on a worker under the wait box and tells its outcome. "退出" closes it at once;
// Esc and the close box ask when a column was changed and not saved.
class TFrm_Clt_GridCfg : public EditDialog {
    Q_OBJECT
public:
    explicit TFrm_Clt_GridCfg(QWidget *owner = nullptr);
    ~TFrm_Clt_GridCfg() override;

    void SetGridName(const QString &gridName);   // before the dialog is shown
    QString GridName() const;
    bool Changed() const;                        // saved or reset, whatever the outcome

    GridView *Grid() const;                      // cxGrid1
    MemTable &Rows();                            // FDM_Master1, the rows being edited

signals:
    void LoadFinished();       // after every load of the rows, also a failed one
    void CommandFinished();    // after a save, a reset or a copy has told its outcome

protected:
    void showEvent(QShowEvent *event) override;

private:
    void StartLoad();
    void Save();
    void Reset();
    void Copy();
    // False when the cell being edited holds a value its column refuses.
    bool PostPendingEdit();
    void ShowLoadedRows(MemTable &loaded);

    std::unique_ptr<Ui::Frm_Clt_GridCfg> ui;
    QString gridName_;
    bool changed_ = false;
    bool shown_ = false;
    QStringList targets_;       // staffid of the operators of one copy
    MemTable FDM_Master1;
    HttpClient NHP_Master1;
};
