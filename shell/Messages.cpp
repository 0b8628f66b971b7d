#include "Messages.h"

#include "WindowHelpers.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>

namespace {

QWidget *boxParent(QWidget *parent)
{
    return parent ? parent : QApplication::activeWindow();
}

// Centred over its owner where the window system shows the owner, not where the toolkit may
// believe it (see CentreWindow).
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
        if (!event->spontaneous())
            CentreWindow(this);
    }
};

} // namespace

void ShowTip(const QString &text, QWidget *parent)
{
    MessageBox box(QMessageBox::Information, QStringLiteral("提示"), text, parent);
    box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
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
