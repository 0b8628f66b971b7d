/*
 * EnterChain filters key presses on each listed widget and handles Enter there itself: it either
 * focuses the next widget after bringing its pages forward, or runs the final action. EnterDropper
 * filters only the dialog, where an Enter that no focused widget took arrives. It swallows that
 * Enter before the dialog can press its default button.
 */
#include "EnterChain.h"

#include <QDialog>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QTabWidget>
#include <QWidget>

namespace {

bool isEnter(const QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent *>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

class EnterDropper : public QObject {
public:
    explicit EnterDropper(QDialog *dialog) : QObject(dialog) { dialog->installEventFilter(this); }

protected:
    // Only events addressed to the dialog itself pass through here, so a focused button still
    // receives Enter and clicks.
    bool eventFilter(QObject *watched, QEvent *event) override { return watched == parent() && isEnter(event); }
};

// Brings every page that holds widget to the front, outermost first, so that the focus never
// goes into a page the user cannot see.
void ShowPagesOf(QWidget *widget)
{
    QList<std::pair<QStackedWidget *, QWidget *>> pages;
    // Climbs to the window and collects each page that is a direct child of a stack; prepending
    // puts the outermost first, so an inner page is switched only after its outer page is in
    // front.
    for (QWidget *page = widget; page && !page->isWindow(); page = page->parentWidget())
        if (auto *stack = qobject_cast<QStackedWidget *>(page->parentWidget()))
            pages.prepend({stack, page});
    for (const auto &[stack, page] : pages) {
        // A tab widget keeps its pages in an inner stack, so the tab widget itself is switched to
        // keep its tab bar in step.
        if (auto *tabs = qobject_cast<QTabWidget *>(stack->parentWidget()))
            tabs->setCurrentWidget(page);
        else
            stack->setCurrentWidget(page);
    }
}

} // namespace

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
    if (!isEnter(event))
        return false;
    const qsizetype at = m_widgets.indexOf(qobject_cast<QWidget *>(watched));
    if (at < 0)
        return false;
    if (at + 1 < m_widgets.size()) {
        // A widget that has since been destroyed leaves its QPointer null; the Enter is still
        // consumed, but the focus does not move.
        if (QWidget *next = m_widgets[at + 1]) {
            ShowPagesOf(next);
            next->setFocus();
        }
        return true;
    }
    if (!m_atLast)
        return false;
    m_atLast();
    return true;
}

void PressOnlyFocusedButtonOnEnter(QDialog *dialog)
{
    new EnterDropper(dialog);
}
