#include "LoggedInClient.h"

#include "Clt_ConCfg.h"
#include "Clt_LoginUser.h"
#include "LoginState.h"
#include "Requests.h"
#include "TextHelpers.h"

bool LoggedInClient::start(const DemoOperator &op)
{
    server_ = std::make_unique<DemoServer>();
    if (!server_->start()) {
        error_ = server_->error();
        return false;
    }
    return startWith(server_->port(), op);
}

bool LoggedInClient::startWith(quint16 port, const DemoOperator &op)
{
    folder_ = std::make_unique<ClientFolder>();
    if (!folder_->isReady()) {
        error_ = QStringLiteral("no program folder");
        return false;
    }
    port_ = port;
    BaseUrl = ServerBaseUrl(QStringLiteral("127.0.0.1"), port);
    ClientIp = QStringLiteral("127.0.0.1:%1").arg(port);
    ClientMachine = QStringLiteral("PC@test");
    // The GUID is made only here, so a later logIn() keeps the session GUID.
    LoginGuid = NewGuidText();
    return logIn(op);
}

bool LoggedInClient::logIn(const DemoOperator &op)
{
    HttpClient client;
    // Every demo operator's password is "demo".
    const LoginOutcome outcome = ReadLoginReply(
        PostJson(client, QStringLiteral("XT_LoginUser/"), LoginUserBody(1, 1, op.id, QStringLiteral("demo"))), false);
    if (!outcome.loggedIn || !outcome.values) {
        error_ = QStringLiteral("login of %1 failed: %2").arg(QString::fromUtf8(op.name), outcome.message);
        return false;
    }
    ApplyOperatorValues(*outcome.values);
    AccountId = 1;
    AccountName = QStringLiteral("演示账套");
    OpId = op.id;
    OpName = QString::fromUtf8(op.name);
    LoggedIn = true;
    return true;
}
