#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QDialog;
class QWidget;

// Enter (either key) in one widget of the chain moves the focus to the next one, first showing
// the tab or stacked page that holds it when another page is in front. In the last
// widget Enter runs atLast when given, and is left to the widget otherwise (a button then
// clicks). The chain belongs to the first widget's window and ends with it.
class EnterChain : public QObject {
public:
    EnterChain(const QList<QWidget *> &widgets, std::function<void()> atLast = {});

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QPointer<QWidget>> m_widgets;
    std::function<void()> m_atLast;
};

// Enter presses the focused push button of dialog (its buttons are autoDefault) and no other:
// an Enter that reaches the dialog itself, typed in a field outside every chain, is dropped
// rather than pressing the dialog's default button.
void PressOnlyFocusedButtonOnEnter(QDialog *dialog);
