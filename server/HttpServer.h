#pragma once

#include <QString>

#include <memory>

class AppServer;

// Serves AppServer at "/ROVAro/5.1/TServerMethods1/<action>/" over cpp-httplib.
class HttpServer {
public:
    HttpServer(AppServer &app, int threads);
    ~HttpServer();

    // Binds; port 0 picks a free port. False when the address cannot be bound.
    bool bind(const QString &address, int port);
    int port() const;
    void run();          // blocks until stop()
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
