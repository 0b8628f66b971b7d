/*
 * Lets the logged-in operator change the own password or reset it to empty. Both go through one
 * server request that differs only in editflag. PasswordChangeProblem checks the two new entries
 * on the client first. SavePassword runs the request as a write step and closes the dialog only
 * when the reply message is empty.
 */
#include "Clt_UserChangePWD.h"

#include "ui_Clt_UserChangePWD.h"

#include "EnterChain.h"
#include "HttpClient.h"
#include "LoginState.h"
#include "Messages.h"
#include "Requests.h"
#include "WriteOnce.h"
#include "WriteStep.h"

#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

// The match is checked before the length, so two differing entries get the mismatch message even
// when too long. Equal empty entries pass.
QString PasswordChangeProblem(const QString &newPassword, const QString &repetition)
{
    if (newPassword != repetition)
        return QStringLiteral("两次新密码不一致，请重新输入！");
    if (newPassword.size() > 50)
        return QStringLiteral("新密码内容太长，请重新输入！");
    return QString();
}

TFrm_Clt_UserChangePWD::TFrm_Clt_UserChangePWD(QWidget *owner)
    : EditDialog(owner), ui(std::make_unique<Ui::Clt_UserChangePWD>())
{
    ui->setupUi(this);
    UseFixedFrame();
    PressOnlyFocusedButtonOnEnter(this);
    ComboBox1 = ui->ComboBox1;
    MaskEdit1 = ui->MaskEdit1;
    MaskEdit2 = ui->MaskEdit2;
    MaskEdit3 = ui->MaskEdit3;
    BitBtn1 = ui->BitBtn1;
    BitBtn2 = ui->BitBtn2;
    SpeedButton1 = ui->SpeedButton1;
    // Enter moves through the fields in this order and ends on the save button.
    new EnterChain({ComboBox1, MaskEdit1, MaskEdit2, MaskEdit3, BitBtn1});
    connect(BitBtn1, &QPushButton::clicked, this, &TFrm_Clt_UserChangePWD::ChangePassword);
    connect(BitBtn2, &QPushButton::clicked, this, [this] { CloseUnasked(); });
    connect(SpeedButton1, &QToolButton::clicked, this, &TFrm_Clt_UserChangePWD::ResetPassword);
}

TFrm_Clt_UserChangePWD::~TFrm_Clt_UserChangePWD() = default;

void TFrm_Clt_UserChangePWD::showEvent(QShowEvent *event)
{
    EditDialog::showEvent(event);
    // The operator name is refreshed on every show, and focus goes to the old password.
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
    // editflag 2 is the change. ResetPassword sends 0 with the same old and new texts.
    SavePassword(2);
}

void TFrm_Clt_UserChangePWD::ResetPassword()
{
    if (AskQuestion(QStringLiteral("是否确定重置登陆密码为空？"), this))
        SavePassword(0);
}

void TFrm_Clt_UserChangePWD::SavePassword(int editflag)
{
    // The texts and OpId are copied here, so the worker's request carries the values of the moment
    // of saving.
    const QString oldPassword = MaskEdit1->text(), newPassword = MaskEdit2->text();
    const int opId = OpId;
    StartWriteStep(
        this, {WaitSaveText, {QStringLiteral("aa_staff"), {opId}}, {}, {}, [this] { emit PasswordSaved(UnknownOutcomeText); }},
        [editflag, oldPassword, newPassword, opId](HttpClient &client) {
            return PostLoginPwd(client, editflag, oldPassword, newPassword, opId);
        },
        [this](const QString &message) {
            // The message is emitted in every case. An empty one closes the dialog with accept;
            // any other is shown and keeps the dialog open for another try.
            emit PasswordSaved(message);
            if (!message.isEmpty()) {
                ShowTip(message, this);
                return;
            }
            accept();
        },
        [](const QString &message) {
            if (!message.isEmpty())
                ShowTip(message);
        });
}
