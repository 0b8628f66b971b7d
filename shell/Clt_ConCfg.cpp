/*
 * Edits and tests the client's server connection: a way (IP, domain or account), a name, a port
 * and a code. A test runs on a worker thread. StartWorker starts it, and each Synchronize call
 * runs a step on the form through a QPointer, so a form that has closed is skipped.
 * RunConnectionTest posts an AA_LinkSrv request and reads the reply through ReadLinkSrvReply, then
 * saves the settings locally. finishTest copies a successful result into the global server
 * settings and accepts the dialog. LoginWindowFrame gives this frameless window dragging, a
 * clipped outline, centring, and clickable footer and site labels.
 */
#include "Clt_ConCfg.h"

#include "EnterChain.h"
#include "IniFile.h"
#include "JsonReply.h"
#include "LocalStore.h"
#include "LoginState.h"
#include "Messages.h"
#include "SecretBox.h"
#include "TextHelpers.h"
#include "WaitLoading1.h"
#include "WebLookups.h"
#include "WindowHelpers.h"
#include "Worker.h"
#include "ui_Clt_ConCfg.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainterPath>
#include <QUrl>
#include <QWindow>

// In mode 0, showEvent starts a test at once, and the first test fills the fields from the local
// store. Any other value fills the fields from the current globals and waits for the user.
int ConCfgMode = 0;

namespace {

const QString ConnectionSection = QStringLiteral("Connection");
const QString WanIpFailedText = QStringLiteral("获取外网IP失败");

// All three fields must parse as decimals, or no versions are returned. A partly read reply
// therefore never updates SrvBuild and the database versions.
std::optional<ServerVersions> readVersions(const JsonFields &reply)
{
    const std::optional<int> build = ReplyDecimal(reply.text(u"srv_version"));
    const std::optional<int> sys = ReplyDecimal(reply.text(u"srv_sys_dbver"));
    const std::optional<int> act = ReplyDecimal(reply.text(u"srv_act_dbver"));
    if (!build || !sys || !act)
        return std::nullopt;
    return ServerVersions{*build, *sys, *act};
}

} // namespace

// If the ini cannot be loaded, or a key is missing, the defaults of DSAuthSettings stay. The
// stored password is kept only when SecretBox::reveal succeeds.
DSAuthSettings ReadDSAuthSettings(const QString &iniPath)
{
    DSAuthSettings settings;
    IniFile ini;
    if (!ini.load(iniPath))
        return settings;
    settings.user = ini.value(ConnectionSection, QStringLiteral("DSAuthUser"), settings.user);
    const QString stored = ini.value(ConnectionSection, QStringLiteral("DSAuthPassword"));
    if (!stored.isEmpty()) {
        const SecretBox::Result password = SecretBox::reveal(stored);
        if (password.ok)
            settings.password = password.text;
    }
    return settings;
}

// The name is checked before the port, so when both are wrong Address is reported. The port is
// only tested for being an integer: "80a" gives Port, "99999" passes.
ConCfgFault CheckConCfgFields(const ConCfgFields &fields)
{
    if (fields.name.isEmpty())
        return ConCfgFault::Address;
    bool ok = false;
    fields.portText.toInt(&ok);
    return ok ? ConCfgFault::None : ConCfgFault::Port;
}

QString ConCfgFaultText(ConCfgFault fault)
{
    switch (fault) {
    case ConCfgFault::Address:
        return QStringLiteral("请重新输入服务器IP/域名/帐号！");
    case ConCfgFault::Port:
        return QStringLiteral("端口号应为整数！");
    case ConCfgFault::None:
        break;
    }
    // None gives an empty text, which callers treat as no failure.
    return QString();
}

QString ConnectFailedText()
{
    return QStringLiteral("连接服务器失败！\r\n\r\n可能原因：\r\n\r\n1、服务器程序未运行或已停止服务；\r\n\r\n"
                          "2、IP/域名不正确；\r\n\r\n3、验证码不正确。\r\n\r\n建议：请检查是否正确配置！");
}

QString ServerBaseUrl(const QString &host, int port)
{
    return QStringLiteral("http://") + host + QStringLiteral(":") + QString::number(port) + QStringLiteral("/ROVAro/")
        + FormatOneDecimal(ClientVersion) + QStringLiteral("/TServerMethods1/");
}

JsonObject LinkSrvBody(const QString &code)
{
    JsonObject body;
    body.add("loginflag", "0").add("cltpwd", code);
    return body;
}

// The failure starts as the generic text, so an unparsable reply, or one missing linkstatus "ok",
// the versions, srv_status or srv_pwd, keeps it. The versions are returned whenever they parsed,
// even if a later field fails.
LinkSrvReply ReadLinkSrvReply(const QByteArray &replyBytes)
{
    LinkSrvReply result;
    result.failure = ConnectFailedText();
    const std::optional<JsonFields> reply = readReplyObject(replyBytes);
    if (!reply)
        return result;
    const std::optional<QString> linkStatus = reply->text(u"linkstatus");
    result.versions = readVersions(*reply);
    const std::optional<QString> status = reply->text(u"srv_status");
    const std::optional<QString> pwd = reply->text(u"srv_pwd");
    if (!linkStatus || *linkStatus != QLatin1String("ok") || !result.versions || !status || !pwd)
        return result;
    // The server status is checked before the code, so a server that is not serving reports that
    // even when the code is also wrong. An empty failure means success.
    if (*status == QLatin1String("0"))
        result.failure = QStringLiteral("服务器还未开启服务，请先开启！");
    else if (*pwd == QLatin1String("0"))
        result.failure = QStringLiteral("您填写的验证码不正确，请重新输入！");
    else
        result.failure.clear();
    return result;
}

// Each early return keeps the generic failure text. Success requires the server's approval and an
// error-free LocalStore save, and only then are baseUrl and the port's use final. Any exception
// also collapses to the generic text.
ConnTestOutcome RunConnectionTest(const ConCfgFields &fields, const HttpClient &client,
                                  const std::function<QString()> &resolveAccountHost)
{
    ConnTestOutcome outcome;
    outcome.failure = ConnectFailedText();
    try {
        bool portOk = false;
        outcome.port = fields.portText.toInt(&portOk);
        // Way 2 is the account entry, whose host comes from the callback. A host equal to the
        // WAN-IP failure text counts as no host.
        const QString host = fields.way == 2 ? resolveAccountHost() : fields.name;
        if (!portOk || host.isEmpty() || host == WanIpFailedText)
            return outcome;
        const QString baseUrl = ServerBaseUrl(host, outcome.port);
        const HttpResult posted = client.post(baseUrl + QStringLiteral("AA_LinkSrv/"), LinkSrvBody(fields.code).toJson());
        if (!posted.ok)
            return outcome;
        const LinkSrvReply reply = ReadLinkSrvReply(posted.body);
        outcome.versions = reply.versions;
        if (!reply.failure.isEmpty()) {
            outcome.failure = reply.failure;
            return outcome;
        }
        // A non-empty return is an error text. It is not shown: the generic failure stays and
        // baseUrl remains empty.
        const QString stored = LocalStore::saveServerConfig({fields.way, fields.name, outcome.port, fields.code});
        if (!stored.isEmpty())
            return outcome;
        outcome.baseUrl = baseUrl;
        outcome.failure.clear();
    } catch (...) {
        outcome.failure = ConnectFailedText();
    }
    return outcome;
}

// The frame is parented to the window. The window itself is added as a drag handle, so pressing
// its bare background also moves it.
LoginWindowFrame::LoginWindowFrame(QDialog *window, const QList<QWidget *> &dragHandles, QLabel *footer,
                                   QLabel *siteLink)
    : QObject(window), window_(window), dragHandles_(dragHandles), footer_(footer), siteLink_(siteLink)
{
    footer_->setText(FooterText);
    siteLink_->setText(MakerWebUrl);
    dragHandles_.append(window_);
    for (QWidget *watched : dragHandles_ + QList<QWidget *>{footer_, siteLink_})
        watched->installEventFilter(this);
}

bool LoginWindowFrame::eventFilter(QObject *watched, QEvent *event)
{
    // Placed by the program, not by the toolkit's guess of a frame these windows lack.
    if (watched == window_ && event->type() == QEvent::Show && !window_->testAttribute(Qt::WA_Moved)) {
        CentreWindow(window_);
        return false;
    }
    // The mask is rebuilt on every resize, so the window is clipped to a rounded rectangle of its
    // current size.
    if (watched == window_ && event->type() == QEvent::Resize) {
        QPainterPath outline;
        outline.addRoundedRect(QRectF(window_->rect()), 1, 1);
        window_->setMask(QRegion(outline.toFillPolygon().toPolygon()));
        return false;
    }
    // The && stops before the cast for events that are not presses or releases. Other buttons and
    // events go on unhandled.
    const bool leftButton = (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
    if (!leftButton)
        return false;
    if (event->type() == QEvent::MouseButtonRelease && watched == footer_) {
        ShowTip(FooterLongText, window_);
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && watched == siteLink_) {
        OpenWithDesktop(QUrl(MakerWebUrl), window_);
        return true;
    }
    // The window system moves the window. This needs a native window handle, so a press before one
    // exists is not consumed.
    if (event->type() == QEvent::MouseButtonPress && dragHandles_.contains(watched) && window_->windowHandle()) {
        window_->windowHandle()->startSystemMove();
        return true;
    }
    return false;
}

TFrm_Clt_ConCfg::TFrm_Clt_ConCfg(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint),
      ui(std::make_unique<Ui::Frm_Clt_ConCfg>())
{
    ui->setupUi(this);
    setFixedSize(680, 518);
    // The auth headers go on the shared NHP_Conn before any test copies it.
    const DSAuthSettings auth = ReadDSAuthSettings(ExeDir + QStringLiteral("/config.ini"));
    NHP_Conn.setHeader("DSAuthUser", auth.user.toUtf8());
    NHP_Conn.setHeader("DSAuthPassword", auth.password.toUtf8());
    // The frame and the chain are created without being stored; LoginWindowFrame is owned by this
    // dialog through its QObject parent.
    new LoginWindowFrame(this, {ui->Image1, ui->GridPanel1, ui->Image2, ui->Label12, ui->Label5, ui->Label9, ui->Label13},
                         ui->LB_CopyRight_S, ui->LB_OfficialURL);
    new EnterChain({ui->ComboBox1, ui->Edit1, ui->Edit2, ui->Edit3, ui->BitBtn1});

    connect(ui->BitBtn1, &QPushButton::clicked, this, &TFrm_Clt_ConCfg::BitBtn1Click);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->SpeedButton1, &QToolButton::clicked, this, &TFrm_Clt_ConCfg::SpeedButton1Click);
}

TFrm_Clt_ConCfg::~TFrm_Clt_ConCfg() = default;

ConCfgFields TFrm_Clt_ConCfg::fields() const
{
    // The values come in ConCfgFields order: way index, name, port text, code.
    return {ui->ComboBox1->currentIndex(), ui->Edit1->text(), ui->Edit2->text(), ui->Edit3->text()};
}

void TFrm_Clt_ConCfg::setFields(const ConCfgFields &fields)
{
    ui->ComboBox1->setCurrentIndex(fields.way);
    ui->Edit1->setText(fields.name);
    ui->Edit2->setText(fields.portText);
    ui->Edit3->setText(fields.code);
}

void TFrm_Clt_ConCfg::focusAddress()
{
    ui->Edit1->setFocus();
    // end(false) moves the cursor to the end without selecting.
    ui->Edit1->end(false);
}

void TFrm_Clt_ConCfg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Shows caused by the window system, such as restoring, are skipped. Only shows the program
    // asks for rebuild the combo and may start a test.
    if (event->spontaneous())
        return;
    // Clearing first keeps repeated shows from adding the three items twice.
    ui->ComboBox1->clear();
    ui->ComboBox1->addItems({QStringLiteral("IP地址"), QStringLiteral("域名"), QStringLiteral("帐号")});
    const QString portHint = QStringLiteral("*在服务器中设置，默认") + QString::number(SrvPort);
    ui->Edit2->setToolTip(portHint);
    ui->Edit2->setPlaceholderText(portHint);
    if (ConCfgMode == 0) {
        TestServerConnection();
        return;
    }
    setFields({SrvFlag, SrvName, QString::number(SrvPort), SrvPwd});
    // After the show has ended: the dialog hands its first focus in as a Tab, which selects all.
    QMetaObject::invokeMethod(this, &TFrm_Clt_ConCfg::focusAddress, Qt::QueuedConnection);
}

void TFrm_Clt_ConCfg::done(int result)
{
    // This runs for accept and reject alike, since both end in done.
    BeforeMainForm = false;
    QDialog::done(result);
}

void TFrm_Clt_ConCfg::keyPressEvent(QKeyEvent *event)
{
    // No shortcut closes the dialog: only "取消(&C)" does.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFrm_Clt_ConCfg::BitBtn1Click()
{
    const ConCfgFault fault = CheckConCfgFields(fields());
    if (fault != ConCfgFault::None) {
        ShowTip(ConCfgFaultText(fault), this);
        if (fault == ConCfgFault::Address)
            ui->Edit1->setFocus();
        else
            ui->Edit2->setFocus();
        return;
    }
    TestServerConnection();
}

void TFrm_Clt_ConCfg::SpeedButton1Click()
{
    // The worker asks for the trial server's IP off the UI thread. It then fills an IP entry with
    // the default port and no code, and reuses BitBtn1Click, which validates the fields and starts
    // a normal test.
    if (!AskQuestion(QStringLiteral("是否确定连接到官方试用服务器？"), this))
        return;
    QPointer<TFrm_Clt_ConCfg> form(this);
    StartWorker([form] {
        // If the form has closed before the wait can be shown, the worker stops.
        if (!Synchronize(form, [](TFrm_Clt_ConCfg *f) { ShowStartupWait(f, true, WaitConnectText); }))
            return;
        const QString address = QueryTestIp();
        Synchronize(form, [&](TFrm_Clt_ConCfg *f) {
            ShowStartupWait(f, false, QString());
            f->setFields({0, address, QString::number(SrvPort), QString()});
            f->BitBtn1Click();
        });
    });
}

void TFrm_Clt_ConCfg::TestServerConnection()
{
    // Only the first test in mode 0 loads the stored settings, so later retries keep what the user
    // typed. The client is copied by value so the worker holds its own copy with the auth headers.
    const bool fillFromStore = ConCfgMode == 0 && !Tested;
    const HttpClient client = NHP_Conn;
    QPointer<TFrm_Clt_ConCfg> form(this);
    StartWorker([form, fillFromStore, client] {
        if (!Synchronize(form, [](TFrm_Clt_ConCfg *f) { ShowStartupWait(f, true, WaitConnectText); }))
            return;
        ConnTestOutcome outcome;
        outcome.failure = ConnectFailedText();
        ConCfgFields tested;
        bool stillOpen = true;
        try {
            const LocalStore::ServerConfigLoad stored = LocalStore::loadServerConfig();
            // A store load error skips the test and leaves the generic failure.
            if (stored.error.isEmpty()) {
                if (fillFromStore) {
                    const ConCfgFields initial = stored.row
                        ? ConCfgFields{stored.row->srvflag, stored.row->srvname, QString::number(stored.row->srvport),
                                       stored.row->srvpwd}
                        : ConCfgFields{SrvFlag, SrvName, QString::number(SrvPort), SrvPwd};
                    Synchronize(form, [&](TFrm_Clt_ConCfg *f) { f->setFields(initial); });
                }
                // The fields are read on the form's thread. If the form has gone, stillOpen is
                // false and neither the test nor finishTest runs.
                stillOpen = Synchronize(form, [&](TFrm_Clt_ConCfg *f) {
                    tested = f->fields();
                    if (tested.way == 2)
                        SrvAccountName = tested.name;
                });
                if (stillOpen)
                    outcome = RunConnectionTest(tested, client, [] { return QueryWanIp(); });
            }
        } catch (...) {
            outcome.failure = ConnectFailedText();
        }
        // The wait is hidden and Tested is set whatever the outcome.
        Synchronize(form, [&](TFrm_Clt_ConCfg *f) {
            f->Tested = true;
            ShowStartupWait(f, false, QString());
        });
        if (stillOpen)
            Synchronize(form, [&](TFrm_Clt_ConCfg *f) { f->finishTest(outcome, tested); });
    });
}

void TFrm_Clt_ConCfg::finishTest(const ConnTestOutcome &outcome, const ConCfgFields &tested)
{
    // The versions are recorded even when the test failed, as long as the reply carried them. The
    // server settings change only on success.
    if (outcome.versions) {
        SrvBuild = outcome.versions->build;
        SrvSysDbVer = outcome.versions->sysDbVer;
        SrvActDbVer = outcome.versions->actDbVer;
    }
    if (!outcome.failure.isEmpty()) {
        ShowTip(outcome.failure, this);
        focusAddress();
        return;
    }
    BaseUrl = outcome.baseUrl;
    SrvFlag = tested.way;
    SrvName = tested.name;
    SrvPort = outcome.port;
    SrvPwd = tested.code;
    SrvConnected = true;
    accept();
}
