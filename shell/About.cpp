#include "About.h"

#include "CommandIcons.h"
#include "LoginState.h"
#include "Messages.h"
#include "TextHelpers.h"
#include "ui_About.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QUrl>

QString MakerPhoneText = QStringLiteral("0755-8888 6051");
QString MakerChatAccount = QStringLiteral("800051051");
QString MakerChatUrl = QStringLiteral("https://wpa.qq.com/msgrd?v=3&uin=800051051&site=qq&menu=yes");

QString ClientVersionText()
{
    // The order is client version, build, then the A database number before the S one;
    // FormatOneDecimal keeps one decimal place.
    return QStringLiteral("V") + FormatOneDecimal(ClientVersion) + QStringLiteral("(Build")
        + QString::number(ClientBuild) + QStringLiteral(")[A") + QString::number(SrvActDbVer)
        + QStringLiteral("-S") + QString::number(SrvSysDbVer) + QStringLiteral("]");
}

void CopyAndOpenLink(const QString &text, const QString &url)
{
    QGuiApplication::clipboard()->setText(text);
    OpenWithDesktop(QUrl(url));
}

TFrm_About::TFrm_About(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::Frm_About>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(534, 355);
    ui->Image1->setText(ProductTitle);
    // The picture is a child of the banner label, so it is drawn over the banner's text area.
    auto *picture = new QLabel(ui->Image1);
    picture->setObjectName(QStringLiteral("Image_Icon"));
    picture->setStyleSheet(QStringLiteral("background: transparent;"));   // not the banner's gradient again
    picture->setPixmap(QPixmap::fromImage(ApplicationPicture(72)));
    // Centred vertically in the banner, e.g. a minimum height of 100 gives y = (100 - 72) / 2 =
    // 14.
    picture->setGeometry(20, (ui->Image1->minimumHeight() - 72) / 2, 72, 72);
    ui->LB_OfficialURL->setText(MakerWebUrl);
    ui->LB_Phone->setText(MakerPhoneText);
    ui->LB_QQ->setText(MakerChatAccount);
    // This dialog's eventFilter turns left clicks on these two labels into the click handlers.
    ui->LB_OfficialURL->installEventFilter(this);
    ui->LB_QQ->installEventFilter(this);
}

TFrm_About::~TFrm_About() = default;

void TFrm_About::showEvent(QShowEvent *event)
{
    // These are set here rather than in the constructor, so each show picks up the current global
    // values.
    ui->LB_CopyRight_L->setText(FooterLongText);
    ui->LB_Ver->setText(ClientVersionText());
    QDialog::showEvent(event);
}

bool TFrm_About::eventFilter(QObject *watched, QEvent *event)
{
    // The cast happens only after the type test has shown it is a mouse event; a handled release
    // returns true so the label sees no release.
    if (event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == ui->LB_OfficialURL) {
            LB_OfficialURLClick();
            return true;
        }
        if (watched == ui->LB_QQ) {
            LB_QQClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFrm_About::LB_OfficialURLClick()
{
    CopyAndOpenLink(ui->LB_OfficialURL->text(), MakerWebUrl);
}

void TFrm_About::LB_QQClick()
{
    // This copies the account number shown, while the opened link is the chat URL rather than the
    // label's text.
    CopyAndOpenLink(ui->LB_QQ->text(), MakerChatUrl);
}
