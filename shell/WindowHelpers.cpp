#include "WindowHelpers.h"

#include "LoginState.h"
#include "Rights.h"
#include "ScreenPosition.h"

#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QWidget>

namespace {

QMargins MarginsOf(const QWidget *window)
{
    const QRect frame = window->frameGeometry();
    const QRect inside = window->geometry();
    return QMargins(inside.left() - frame.left(), inside.top() - frame.top(), frame.right() - inside.right(),
                    frame.bottom() - inside.bottom());
}

// The frame around a window's inside: its own once the window manager has framed it, else that
// of another framed window of the program (one window manager frames them alike); none for a
// frameless window.
QMargins FrameMargins(const QWidget *window)
{
    if (window->windowFlags().testFlag(Qt::FramelessWindowHint))
        return QMargins();
    const QMargins own = MarginsOf(window);
    if (!own.isNull())
        return own;
    for (const QWidget *other : QApplication::topLevelWidgets()) {
        if (other != window && other->isVisible() && !MarginsOf(other).isNull())
            return MarginsOf(other);
    }
    return own;
}

} // namespace

void EnsureMinFormSize(QWidget *form)
{
    form->resize(MinFormSize(form->size()));
}

void FitFormToMainWindow(QWidget *form)
{
    form->resize(MainWindowFitSize(MainClientWidth, MainClientHeight));
    CentreWindow(form);
}

void CentreWindow(QWidget *window)
{
    if (!window->isWindow())
        return;
    const QWidget *owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (owner && !owner->isVisible())
        owner = nullptr;
    QScreen *screen = owner ? owner->screen() : window->screen();
    if (!screen)
        return;
    const QSize frameSize = window->size().grownBy(FrameMargins(window));
    const QRect ownerFrame = owner ? WindowOnScreen(owner).marginsAdded(MarginsOf(owner)) : QRect();
    window->move(CentredFramePosition(frameSize, ownerFrame, screen->availableGeometry()));   // the frame's corner
}

void PopupBelow(QWidget *control, QMenu *menu)
{
    menu->popup(ScreenPositionOf(control, QPoint(0, control->height())));
}
