#pragma once

#include "EditDialog.h"

#include <QString>

class QComboBox;
class QLabel;

// "批量更新": the one value a batch update sets, picked from a dictionary (modes 0 to 6,
// the empty first entry empties the field) or the use flag (mode -10). "取消(&C)" closes it at
// once; Esc and the close box ask when another value was chosen.
class TFrm_AA_PatchEdit1 : public EditDialog {
    Q_OBJECT
public:
    explicit TFrm_AA_PatchEdit1(int patchMode, QWidget *owner = nullptr);

    int PatchMode = 0;
    int PatchValueId = 0;
    QString PatchValueName;
    bool PatchDone = false;
    QString PatchNameField;

    QComboBox *BoxGoodsFlag() const { return box_; }
    void BitBtn2Click();   // "确定(&O)"

signals:
    void ListLoaded();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void LoadPatchList();

    QLabel *label_ = nullptr;
    QComboBox *box_ = nullptr;
    bool shown_ = false;
};
