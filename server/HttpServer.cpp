#include "HttpServer.h"

#include "AppServer.h"

#include <httplib.h>

struct HttpServer::Impl {
    AppServer &app;
    httplib::Server server;
    int port = 0;
    explicit Impl(AppServer &a) : app(a) {}
};

HttpServer::HttpServer(AppServer &app, int threads) : d(std::make_unique<Impl>(app))
{
    // Without it every reply waits for the peer's delayed acknowledgement.
    d->server.set_tcp_nodelay(true);
    const size_t count = size_t(std::max(1, threads));
    d->server.new_task_queue = [count] { return new httplib::ThreadPool(count); };
    d->server.set_payload_max_length(256u * 1024 * 1024);
    d->server.Post(R"(/ROVAro/5\.1/TServerMethods1/([A-Za-z0-9_]+)/?)",
                   [this](const httplib::Request &req, httplib::Response &res) {
                       RequestHeaders headers;
                       headers.loginGuid = QString::fromStdString(req.get_header_value("LoginGuid"));
                       headers.dsAuthUser = QString::fromStdString(req.get_header_value("DSAuthUser"));
                       headers.dsAuthPassword = QString::fromStdString(req.get_header_value("DSAuthPassword"));
                       headers.clientAddress = QString::fromStdString(req.remote_addr);
                       QByteArray body = QByteArray::fromStdString(req.body);
                       QByteArray reply = d->app.handle(QString::fromStdString(req.matches[1]), body, headers);
                       res.set_content(reply.toStdString(), "application/json; charset=utf-8");
                   });
}

HttpServer::~HttpServer() = default;

bool HttpServer::bind(const QString &address, int port)
{
    std::string host = address.toStdString();
    if (port == 0) {
        d->port = d->server.bind_to_any_port(host);
        return d->port > 0;
    }
    d->port = port;
    return d->server.bind_to_port(host, port);
}

int HttpServer::port() const { return d->port; }
void HttpServer::run() { d->server.listen_after_bind(); }
void HttpServer::stop() { d->server.stop(); }
