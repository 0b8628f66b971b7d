// Bills on the server, in process (no HTTP): a new 500-line stock-in bill saved with its audit
// through "AA_EditBill/" beside the bare insert of the same rows in one SQLite transaction;
// 8 clients saving bills at once for 10 seconds, with a check that no number repeats and every
// acknowledged bill has all its lines; and the stock query's first page over 1 000 000 samples
// with 2 000 000 audited bill lines, beside the same SQL run directly by SQLite.

#include "AppServer.h"
#include "BenchSamples.h"
#include "JsonReply.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

const QString Guid = QStringLiteral("{BENCH-0000-0000-0000-000000000002}");
constexpr int BillLines = 500;

QString jsonText(const QString &s)
{
    QString out;
    for (QChar c : s) {
        if (c == u'"' || c == u'\\')
            out += u'\\';
        out += c;
    }
    return out;
}

QByteArray loginBody()
{
    return QStringLiteral("{\"loginflag\":\"0\",\"accountid\":\"1\",\"loginguid\":\"%1\",\"loginstatus\":\"1\","
                          "\"oldopid\":\"1\",\"newopid\":\"1\",\"pwd\":\"demo\",\"loginclt\":\"b\",\"loginmachine\":\"b\"}")
        .arg(Guid)
        .toUtf8();
}

// A new stock-in bill of lines samples as the bill frame writes it.
QByteArray billBody(int lines, int passflag)
{
    QString b = QStringLiteral("{\"loginflag\":\"0\",\"accountid\":\"1\",\"opid\":\"1\",\"modalflag\":\"1\",\"billflag\":\"0\","
                               "\"updateflag\":\"1\",\"tbid\":\"0\",\"masterpk\":\"inoutid\","
                               "\"masterfldname\":\"billsource,billdate,opid,billtype,storeid,inouttypeid,totalqty,totalamt\","
                               "\"masterfldcontent\":\"0,'2024-05-06',1,0,1,1,%1,%2\",\"passflag\":\"%3\",\"tbcnt\":\"1\","
                               "\"picfilecnt\":\"0\",\"billid\":\"\",\"detailtbname0\":\"st_inoutdetail\",\"insertcnt0\":\"%4\"")
                    .arg(lines * 2)
                    .arg(lines * 25)
                    .arg(passflag)
                    .arg(lines);
    for (int k = 0; k < lines; ++k) {
        const QString item = QStringLiteral("[\"goodsid,qty,price,amt,remark\",\"%1,2,12.5,25,'第%2行'\",\"inoutdetailid=0\",\"\","
                                            "\"inoutdetailid\"]")
                                 .arg(1 + k % 300)
                                 .arg(k);
        b += QStringLiteral(",\"insertdata%1\":\"%2\"").arg(k).arg(jsonText(item));
    }
    b += QStringLiteral(",\"editcnt0\":\"0\",\"delcnt0\":\"0\"}");
    return b.toUtf8();
}

QByteArray pageBody(const QString &condition)
{
    return QStringLiteral("{\"loginflag\":\"0\",\"accountid\":\"1\",\"opid\":\"1\",\"flag\":\"1\",\"tablename\":\"v_aa_goodslist a\","
                          "\"fldname\":\"goodsid,tablecode,name,goodsmodal,by_goodsunit,stock,minstock,maxstock\","
                          "\"sort\":\"goodsid asc\",\"curpage\":\"1\",\"condition\":\"%1\"}")
        .arg(condition)
        .toUtf8();
}

QString replyMessage(const QByteArray &reply)
{
    const std::optional<JsonFields> fields = readReplyObject(reply);
    return fields ? fields->text(u"msg").value_or(QStringLiteral("?")) : QStringLiteral("unreadable");
}

// The best of rounds runs, in ms.
double msOf(const std::function<void()> &work, int rounds)
{
    double best = 1e300;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        best = std::min(best, double(t.nsecsElapsed()) / 1e6);
    }
    return best;
}

void printRatio(const char *what, double ratio, double limit)
{
    std::printf("RATIO %s %.2f limit %.2f %s\n", what, ratio, limit, ratio <= limit ? "met" : "MISSED");
}

void benchBillSave(AppServer &app, const RequestHeaders &headers)
{
    const QByteArray body = billBody(BillLines, 1);
    constexpr int Rounds = 10;
    QString message;
    const double saved = msOf([&] { message = replyMessage(app.handle(QStringLiteral("AA_EditBill"), body, headers)); }, Rounds);
    if (!message.isEmpty())
        std::printf("  save refused: %s\n", qPrintable(message));
    auto db = app.pool().acquire();
    int bareBills = 0;
    const double bare = msOf(
        [&] {
            db->transaction([&] {
                db->run(QStringLiteral("INSERT INTO st_inout (billsource, billdate, opid, billtype, storeid, inouttypeid, "
                                       "totalqty, totalamt, billcode, billstate) VALUES (0,'2024-05-06',1,0,1,1,?,?,?,1)"),
                        {BillLines * 2, BillLines * 25, QStringLiteral("BARE%1").arg(++bareBills)});
                const qint64 id = db->lastInsertId();
                for (int k = 0; k < BillLines; ++k)
                    db->run(QStringLiteral("INSERT INTO st_inoutdetail (inoutid, goodsid, qty, price, amt, remark) "
                                           "VALUES (?,?,2,12.5,25,?)"),
                            {id, 1 + k % 300, QStringLiteral("第%1行").arg(k)});
            });
        },
        Rounds);
    std::printf("  %d-line bill saved with its audit:  %8.2f ms   bare insert of the rows: %8.2f ms\n", BillLines,
                saved, bare);
    printRatio("500-line bill save / bare insert", saved / bare, 3.0);
}

void benchConcurrentSaves(AppServer &app, const RequestHeaders &headers)
{
    constexpr int Clients = 8;
    constexpr int Seconds = 10;
    constexpr int LinesEach = 5;
    const QByteArray body = billBody(LinesEach, 0);
    std::atomic<bool> stop{false};
    std::atomic<int> refused{0};
    std::vector<std::vector<qint64>> ids(Clients);
    std::vector<std::thread> threads;
    for (int c = 0; c < Clients; ++c)
        threads.emplace_back([&, c] {
            while (!stop) {
                const std::optional<JsonFields> f = readReplyObject(app.handle(QStringLiteral("AA_EditBill"), body, headers));
                if (f && f->text(u"msg").value_or(QStringLiteral("?")).isEmpty())
                    ids[size_t(c)].push_back(f->text(u"tbid").value_or(QString()).toLongLong());
                else
                    ++refused;
            }
        });
    std::this_thread::sleep_for(std::chrono::seconds(Seconds));
    stop = true;
    for (std::thread &t : threads)
        t.join();
    qint64 acknowledged = 0, complete = 0;
    auto db = app.pool().acquire();
    for (const auto &list : ids)
        for (qint64 id : list) {
            ++acknowledged;
            complete += db->scalar(QStringLiteral("SELECT count(*) FROM st_inoutdetail WHERE inoutid=?"), {id}).toInt() == LinesEach;
        }
    const qint64 repeated = db->scalar(QStringLiteral("SELECT count(*) FROM (SELECT billcode FROM st_inout "
                                                      "GROUP BY billcode HAVING count(*)>1)")).toLongLong();
    std::printf("  %d clients for %d s: %.1f bills/s, %lld acknowledged, %lld with all lines, %d refused, "
                "%lld repeated numbers\n",
                Clients, Seconds, double(acknowledged) / Seconds, qlonglong(acknowledged), qlonglong(complete),
                refused.load(), qlonglong(repeated));
}

// 2 000 000 audited lines, two of every bench sample, in bills of 1000 lines: two stock-in bills to one stock-out bill.
void addAuditedLines(AppServer &app)
{
    constexpr int LinesPerBill = 1000;
    constexpr int Bills = 2000000 / LinesPerBill;
    auto db = app.pool().acquire();
    db->transaction([&] {
        db->run(QStringLiteral("INSERT INTO st_inout (billtype, billcode, billdate, storeid, billstate, opid) "
                               "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM n WHERE x<?) "
                               "SELECT CASE WHEN x%3=0 THEN 1 ELSE 0 END, 'BENCH'||x, '2024-01-01', 1+x%2, 1, 1 FROM n"),
                {Bills});
        const qint64 firstBill = db->scalar(QStringLiteral("SELECT min(inoutid) FROM st_inout WHERE billcode LIKE 'BENCH%'")).toLongLong();
        const qint64 firstGoods = db->scalar(QStringLiteral("SELECT min(goodsid) FROM aa_goods WHERE tablecode LIKE 'B%'")).toLongLong();
        db->run(QStringLiteral("INSERT INTO st_inoutdetail (inoutid, goodsid, qty, price, amt) "
                               "WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x+1 FROM n WHERE x<?-1) "
                               "SELECT ?+x/1000, ?+(x%1000000), 1+x%7, 10, 10*(1+x%7) FROM n"),
                {2000000, firstBill, firstGoods});
        // Every 10th sample has a minimum stock, so the "below minimum" tail has rows to find.
        db->run(QStringLiteral("UPDATE aa_goods SET minstock=50 WHERE goodsid%10=0"));
    });
}

void benchStockPage(AppServer &app, const RequestHeaders &headers)
{
    const struct {
        const char *label;
        const char *condition;
        const char *where;
    } cases[] = {
        {"1=1 and a.useflag=0", "1=1 and a.useflag=0", "a.useflag=0"},
        {"below the minimum stock", "1=1 and (a.minstock<>0 and a.stock<a.minstock) and a.useflag=0",
         "a.minstock<>0 AND a.stock<a.minstock AND a.useflag=0"},
    };
    auto db = app.pool().acquire();
    for (const auto &c : cases) {
        const QByteArray body = pageBody(QString::fromLatin1(c.condition));
        QString message;
        // A commit before each read, so that no cached page or count answers it.
        const double server = msOf(
            [&] {
                db->run(QStringLiteral("UPDATE xt_sysinfo SET useflag=useflag"));
                message = replyMessage(app.handle(QStringLiteral("AA_GetPackData"), body, headers));
            },
            3);
        const QString where = QString::fromLatin1(c.where);
        const double direct = msOf(
            [&] {
                db->scalar(QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM v_aa_goodslist a WHERE ") + where
                           + QStringLiteral(" LIMIT -1)"));
                Statement s = db->query(QStringLiteral("SELECT goodsid, tablecode, name, goodsmodal, by_goodsunit, stock, "
                                                       "minstock, maxstock FROM v_aa_goodslist a WHERE ")
                                        + where + QStringLiteral(" ORDER BY goodsid LIMIT 50"));
                while (s.step()) {
                }
            },
            3);
        std::printf("  stock page 1, %-26s server %9.1f ms   direct SQL %9.1f ms (limit of the page: 50 ms)%s\n",
                    c.label, server, direct, message.isEmpty() ? "" : qPrintable(QStringLiteral("  (") + message + u')'));
        printRatio(qPrintable(QStringLiteral("stock page 1 ") + QString::fromLatin1(c.label) + QStringLiteral(" / direct SQL")),
                   server / direct, 1.5);
    }
}

}  // namespace

int main()
{
    QTemporaryDir dir;
    ServerSettings s;
    s.databasePath = dir.filePath(QStringLiteral("bench.db"));
    s.demo = true;
    s.demoPassword = QStringLiteral("demo");
    s.pwhashOps = crypto_pwhash_OPSLIMIT_MIN;
    s.pwhashMem = crypto_pwhash_MEMLIMIT_MIN;
    AppServer server(s);
    RequestHeaders none;
    server.handle(QStringLiteral("XT_LoginUser"), loginBody(), none);
    RequestHeaders headers;
    headers.loginGuid = Guid;
    std::printf("Bills, in process:\n");
    benchBillSave(server, headers);
    benchConcurrentSaves(server, headers);
    std::printf("Stock query over %d samples and 2000000 audited lines (filling...)\n", SampleCount);
    std::fflush(stdout);
    addSamples(server);
    addAuditedLines(server);
    benchStockPage(server, headers);
    return 0;
}
