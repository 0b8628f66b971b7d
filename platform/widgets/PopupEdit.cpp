/*
 * A line edit with a drop-down arrow and a Qt::Popup frame that hosts one content widget. The
 * arrow, or a Down key, only emits popupRequested; showPopup places and opens the frame. Content
 * is either owned, and deleted when replaced, or shared among edits and given back to its home
 * widget when an edit goes. GridPicker combines a grid, a search box with delayed filtering and an
 * activity indicator, and steers the grid from the search box's keys.
 */
#include "PopupEdit.h"

#include "ActivityIndicator.h"
#include "GridView.h"
#include "ScreenPosition.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

PopupEdit::PopupEdit(QWidget *parent) : QLineEdit(parent) {
    QAction *drop = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    connect(drop, &QAction::triggered, this, &PopupEdit::popupRequested);
    // The frame is a child of the edit, so owned content dies with it.
    m_popup = new QFrame(this, Qt::Popup);
    m_popup->setFrameShape(QFrame::Box);
    auto *layout = new QVBoxLayout(m_popup);
    layout->setContentsMargins(1, 1, 1, 1);
}

PopupEdit::~PopupEdit() {
    // Only shared content that sits in this popup right now needs to be handed back.
    if (!m_sharedContent || !m_content || m_content->parentWidget() != m_popup)
        return;
    // The home may be going too (this edit is one of its children): the content waits without
    // a parent and goes home once the event loop runs, or goes with its home.
    QWidget *content = m_content;
    const QPointer<QWidget> home = m_sharedHome;
    content->hide();
    content->setParent(nullptr);
    if (!home) {
        content->deleteLater();
        return;
    }
    // If the home dies while the content has no parent, the content goes with it.
    QObject::connect(home, &QObject::destroyed, content, [content] {
        if (!content->parentWidget())
            delete content;
    });
    // The timer is tied to the content, so it never runs if the content is deleted first.
    QTimer::singleShot(0, content, [content, home] {
        if (content->parentWidget())
            return;   // another edit holds it already
        if (home)
            content->setParent(home);
        else
            content->deleteLater();
    });
}

void PopupEdit::setValue(const QVariant &key, const QString &text) {
    m_key = key;
    setText(text);
}

namespace {

constexpr char DropDownContentProperty[] = "dropDownContent";

void markDropDownContent(QWidget *widget) {
    if (widget)
        widget->setProperty(DropDownContentProperty, true);
}

} // namespace

bool IsDropDownContent(const QWidget &widget) {
    return widget.property(DropDownContentProperty).toBool();
}

void PopupEdit::setPopupWidget(QWidget *widget) {
    // Owned content is deleted; shared content is left to its home.
    if (!m_sharedContent)
        delete m_content;
    m_content = widget;
    m_sharedContent = false;
    markDropDownContent(widget);
    if (widget)
        m_popup->layout()->addWidget(widget);
}

void PopupEdit::setSharedPopupWidget(QWidget *widget, QWidget *home) {
    if (!m_sharedContent && m_content != widget)
        delete m_content;
    m_content = widget;
    m_sharedContent = true;
    m_sharedHome = home;
    markDropDownContent(widget);
    // A shared widget is moved here only from elsewhere; moving hides it, so it is shown again.
    if (widget && widget->parentWidget() != m_popup) {
        m_popup->layout()->addWidget(widget);
        widget->show();
    }
}

void PopupEdit::showPopup() {
    if (!m_content)
        return;
    QSize size = m_popupSize.isValid() ? m_popupSize : m_popup->sizeHint();
    // The panel is never narrower than the edit.
    size.setWidth(std::max(size.width(), width()));
    const QPoint top = ScreenPositionOf(this, QPoint(0, 0));
    QPoint below = top + QPoint(0, height());
    // Above the edit when the panel would leave the screen at the bottom.
    if (QScreen *screen = this->screen()) {
        QRect area = screen->availableGeometry();
        if (below.y() + size.height() > area.y() + area.height() && top.y() - size.height() >= area.top())
            below.setY(top.y() - size.height());
        // Clamps x onto the screen. When the panel is wider than the screen, it starts at the left
        // edge.
        below.setX(std::clamp(below.x(), area.left(), std::max(area.left(), area.x() + area.width() - size.width())));
    }
    m_popup->setGeometry(QRect(below, size));
    m_popup->show();
    m_content->setFocus(Qt::PopupFocusReason);
    emit popupShown();
}

void PopupEdit::hidePopup() {
    m_popup->hide();
    setFocus(Qt::PopupFocusReason);
    // Focus returns to the edit with the cursor at the end of the text.
    setCursorPosition(int(text().size()));
}

bool PopupEdit::isPopupVisible() const {
    return m_popup->isVisible();
}

void PopupEdit::keyPressEvent(QKeyEvent *event) {
    // Only Alt or keypad modifiers are allowed, so Shift+Down and Ctrl+Down reach the line edit.
    const bool down = event->key() == Qt::Key_Down
                      && (event->modifiers() & ~(Qt::AltModifier | Qt::KeypadModifier)) == Qt::NoModifier;
    if (down) {
        emit popupRequested();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

GridPicker::GridPicker(QWidget *parent) : QWidget(parent) {
    m_grid = new GridView(this);
    m_search = new QLineEdit(this);
    m_search->setClearButtonEnabled(true);
    m_activity = new ActivityIndicator(this);
    m_activity->setFixedSize(20, 20);
    m_activity->setVisible(false);

    m_topBar = new QHBoxLayout;
    m_topBar->addStretch();
    m_topBar->addWidget(m_activity);
    m_searchBar = new QHBoxLayout;
    m_searchBar->addWidget(m_search, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addLayout(m_topBar);
    layout->addLayout(m_searchBar);
    layout->addWidget(m_grid, 1);

    m_filterDelay.setSingleShot(true);
    // Each keystroke restarts the 150 ms wait, so the grid filters once typing pauses.
    m_filterDelay.setInterval(150);
    connect(&m_filterDelay, &QTimer::timeout, this, [this] { m_grid->setFilterText(m_search->text().trimmed()); });
    connect(m_search, &QLineEdit::textChanged, this, [this] { m_filterDelay.start(); });
    connect(m_grid, &GridView::rowActivated, this, &GridPicker::rowPicked);
    m_search->installEventFilter(this);
    setFocusProxy(m_search);
}

bool GridPicker::eventFilter(QObject *watched, QEvent *event) {
    if (watched != m_search || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        // The arrows move the grid's current row while focus stays in the search box.
        m_grid->moveCurrent(key->key() == Qt::Key_Down ? 1 : -1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Ctrl+Enter picks the current row. Plain Enter asks for a search with the untrimmed text,
        // unlike the trimmed filter.
        if (key->modifiers() & Qt::ControlModifier)
            emit rowPicked(m_grid->currentRow());
        else
            emit searchRequested(m_search->text());
        return true;
    default:
        // All other keys reach the search box.
        return false;
    }
}
