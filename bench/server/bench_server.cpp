// Paged reads of v_aa_goodslist over 1 000 000 samples, and requests per second
// of "AA_GetPackData/" for one page under concurrent clients beside a bare
// cpp-httplib endpoint in the same run. The rates are measured in turns, each the
// best of a few short runs, so that a machine busy with other work slows all alike.

#include "AppServer.h"
#include "BenchSamples.h"
#include "HttpServer.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <httplib.h>
#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

const QString Guid = QStringLiteral("{BENCH-0000-0000-0000-000000000001}");

QByteArray loginBody()
{
    return QStringLiteral("{\"loginflag\":\"0\",\"accountid\":\"1\",\"loginguid\":\"%1\",\"loginstatus\":\"1\","
                          "\"oldopid\":\"1\",\"newopid\":\"1\",\"pwd\":\"demo\",\"loginclt\":\"b\",\"loginmachine\":\"b\"}")
        .arg(Guid)
        .toUtf8();
}

QByteArray pageBody(const QString &table, int page, const QString &condition)
{
    return QStringLiteral("{\"loginflag\":\"0\",\"accountid\":\"1\",\"opid\":\"1\",\"flag\":\"1\",\"tablename\":\"%1\","
                          "\"fldname\":\"goodsid,tablecode,name,goodsmodal,by_goodsunit,by_goodsbrand,by_goodscolor,"
                          "by_company,outprice,updatetime,picfile\",\"sort\":\"goodsid asc\",\"curpage\":\"%2\","
                          "\"condition\":\"%3\"}")
        .arg(table)
        .arg(page)
        .arg(condition)
        .toUtf8();
}

// The first read of a page (its count may be kept from an earlier read of the same
// condition), then the same read again while nothing was committed.
void timePagedRead(AppServer &app, const char *label, int page, const QString &condition)
{
    RequestHeaders headers;
    headers.loginGuid = Guid;
    QByteArray body = pageBody(QStringLiteral("v_aa_goodslist a"), page, condition);
    QElapsedTimer t;
    t.start();
    const qsizetype bytes = app.handle(QStringLiteral("AA_GetPackData"), body, headers).size();
    const double first = double(t.nsecsElapsed()) / 1e6;
    constexpr int Rounds = 200;
    t.restart();
    for (int i = 0; i < Rounds; ++i)
        app.handle(QStringLiteral("AA_GetPackData"), body, headers);
    std::printf("  %-34s first %8.3f ms, again %7.3f ms (%lld reply bytes)\n", label, first,
                double(t.nsecsElapsed()) / 1e6 / Rounds, qlonglong(bytes));
}

// Page 1 read again right after a login (whose log row is a commit to a table the list
// does not read), beside the same read with nothing committed in between.
void timeReadAfterLogin(AppServer &app, const QString &condition)
{
    RequestHeaders headers;
    headers.loginGuid = Guid;
    const QByteArray body = pageBody(QStringLiteral("v_aa_goodslist a"), 1, condition);
    RequestHeaders none;
    constexpr int Rounds = 20;
    double afterLogin = 0;
    QElapsedTimer t;
    for (int i = 0; i < Rounds; ++i) {
        app.handle(QStringLiteral("XT_LoginUser"), loginBody(), none);
        t.restart();
        app.handle(QStringLiteral("AA_GetPackData"), body, headers);
        afterLogin += double(t.nsecsElapsed()) / 1e6;
    }
    t.restart();
    for (int i = 0; i < Rounds; ++i)
        app.handle(QStringLiteral("AA_GetPackData"), body, headers);
    std::printf("  %-34s after a login %7.3f ms, with nothing committed %7.3f ms\n", "page 1 again", afterLogin / Rounds,
                double(t.nsecsElapsed()) / 1e6 / Rounds);
}

// Requests per second of clients posting body to path on host:port for the given time.
double requestsPerSecond(int port, const std::string &path, const std::string &body, int clients, int millis)
{
    std::atomic<long> done{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&] {
            httplib::Client client("127.0.0.1", port);
            client.set_tcp_nodelay(true);
            client.set_keep_alive(true);
            httplib::Headers headers = {{"LoginGuid", Guid.toStdString()}};
            while (!stop) {
                auto res = client.Post(path, headers, body, "application/json;UTF-8;");
                if (res && res->status == 200)
                    ++done;
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(millis));
    stop = true;
    for (auto &t : threads)
        t.join();
    return double(done) * 1000.0 / millis;
}

}  // namespace

int main()
{
    keepLoadedTimeZone();   // as the appserver starts
    QTemporaryDir dir;
    ServerSettings s;
    s.databasePath = dir.filePath(QStringLiteral("bench.db"));
    s.demo = true;
    s.pwhashOps = crypto_pwhash_OPSLIMIT_MIN;
    s.pwhashMem = crypto_pwhash_MEMLIMIT_MIN;
    QElapsedTimer t;
    t.start();
    AppServer app(s);
    std::printf("demo database: %.1f s\n", double(t.elapsed()) / 1000);
    t.restart();
    addSamples(app);
    std::printf("%d more samples: %.1f s\n", SampleCount, double(t.elapsed()) / 1000);
    RequestHeaders none;
    app.handle(QStringLiteral("XT_LoginUser"), loginBody(), none);

    std::printf("paged read of v_aa_goodslist (page size %d), in process:\n", s.pageSize);
    timePagedRead(app, "page 1, \"1=1 and a.useflag=0\"", 1, QStringLiteral("1=1 and a.useflag=0"));
    timeReadAfterLogin(app, QStringLiteral("1=1 and a.useflag=0"));
    timePagedRead(app, "page 10 000", 10000, QStringLiteral("1=1 and a.useflag=0"));
    timePagedRead(app, "last page", 1000000, QStringLiteral("1=1 and a.useflag=0"));
    timePagedRead(app, "page 1, code like '%12345%'", 1, QStringLiteral("1=1 and a.tablecode like '%12345%'"));
    timePagedRead(app, "page 1, category like '01%'", 1, QStringLiteral("1=1 and a.levelcode like '01%'"));
    timePagedRead(app, "page 1, updated in March 2022", 1,
                  QStringLiteral("1=1 and a.useflag=0 and convert(nvarchar,a.updatetime,23)>='2022-03-01' "
                                 "and convert(nvarchar,a.updatetime,23)<='2022-03-31'"));

    HttpServer http(app, 8);
    if (!http.bind(QStringLiteral("127.0.0.1"), 0))
        return 1;
    std::thread serverThread([&] { http.run(); });

    httplib::Server bare;
    bare.set_tcp_nodelay(true);
    bare.new_task_queue = [] { return new httplib::ThreadPool(8); };
    bare.Post("/bare/", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("{\"result\":[{\"msg\":\"\"}]}", "application/json");
    });
    int barePort = bare.bind_to_any_port("127.0.0.1");
    std::thread bareThread([&] { bare.listen_after_bind(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    const std::string action = "/ROVAro/5.1/TServerMethods1/AA_GetPackData/";
    const std::string bigPage = pageBody(QStringLiteral("v_aa_goodslist a"), 1, QStringLiteral("1=1 and a.useflag=0")).toStdString();
    const std::string smallPage = pageBody(QStringLiteral("v_aa_goodslist a"), 1, QStringLiteral("a.goodsid<=1000")).toStdString();
    constexpr int Turns = 3;
    constexpr int TurnMillis = 1000;
    std::printf("requests per second (best of %d turns of %d ms), server of 8 threads; every page is the %d-row "
                "page 1 of its list, posted with the client's session; the bare endpoint is cpp-httplib "
                "answering {\"result\":[{\"msg\":\"\"}]}:\n",
                Turns, TurnMillis, s.pageSize);
    double worstShare = 1e9;
    for (int clients : {1, 4, 8, 16}) {
        double bareRate = 0, smallRate = 0, bigRate = 0;
        for (int turn = 0; turn < Turns; ++turn) {
            bareRate = std::max(bareRate, requestsPerSecond(barePort, "/bare/", "{}", clients, TurnMillis));
            smallRate = std::max(smallRate, requestsPerSecond(http.port(), action, smallPage, clients, TurnMillis));
            bigRate = std::max(bigRate, requestsPerSecond(http.port(), action, bigPage, clients, TurnMillis));
        }
        const double share = bigRate / bareRate;
        worstShare = std::min(worstShare, share);
        std::printf("  %2d clients: bare endpoint %9.0f/s   list of 1 000 samples %7.0f/s   "
                    "\"1=1 and a.useflag=0\" over %d samples %7.0f/s = %.0f %% of the bare endpoint\n",
                    clients, bareRate, smallRate, SampleCount + 300, bigRate, 100.0 * share);
    }
    std::printf("RATIO whole-list page / bare, fewest  %.2f  (limit 0.50 or more: %s)\n", worstShare,
                worstShare >= 0.5 ? "met" : "NOT met");
    http.stop();
    bare.stop();
    serverThread.join();
    bareThread.join();
    return 0;
}
