#include "Clt_UserChangePWD.h"

#include "EditorFields.h"
#include "EnterChain.h"
#include "HttpClient.h"
#include "LoginState.h"
#include "Messages.h"
#include "Requests.h"
#include "WaitStep.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

QString PasswordChangeProblem(const QString &newPassword, const QString &repetition)
{
    if (newPassword != repetition)
        return QStringLiteral("两次新密码不一致，请重新输入！");
    if (newPassword.size() > 50)
        return QStringLiteral("新密码内容太长，请重新输入！");
    return QString();
}

TFrm_Clt_UserChangePWD::TFrm_Clt_UserChangePWD(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("Frm_Clt_UserChangePWD"));
    setWindowTitle(QStringLiteral("更改登陆密码"));
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    ComboBox1 = AddLineEdit(grid, 0, 0, QStringLiteral("操作员："), QStringLiteral("ComboBox1"), 200);
    ComboBox1->setReadOnly(true);
    MaskEdit1 = AddLineEdit(grid, 1, 0, QStringLiteral("旧密码："), QStringLiteral("MaskEdit1"), 50);
    MaskEdit2 = AddLineEdit(grid, 2, 0, QStringLiteral("新密码："), QStringLiteral("MaskEdit2"), 50);
    MaskEdit3 = AddLineEdit(grid, 3, 0, QStringLiteral("重复新密码："), QStringLiteral("MaskEdit3"), 50);
    for (QLineEdit *e : {MaskEdit1, MaskEdit2, MaskEdit3})
        e->setEchoMode(QLineEdit::Password);
    layout->addLayout(grid);
    auto *buttons = new QHBoxLayout;
    SpeedButton1 = new QToolButton;
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("重置密码为空"));
    SpeedButton1->setAutoRaise(true);
    BitBtn1 = new QPushButton(QStringLiteral("保存(&S)"));
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("退出(&C)"));
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    for (QPushButton *b : {BitBtn1, BitBtn2})
        b->setAutoDefault(false);
    buttons->addWidget(SpeedButton1);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    layout->addLayout(buttons);
    new EnterChain({ComboBox1, MaskEdit1, MaskEdit2, MaskEdit3, BitBtn1});
    connect(BitBtn1, &QPushButton::clicked, this, &TFrm_Clt_UserChangePWD::ChangePassword);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(SpeedButton1, &QToolButton::clicked, this, &TFrm_Clt_UserChangePWD::ResetPassword);
}

void TFrm_Clt_UserChangePWD::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    ComboBox1->setText(OpName);
    MaskEdit1->setFocus();
}

void TFrm_Clt_UserChangePWD::ChangePassword()
{
    if (const QString problem = PasswordChangeProblem(MaskEdit2->text(), MaskEdit3->text()); !problem.isEmpty()) {
        ShowTip(problem, this);
        MaskEdit2->setFocus();
        return;
    }
    SavePassword(2);
}

void TFrm_Clt_UserChangePWD::ResetPassword()
{
    if (AskQuestion(QStringLiteral("是否确定重置登陆密码为空？"), this))
        SavePassword(0);
}

void TFrm_Clt_UserChangePWD::SavePassword(int editflag)
{
    auto message = std::make_shared<QString>(editflag == 2 ? QStringLiteral("修改密码失败！") : QStringLiteral("重置密码失败！"));
    const QString oldPassword = MaskEdit1->text(), newPassword = MaskEdit2->text();
    const int opId = OpId;
    StartWaitStep(
        this, WaitSaveText,
        [message, editflag, oldPassword, newPassword, opId](const QPointer<QWidget> &) {
            HttpClient client;
            *message = PostLoginPwd(client, editflag, oldPassword, newPassword, opId);
        },
        [this, message] {
            emit PasswordSaved(*message);
            if (!message->isEmpty()) {
                ShowTip(*message, this);
                return;
            }
            accept();
        });
}
