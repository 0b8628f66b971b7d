#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <functional>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QTabBar;
class QTimer;
struct MainCommand;
struct RibbonItemLayout;

// Set by the bill and query commands just before they create the window that reads them;
// they keep their last value. 0 stock-in, 1 stock-out (NewBillKind also 2 quotation).
extern int NewBillKind;
extern int InOutQueryMode;

// Time since the last keyboard or mouse input that the application itself received.
class InputIdleClock : public QObject {
public:
    InputIdleClock();   // watches every event of the application
    ~InputIdleClock() override;
    qint64 idleMilliseconds() const { return lastInput_.elapsed(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QElapsedTimer lastInput_;
};

// The main window: ribbon, MDI child windows with one tab each, status bar, idle lock,
// relogin and shut-down.
class TFrm_Main : public QMainWindow {
    Q_OBJECT
public:
    // Creates a tab window owned by owner; the window's title is its tab caption.
    using TabFactory = std::function<QWidget *(QWidget *owner)>;
    // Creates, shows modally and destroys a dialog owned by owner. Returns the flag the opener
    // reads back (the system settings' SettingsSaved); 0 where nothing is read back.
    using ModalRunner = std::function<int(QWidget *owner)>;
    // A command without a window of its own.
    using ActionRunner = std::function<void(TFrm_Main *main)>;

    // Subsystems register their windows before the main window is created. A command whose
    // window is not registered stays disabled.
    static void RegisterTabWindow(const QString &commandId, TabFactory factory);
    static void RegisterModalWindow(const QString &commandId, ModalRunner runner);
    static void RegisterAction(const QString &commandId, ActionRunner runner);
    // The home tab's page; without one the home tab shows an empty page.
    static void RegisterHomePage(TabFactory factory);
    // A command whose subsystem is not built yet: disabled on purpose.
    static void DisableCommand(const QString &commandId);
    // The tab, modal and action commands with neither a registered window nor a declared
    // disabling, and registrations under ids that no command has.
    static QStringList UnboundCommands();

    explicit TFrm_Main(QWidget *parent = nullptr);
    ~TFrm_Main() override;

    // Ribbon buttons, menu entries and the home page's links: the right test, then the command.
    void RunCommand(const QString &commandId);
    bool CommandEnabled(const QString &commandId) const;
    QAction *CommandAction(const QString &commandId) const;

    // The start worker: account settings, owner data, caption and status bar; the default
    // dictionary values and the home tab only while ReloadFlag is 0.
    void StartMainLoad();
    int ReloadFlag = 0;
    // The same once the system settings were saved.
    void ReloadSettings();

    // Idle lock: every 10 s, locks when the operator has been idle LeaveMin minutes.
    QTimer *LockTM = nullptr;
    void LockTMTimer();
    // Replaces the clock of the last input (tests).
    void SetIdleClock(std::function<qint64()> idleMilliseconds);

    // Ends the client: log-out record, temporary folders removed, local files closed.
    void QuitClient();

    bool ActivateChildByCaption(const QString &caption);
    void AddChildTab();
    // 1 activates, 0 removes the first tab with that caption.
    void SwitchTab(int mode, const QString &caption);
    QStringList TabCaptions() const;
    QString CurrentTabCaption() const;
    QMdiArea *MdiArea() const { return mdiArea_; }
    QString StatusText(int panel) const;

    // The relogin commands of the menu "系统".
    void B_S_LockClick();
    void B_S_ChangeOPClick();
    void B_S_ChangeActClick();
    void B_S_ConCfgClick();

    void LoadDefaultDictionaryValues();

signals:
    // The start worker has finished (its wait box is hidden).
    void MainLoadFinished();
    // The exit worker has told the application to end.
    void ClientEnded();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildWindow();
    void BuildRibbon();
    QAction *DropDownAction(const RibbonItemLayout &item);
    void BuildStatusBar();
    void ShowCaptionAndStatus();
    void OpenHomeTab();

    void RunAllowedCommand(const MainCommand &command);
    void OpenTabWindow(const MainCommand &command);
    void OpenModalWindow(const MainCommand &command);
    void RunShellCommand(const QString &commandId);
    void ShowChild(QWidget *child);   // maximised, with its tab
    QMdiSubWindow *ChildByCaption(const QString &caption) const;
    void BringChildForward(QMdiSubWindow *child);
    void OnTabChanged(int index);
    void OnTabCloseRequested(int index);
    void OnChildActivated(QMdiSubWindow *child);
    void UpdateTabCloseButtons();

    void CloseFromCommand();
    void CascadeChildren();
    void TileChildren();
    void ArrangeIcons();
    QList<QMdiSubWindow *> RestoreOpenChildren();
    void PlaceChildren(const QList<QMdiSubWindow *> &children, const QList<QRect> &cells);
    void ScrollWorkspaceHome();
    void ShowActiveChild();
    void ScrollIntoView(const QMdiSubWindow *child);
    void ShowHomeMaximised();
    void CloseAllChildren();
    // Every child window but the home page, the last first, each through its own close guard;
    // with untilOneStays the closing ends at a window that stays. True when none stayed.
    bool CloseChildren(bool untilOneStays);
    void MinimiseAllChildren();

    bool OnlyHomeTabOpen();
    bool RunLoginDialog(int mode);
    void RunLockedLoginDialog(int mode);
    void Relogin(int mode);
    void SendLogoutThen(std::function<void()> next);
    void AfterServerChange(bool connected);
    bool UpdaterWaits() const;

    QWidget *content_ = nullptr;
    QMdiArea *mdiArea_ = nullptr;
    QTabBar *tabBar_ = nullptr;
    QLabel *statusPanels_[5] = {};
    QHash<QString, QAction *> actions_;
    InputIdleClock inputClock_;
    std::function<qint64()> idleMilliseconds_;
    bool switchingTabs_ = false;
    bool quitting_ = false;
    bool shownOnce_ = false;
};

extern TFrm_Main *Frm_Main;

// For tab windows: 1 activates, 0 removes the main window's tab with that caption.
void SwitchMainTab(int mode, const QString &caption);
// For tab windows about to ask the user something: their tab and window come to the front.
void BringMainChildForward(const QString &caption);
