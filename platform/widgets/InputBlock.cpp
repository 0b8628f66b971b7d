/*
 * An application-wide event filter that swallows user input aimed at any widget outside the
 * let-through windows. A nested event loop can then keep serving timers and replies while other
 * windows take no commands. The constructor installs the filter on the application, and each event
 * is judged by the top-level window of the widget it targets.
 */
#include "InputBlock.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace {

bool isUserInput(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
        return true;
    case QEvent::Close:
        return event->spontaneous();   // the window manager's close button, not a close by the program
    default:
        return false;
    }
}

} // namespace

InputBlock::InputBlock(const QList<QWidget *> &letThrough)
{
    for (QWidget *window : letThrough)
        letThrough_ << window;
    qApp->installEventFilter(this);
}

InputBlock::~InputBlock() = default;

void InputBlock::letThrough(QWidget *window)
{
    letThrough_ << window;
}

bool InputBlock::isLetThrough(const QWidget *widget) const
{
    // The check compares top-level windows, so any child widget inside a let-through window
    // passes. Entries for deleted windows are null QPointers and are skipped.
    const QWidget *window = widget->window();
    for (const QPointer<QWidget> &allowed : letThrough_)
        if (allowed && (allowed == window || allowed->isAncestorOf(window)))
            return true;
    return false;
}

bool InputBlock::eventFilter(QObject *watched, QEvent *event)
{
    // Events that are not user input pass untouched, as do targets that are not widgets.
    if (!isUserInput(event) || !watched->isWidgetType() || isLetThrough(static_cast<QWidget *>(watched)))
        return false;
    // A close event starts out accepted, so swallowing it alone would not keep the window open.
    if (event->type() == QEvent::Close)
        event->ignore();   // the window stays open
    return true;
}
