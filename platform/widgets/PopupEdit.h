#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVariant>

class ActivityIndicator;
class GridView;
class QFrame;
class QHBoxLayout;

// A line edit that drops a panel below itself. It holds a key beside its text (the id of
// what was picked). The owner decides what happens when a drop-down is asked for
// (popupRequested: the drop button, Down or Alt+Down) and calls showPopup().
class PopupEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit PopupEdit(QWidget *parent = nullptr);
    ~PopupEdit() override;

    void setValue(const QVariant &key, const QString &text);
    void clearValue() { setValue(QVariant(), QString()); }
    QVariant key() const { return m_key; }

    // The panel's content; the edit takes ownership.
    void setPopupWidget(QWidget *widget);
    // Content that several edits of a window share (one lookup panel serves them all): it
    // moves into this edit's panel, and goes back to home, hidden, when the edit is destroyed
    // while holding it. home owns it.
    void setSharedPopupWidget(QWidget *widget, QWidget *home);
    QWidget *popupWidget() const { return m_content; }
    void setPopupSize(const QSize &size) { m_popupSize = size; }

    void showPopup();
    // Closes the panel and gives the edit the focus with the caret after its text.
    void hidePopup();
    bool isPopupVisible() const;

signals:
    void popupRequested();
    void popupShown();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QVariant m_key;
    QFrame *m_popup;
    QPointer<QWidget> m_content;
    bool m_sharedContent = false;
    QPointer<QWidget> m_sharedHome;
    QSize m_popupSize;
};

// True for the content of a drop-down (also while a shared one waits at its home): what it
// shows is no input of the window it drops from.
bool IsDropDownContent(const QWidget &widget);

// Drop-down content that lists rows in a small grid: typing in the search box narrows
// the rows shown at once, Enter asks the owner for a new search, Up and Down move through
// the rows, and a double click, Enter in the grid or Ctrl+Enter in the search box picks.
class GridPicker : public QWidget {
    Q_OBJECT
public:
    explicit GridPicker(QWidget *parent = nullptr);

    GridView *grid() const { return m_grid; }
    QLineEdit *searchEdit() const { return m_search; }
    ActivityIndicator *activity() const { return m_activity; }
    // Rows for the owner's own buttons, above the grid.
    QHBoxLayout *topBar() const { return m_topBar; }
    QHBoxLayout *searchBar() const { return m_searchBar; }

signals:
    void searchRequested(const QString &text);
    void rowPicked(int tableRow);       // -1 when the grid has no current row

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    GridView *m_grid;
    QLineEdit *m_search;
    ActivityIndicator *m_activity;
    QHBoxLayout *m_topBar;
    QHBoxLayout *m_searchBar;
    QTimer m_filterDelay;
};
