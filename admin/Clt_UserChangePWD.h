#pragma once

#include "EditDialog.h"

#include <memory>

class QLineEdit;
class QPushButton;
class QToolButton;

namespace Ui {
class Clt_UserChangePWD;
}

// "更改登陆密码": the logged-in operator changes the own password (the old one is checked by
// the server) or sets it to empty. An empty reply closes the dialog; a message keeps it open.
// "退出(&C)" closes it at once; Esc and the close box ask when something was typed.
class TFrm_Clt_UserChangePWD : public EditDialog {
    Q_OBJECT
public:
    explicit TFrm_Clt_UserChangePWD(QWidget *owner = nullptr);
    ~TFrm_Clt_UserChangePWD() override;

    QLineEdit *ComboBox1 = nullptr;   // the operator, read-only
    QLineEdit *MaskEdit1 = nullptr;   // old password
    QLineEdit *MaskEdit2 = nullptr;   // new password
    QLineEdit *MaskEdit3 = nullptr;   // repetition
    QPushButton *BitBtn1 = nullptr;   // 保存
    QPushButton *BitBtn2 = nullptr;   // 退出
    QToolButton *SpeedButton1 = nullptr;   // 重置密码为空

    void ChangePassword();
    void ResetPassword();

signals:
    void PasswordSaved(const QString &message);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void SavePassword(int editflag);

    std::unique_ptr<Ui::Clt_UserChangePWD> ui;
};

// The client's check before a change: the message to show, empty when the request may go.
QString PasswordChangeProblem(const QString &newPassword, const QString &repetition);
