#include "Main.h"

#include "Clt_ConCfg.h"
#include "Clt_DM2.h"
#include "Clt_LoginUser.h"
#include "CommandIcons.h"
#include "LoginState.h"
#include "LunarCalendar.h"
#include "MainLogic.h"
#include "MemTable.h"
#include "Messages.h"
#include "Requests.h"
#include "Ribbon.h"
#include "Services.h"
#include "Startup.h"
#include "WaitLoading1.h"
#include "WindowHelpers.h"
#include "Worker.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSet>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

int NewBillKind = 0;
int InOutQueryMode = 0;
TFrm_Main *Frm_Main = nullptr;

namespace {

QHash<QString, TFrm_Main::TabFactory> &TabRegistry()
{
    static QHash<QString, TFrm_Main::TabFactory> registry;
    return registry;
}

QHash<QString, TFrm_Main::ModalRunner> &ModalRegistry()
{
    static QHash<QString, TFrm_Main::ModalRunner> registry;
    return registry;
}

QHash<QString, TFrm_Main::ActionRunner> &ActionRegistry()
{
    static QHash<QString, TFrm_Main::ActionRunner> registry;
    return registry;
}

QSet<QString> &DisabledCommands()
{
    static QSet<QString> commands;
    return commands;
}

bool IsRegistered(const QString &id)
{
    return TabRegistry().contains(id) || ModalRegistry().contains(id) || ActionRegistry().contains(id);
}

TFrm_Main::TabFactory &HomePageFactory()
{
    static TFrm_Main::TabFactory factory;
    return factory;
}

const QString Home = QString::fromUtf8(HomeTabCaption);

bool IsHomeFrame(const QObject *object)
{
    const auto *frame = qobject_cast<const QMdiSubWindow *>(object);
    return frame && frame->widget() && frame->widget()->windowTitle() == Home;
}

// Account settings (xt_accountset, typeflag 0) and the owner's name. Each key is read on its
// own: a value that is not a number keeps that setting and is reported, the others still apply.
void LoadClientSettings()
{
    MemTable rows;
    HttpClient client;
    PostGetPackData(rows, client, 0, "xt_accountset a", "cfgkey,cfgvalues", "accountsetid desc", 1, "typeflag=0");
    if (rows.isOpen()) {
        AccountSettings settings{CfgPrintPreview, CfgDefaultPrint, CfgUseAccountName, CfgHideZeroStock,
                                 CfgPrintPicFlag, CfgSoftName};
        for (int row = 0; row < rows.rowCount(); ++row) {
            const QString key = rows.value(row, u"cfgkey").toString();
            const QString value = rows.value(row, u"cfgvalues").toString();
            if (!ApplyAccountSetting(settings, key, value))
                qWarning("Account setting %s holds \"%s\", not a number; it keeps its value.", qPrintable(key),
                         qPrintable(value));
        }
        CfgPrintPreview = settings.printPreview;
        CfgDefaultPrint = settings.defaultPrint;
        CfgUseAccountName = settings.useAccountName;
        CfgHideZeroStock = settings.hideZeroStock;
        CfgPrintPicFlag = settings.printPicFlag;
        CfgSoftName = settings.softName;
    }
    JsonObject body;
    body.add("loginflag", "0");
    const std::optional<JsonFields> reply = PostJson(client, "XT_GetUserInfo/", body);
    if (reply) {
        if (const std::optional<QString> name = reply->text(u"reg_name"))
            OwnerCompanyName = *name;
    }
}

struct DefaultValueRead {
    const char *table;
    const char *idField;
    const char *condition;
    QString *name;
    int *id;
};

// The values new records start with: the default row of each dictionary. A read that fails
// keeps that value; a dictionary without a default row gives an empty name and id 0.
void ReadDefaultDictionaryValues()
{
    const DefaultValueRead reads[] = {
        {"aa_texture a", "textureid", "defaultflag=1 and useflag=0", &DefTextureName, &DefTextureId},
        {"aa_parea a", "pareaid", "defaultflag=1 and useflag=0", &DefPareaName, &DefPareaId},
        {"aa_unit a", "unitid", "defaultflag=1 and useflag=0", &DefUnitName, &DefUnitId},
        {"aa_brand a", "brandid", "defaultflag=1 and useflag=0", &DefBrandName, &DefBrandId},
        {"aa_color a", "colorid", "defaultflag=1 and useflag=0", &DefColorName, &DefColorId},
        {"aa_store a", "storeid", "defaultflag=1 and useflag=0", &DefStoreName, &DefStoreId},
        {"aa_inouttype a", "inouttypeid", "defaultflag=1 and useflag=0 and typeflag=0", &DefInTypeName,
         &DefInTypeId},
        {"aa_inouttype a", "inouttypeid", "defaultflag=1 and useflag=0 and typeflag=1", &DefOutTypeName,
         &DefOutTypeId},
    };
    MemTable table;
    HttpClient client;
    for (const DefaultValueRead &read : reads) {
        PostGetPackData(table, client, 0, read.table, QStringLiteral("top 1 name,") + read.idField,
                        "defaultflag asc,name asc", 1, read.condition);
        if (!table.isOpen()) {
            qWarning("The default of %s could not be read; it keeps its value.", read.table);
            continue;
        }
        *read.name = table.fieldText(u"name");
        *read.id = table.fieldValue(QString::fromLatin1(read.idField)).toInt();
    }
}

} // namespace

// ---- idle clock -------------------------------------------------------------------------

InputIdleClock::InputIdleClock()
{
    lastInput_.start();
    qApp->installEventFilter(this);
}

InputIdleClock::~InputIdleClock()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool InputIdleClock::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
        lastInput_.restart();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// ---- registration -----------------------------------------------------------------------

void TFrm_Main::RegisterTabWindow(const QString &commandId, TabFactory factory)
{
    TabRegistry().insert(commandId, std::move(factory));
}

void TFrm_Main::RegisterModalWindow(const QString &commandId, ModalRunner runner)
{
    ModalRegistry().insert(commandId, std::move(runner));
}

void TFrm_Main::RegisterAction(const QString &commandId, ActionRunner runner)
{
    ActionRegistry().insert(commandId, std::move(runner));
}

void TFrm_Main::RegisterHomePage(TabFactory factory)
{
    HomePageFactory() = std::move(factory);
}

void TFrm_Main::DisableCommand(const QString &commandId)
{
    DisabledCommands().insert(commandId);
}

QStringList TFrm_Main::UnboundCommands()
{
    QStringList unbound;
    for (const MainCommand &command : MainCommands())
        if (command.kind != CommandKind::Shell && !IsRegistered(command.id) && !DisabledCommands().contains(command.id))
            unbound << command.id;
    QStringList registered = TabRegistry().keys() + ModalRegistry().keys() + ActionRegistry().keys()
        + DisabledCommands().values();
    registered.sort();
    for (const QString &id : registered)
        if (!FindMainCommand(id))
            unbound << id;
    return unbound;
}

// ---- construction -----------------------------------------------------------------------

TFrm_Main::TFrm_Main(QWidget *parent)
    : QMainWindow(parent)
{
    idleMilliseconds_ = [this] { return inputClock_.idleMilliseconds(); };
    setWindowTitle(ApplicationTitle());
    setMinimumSize(835, 500);
    BuildWindow();
    BuildRibbon();
    BuildStatusBar();
    LockTM = new QTimer(this);
    LockTM->setInterval(10000);
    connect(LockTM, &QTimer::timeout, this, &TFrm_Main::LockTMTimer);
}

TFrm_Main::~TFrm_Main()
{
    if (Frm_Main == this)
        Frm_Main = nullptr;
}

void TFrm_Main::BuildWindow()
{
    content_ = new QWidget(this);
    auto *layout = new QVBoxLayout(content_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    mdiArea_ = new QMdiArea(content_);
    // Children that do not fit the workspace scroll in it; without scroll bars their minimum
    // sizes would become the workspace's and push the main window off the screen.
    mdiArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea_->installEventFilter(this);
    tabBar_ = new QTabBar(content_);
    tabBar_->setObjectName("cxPageControl1");
    tabBar_->setShape(QTabBar::RoundedSouth);
    tabBar_->setDocumentMode(true);
    tabBar_->setExpanding(false);
    tabBar_->setTabsClosable(true);
    layout->addWidget(mdiArea_, 1);
    layout->addWidget(tabBar_);
    setCentralWidget(content_);
    connect(tabBar_, &QTabBar::currentChanged, this, &TFrm_Main::OnTabChanged);
    connect(tabBar_, &QTabBar::tabCloseRequested, this, &TFrm_Main::OnTabCloseRequested);
    connect(mdiArea_, &QMdiArea::subWindowActivated, this, &TFrm_Main::OnChildActivated);
}

QAction *TFrm_Main::CommandAction(const QString &commandId) const
{
    return actions_.value(commandId);
}

// One action per command; a command is enabled when the main window handles it itself or
// its window has been registered.
void TFrm_Main::BuildRibbon()
{
    for (const MainCommand &command : MainCommands()) {
        auto *action = new QAction(CommandIcon(command.icon), command.text, this);
        action->setObjectName(command.id);
        const QString id = command.id;
        connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
        const bool available = command.kind == CommandKind::Shell
            || (command.kind == CommandKind::Tab && TabRegistry().contains(id))
            || (command.kind == CommandKind::Modal && ModalRegistry().contains(id))
            || (command.kind == CommandKind::Action && ActionRegistry().contains(id));
        action->setEnabled(available);
        actions_.insert(id, action);
    }
    auto *ribbon = new Ribbon(content_);
    ribbon->setObjectName("dxRibbon1");
    for (const RibbonTabLayout &tabLayout : RibbonLayout()) {
        const int tab = ribbon->addTab(tabLayout.caption);
        for (const auto &groupLayout : tabLayout.groups) {
            RibbonGroup *group = ribbon->addGroup(tab, QString());
            for (const RibbonItemLayout &item : groupLayout)
                group->addLargeAction(item.commandId.isEmpty() ? DropDownAction(item) : actions_.value(item.commandId));
        }
    }
    auto *menu = new QMenu(QStringLiteral("系统"), this);
    for (const QString &id : ApplicationMenuLayout()) {
        if (id.isEmpty())
            menu->addSeparator();
        else
            menu->addAction(actions_.value(id));
    }
    ribbon->setApplicationMenu(menu);
    ribbon->applicationButton()->setStyleSheet(QStringLiteral(
        "QToolButton { background: #2f6db5; color: white; border: none; padding: 3px 14px; }"
        "QToolButton:hover { background: #3a7bc6; }"
        "QToolButton::menu-indicator { image: none; }"));
    ribbon->setCurrentTab(0);
    static_cast<QVBoxLayout *>(content_->layout())->insertWidget(0, ribbon);
}

// A button whose menu holds the item's commands; the ribbon keeps it enabled while one of them is.
QAction *TFrm_Main::DropDownAction(const RibbonItemLayout &item)
{
    auto *menu = new QMenu(this);
    for (const QString &id : item.dropDownIds)
        menu->addAction(actions_.value(id));
    auto *action = new QAction(CommandIcon(item.dropDownIcon), item.dropDownText, this);
    action->setMenu(menu);
    return action;
}

void TFrm_Main::BuildStatusBar()
{
    // Shares of the width, not fixed widths: fixed ones would hold the window at its width.
    for (int i = 0; i < 5; ++i) {
        statusPanels_[i] = new QLabel(statusBar());
        statusPanels_[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        statusPanels_[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        statusBar()->addWidget(statusPanels_[i], StatusPanelShares[size_t(i)]);
    }
    statusPanels_[0]->setText(QStringLiteral("就绪"));
    // Panel 1 shows the program folder; a click on it opens the folder like "安装目录".
    statusPanels_[1]->installEventFilter(this);
}

QString TFrm_Main::StatusText(int panel) const
{
    return panel >= 0 && panel < 5 ? statusPanels_[panel]->text() : QString();
}

void TFrm_Main::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (shownOnce_)
        return;
    shownOnce_ = true;
    StartMainLoad();
}

bool TFrm_Main::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == statusPanels_[1] && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        RunCommand(QStringLiteral("dxBarLargeButton12Click"));
        return true;
    }
    if (event->type() == QEvent::Close && IsHomeFrame(watched)) {
        event->ignore();
        return true;
    }
    if (watched == mdiArea_ && event->type() == QEvent::Resize) {
        MainClientWidth = mdiArea_->width();
        MainClientHeight = mdiArea_->height();
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- start worker -----------------------------------------------------------------------

void TFrm_Main::StartMainLoad()
{
    const bool firstStart = ReloadFlag == 0;
    QPointer<TFrm_Main> self(this);
    StartWorker([self, firstStart] {
        Synchronize(self, [](TFrm_Main *main) { BeginFormWait(main, WaitLoadText); });
        try {
            LoadClientSettings();
            Synchronize(self, [](TFrm_Main *main) { main->ShowCaptionAndStatus(); });
            if (firstStart) {
                ReadDefaultDictionaryValues();
                Synchronize(self, [](TFrm_Main *main) { main->OpenHomeTab(); });
            }
        } catch (const std::exception &error) {
            qWarning("The main window's start failed: %s", error.what());
        }
        Synchronize(self, [](TFrm_Main *main) {
            EndFormWait(main);
            emit main->MainLoadFinished();
        });
    });
}

void TFrm_Main::ShowCaptionAndStatus()
{
    setWindowTitle(MainCaption(CfgSoftName, ProductTitle, ClientVersion));
    statusPanels_[1]->setText("安装目录：" + ExeDir);
    statusPanels_[2]->setText(TodayStatusText(QDate::currentDate()));
    statusPanels_[3]->setText(AccountName);
    statusPanels_[4]->setText(OpName + "(" + RightName + ")");
    LockTM->start();
}

// After the system dictionary closes: its defaults may have changed.
void TFrm_Main::LoadDefaultDictionaryValues()
{
    QPointer<TFrm_Main> self(this);
    StartWorker([self] {
        Synchronize(self, [](TFrm_Main *main) { BeginFormWait(main, WaitLoadText); });
        ReadDefaultDictionaryValues();
        Synchronize(self, [](TFrm_Main *main) { EndFormWait(main); });
    });
}

void TFrm_Main::OpenHomeTab()
{
    if (ActivateChildByCaption(Home))
        return;
    QWidget *page = HomePageFactory() ? HomePageFactory()(this) : new QWidget(this);
    page->setWindowTitle(Home);
    ShowChild(page);
}

// ---- commands ---------------------------------------------------------------------------

bool TFrm_Main::CommandEnabled(const QString &commandId) const
{
    const QAction *action = actions_.value(commandId);
    return action && action->isEnabled();
}

void TFrm_Main::RunCommand(const QString &commandId)
{
    const MainCommand *command = FindMainCommand(commandId);
    if (!command || !CommandEnabled(commandId))
        return;
    if (!CommandAllowed(*command)) {
        ShowTip(CommandRefusalText(*command), this);
        return;
    }
    RunAllowedCommand(*command);
}

void TFrm_Main::RunAllowedCommand(const MainCommand &command)
{
    switch (command.kind) {
    case CommandKind::Tab:
        OpenTabWindow(command);
        break;
    case CommandKind::Modal:
        OpenModalWindow(command);
        break;
    case CommandKind::Action:
        ActionRegistry().value(command.id)(this);
        break;
    case CommandKind::Shell:
        RunShellCommand(command.id);
        break;
    }
}

void TFrm_Main::OpenTabWindow(const MainCommand &command)
{
    if (ActivateChildByCaption(command.tabCaption))
        return;
    if (command.mode == ModeGlobal::NewBillKind)
        NewBillKind = command.modeValue;
    else if (command.mode == ModeGlobal::InOutQueryMode)
        InOutQueryMode = command.modeValue;
    QWidget *window = TabRegistry().value(command.id)(this);
    if (!window)
        return;
    ShowChild(window);
}

void TFrm_Main::OpenModalWindow(const MainCommand &command)
{
    if (command.pausesIdleLock)
        LockTM->stop();
    const int result = ModalRegistry().value(command.id)(this);
    if (command.pausesIdleLock)
        LockTM->start();
    if (command.id == QLatin1String("B_B_BaseListClick"))
        LoadDefaultDictionaryValues();
    else if (command.id == QLatin1String("B_S_SysSetClick") && result == 1)
        ReloadSettings();
}

void TFrm_Main::ReloadSettings()
{
    ReloadFlag = 1;
    StartMainLoad();
}

void TFrm_Main::RunShellCommand(const QString &id)
{
    static const QHash<QString, void (TFrm_Main::*)()> handlers = {
        {"B_B_Close1Click", &TFrm_Main::CloseFromCommand},
        {"B_S_Close2Click", &TFrm_Main::CloseFromCommand},
        {"dxBarLargeButton1Click", &TFrm_Main::CascadeChildren},
        {"dxBarLargeButton2Click", &TFrm_Main::TileChildren},
        {"dxBarLargeButton3Click", &TFrm_Main::ArrangeIcons},
        {"dxBarLargeButton4Click", &TFrm_Main::CloseAllChildren},
        {"dxBarLargeButton5Click", &TFrm_Main::MinimiseAllChildren},
        {"B_S_ConCfgClick", &TFrm_Main::B_S_ConCfgClick},
        {"B_S_ChangeOPClick", &TFrm_Main::B_S_ChangeOPClick},
        {"B_S_LockClick", &TFrm_Main::B_S_LockClick},
        {"B_S_ChangeActClick", &TFrm_Main::B_S_ChangeActClick},
    };
    if (const auto handler = handlers.value(id))
        (this->*handler)();
}

void TFrm_Main::CloseFromCommand()
{
    close();
}

// ---- child windows and tabs -------------------------------------------------------------

void TFrm_Main::ShowChild(QWidget *child)
{
    child->setAttribute(Qt::WA_DeleteOnClose);
    QMdiSubWindow *sub = mdiArea_->addSubWindow(child);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    const QString caption = child->windowTitle();
    if (caption == Home) {   // the home tab stays until the client ends: no close button, no close
        sub->setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                            | Qt::WindowMinMaxButtonsHint);
        sub->installEventFilter(this);
    }
    // Maximised, a child fills the client area without a title bar of its own: with no menu
    // bar to take its buttons it would keep one, and its tab below is the way to it.
    // The signal's new state does not always carry the maximised flag: the window itself does.
    const Qt::WindowFlags framed = sub->windowFlags();
    connect(sub, &QMdiSubWindow::windowStateChanged, sub, [sub, framed] {
        const Qt::WindowFlags wanted = sub->isMaximized() ? framed | Qt::FramelessWindowHint : framed;
        if (sub->windowFlags() != wanted)
            sub->setWindowFlags(wanted);
    });
    // Also after tile or cascade: a new window gets the whole client area, from the workspace's corner.
    ScrollWorkspaceHome();
    sub->showMaximized();
    mdiArea_->setActiveSubWindow(sub);
    const QString shownCaption = child->windowTitle();
    connect(sub, &QObject::destroyed, this, [this, shownCaption] { SwitchTab(0, shownCaption); });
    // A window that closes itself leaves its frame behind; the frame goes with it.
    connect(child, &QObject::destroyed, sub, [sub] { sub->close(); });
    switchingTabs_ = true;
    tabBar_->setCurrentIndex(tabBar_->addTab(shownCaption));
    switchingTabs_ = false;
    UpdateTabCloseButtons();
}

void TFrm_Main::AddChildTab()
{
    const QMdiSubWindow *current = mdiArea_->currentSubWindow();
    const QString caption = current && current->widget() ? current->widget()->windowTitle() : QString();
    switchingTabs_ = true;
    tabBar_->setCurrentIndex(tabBar_->addTab(caption));
    switchingTabs_ = false;
    UpdateTabCloseButtons();
}

QMdiSubWindow *TFrm_Main::ChildByCaption(const QString &caption) const
{
    for (QMdiSubWindow *child : mdiArea_->subWindowList(QMdiArea::CreationOrder))
        if (child->widget() && child->widget()->windowTitle() == caption)
            return child;
    return nullptr;
}

void TFrm_Main::BringChildForward(QMdiSubWindow *child)
{
    if (child->isMinimized()) {
        ScrollWorkspaceHome();
        child->showNormal();   // straight from minimised the workspace leaves it at its normal size
        child->showMaximized();
        mdiArea_->setActiveSubWindow(child);
        return;
    }
    mdiArea_->setUpdatesEnabled(false);
    child->show();
    mdiArea_->setActiveSubWindow(child);
    ScrollIntoView(child);
    mdiArea_->setUpdatesEnabled(true);
}

bool TFrm_Main::ActivateChildByCaption(const QString &caption)
{
    bool foundTab = false;
    if (caption != Home) {
        const QStringList captions = TabCaptions();
        const qsizetype index = captions.indexOf(caption);
        if (index >= 0) {
            switchingTabs_ = true;
            tabBar_->setCurrentIndex(int(index));
            switchingTabs_ = false;
            UpdateTabCloseButtons();
            foundTab = true;
        }
    }
    QMdiSubWindow *child = ChildByCaption(caption);
    if (child)
        BringChildForward(child);
    return foundTab || child;
}

void TFrm_Main::SwitchTab(int mode, const QString &caption)
{
    const qsizetype index = TabCaptions().indexOf(caption);
    if (index < 0)
        return;
    switchingTabs_ = true;
    if (mode == 1)
        tabBar_->setCurrentIndex(int(index));
    else if (mode == 0)
        tabBar_->removeTab(int(index));
    switchingTabs_ = false;
    UpdateTabCloseButtons();
}

QStringList TFrm_Main::TabCaptions() const
{
    QStringList captions;
    for (int i = 0; i < tabBar_->count(); ++i)
        captions << tabBar_->tabText(i);
    return captions;
}

QString TFrm_Main::CurrentTabCaption() const
{
    return tabBar_->currentIndex() >= 0 ? tabBar_->tabText(tabBar_->currentIndex()) : QString();
}

void TFrm_Main::OnTabChanged(int index)
{
    UpdateTabCloseButtons();
    if (switchingTabs_ || index < 0)
        return;
    if (QMdiSubWindow *child = ChildByCaption(tabBar_->tabText(index)))
        BringChildForward(child);
}

// The close button of the active tab closes its window, except the home tab's.
void TFrm_Main::OnTabCloseRequested(int index)
{
    const QString caption = tabBar_->tabText(index);
    if (caption == Home)
        return;
    if (QMdiSubWindow *child = ChildByCaption(caption))
        child->close();
}

void TFrm_Main::OnChildActivated(QMdiSubWindow *child)
{
    if (child && child->widget())
        SwitchTab(1, child->widget()->windowTitle());
}

// Only the active tab carries a close button, and the home tab none.
void TFrm_Main::UpdateTabCloseButtons()
{
    for (int i = 0; i < tabBar_->count(); ++i) {
        const bool closable = i == tabBar_->currentIndex() && tabBar_->tabText(i) != Home;
        for (const QTabBar::ButtonPosition side : {QTabBar::LeftSide, QTabBar::RightSide})
            if (QWidget *button = tabBar_->tabButton(i, side))
                button->setVisible(closable);
    }
}

// ---- window commands: after each, the active tab's window is in view and the home page whole

// What each child would have of its cell: what its content asks at least.
static QList<QSize> Minimums(const QList<QMdiSubWindow *> &children)
{
    QList<QSize> minimums;
    for (const QMdiSubWindow *child : children)
        minimums << child->minimumSizeHint().expandedTo(child->minimumSize());
    return minimums;
}

void TFrm_Main::CascadeChildren()
{
    QList<QMdiSubWindow *> children = RestoreOpenChildren();
    // The active tab's window takes the last step, in front: every title bar shows above it.
    if (QMdiSubWindow *active = ChildByCaption(CurrentTabCaption()); children.removeOne(active))
        children << active;
    const int step = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, mdiArea_);
    PlaceChildren(children, CascadeCells(int(children.size()), mdiArea_->maximumViewportSize(), step));
}

void TFrm_Main::TileChildren()
{
    const QList<QMdiSubWindow *> children = RestoreOpenChildren();
    PlaceChildren(children, TileCells(Minimums(children), mdiArea_->maximumViewportSize()));
}

// The children that tile and cascade arrange, those not minimised, in the order they opened:
// none maximised any more, the workspace scrolled back to its corner, where the cells start.
QList<QMdiSubWindow *> TFrm_Main::RestoreOpenChildren()
{
    ScrollWorkspaceHome();
    QList<QMdiSubWindow *> open;
    for (QMdiSubWindow *child : mdiArea_->subWindowList(QMdiArea::CreationOrder)) {
        if (child->isMinimized())
            continue;
        if (child->isMaximized())
            child->showNormal();
        open << child;
    }
    return open;
}

// Each child takes its cell whole, also one smaller than the child's minimum: the window shows
// the top-left part of its content then, and the workspace never scrolls. The later ones lie
// over the earlier ones.
void TFrm_Main::PlaceChildren(const QList<QMdiSubWindow *> &children, const QList<QRect> &cells)
{
    for (qsizetype i = 0; i < children.size() && i < cells.size(); ++i) {
        children[i]->setMinimumSize(0, 0);
        children[i]->setGeometry(cells[i]);
        children[i]->raise();
    }
    ShowActiveChild();
}

void TFrm_Main::ScrollWorkspaceHome()
{
    mdiArea_->horizontalScrollBar()->setValue(0);
    mdiArea_->verticalScrollBar()->setValue(0);
}

// The active tab's window comes to the front and the workspace scrolls until it is in view
// (its top-left part, where it is larger than the workspace).
void TFrm_Main::ShowActiveChild()
{
    QMdiSubWindow *child = ChildByCaption(CurrentTabCaption());
    if (!child)
        return;
    mdiArea_->setActiveSubWindow(child);
    child->raise();
    ScrollIntoView(child);
}

// The workspace scrolls until child is in view (its top-left part, where it is larger).
void TFrm_Main::ScrollIntoView(const QMdiSubWindow *child)
{
    const QRect view = mdiArea_->viewport()->rect();
    const QRect shown = child->geometry();
    const auto overhang = [](int start, int end, int viewStart, int viewEnd) {
        const int beyondEnd = qMax(0, end - viewEnd);
        return start - beyondEnd < viewStart ? start - viewStart : beyondEnd;
    };
    QScrollBar *across = mdiArea_->horizontalScrollBar();
    QScrollBar *down = mdiArea_->verticalScrollBar();
    across->setValue(across->value() + overhang(shown.left(), shown.right(), view.left(), view.right()));
    down->setValue(down->value() + overhang(shown.top(), shown.bottom(), view.top(), view.bottom()));
}

// Minimised windows in a row along the bottom of the client area.
void TFrm_Main::ArrangeIcons()
{
    int x = 0;
    for (QMdiSubWindow *child : mdiArea_->subWindowList(QMdiArea::CreationOrder)) {
        if (!child->isMinimized())
            continue;
        const QSize size = child->size();
        child->move(x, mdiArea_->viewport()->height() - size.height());
        x += size.width();
    }
    ShowActiveChild();
}

void TFrm_Main::CloseAllChildren()
{
    if (RefuseCloseWhileWriting(mdiArea_))
        return;
    if (AskQuestion(QStringLiteral("是否确定全部关闭当前子窗口？"), this) && CloseChildren(false))
        ShowHomeMaximised();
}

bool TFrm_Main::CloseChildren(bool untilOneStays)
{
    bool allClosed = true;
    const QList<QMdiSubWindow *> children = mdiArea_->subWindowList(QMdiArea::CreationOrder);
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (!(*it)->widget() || (*it)->widget()->windowTitle() == Home || (*it)->close())
            continue;
        allClosed = false;
        if (untilOneStays)
            break;
    }
    return allClosed;
}

void TFrm_Main::MinimiseAllChildren()
{
    const QList<QMdiSubWindow *> children = mdiArea_->subWindowList(QMdiArea::CreationOrder);
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (!(*it)->isMinimized() && (*it)->widget() && (*it)->widget()->windowTitle() != Home)
            (*it)->showMinimized();
    ShowHomeMaximised();
}

// The home page fills the workspace again, in front, whatever tile or cascade made of it.
void TFrm_Main::ShowHomeMaximised()
{
    SwitchTab(1, Home);
    if (QMdiSubWindow *home = ChildByCaption(Home)) {
        ScrollWorkspaceHome();
        home->showMaximized();
        ShowActiveChild();
    }
}

void SwitchMainTab(int mode, const QString &caption)
{
    if (Frm_Main)
        Frm_Main->SwitchTab(mode, caption);
}

void BringMainChildForward(const QString &caption)
{
    if (Frm_Main)
        Frm_Main->ActivateChildByCaption(caption);
}

// ---- idle lock and relogin --------------------------------------------------------------

void TFrm_Main::SetIdleClock(std::function<qint64()> idleMilliseconds)
{
    idleMilliseconds_ = std::move(idleMilliseconds);
}

void TFrm_Main::LockTMTimer()
{
    if (IdleLockDue(LeaveMin, idleMilliseconds_()))
        B_S_LockClick();
}

bool TFrm_Main::OnlyHomeTabOpen()
{
    if (mdiArea_->subWindowList().size() < 2)
        return true;
    ShowTip(QStringLiteral("请先关闭除【导航窗口】外的所有子窗口！"), this);
    return false;
}

bool TFrm_Main::RunLoginDialog(int mode)
{
    LoginMode = mode;
    TFrm_Clt_LoginUser dialog(LoginFormTopLevel ? nullptr : this);
    dialog.exec();
    return LoggedIn;
}

// Modes 3 and 4 end only in a login or in the end of the client.
void TFrm_Main::RunLockedLoginDialog(int mode)
{
    while (!quitting_ && !RunLoginDialog(mode)) {
    }
    if (quitting_)
        return;
    ReloadFlag = 1;
    StartMainLoad();
}

// "离开锁定" (also the idle lock): while the lock is up no window of the client shows its content,
// the dialogs open over the main window included; they come back as they were after the login.
void TFrm_Main::B_S_LockClick()
{
    LockTM->stop();
    WindowCovers covers;
    RunLockedLoginDialog(3);
    if (quitting_)
        covers.Keep();
}

void TFrm_Main::B_S_ChangeOPClick()
{
    if (!OnlyHomeTabOpen())
        return;
    LockTM->stop();
    if (RunLoginDialog(2)) {
        ReloadFlag = 1;
        StartMainLoad();
    } else {
        LockTM->start();
    }
}

void TFrm_Main::B_S_ChangeActClick()
{
    if (!OnlyHomeTabOpen())
        return;
    if (!AskQuestion(QStringLiteral("是否确定更换账套？更换前将自动关闭当前账套！"), this))
        return;
    LockTM->stop();
    SendLogoutThen([this] { RunLockedLoginDialog(4); });
}

void TFrm_Main::B_S_ConCfgClick()
{
    if (!OnlyHomeTabOpen())
        return;
    if (!AskQuestion(QStringLiteral("是否确定更改服务器配置？更换前将自动关闭当前账套！"), this))
        return;
    LockTM->stop();
    SendLogoutThen([this] {
        ConCfgMode = 1;
        bool connected = false;
        {
            TFrm_Clt_ConCfg dialog(this);
            connected = dialog.exec() == QDialog::Accepted;
        }
        AfterServerChange(connected);
    });
}

// A new server is accepted only with the client's own build, as at start-up. A cancelled
// dialog leaves the previous server, whose build was compared then.
void TFrm_Main::AfterServerChange(bool connected)
{
    if (connected) {
        const BuildOrder order = CompareBuilds(ClientBuild, SrvBuild);
        if (order != BuildOrder::Equal) {
            if (order == BuildOrder::ServerNewer)
                OpenUpdateDialog();
            else
                ShowTip(ClientNewerText(), this);
            QuitClient();
            return;
        }
    }
    RunLockedLoginDialog(4);
}

// The log-out record goes out on a worker; the next step runs once it has been sent, so a
// new login can never be overtaken by the old session's log-out.
void TFrm_Main::SendLogoutThen(std::function<void()> next)
{
    setEnabled(false);
    QPointer<TFrm_Main> self(this);
    StartWorker([self, next = std::move(next)] {
        HttpClient client;
        PostLoginRecord(client);
        QMetaObject::invokeMethod(qApp, [self, next] {
            if (!self)
                return;
            self->setEnabled(true);
            next();
        }, Qt::QueuedConnection);
    });
}

// ---- shut-down --------------------------------------------------------------------------

namespace {

// The window system maps a new window a moment after it is shown; a quick exit would be
// over before its wait box ever reached the screen. Waits for that, at most half a second.
void WaitUntilWaitBoxShows(const QPointer<TFrm_Main> &main)
{
    for (int attempt = 0; attempt < 25; ++attempt) {
        bool onScreen = true;
        if (!Synchronize(main, [&](TFrm_Main *) {
                const QWindow *box = Frm_WaitLoading1 ? Frm_WaitLoading1->windowHandle() : nullptr;
                onScreen = !box || box->isExposed();
            }) || onScreen)
            return;
        QThread::msleep(20);
    }
}

} // namespace

bool TFrm_Main::UpdaterWaits() const
{
    return !UpdateCancelled && QFile::exists(UpgraderPath);
}

void TFrm_Main::closeEvent(QCloseEvent *event)
{
    event->ignore();   // QuitClient ends the application
    if (quitting_ || RefuseCloseWhileWriting(this))
        return;
    LockTM->stop();
    // The child windows close first, so that none ends with its work unsaved or its write unanswered.
    if ((UpdaterWaits() || AskQuestion(QStringLiteral("是否确定退出系统？"), this)) && CloseChildren(true))
        QuitClient();
    else
        LockTM->start();
}

void TFrm_Main::QuitClient()
{
    if (quitting_)
        return;
    quitting_ = true;
    LockTM->stop();
    QPointer<TFrm_Main> self(this);
    StartWorker([self] {
        Synchronize(self, [](TFrm_Main *main) { BeginFormWait(main, WaitExitText); });
        WaitUntilWaitBoxShows(self);
        HttpClient client;
        PostLoginRecord(client);
        for (const QString &path : DeleteTempFolders(ExeDir))
            qWarning("Could not remove %s", qPrintable(path));
        Synchronize(self, [](TFrm_Main *main) { EndFormWait(main); });
        const auto endApplication = [] {
            if (Clt_DM1)
                Clt_DM1->CloseLocalConnections();
            QCoreApplication::exit(0);   // not quit(): that would ask the windows to close again
            if (Services().shell.StartWaitingUpdater && !UpdateCancelled)
                Services().shell.StartWaitingUpdater();
        };
        const bool ended = Synchronize(self, [&](TFrm_Main *main) {
            emit main->ClientEnded();
            endApplication();
        });
        if (!ended)
            SynchronizeApp(endApplication);
    });
}
