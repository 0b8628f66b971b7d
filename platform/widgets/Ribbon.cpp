/*
 * Builds a tabbed ribbon. A QTabBar switches a QStackedWidget of pages, and each page is a row of
 * RibbonGroups with sunken lines between them, ending in a stretch so the groups pack to the left.
 * Each RibbonGroup puts large buttons side by side and stacks small ones in columns. Every button
 * comes from a QAction through makeButton, which ties the button's visibility to the action and
 * attaches a MenuEntriesWatch to drop-downs. A tab must exist through addTab before addGroup can
 * fill it, because groups are found by tab index.
 */
#include "Ribbon.h"

#include <QAction>
#include <QActionEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>

#include <algorithm>

namespace {
// addSmallAction opens a new column once the current one holds this many buttons, so the fourth
// small button in a row starts a second column.
constexpr int smallPerColumn = 3;
constexpr int largeIcon = 32;
constexpr int smallIcon = 16;
}

namespace {

// Keeps a drop-down's enabled state that of its entries: entries change their state, and
// entries are added to or taken from its menu.
class MenuEntriesWatch : public QObject {
public:
    // Parented to the drop-down action, so the watch is deleted along with the action and nothing
    // else owns it.
    MenuEntriesWatch(QAction *dropDown, QMenu *menu) : QObject(dropDown), m_dropDown(dropDown), m_menu(menu) {
        menu->installEventFilter(this);
        for (QAction *entry : menu->actions())
            watch(entry);
        // Sets the state at once, so a drop-down whose entries all start disabled is disabled
        // before any change arrives.
        update();
    }

protected:
    // Always returns false, so the menu still handles every event itself.
    bool eventFilter(QObject *watched, QEvent *event) override {
        // An entry added later is connected here, so its own enabled changes reach update from
        // then on.
        if (watched == m_menu && event->type() == QEvent::ActionAdded)
            watch(static_cast<QActionEvent *>(event)->action());
        if (watched == m_menu && (event->type() == QEvent::ActionAdded || event->type() == QEvent::ActionRemoved))
            QMetaObject::invokeMethod(this, &MenuEntriesWatch::update, Qt::QueuedConnection);   // after the change
        return false;
    }

private:
    // Every enabled change of any watched entry recomputes the state from the whole menu.
    void watch(QAction *entry) { connect(entry, &QAction::enabledChanged, this, &MenuEntriesWatch::update); }
    // The menu is disabled with its action: a menu passes its own enabled state on to its action
    // whenever it changes, as it does when the window holding it is disabled and enabled again.
    void update() {
        const QList<QAction *> entries = m_menu->actions();
        // Separators never count, so a menu that is empty or holds only separators gives false.
        // For example, [separator, disabled A, enabled B] gives true.
        const bool enabled = std::any_of(entries.begin(), entries.end(), [](const QAction *entry) {
            return !entry->isSeparator() && entry->isEnabled();
        });
        m_menu->setEnabled(enabled);
        // The action takes the same result, so the button showing it through setDefaultAction
        // greys out with it.
        m_dropDown->setEnabled(enabled);
    }

    QAction *m_dropDown;
    QMenu *m_menu;
};

} // namespace

// Does nothing for an action without a QMenu.
void FollowMenuEntries(QAction *dropDown) {
    if (QMenu *menu = dropDown->menu<QMenu *>())
        new MenuEntriesWatch(dropDown, menu);
}

// Lays out a row of buttons above a centred caption label.
RibbonGroup::RibbonGroup(const QString &caption, QWidget *parent) : QFrame(parent), m_caption(caption) {
    setFrameShape(QFrame::NoFrame);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 2, 4, 2);
    outer->setSpacing(2);
    m_buttons = new QHBoxLayout;
    m_buttons->setSpacing(2);
    // Stretch factor 1 gives the button row all the height the caption does not take.
    outer->addLayout(m_buttons, 1);
    auto *label = new QLabel(caption, this);
    label->setAlignment(Qt::AlignCenter);
    label->setEnabled(false);   // drawn like a caption, not like a command
    outer->addWidget(label);
}

// Shared by both button sizes: the default action supplies the text, icon, tooltip and enabled
// state, and the callers set the style and size.
QToolButton *RibbonGroup::makeButton(QAction *action) {
    auto *button = new QToolButton(this);
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    if (action->menu()) {
        // InstantPopup makes a click anywhere on the button open the menu instead of triggering
        // the action.
        button->setPopupMode(QToolButton::InstantPopup);
        FollowMenuEntries(action);
    }
    // A tool button follows its action's enabled state by itself, not its visibility.
    button->setVisible(action->isVisible());
    // The button is the connection's context, so the connection ends when the button is destroyed.
    connect(action, &QAction::visibleChanged, button, [button, action] { button->setVisible(action->isVisible()); });
    return button;
}

QToolButton *RibbonGroup::addLargeAction(QAction *action) {
    QToolButton *button = makeButton(action);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIconSize(QSize(largeIcon, largeIcon));
    // Expanding vertically lets a large button fill the row's height, level with a column of small
    // ones.
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_buttons->addWidget(button);
    m_smallColumn = nullptr;   // small buttons after a large one start a new column
    return button;
}

QToolButton *RibbonGroup::addSmallAction(QAction *action) {
    // A new column is opened for the first small button, for one after a large button, or when the
    // current column already holds smallPerColumn buttons.
    if (!m_smallColumn || m_smallInColumn == smallPerColumn) {
        m_smallColumn = new QVBoxLayout;
        m_smallColumn->setSpacing(0);
        // The stretch stays last and buttons are inserted before it, so a column of one or two
        // buttons sits at the top.
        m_smallColumn->addStretch();
        m_buttons->addLayout(m_smallColumn);
        m_smallInColumn = 0;
    }
    QToolButton *button = makeButton(action);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIconSize(QSize(smallIcon, smallIcon));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_smallColumn->insertWidget(m_smallColumn->count() - 1, button);
    ++m_smallInColumn;
    return button;
}

// The application button stays hidden until setApplicationMenu gives it a menu.
Ribbon::Ribbon(QWidget *parent) : QWidget(parent) {
    m_appButton = new QToolButton(this);
    m_appButton->setPopupMode(QToolButton::InstantPopup);
    m_appButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_appButton->setVisible(false);
    m_tabs = new QTabBar(this);
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    m_pages = new QStackedWidget(this);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(m_appButton);
    top->addWidget(m_tabs);
    top->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(top);
    layout->addWidget(m_pages);
    // A fixed vertical policy keeps the ribbon at its size-hint height inside a window.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    // The tab index doubles as the page index because addTab appends a page and a tab together.
    // The page switches before the signal goes out.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int tab) {
        m_pages->setCurrentIndex(tab);
        emit currentTabChanged(tab);
    });
}

// Appends the page, its group list and its tab in step, so the index QTabBar returns matches both
// the page and m_groups. The row ends in a stretch so groups pack to the left.
int Ribbon::addTab(const QString &caption) {
    auto *page = new QWidget(m_pages);
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(0);
    row->addStretch();
    m_pages->addWidget(page);
    m_groups.append(QList<RibbonGroup *>());
    return m_tabs->addTab(caption);
}

RibbonGroup *Ribbon::addGroup(int tab, const QString &caption) {
    // An out-of-range tab gives nullptr and adds nothing.
    if (tab < 0 || tab >= m_groups.size())
        return nullptr;
    QWidget *page = m_pages->widget(tab);
    auto *row = static_cast<QHBoxLayout *>(page->layout());
    auto *group = new RibbonGroup(caption, page);
    // A separator goes only between groups, never before the first one of a tab. For a tab's third
    // group, a line and then the group are inserted.
    if (!m_groups[tab].isEmpty()) {
        auto *line = new QFrame(page);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        // Both go before the trailing stretch, which is always the last item in the row.
        row->insertWidget(row->count() - 1, line);
    }
    row->insertWidget(row->count() - 1, group);
    m_groups[tab].append(group);
    return group;
}

int Ribbon::tabCount() const {
    return m_tabs->count();
}

QString Ribbon::tabCaption(int tab) const {
    return m_tabs->tabText(tab);
}

QList<RibbonGroup *> Ribbon::groups(int tab) const {
    // An out-of-range tab gives an empty list.
    return tab >= 0 && tab < m_groups.size() ? m_groups[tab] : QList<RibbonGroup *>();
}

void Ribbon::setCurrentTab(int tab) {
    m_tabs->setCurrentIndex(tab);
}

int Ribbon::currentTab() const {
    return m_tabs->currentIndex();
}

// A null menu clears the text and hides the button. The menu's title is taken at the time of this
// call.
void Ribbon::setApplicationMenu(QMenu *menu) {
    m_appButton->setMenu(menu);
    m_appButton->setText(menu ? menu->title() : QString());
    m_appButton->setVisible(menu != nullptr);
}

// Searches every tool button under the pages, returning the first match in findChildren order. The
// application button is not under m_pages, so it is never returned.
QToolButton *Ribbon::buttonFor(const QAction *action) const {
    for (QToolButton *button : m_pages->findChildren<QToolButton *>())
        if (button->defaultAction() == action)
            return button;
    return nullptr;
}
