#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

// Enter (either key) in one widget of the chain moves the focus to the next one. In the last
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
