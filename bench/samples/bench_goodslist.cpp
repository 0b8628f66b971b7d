// The sample list's first page end to end over 1 000 000 samples against a local appserver:
// the condition built, the page read over HTTP, the thumbnails fetched, the grid filled;
// beside the server's own read of the same page in the same run.

#include "AppServer.h"
#include "BenchSamples.h"
#include "GoodsCondition.h"
#include "GoodsThumbnails.h"
#include "GridView.h"
#include "HttpClient.h"
#include "HttpServer.h"
#include "JsonWriter.h"
#include "LoginState.h"
#include "MemTable.h"
#include "Requests.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUuid>

#include <sodium.h>

#include <cstdio>
#include <thread>

namespace {

// The client's figures are the best of Rounds rounds, the server's the mean over Rounds calls.
constexpr int Rounds = 5;
// The same columns for the HTTP read and the in-process read, so both read the same page.
const QString Fields = QStringLiteral("goodsid,tablecode,picfile,by_filename,printqty,name,namecode,goodsmodal,"
                                      "by_goodstype,by_texture,by_goodsunit,by_goodsbrand,by_goodscolor,by_company,"
                                      "outprice,stock,updatetime");

// Each call makes a new braced, upper-case GUID in LoginGuid, which the in-process read below also
// sends. AccountId and OpId are set to 1 whatever the reply; success needs a reply whose myresult
// is "0".
bool login(HttpClient &client)
{
    LoginGuid = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    JsonObject body;
    body.add("loginflag", "0").add("accountid", 1).add("loginguid", LoginGuid).add("loginstatus", "1")
        .add("oldopid", 1).add("newopid", 1).add("pwd", "demo").add("loginclt", "bench").add("loginmachine", "bench");
    const auto reply = PostJson(client, QStringLiteral("XT_LoginUser/"), body);
    AccountId = 1;
    OpId = 1;
    return reply && reply->text(u"myresult") == QStringLiteral("0");
}

// Milliseconds of each step of one first-page load, and how many thumbnails came back non-empty.
struct FirstPage {
    double readMs = 0, thumbsMs = 0, gridMs = 0;
    int pictures = 0;
};

// One timer, restarted between steps, times the read, the thumbnails and the grid in turn.
// concurrent picks 8 fetches at once instead of 1.
FirstPage firstPage(HttpClient &client, GridView &grid, MemTable &rows, bool concurrent)
{
    FirstPage f;
    QElapsedTimer t;
    t.start();
    // "1=1" with empty criteria: no filter, so page 1 is the first page of all samples by goodsid.
    const QString condition = BuildGoodsCondition(QStringLiteral("1=1"), GoodsCriteria());
    PostGetPackData(rows, client, 1, QStringLiteral("v_aa_goodslist a"), Fields, QStringLiteral("goodsid asc"), 1, condition);
    f.readMs = double(t.nsecsElapsed()) / 1e6;
    t.restart();
    QStringList names;
    for (int r = 0; r < rows.rowCount(); ++r)
        names << rows.value(r, u"by_filename").toString();
    const std::vector<QByteArray> pictures = FetchThumbnails(names, concurrent ? 8 : 1);
    // pictures[r] is written to row r, so the results are taken in the order of names, which is
    // row order.
    for (int r = 0; r < int(pictures.size()); ++r) {
        // An empty picture leaves the row as read and is not counted.
        if (pictures[size_t(r)].isEmpty())
            continue;
        ++f.pictures;
        rows.setRecNo(r);
        rows.edit();
        rows.setFieldValue(u"picfile", pictures[size_t(r)]);
        rows.post();
    }
    f.thumbsMs = double(t.nsecsElapsed()) / 1e6;
    t.restart();
    grid.setTable(&rows);
    grid.refresh();
    // Work the refresh left queued runs here, so it counts in gridMs.
    QApplication::processEvents();
    f.gridMs = double(t.nsecsElapsed()) / 1e6;
    return f;
}

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    // The database and files live in a temporary directory removed when dir goes out of scope.
    QTemporaryDir dir;
    ServerSettings s;
    s.databasePath = dir.filePath(QStringLiteral("bench.db"));
    s.filesDir = dir.filePath(QStringLiteral("files"));
    s.demo = true;
    s.demoPassword = QStringLiteral("demo");
    // libsodium's minimum limits keep the login's password hash quick.
    s.pwhashOps = crypto_pwhash_OPSLIMIT_MIN;
    s.pwhashMem = crypto_pwhash_MEMLIMIT_MIN;
    AppServer app(s);
    addSamples(app);
    HttpServer http(app, 8);
    // Port 0 lets the system pick a free port, read back through http.port() for BaseUrl.
    if (!http.bind(QStringLiteral("127.0.0.1"), 0))
        return 1;
    // From here on each exit stops the server and joins its thread.
    std::thread serverThread([&] { http.run(); });
    BaseUrl = QStringLiteral("http://127.0.0.1:%1/ROVAro/5.1/TServerMethods1/").arg(http.port());
    HttpClient client;
    if (!login(client)) {
        std::printf("login failed\n");
        http.stop();
        serverThread.join();
        return 1;
    }

    // The server alone: the same page read in process, no HTTP.
    JsonObject body = CommonBody();
    body.add("flag", "1").add("tablename", "v_aa_goodslist a").add("fldname", Fields).add("sort", "goodsid asc")
        .add("curpage", "1").add("condition", BuildGoodsCondition(QStringLiteral("1=1"), GoodsCriteria()));
    RequestHeaders headers;
    headers.loginGuid = LoginGuid;
    // An untimed first call, so the timed rounds leave out first-call costs.
    app.handle(QStringLiteral("AA_GetPackData"), body.toJson(), headers);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < Rounds; ++i)
        app.handle(QStringLiteral("AA_GetPackData"), body.toJson(), headers);
    const double serverMs = double(t.nsecsElapsed()) / 1e6 / Rounds;

    GridView grid;
    grid.resize(1200, 700);
    for (bool concurrent : {false, true}) {
        // 1e9 ms per part, so the first round always replaces it.
        FirstPage best{1e9, 1e9, 1e9, 0};
        for (int i = 0; i < Rounds; ++i) {
            // A fresh table each round; the grid is detached before rows is destroyed at the end
            // of the iteration.
            MemTable rows;
            const FirstPage f = firstPage(client, grid, rows, concurrent);
            grid.setTable(nullptr);
            // Rounds are ranked by their total, and the best is kept whole, so the three printed
            // parts come from one round.
            if (f.readMs + f.thumbsMs + f.gridMs < best.readMs + best.thumbsMs + best.gridMs)
                best = f;
        }
        const double total = best.readMs + best.thumbsMs + best.gridMs;
        // SampleCount bench samples plus the demo's 300.
        std::printf("first page of the sample list over %d samples, thumbnails %s:\n", SampleCount + 300,
                    concurrent ? "over 8 connections at once" : "one after another");
        std::printf("  page read %.1f ms, %d thumbnails %.1f ms, grid %.1f ms: %.1f ms in all\n", best.readMs,
                    best.pictures, best.thumbsMs, best.gridMs, total);
        std::printf("  the server's own read of that page %.1f ms; end to end / server = %.1f\n", serverMs,
                    total / serverMs);
    }
    http.stop();
    serverThread.join();
    return 0;
}
