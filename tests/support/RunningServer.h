#pragma once

#include "AppServer.h"
#include "DemoDatabase.h"
#include "HttpServer.h"

#include <QString>
#include <QTemporaryDir>

#include <sodium.h>

#include <functional>
#include <memory>
#include <thread>

// An appserver with a demo database in a temporary folder, listening on a free
// loopback port on a thread of its own for as long as the object lives.
class RunningServer {
public:
    using Adjust = std::function<void(ServerSettings &)>;

    // adjust changes the settings before the server starts (after the test's defaults).
    explicit RunningServer(int pageSize = 20, const Adjust &adjust = {})
    {
        ServerSettings s;
        s.databasePath = dir_.filePath(QStringLiteral("server.db"));
        s.demo = true;
        s.demoPassword = QStringLiteral("demo");
        s.pageSize = pageSize;
        s.pwhashOps = crypto_pwhash_OPSLIMIT_MIN;
        s.pwhashMem = crypto_pwhash_MEMLIMIT_MIN;
        if (adjust)
            adjust(s);
        if (fillsLikeThePreparedDemo(s)) {
            copyError_ = CopyDemoDatabase(s.databasePath);
            if (!copyError_.isEmpty())
                return;
        }
        app_ = std::make_unique<AppServer>(s);
        http_ = std::make_unique<HttpServer>(*app_, 4);
        if (http_->bind(QStringLiteral("127.0.0.1"), 0))
            thread_ = std::thread([this] { http_->run(); });
    }
    ~RunningServer()
    {
        if (http_)
            http_->stop();
        if (thread_.joinable())
            thread_.join();
    }

    bool isListening() const
    {
        if (!copyError_.isEmpty())
            qWarning("%s", qPrintable(copyError_));
        return thread_.joinable();
    }
    AppServer &app() { return *app_; }
    QString folder() const { return dir_.path(); }
    int port() const { return http_->port(); }
    QString baseUrl() const
    {
        return QStringLiteral("http://127.0.0.1:%1/ROVAro/5.1/TServerMethods1/").arg(http_->port());
    }

private:
    // The prepared database was filled with the demo password "demo" and its folders beside
    // it; a server asked for anything else fills its own.
    static bool fillsLikeThePreparedDemo(const ServerSettings &s)
    {
        return s.demo && s.demoPassword == QLatin1String("demo") && s.filesDir.isEmpty() && s.templatesDir.isEmpty()
               && s.backupDir.isEmpty();
    }

    QTemporaryDir dir_;
    QString copyError_;
    std::unique_ptr<AppServer> app_;
    std::unique_ptr<HttpServer> http_;
    std::thread thread_;
};
