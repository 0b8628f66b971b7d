#include "Messages.h"

#include "ErrorLog.h"
#include "LoginState.h"
#include "WindowFrame.h"
#include "WindowHelpers.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QShowEvent>
#include <QStandardPaths>
#include <QUrl>

namespace {

QWidget *boxParent(QWidget *parent)
{
    return parent ? parent : QApplication::activeWindow();
}

// Centred over its owner where the window system shows the owner, not where the toolkit may
// believe it (see CentreWindow). Of fixed size, with a close box alone.
class MessageBox : public QMessageBox {
public:
    MessageBox(Icon icon, const QString &caption, const QString &text, QWidget *parent)
        : QMessageBox(icon, caption, text, QMessageBox::NoButton, boxParent(parent))
    {
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QMessageBox::showEvent(event);   // sizes the box
        if (event->spontaneous())
            return;
        CentreWindow(this);
        FrameWithCloseBoxOnly(this);
    }
};

} // namespace

void ShowTip(const QString &text, QWidget *parent)
{
    ShowTip(text, parent, {});
}

void ShowTip(const QString &text, QWidget *parent, const std::function<void(QDialog *box)> &shown)
{
    MessageBox box(QMessageBox::Information, QStringLiteral("提示"), text, parent);
    box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    if (shown)
        shown(&box);
    box.exec();
}

bool AskQuestion(const QString &text, QWidget *parent)
{
    MessageBox box(QMessageBox::Question, QStringLiteral("询问"), text, parent);
    QPushButton *yes = box.addButton(QStringLiteral("是"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(QStringLiteral("否"), QMessageBox::NoRole);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

SaveAnswer AskYesNoCancel(const QString &text, QWidget *parent)
{
    MessageBox box(QMessageBox::Question, QStringLiteral("询问"), text, parent);
    QPushButton *yes = box.addButton(QStringLiteral("是"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(QStringLiteral("否"), QMessageBox::NoRole);
    QPushButton *cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == yes)
        return SaveAnswer::Yes;
    if (box.clickedButton() == no)
        return SaveAnswer::No;
    return SaveAnswer::Cancel;
}

QString NothingOpensText(const QString &what)
{
    return QStringLiteral("无法打开：") + what + QStringLiteral("（系统中没有可以打开它的程序）");
}

void TellNothingOpens(const QString &what, QWidget *parent)
{
    ShowTip(NothingOpensText(what), parent);
}

void LogFailureDetail(const QString &what, const QString &detail)
{
    if (!detail.isEmpty())
        WriteErrorLog(0, AccountId, OpId, QStringLiteral("L_10000"), what + QLatin1Char(' ') + detail);
}

QString LoggedFailureText(const QString &lead, const QString &detail)
{
    LogFailureDetail(lead, detail);
    return lead + QStringLiteral("（详细信息已记入错误日志）");
}

namespace {

// xdg-open exits with a failure code when it finds no program for the target (3) or the program
// it started failed (4). Under some desktops it waits for that program to end, so it is never
// waited for: its end tells, whenever it comes. What it says of the failure goes to stderr.
void StartXdgOpen(const QString &xdgOpen, const QUrl &target, QWidget *parent)
{
    const QString what = target.toDisplayString(QUrl::PreferLocalFile);
    auto *process = new QProcess(qApp);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    const QPointer<QWidget> owner(parent);
    QObject::connect(process, &QProcess::finished, process, [process, what, owner](int code, QProcess::ExitStatus status) {
        if (status == QProcess::NormalExit && code != 0)
            TellNothingOpens(what, owner);
        process->deleteLater();   // after the tip: its own event loop would delete it meanwhile
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, what, owner](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        TellNothingOpens(what, owner);
        process->deleteLater();
    });
    process->start(xdgOpen, {target.isLocalFile() ? target.toLocalFile() : target.toString(QUrl::FullyEncoded)});
}

} // namespace

void OpenWithDesktop(const QUrl &target, QWidget *parent)
{
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!xdgOpen.isEmpty())
        StartXdgOpen(xdgOpen, target, parent);
    else if (!QDesktopServices::openUrl(target))
        TellNothingOpens(target.toDisplayString(QUrl::PreferLocalFile), parent);
}
