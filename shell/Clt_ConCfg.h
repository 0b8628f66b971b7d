#pragma once

#include "HttpClient.h"
#include "JsonWriter.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
namespace Ui { class Frm_Clt_ConCfg; }

// What the borderless connection and login windows share: rounded corners, dragged by
// their background and labels, the footer line showing the long notice and the site link
// opening the maker's site.
class LoginWindowFrame : public QObject {
public:
    LoginWindowFrame(QDialog *window, const QList<QWidget *> &dragHandles, QLabel *footer, QLabel *siteLink);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QDialog *window_;
    QList<QWidget *> dragHandles_;
    QLabel *footer_;
    QLabel *siteLink_;
};

// Mode of the next connection dialog, set by its opener: 0 start-up (tests the stored
// settings at once and closes when they pass), 1 the main window's "服务器配置",
// 2 the login dialog's "修改服务器配置".
extern int ConCfgMode;

// The server-method credentials that the connection test sends as the headers
// "DSAuthUser" and "DSAuthPassword". Settings: "config.ini" section "Connection", keys
// DSAuthUser and DSAuthPassword (the latter stored protected or, from older files, in clear).
struct DSAuthSettings {
    QString user = QStringLiteral("Hjnedj_Bihtr");
    QString password = QStringLiteral("Kaz_Plume480");
};
DSAuthSettings ReadDSAuthSettings(const QString &iniPath);

// What the dialog's fields hold.
struct ConCfgFields {
    int way = 0;          // 0 IP address, 1 domain name, 2 account name
    QString name;         // address, domain name or account name as typed
    QString portText;
    QString code;         // the server's access code as typed
};

enum class ConCfgFault { None, Address, Port };
// The checks made before a test is started: an address and an integer port.
ConCfgFault CheckConCfgFields(const ConCfgFields &fields);
QString ConCfgFaultText(ConCfgFault fault);

// "连接服务器失败！..." with the likely causes: every failure that is not a refusal.
QString ConnectFailedText();

// "http://" + host + ":" + port + "/ROVAro/5.1/TServerMethods1/"
QString ServerBaseUrl(const QString &host, int port);
// "loginflag" "0", "cltpwd" the code as typed.
JsonObject LinkSrvBody(const QString &code);

struct ServerVersions {
    int build = 0;
    int sysDbVer = 0;
    int actDbVer = 0;
};

struct LinkSrvReply {
    std::optional<ServerVersions> versions;   // read whenever the reply carries all three
    QString failure;                          // empty: the test passed
};
// Reads the reply of "AA_LinkSrv/".
LinkSrvReply ReadLinkSrvReply(const QByteArray &replyBytes);

struct ConnTestOutcome {
    QString failure;                          // empty: passed, and the settings are stored
    std::optional<ServerVersions> versions;
    QString baseUrl;                          // of a passed test
    int port = 0;
};

// One connection test on the calling thread: resolves the host (way 2 through
// resolveAccountHost, which answers "获取外网IP失败" when it cannot), posts "AA_LinkSrv/"
// with the credentials, reads the reply and, when it passed, stores the fields as the one
// row of srvcfg (the code protected). Never throws.
ConnTestOutcome RunConnectionTest(const ConCfgFields &fields, const HttpClient &client,
                                  const std::function<QString()> &resolveAccountHost);

// Connection settings "服务器配置": the way to the server, its port and access code, with
// the connection test that sets BaseUrl, SrvBuild and SrvConnected.
class TFrm_Clt_ConCfg : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_Clt_ConCfg(QWidget *parent = nullptr);
    ~TFrm_Clt_ConCfg() override;

    ConCfgFields fields() const;
    bool isTested() const { return Tested; }
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void BitBtn1Click();
    void SpeedButton1Click();
    void TestServerConnection();
    void setFields(const ConCfgFields &fields);
    void focusAddress();
    void finishTest(const ConnTestOutcome &outcome, const ConCfgFields &tested);

    std::unique_ptr<Ui::Frm_Clt_ConCfg> ui;
    HttpClient NHP_Conn;
    bool Tested = false;
};
