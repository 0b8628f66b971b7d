#pragma once

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui { class Frm_About; }

// The maker's contact settings shown by the about box.
extern QString MakerPhoneText;
extern QString MakerChatAccount;
extern QString MakerChatUrl;

// "V5.1(Build2022031401)[A13-S7]": client version and build, then the database versions
// of the last connection test.
QString ClientVersionText();

// About box "关于我们...": who made the client and which versions run.
class TFrm_About : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_About(QWidget *parent = nullptr);
    ~TFrm_About() override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void LB_OfficialURLClick();
    void LB_QQClick();

    std::unique_ptr<Ui::Frm_About> ui;
};

// Copies text to the clipboard, then opens url in the desktop's browser; a browser that
// cannot be started leaves the text on the clipboard.
void CopyAndOpenLink(const QString &text, const QString &url);
