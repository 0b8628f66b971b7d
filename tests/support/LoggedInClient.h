#pragma once

#include "ClientFolder.h"
#include "DemoServer.h"

#include <QString>

#include <memory>

// An operator of the demo account set; every one has the password "demo".
struct DemoOperator {
    int id;
    const char *name;
};
inline constexpr DemoOperator DemoAdministrator{1, "管理员"};
inline constexpr DemoOperator DemoSalesman{2, "张业务"};      // holds 0100602 (客户目录)
inline constexpr DemoOperator DemoStoreKeeper{3, "李仓管"};   // holds neither 0100602 nor 0100802

// A client logged in to a demo server: a program folder of its own (ClientFolder), the
// server's address, and the login state that a real "XT_LoginUser/" login leaves.
class LoggedInClient {
public:
    // Runs a demo server of its own and logs in as op; false with error() when that fails.
    bool start(const DemoOperator &op = DemoAdministrator);
    // The same against the demo server a test runs itself on port.
    bool startWith(quint16 port, const DemoOperator &op = DemoAdministrator);
    // Logs in again (the client's session GUID stays, as in the client); the state is then op's.
    bool logIn(const DemoOperator &op);

    quint16 port() const { return port_; }
    // The server start() runs (to stop it for a while, or read its replies); only after start().
    DemoServer &server() const { return *server_; }
    const ClientFolder &folder() const { return *folder_; }
    QString error() const { return error_; }

private:
    std::unique_ptr<DemoServer> server_;
    std::unique_ptr<ClientFolder> folder_;
    quint16 port_ = 0;
    QString error_;
};
