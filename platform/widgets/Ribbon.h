#pragma once

#include <QFrame>
#include <QList>

class QAction;
class QBoxLayout;
class QMenu;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QVBoxLayout;

// A drop-down command (an action with a menu) is enabled while one of its menu's entries is,
// and follows them as they change or come and go.
void FollowMenuEntries(QAction *dropDown);

// A group of command buttons on a ribbon tab, its caption underneath. Large buttons stand
// alone; small ones stack three to a column. Each button shows its QAction, so enabling or
// hiding the action does the same to the button; a drop-down's button follows its entries.
class RibbonGroup : public QFrame {
    Q_OBJECT
public:
    RibbonGroup(const QString &caption, QWidget *parent = nullptr);

    QString caption() const { return m_caption; }
    QToolButton *addLargeAction(QAction *action);
    QToolButton *addSmallAction(QAction *action);

private:
    QToolButton *makeButton(QAction *action);

    QString m_caption;
    QBoxLayout *m_buttons;
    QVBoxLayout *m_smallColumn = nullptr;
    int m_smallInColumn = 0;
};

// Tabs of command groups with the application menu button at the left of the tabs.
class Ribbon : public QWidget {
    Q_OBJECT
public:
    explicit Ribbon(QWidget *parent = nullptr);

    int addTab(const QString &caption);
    RibbonGroup *addGroup(int tab, const QString &caption);
    int tabCount() const;
    QString tabCaption(int tab) const;
    QList<RibbonGroup *> groups(int tab) const;
    void setCurrentTab(int tab);
    int currentTab() const;

    void setApplicationMenu(QMenu *menu);
    QToolButton *applicationButton() const { return m_appButton; }
    // The button that shows the action; nullptr when none does.
    QToolButton *buttonFor(const QAction *action) const;

signals:
    void currentTabChanged(int tab);

private:
    QToolButton *m_appButton;
    QTabBar *m_tabs;
    QStackedWidget *m_pages;
    QList<QList<RibbonGroup *>> m_groups;
};
