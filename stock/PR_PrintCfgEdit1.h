#pragma once

#include "PrintStyles.h"

#include "EditDialog.h"

#include <memory>

class MemTable;
namespace Ui { class Frm_PR_PrintCfgEdit1; }

// "打印资料": a new style (mode 0: from the kind's factory template or an imported file) or the
// name, title, remark and default flag of the list's current style (mode 1). Its cancel button
// closes it at once; Esc and the close box ask when something was typed.
class TFrm_PR_PrintCfgEdit1 : public EditDialog {
    Q_OBJECT
public:
    // styles: the list's rows, its current row the style edited in mode 1.
    TFrm_PR_PrintCfgEdit1(QWidget *owner, int mode, const PrintKind &kind, const QString &importFile,
                          const MemTable &styles);
    ~TFrm_PR_PrintCfgEdit1() override;

    // The style saved (new or edited); 0 until then.
    int SavedRecId() const { return savedRecId_; }

public slots:
    void BitBtn2Click();   // 保存(&S)

protected:
    void showEvent(QShowEvent *event) override;

private:
    void ShowStyle();
    void Refuse(const QString &message);

    std::unique_ptr<Ui::Frm_PR_PrintCfgEdit1> ui;
    int mode_;
    const PrintKind &kind_;
    QString importFile_;
    const MemTable &styles_;
    int editedRecId_ = 0;
    int savedRecId_ = 0;
};
