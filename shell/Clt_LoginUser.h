#pragma once

#include "HttpClient.h"
#include "JsonReply.h"
#include "JsonWriter.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class GridPicker;
class MemTable;
class PopupEdit;
namespace Ui { class Frm_Clt_LoginUser; }

// Mode of the next login dialog, set by its opener: 1 start-up, 2 change of operator,
// 3 idle lock (password only), 4 change of account set or server.
extern int LoginMode;
// Ends the client from the login dialog when the operator gives up in modes 3 and 4;
// set by the main window.

enum class PickerKind { AccountSets = 0, Operators = 1 };

// The search part of a picker condition: " 1=1" for an empty text, else the text
// (apostrophes doubled) matched against the picker's columns.
QString LoginSearchPart(PickerKind kind, const QString &text);
// "a.useflag=0" or "a.loginflag_p=1", " and " and the search part.
QString LoginDataCondition(PickerKind kind, const QString &searchPart);
JsonObject GetLoginDataBody(int accountId, int opId, PickerKind kind, const QString &searchPart);
// Loads the picker rows of "AA_GetLoginData/" into target (closed first). Returns "ok", the
// server's "msg", or "加载账套失败！" / "登陆账套失败！" when the request failed.
QString PostGetLoginData(MemTable &target, HttpClient &client, int accountId, int opId, PickerKind kind,
                         const QString &searchPart);

// The body of the login; mode 4 logs in as "1", mode 2 names the operator being replaced
// (OpId) as "oldopid".
JsonObject LoginUserBody(int mode, int accountId, int pickedOpId, const QString &password);

// What the login reply says of the operator.
struct OperatorValues {
    QString rightName;
    QString rightDetail;
    int leaveMin = 0;
    int departmentId = 0;
    QString departmentName;
    int printWayId = 0;
    QString printWayName;
};

struct LoginOutcome {
    bool loggedIn = false;
    QString message;                          // a notice (logged in) or why not
    std::optional<OperatorValues> values;     // none: the operator values stay as they are
};

// Reads the login reply. "myresult" 0 accepts with the operator's values; 1 accepts, and
// takes the operator's values when the reply carries them. Without them, values are kept
// only for the operator who holds them (sameOperator: the idle lock): another operator or
// account set never inherits the previous operator's rights, so that reply is a failure.
// 2 or more refuses.
LoginOutcome ReadLoginReply(const std::optional<JsonFields> &reply, bool sameOperator);
void ApplyOperatorValues(const OperatorValues &values);

// Login "系统登陆": picks an account set and an operator, takes the password and logs in.
class TFrm_Clt_LoginUser : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_Clt_LoginUser(QWidget *parent = nullptr);
    ~TFrm_Clt_LoginUser() override;

    void done(int result) override;
    // Closing the window is the cancel command, with its question.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Picker {
        PickerKind kind = PickerKind::AccountSets;
        PopupEdit *box = nullptr;
        GridPicker *panel = nullptr;
        std::shared_ptr<MemTable> table;
        QString searchPart;
        bool loading = false;
    };

    void setupPicker(Picker &picker, PickerKind kind, PopupEdit *box);
    Picker &pickerOf(PickerKind kind);
    bool accountChosen() const;
    void openPicker(Picker &picker);
    void refreshPicker(Picker &picker);
    void loadPicker(Picker &picker);
    void finishLoad(PickerKind kind, const QString &result);
    void PickLoginRow(Picker &picker, int tableRow);
    void clearPicked(Picker &picker);

    void fillFromRememberedLogin();
    void BitBtn1Click();
    void BitBtn2Click();
    void SpeedButton1Click();
    void PostLoginUser();
    void finishLogin(const LoginOutcome &outcome);
    void rememberLogin();

    std::unique_ptr<Ui::Frm_Clt_LoginUser> ui;
    HttpClient NHP_User;
    HttpClient NHP_Pop;
    Picker accountPicker;
    Picker operatorPicker;
};
