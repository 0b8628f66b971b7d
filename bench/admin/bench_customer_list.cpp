// The customer list's first page and a fuzzy search over 200 000 customers, read through a
// local appserver over HTTP, beside the same SQL (the server's own translation of the list's
// request) run directly by SQLite in the same run.
// The list should cost at most 1.5 times the bare SQL.

#include "AppServer.h"
#include "DataSets.h"
#include "Database.h"
#include "HttpServer.h"
#include "ReadQuery.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <httplib.h>
#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <thread>

namespace {

// CustomerCount rows are added on top of the demo data. Each measurement runs Rounds timed passes
// after one untimed warm-up.
constexpr int CustomerCount = 200000;
constexpr int Rounds = 7;
// The guid the administrator logs in with, also sent as the LoginGuid header on every timed list
// request.
const QString Guid = QStringLiteral("{BENCH-0000-0000-0000-000000000002}");

// Inserts all customers in one transaction with a recursive CTE counting x from 1 to the bound
// limit. For example, x = 1234 gives tablecode K1234, name 客户1234 and phone 1381234. companytypeid
// cycles over three ids starting at the smallest existing one, and every 17th row (x = 17, 34, …)
// gets useflag 1.
void addCustomers(AppServer &app)
{
    auto db = app.pool().acquire();
    db->transaction([&] {
        db->run(QStringLiteral(
                    "INSERT INTO aa_company (tablecode, name, namecode, phone, companytypeid, linkman, adr, useflag, updatetime) "
                    "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM n WHERE x<?) "
                    "SELECT 'K'||x, '客户'||x, 'KH'||x, '138'||x, (SELECT min(companytypeid) FROM aa_companytype)+x%3, "
                    "'联系人'||(x%500), '地址'||(x%1000), CASE WHEN x%17=0 THEN 1 ELSE 0 END, '2024-01-01 10:00:00' FROM n"),
                {CustomerCount});
    });
}

// Builds the AA_GetPackData body for page 1 of v_aa_companylist sorted by companyid asc. Double
// quotes in the condition are backslash-escaped so the condition stays inside one JSON string.
std::string pageBody(const QString &condition)
{
    return QStringLiteral("{\"loginflag\":\"0\",\"accountid\":\"1\",\"opid\":\"1\",\"flag\":\"1\",\"tablename\":"
                          "\"v_aa_companylist a\",\"fldname\":\"*\",\"sort\":\"companyid asc\",\"curpage\":\"1\","
                          "\"condition\":\"%1\"}")
        .arg(QString(condition).replace(u'"', QStringLiteral("\\\"")))
        .toUtf8()
        .toStdString();
}

// The best of Rounds runs, in milliseconds.
double best(const std::function<void()> &run)
{
    run();   // warm the caches
    // Starts far above any real time, so the first timed pass always becomes the fastest.
    double fastest = 1e18;
    for (int i = 0; i < Rounds; ++i) {
        QElapsedTimer t;
        t.start();
        run();
        // nsecsElapsed is in nanoseconds; dividing by 1e6 gives milliseconds, e.g. 2 500 000 ns
        // becomes 2.5 ms.
        fastest = std::min(fastest, double(t.nsecsElapsed()) / 1e6);
    }
    return fastest;
}

// The SQL the server runs for a full first page (the rows, then the count), run directly.
void directRead(Database &db, const ReadQuery &q, int pageSize)
{
    MemTable rows;
    BudgetHold room;   // of no budget: it only counts, as the server's requests count theirs
    // Offset 0 with pageSize rows is the first page. The count query after it completes the same
    // pair of reads the server makes per request.
    const sqlg::Fragment page = q.selectSql(pageSize, 0);
    readQuery(db, page.sql, page.params, q.fields, rows, room);
    db.scalar(q.countSql(), q.countParams);
}

}  // namespace

int main()
{
    // The database file lives in a temporary directory that is removed when dir goes out of scope.
    QTemporaryDir dir;
    ServerSettings s;
    s.databasePath = dir.filePath(QStringLiteral("bench.db"));
    s.demo = true;
    // The least password-hash cost keeps the untimed login quick.
    s.pwhashOps = crypto_pwhash_OPSLIMIT_MIN;
    s.pwhashMem = crypto_pwhash_MEMLIMIT_MIN;
    AppServer app(s);
    addCustomers(app);
    RequestHeaders none;
    // Logs in through the app object itself, not over HTTP, before any request is timed.
    app.handle(QStringLiteral("XT_LoginUser"),
               QStringLiteral("{\"loginflag\":\"0\",\"accountid\":\"1\",\"loginguid\":\"%1\",\"loginstatus\":\"1\","
                              "\"oldopid\":\"1\",\"newopid\":\"1\",\"pwd\":\"demo\",\"loginclt\":\"b\",\"loginmachine\":\"b\"}")
                   .arg(Guid)
                   .toUtf8(),
               none);
    // Port 0 lets the system choose a free port, which http.port() then reports. A failed bind
    // ends the bench with exit code 1 before the server thread starts.
    HttpServer http(app, 4);
    if (!http.bind(QStringLiteral("127.0.0.1"), 0))
        return 1;
    std::thread serverThread([&] { http.run(); });
    httplib::Client client("127.0.0.1", http.port());
    // One kept-alive connection serves every round, so connection setup stays out of the appserver
    // times.
    client.set_keep_alive(true);
    const httplib::Headers headers = {{"LoginGuid", Guid.toStdString()}};
    // A separate connection to the same database file for the bare SQL side.
    Database direct(s.databasePath);

    struct Case {
        const char *label;
        QString condition;   // as the list sends it
    };
    const QString fuzzy = QStringLiteral("((a.name like '%123%' or a.namecode like '%123%') or a.tablecode like '%123%' or "
                                         "a.linkman like '%123%' or a.phone like '%123%' or a.adr like '%123%')");
    const Case cases[] = {
        {"first page (正常)", QStringLiteral("1=1 and a.useflag=0")},
        {"fuzzy search \"123\" (模糊查询)", QStringLiteral(" ") + fuzzy + QStringLiteral(" and a.useflag=0")},
    };
    std::printf("customer list over %d customers, page size %d, best of %d:\n", CustomerCount, s.pageSize, Rounds);
    bool within = true;
    for (const Case &c : cases) {
        const std::string body = pageBody(c.condition);
        const ReadQuery query = buildReadQuery(app.schema(), u"v_aa_companylist a", u"*", u"companyid asc", c.condition,
                                               QDateTime::currentDateTime());
        const double server = best([&] {
            auto res = client.Post("/ROVAro/5.1/TServerMethods1/AA_GetPackData/", headers, body, "application/json;UTF-8;");
            // A failed or non-200 reply only prints a line; that round's time still counts toward
            // the best.
            if (!res || res->status != 200)
                std::printf("  request failed\n");
        });
        const double sqlite = best([&] { directRead(direct, query, s.pageSize); });
        // within stays true only if every case keeps the ratio at or below 1.5. For example, 12 ms
        // against 9 ms gives 1.33, which passes.
        const double ratio = server / sqlite;
        within = within && ratio <= 1.5;
        std::printf("  %-34s appserver %8.2f ms   SQLite %8.2f ms   ratio %.2f\n", c.label, server, sqlite, ratio);
    }
    std::printf("ratio at most 1.5: %s\n", within ? "yes" : "no");
    // stop() lets run() return so the server thread can be joined. The exit code is 0 whether or
    // not the ratio held.
    http.stop();
    serverThread.join();
    return 0;
}
