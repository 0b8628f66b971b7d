#include "EnterChain.h"

#include <QKeyEvent>
#include <QWidget>

EnterChain::EnterChain(const QList<QWidget *> &widgets, std::function<void()> atLast)
    : QObject(widgets.isEmpty() ? nullptr : widgets.first()->window()), m_atLast(std::move(atLast))
{
    for (QWidget *widget : widgets) {
        m_widgets << widget;
        widget->installEventFilter(this);
    }
}

bool EnterChain::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    const qsizetype at = m_widgets.indexOf(qobject_cast<QWidget *>(watched));
    if (at < 0)
        return false;
    if (at + 1 < m_widgets.size()) {
        if (QWidget *next = m_widgets[at + 1])
            next->setFocus();
        return true;
    }
    if (!m_atLast)
        return false;
    m_atLast();
    return true;
}
