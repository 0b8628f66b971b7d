#pragma once

#include <QString>

#include <memory>

class AppServer;

// Serves AppServer at "/ROVAro/5.1/TServerMethods1/<action>/" over HTTP/1.1.
// One thread reads whole requests from every connection, each phase under a
// deadline of its own (app.settings()); complete requests go to a pool of
// worker threads, so a slow or idle client never holds a worker. Requests pipelined on a
// connection are answered in their order; a worker that answered one answers the next one
// behind it itself when that has wholly arrived.
// Budgets over all connections: a new client is always accepted, the connection
// that holds least closed for it when the table or its address's share is full;
// one memory budget, the application's, covers every body, what requests build
// and every unsent reply, and replies nobody reads are closed when it is spent.
class HttpServer {
public:
    HttpServer(AppServer &app, int threads);
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    // Binds; port 0 picks a free port. False when the address cannot be bound.
    bool bind(const QString &address, int port);
    int port() const;
    void run();          // blocks until stop()
    void stop();         // from any thread or a signal handler

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
