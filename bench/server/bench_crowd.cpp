// Requests per second of a normal client while 2 000 hostile connections are held (idle ones,
// heads sent a line every 2 s, bodies without their last byte, from 127.0.0.2 to 127.0.0.33),
// beside the same client at rest, against the appserver's HTTP front end in process. The client
// asks the connection test, once on one kept-alive connection and once on a new connection
// each time; the rates are taken in turns, each the best of a few.

#include "AppServer.h"
#include "HostileCrowd.h"
#include "HttpServer.h"

#include <QTemporaryDir>

#include <httplib.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Millis = std::chrono::milliseconds;
constexpr int Turns = 5;
constexpr Millis TurnTime{1000};

// The crowd of 2 000, a third of each kind, opened and held until the object goes.
class Crowd {
public:
    explicit Crowd(int port)
    {
        using Kind = HostileCrowd::Kind;
        for (Kind kind : {Kind::Idle, Kind::SlowHead, Kind::UnfinishedBody}) {
            parts_.push_back(std::make_unique<HostileCrowd>(
                port, HostileCrowd::Plan{kind, Size / 3 + (kind == Kind::Idle ? Size % 3 : 0),
                                         HostileCrowd::loopbackRange(2, 33)}));
        }
        for (const auto &part : parts_)
            part->waitUntilOpened(Size / 3, Millis(10000));
    }
    qint64 opened() const
    {
        qint64 n = 0;
        for (const auto &part : parts_)
            n += part->opened();
        return n;
    }
    static constexpr int Size = 2000;

private:
    std::vector<std::unique_ptr<HostileCrowd>> parts_;
};

// Connection tests answered per second by one client, on one connection or a new one each time.
double requestsPerSecond(int port, bool keepAlive)
{
    httplib::Client client("127.0.0.1", port);
    client.set_tcp_nodelay(true);
    client.set_keep_alive(keepAlive);
    client.set_connection_timeout(5);
    const httplib::Headers headers = {{"DSAuthUser", "Hjnedj_Bihtr"}, {"DSAuthPassword", "Kaz_Plume480"}};
    long done = 0;
    const auto end = std::chrono::steady_clock::now() + TurnTime;
    while (std::chrono::steady_clock::now() < end) {
        auto res = client.Post("/ROVAro/5.1/TServerMethods1/AA_LinkSrv/", headers, "{}", "application/json");
        if (res && res->status == 200 && res->body.find("\"linkstatus\":\"ok\"") != std::string::npos)
            ++done;
    }
    return double(done) * 1000.0 / double(TurnTime.count());
}

struct Rates {
    double rest = 0;
    double crowded = 0;
    double reopened = 0;   // hostile connections per second opened again after the server closed them
};

// The client's best rates at rest and under the crowd, in turns.
Rates measure(int port, bool keepAlive)
{
    Rates rates;
    for (int turn = 0; turn < Turns; ++turn) {
        rates.rest = std::max(rates.rest, requestsPerSecond(port, keepAlive));
        const Crowd crowd(port);
        const qint64 before = crowd.opened();
        rates.crowded = std::max(rates.crowded, requestsPerSecond(port, keepAlive));
        rates.reopened = std::max(rates.reopened, double(crowd.opened() - before) * 1000.0 / double(TurnTime.count()));
    }
    return rates;
}

void raiseOpenFileLimit()
{
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
}

}  // namespace

int main()
{
    keepLoadedTimeZone();   // as the appserver starts
    raiseOpenFileLimit();
    QTemporaryDir dir;
    double worst = 1e9;
    // Room for the whole crowd; then the default table, where every connection closed for another
    // comes back within 10 ms.
    for (const int table : {4000, ServerSettings().maxConnections}) {
        ServerSettings s;
        s.databasePath = dir.filePath(QStringLiteral("crowd%1.db").arg(table));
        s.maxConnections = table;
        AppServer app(s);
        HttpServer http(app, 8);
        if (!http.bind(QStringLiteral("127.0.0.1"), 0))
            return 1;
        std::thread serving([&] { http.run(); });
        std::printf("connection tests per second of one client, %d hostile connections against a table of %d "
                    "(best of %d turns of %lld ms):\n",
                    Crowd::Size, table, Turns, qlonglong(TurnTime.count()));
        for (const bool keepAlive : {true, false}) {
            const Rates rates = measure(http.port(), keepAlive);
            const double share = rates.crowded / rates.rest;
            if (table >= Crowd::Size)
                worst = std::min(worst, share);
            std::printf("  %-28s at rest %7.0f/s   under the crowd %7.0f/s = %3.0f %%   (crowd reopened %6.0f/s)\n",
                        keepAlive ? "one kept-alive connection:" : "a new connection each time:", rates.rest,
                        rates.crowded, 100.0 * share, rates.reopened);
        }
        http.stop();
        serving.join();
    }
    std::printf("RATIO under the held crowd / at rest, fewest  %.2f  (limit 0.80 or more: %s)\n", worst,
                worst >= 0.8 ? "met" : "NOT met");
    return 0;
}
