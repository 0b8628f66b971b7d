#pragma once

#include "EditDialog.h"

#include <QString>

#include <memory>
#include <optional>

class QComboBox;
class QLineEdit;

// The idle minutes typed: an integer not below 0; nullopt for any other text.
std::optional<int> IdleMinutes(const QString &typed);
// The idle minutes as the field keeps them when it is left: a text that IdleMinutes cannot read is "0".
QString IdleMinutesText(const QString &typed);
// "idlemin=" minutes "," "printwayid=" id, or "printwayid=null" for the id 0.
QString MyCfgAssignments(int idleMinutes, int printWayId);

// "我的设置": the operator's own idle minutes and print way. "退出(&C)" closes it at once; Esc and
// the close box ask when something was changed.
class TFrm_Clt_MyCfg : public EditDialog {
    Q_OBJECT
public:
    explicit TFrm_Clt_MyCfg(QWidget *owner = nullptr);
    ~TFrm_Clt_MyCfg() override;

    QLineEdit *Edit1 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    // "保存(&S)"; from inside the field (its accelerator) an unreadable number stops it with a
    // message and the focus there: the lock is never turned off unseen.
    void BitBtn1Click();

signals:
    void PrintWaysLoaded();
    void SaveFinished(const QString &result);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void StartLoad();

    struct Private;
    std::unique_ptr<Private> d;
};
