#pragma once

#include "EditDialog.h"

#include <QDate>
#include <QString>

#include <functional>
#include <memory>

class GridView;
class JsonObject;
class MemTable;

// FDM_Master2BeforePost on one row of the numbering rules: codetype and startno brought back to
// the offered values, the example number made from the rule on today.
void ApplyNumberingRule(MemTable &rules, int row, const QDate &today);

// The first integer setting of settings whose value may not be saved: its row and the
// message; row -1 when none.
struct SettingProblem {
    int row = -1;
    QString text;
};
SettingProblem FirstSettingProblem(const MemTable &settings);

// "AA_EditBill/" with modalflag 100: no master record, the changes of both tables as two
// detail blocks. Starts the detail numbering afresh.
JsonObject SysCfgSaveBody(const MemTable &settings, const MemTable &rules);

// "系统设置": the account set's function settings and numbering rules, for administrators.
// "退出(&C)" closes it at once; Esc and the close box ask when a setting or rule was changed.
class TFrm_Clt_SysCfg : public EditDialog {
    Q_OBJECT
public:
    explicit TFrm_Clt_SysCfg(QWidget *owner = nullptr);
    ~TFrm_Clt_SysCfg() override;

    bool Saved = false;
    // The computer's date, for the examples; replaced in tests.
    std::function<QDate()> Today = [] { return QDate::currentDate(); };

    GridView *Grid1() const;   // cxGrid1: the function settings
    GridView *Grid2() const;   // cxGrid2: the numbering rules
    MemTable &FDM_Master1() const;
    MemTable &FDM_Master2() const;
    void BitBtn4Click();       // "保存(&S)"

signals:
    void SettingsLoaded();     // worker A's hide step has run
    void RulesLoaded();        // worker B has shown the rules
    void SaveFinished(const QString &result);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void StartLoad();
    void RulesPosted(int row);

    struct Private;
    std::unique_ptr<Private> d;
};
