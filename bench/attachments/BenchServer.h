/*
 * Starts an AppServer on a temporary database with demo data. It serves that database over HTTP on
 * a system-chosen loopback port from a background thread. logIn posts XT_LoginUser over HTTP with
 * a fresh guid and sets the account and operator ids to 1. The destructor stops the server and
 * joins its thread.
 */
#pragma once

#include "AppServer.h"
#include "HttpServer.h"
#include "JsonWriter.h"
#include "LoginState.h"
#include "Requests.h"

#include <QTemporaryDir>
#include <QUuid>

#include <sodium.h>

#include <memory>
#include <thread>

// A demo appserver on a free loopback port for a bench, with the administrator logged in.
// Passwords are hashed at the least cost unless a bench times the login itself.
class BenchServer {
public:
    enum class PasswordCost { Least, Real };

    explicit BenchServer(PasswordCost cost = PasswordCost::Least)
    {
        ServerSettings s;
        s.databasePath = dir_.filePath(QStringLiteral("bench.db"));
        s.demo = true;
        if (cost == PasswordCost::Least) {
            s.pwhashOps = crypto_pwhash_OPSLIMIT_MIN;
            s.pwhashMem = crypto_pwhash_MEMLIMIT_MIN;
        }
        app_ = std::make_unique<AppServer>(s);
        http_ = std::make_unique<HttpServer>(*app_, 8);
        // When bind fails, no thread starts and listening() reports false; the URL is still built
        // from port().
        if (http_->bind(QStringLiteral("127.0.0.1"), 0))
            thread_ = std::thread([this] { http_->run(); });
        BaseUrl = QStringLiteral("http://127.0.0.1:%1/ROVAro/5.1/TServerMethods1/").arg(http_->port());
    }
    ~BenchServer()
    {
        // stop() is called even when no thread was started; the join happens only for a started
        // thread.
        http_->stop();
        if (thread_.joinable())
            thread_.join();
    }
    bool logIn()
    {
        HttpClient client;
        // Each call makes a new braced, upper-case guid, so a repeated logIn logs in under a
        // different guid.
        LoginGuid = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
        JsonObject body;
        body.add("loginflag", "0").add("accountid", 1).add("loginguid", LoginGuid).add("loginstatus", "1")
            .add("oldopid", 1).add("newopid", 1).add("pwd", "demo").add("loginclt", "bench").add("loginmachine", "bench");
        const auto reply = PostJson(client, QStringLiteral("XT_LoginUser/"), body);
        // Both ids are set whether or not the login succeeds; only the return value tells the
        // caller.
        AccountId = 1;
        OpId = 1;
        // Success needs a reply whose myresult field is exactly the text "0".
        return reply && reply->text(u"myresult") == QStringLiteral("0");
    }
    bool listening() const { return thread_.joinable(); }
    quint16 port() const { return http_->port(); }
    AppServer &app() { return *app_; }

private:
    // Declared first, so it is destroyed after the thread, the HTTP server and the app; the
    // database file goes with the directory.
    QTemporaryDir dir_;
    std::unique_ptr<AppServer> app_;
    std::unique_ptr<HttpServer> http_;
    std::thread thread_;
};
