#include "WindowHelpers.h"

#include "LoginState.h"
#include "Rights.h"
#include "ScreenPosition.h"
#include "WindowFrame.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

QMargins MarginsOf(const QWidget *window)
{
    const QRect frame = window->frameGeometry();
    const QRect inside = window->geometry();
    return QMargins(inside.left() - frame.left(), inside.top() - frame.top(), frame.right() - inside.right(),
                    frame.bottom() - inside.bottom());
}

// Margins that a window manager's frame can have: none negative, not all none.
bool IsFrame(const QMargins &margins)
{
    return !margins.isNull() && margins.left() >= 0 && margins.top() >= 0 && margins.right() >= 0
        && margins.bottom() >= 0;
}

// The frame a window manager has put around a window: as the manager tells the X server, else
// as the toolkit takes it. The toolkit's own idea can be wrong for good: read from the window tree
// while the manager was still fitting the window into its frame, it keeps the frame's whole
// width on the right and bottom sides, and the window placed by it stands a title bar too high.
QMargins OwnFrame(const QWidget *window)
{
    if (const QMargins extents = FrameExtents(const_cast<QWidget *>(window)); IsFrame(extents))
        return extents;
    return IsFrame(MarginsOf(window)) ? MarginsOf(window) : QMargins();
}

// The frame around a window's inside: its own once the window manager has framed it, else that
// of another framed window of the program (one window manager frames them alike); none for a
// frameless window.
QMargins FrameMargins(const QWidget *window)
{
    const auto frameless = [](const QWidget *w) { return w->windowFlags().testFlag(Qt::FramelessWindowHint); };
    if (frameless(window))
        return QMargins();
    if (const QMargins own = OwnFrame(window); IsFrame(own))
        return own;
    for (const QWidget *other : QApplication::topLevelWidgets()) {
        if (other == window || !other->isVisible() || frameless(other))
            continue;
        if (const QMargins theirs = OwnFrame(other); IsFrame(theirs))
            return theirs;
    }
    return QMargins();
}

// The window a dialog belongs to: a drop-down that opened it has usually gone by the time the
// dialog shows, so its own window stands in.
QWidget *OwnerWindow(const QWidget *window)
{
    for (QWidget *above = window->parentWidget(); above; above = above->parentWidget()) {
        above = above->window();
        if (above->isVisible() && above->windowType() != Qt::Popup)
            return above;
    }
    return nullptr;
}

// Marks a dialog that covers the available area of its screen (FillAvailableArea).
constexpr char FillsAreaProperty[] = "fillsAvailableArea";

// A dialog that covers the available area gets the size whose frame fits that area, then
// every dialog is centred: the frame's margins are known only once the window manager has
// framed it.
void PlaceDialog(QWidget *dialog)
{
    if (dialog->property(FillsAreaProperty).toBool())
        if (QScreen *screen = dialog->screen())
            dialog->resize(screen->availableGeometry().size().shrunkBy(FrameMargins(dialog)));
    CentreWindow(dialog);
}

// Places its dialog once more when the dialog's window is first exposed, then goes: the window
// manager has framed it by then, and may have placed it elsewhere meanwhile. A child of that
// window, so it goes with it.
class CentreWhenMapped : public QObject {
public:
    CentreWhenMapped(QWidget *dialog, QWindow *window) : QObject(window), dialog_(dialog)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            if (dialog_)
                PlaceDialog(dialog_);
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QWidget> dialog_;
};

// A dialog of fixed size before it shows (the editors fix theirs on show), and every modal one:
// a window manager that minimises a modal dialog minimises its owners with it, and the client
// then shows nothing to come back to. One that covers the screen does so without being
// maximised (FillAvailableArea): openbox maximises no window that it does not let minimise.
bool WithoutMinimise(const QWidget &dialog)
{
    if (dialog.windowFlags() & (Qt::FramelessWindowHint | Qt::WindowMaximizeButtonHint))
        return false;
    return dialog.minimumSize() == dialog.maximumSize() || dialog.isModal();
}

class OwnerPlacement : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && !event->spontaneous() && watched->isWidgetType())
            dialogShown(static_cast<QWidget *>(watched));
        return false;
    }

private:
    static void dialogShown(QWidget *dialog)
    {
        QWindow *window = dialog->windowHandle();
        if (!dialog->isWindow() || dialog->windowType() != Qt::Dialog || !window || !OwnerWindow(dialog))
            return;
        if (WithoutMinimise(*dialog))
            FrameWithCloseBoxOnly(dialog);
        PlaceDialog(dialog);
        if (!window->findChild<CentreWhenMapped *>(QString(), Qt::FindDirectChildrenOnly))
            new CentreWhenMapped(dialog, window);
    }
};

// A plain surface over the whole of its window, above every other child, also those added later.
class WindowCover : public QWidget {
public:
    explicit WindowCover(QWidget *window)
        : QWidget(window)
    {
        setAutoFillBackground(true);
        setGeometry(window->rect());
        window->installEventFilter(this);
        show();
        raise();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        else if (watched == parent() && event->type() == QEvent::ChildAdded)
            raise();
        return false;
    }
};

} // namespace

WindowCovers::WindowCovers()
{
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->windowType() != Qt::ToolTip)
            covers_ << new WindowCover(window);
}

WindowCovers::~WindowCovers()
{
    for (const QPointer<QWidget> &cover : covers_)
        delete cover.data();
}

void KeepDialogsOverOwners()
{
    static OwnerPlacement *placement = nullptr;
    if (placement)
        return;
    placement = new OwnerPlacement(qApp);
    qApp->installEventFilter(placement);
}

void MaximiseWindow(QWidget *window)
{
    if (QScreen *screen = window->screen())
        window->setGeometry(screen->availableGeometry());
    window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

void FillAvailableArea(QDialog *dialog)
{
    dialog->setProperty(FillsAreaProperty, true);
    if (QScreen *screen = dialog->screen())
        dialog->setGeometry(screen->availableGeometry());
}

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
    const QWidget *owner = OwnerWindow(window);
    QScreen *screen = owner ? owner->screen() : window->screen();
    if (!screen)
        return;
    const QMargins frame = FrameMargins(window);   // may ask the X server: once
    const QRect ownerFrame = owner ? WindowOnScreen(owner).marginsAdded(FrameMargins(owner)) : QRect();
    // The frame's corner; the toolkit places the window by a frame it may not know of yet.
    const QPoint corner = CentredFramePosition(window->size().grownBy(frame), ownerFrame, screen->availableGeometry());
    const QMargins unknown = frame - MarginsOf(window);
    window->move(corner + QPoint(unknown.left(), unknown.top()));
}

void PopupBelow(QWidget *control, QMenu *menu)
{
    menu->popup(ScreenPositionOf(control, QPoint(0, control->height())));
}
