// Bills on the server: a new 500-line stock-in bill built by the bill frame's request builder
// and posted with its audit over HTTP to a local appserver, beside the bare insert of the same
// header and lines in one SQLite transaction on the same database file; then in process (no
// HTTP): 8 clients saving bills at once beside 8 threads of bare inserts, with a check that no
// number repeats and every acknowledged bill has all its lines; the stock query's first page over 1 000 000 samples
// with 2 000 000 audited bill lines, and the stock-in query's sample name search over 200 000
// more bills, each beside the same SQL run directly by SQLite.

#include "AppServer.h"
#include "BenchSamples.h"
#include "BenchSpread.h"
#include "BillLines.h"
#include "BillQueries.h"
#include "BillSaveRequest.h"
#include "JsonReply.h"
#include "MemTable.h"
#include "ReadQuery.h"
#include "Requests.h"
#include "RunningServer.h"
#include "ServerLogin.h"
#include "WriteOnce.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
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

// A new stock-in bill of lines samples, from the sample firstGoods on, as the bill frame writes it.
QByteArray billBody(int lines, int passflag, qint64 firstGoods = 1)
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
                                 .arg(firstGoods + k % 300)
                                 .arg(k);
        b += QStringLiteral(",\"insertdata%1\":\"%2\"").arg(k).arg(jsonText(item));
    }
    b += QStringLiteral(",\"editcnt0\":\"0\",\"delcnt0\":\"0\"}");
    return b.toUtf8();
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

// Samples beside the demo's 300, so that a bill of BillLines lines names each sample once as
// the frame's picker does.
void addBillSamples(AppServer &app)
{
    auto db = app.pool().acquire();
    db->run(QStringLiteral("INSERT INTO aa_goods (tablecode, name, goodsmodal, unitid, brandid, colorid, inprice, useflag) "
                           "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM n WHERE x<?) "
                           "SELECT 'Q'||x, '入库样品'||x, 'M-'||(x%9), 1+x%4, 1+x%3, 1+x%5, 10+x%50, 0 FROM n"),
            {BillLines});
}

// A new stock-in bill as the frame holds it before its save: the lines read as the frame reads
// them for a new bill, then one line per picked sample, 2 pieces at its inprice.
void readNewBillLines(HttpClient &client, MemTable &lines)
{
    MemTable samples;
    PostGetPackData(samples, client, 0, QStringLiteral("v_aa_goodslist a"),
                    QStringLiteral("goodsid,tablecode,name,goodsmodal,by_goodsunit,by_goodsbrand,by_goodscolor,inprice"),
                    QStringLiteral("goodsid asc"), 1, QStringLiteral("a.useflag=0"));
    const BillKindNames names = BillKindNamesOf(0);
    PostGetPackData(lines, client, 0, names.detailView + QStringLiteral(" a"), QStringLiteral("*"),
                    names.detailKey + QStringLiteral(" asc"), 1, names.masterpk + QStringLiteral("=0"));
    if (!lines.isOpen())
        return;
    for (int row = 0; row < std::min(BillLines, samples.rowCount()); ++row)
        AddSampleLine(lines, samples, row, 2, samples.value(row, u"inprice").toDouble());
}

BillSave auditedNewBill(const MemTable &lines)
{
    BillSave save;
    save.billKind = 0;
    save.header.billdate = QDate(2024, 5, 6);
    save.header.storeid = 1;
    save.header.inouttypeid = 1;
    save.header.totalqty = LinesSum(lines, "qty");
    save.header.totalamt = LinesSum(lines, "amt");
    save.passFlag = true;
    return save;
}

// The same header and lines straight into the tables in one transaction: a number, audited.
void insertBare(Database &db, const BillSave &save, const MemTable &lines, int serial)
{
    db.transaction([&] {
        db.run(QStringLiteral("INSERT INTO st_inout (billsource, billdate, opid, billtype, storeid, inouttypeid, "
                              "totalqty, totalamt, billcode, billstate, opdate, empid, empdate) "
                              "VALUES (0,?,1,0,?,?,?,?,?,1,?,1,?)"),
               {save.header.billdate.toString(Qt::ISODate), save.header.storeid, save.header.inouttypeid,
                save.header.totalqty, save.header.totalamt, QStringLiteral("BARE%1").arg(serial),
                QStringLiteral("2024-05-06 10:00:00"), QStringLiteral("2024-05-06 10:00:00")});
        const qint64 id = db.lastInsertId();
        for (int row = 0; row < lines.rowCount(); ++row)
            db.run(QStringLiteral("INSERT INTO st_inoutdetail (inoutid, goodsid, qty, price, amt) VALUES (?,?,?,?,?)"),
                   {id, lines.value(row, u"goodsid"), lines.value(row, u"qty"), lines.value(row, u"price"),
                    lines.value(row, u"amt")});
    });
}

// End to end: the frame's request builder, the client's HTTP post, the appserver's HTTP front
// end and save; beside the bare insert on the same database file.
void benchBillSave(RunningServer &server)
{
    HttpClient client;
    BaseUrl = server.baseUrl();
    if (!LoginDemoOperator(client, 1)) {
        std::printf("  login refused\n");
        return;
    }
    MemTable lines;
    readNewBillLines(client, lines);
    if (lines.rowCount() != BillLines) {
        std::printf("  %d lines instead of %d\n", lines.rowCount(), BillLines);
        return;
    }
    const BillSave save = auditedNewBill(lines);
    // Checkpointed as the server's connections are: by a thread of their own, none inline.
    WalCheckpointer checkpointer(server.app().settings().databasePath);
    Database db(server.app().settings().databasePath);
    checkpointer.take(db);
    // The two take turns, so that both meet the same load of the machine.
    constexpr int Rounds = 20;
    std::vector<double> saved, bare, ratios;
    for (int round = 1; round <= Rounds; ++round) {
        QString message;
        int billId = 0;
        saved.push_back(msOf([&] {
            // As the frame saves: inside a write step, under request ids of its own.
            WriteIds ids;
            const WriteAttempt attempt(ids);
            message = PostBillSave(client, save, lines, billId);
        }, 1));
        const qint64 stored = db.scalar(QStringLiteral("SELECT count(*) FROM st_inoutdetail d JOIN st_inout h USING (inoutid) "
                                                       "WHERE h.inoutid=? AND h.billstate=1"),
                                        {billId})
                                  .toLongLong();
        if (!message.isEmpty() || stored != BillLines) {
            std::printf("  save refused or incomplete: \"%s\", %lld audited lines stored\n", qPrintable(message),
                        qlonglong(stored));
            return;
        }
        bare.push_back(msOf([&] { insertBare(db, save, lines, round); }, 1));
        ratios.push_back(saved.back() / bare.back());
    }
    const Spread s = spreadOf(saved), b = spreadOf(bare), r = spreadOf(ratios);
    std::printf("  %d-line bill saved with its audit over HTTP (min / median / max): %.2f / %.2f / %.2f ms   "
                "bare insert of the rows: %.2f / %.2f / %.2f ms\n",
                BillLines, s.min, s.median, s.max, b.min, b.median, b.max);
    std::printf("RATIO 500-line bill save / bare insert %.2f (min %.2f, max %.2f) goal %.2f or less %s\n", r.median, r.min,
                r.max, 3.0, r.median <= 3.0 ? "met" : "MISSED");
}

// Bills per second of threads each running save() in a loop for millis; save returns the bill's
// id, or 0 when refused.
struct SaveRun {
    double billsPerSecond = 0;
    std::vector<qint64> ids;
    int refused = 0;
};

SaveRun saveFor(int threadCount, int millis, const std::function<qint64(int thread)> &save)
{
    std::atomic<bool> stop{false};
    std::atomic<int> refused{0};
    std::vector<std::vector<qint64>> ids(static_cast<size_t>(threadCount));
    std::vector<std::thread> threads;
    QElapsedTimer t;
    t.start();
    for (int c = 0; c < threadCount; ++c)
        threads.emplace_back([&, c] {
            while (!stop) {
                if (const qint64 id = save(c))
                    ids[size_t(c)].push_back(id);
                else
                    ++refused;
            }
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(millis));
    stop = true;
    for (std::thread &th : threads)
        th.join();
    SaveRun run;
    for (const auto &list : ids)
        run.ids.insert(run.ids.end(), list.begin(), list.end());
    run.billsPerSecond = double(run.ids.size()) * 1e9 / double(t.nsecsElapsed());
    run.refused = refused;
    return run;
}

// 8 clients saving 5-line bills through "AA_EditBill" in process, beside 8 threads inserting the
// same header and lines straight into the tables, each on its own connection, one transaction a
// bill (BEGIN IMMEDIATE and SQLite's busy wait), their connections checkpointed as the server's
// are (by a thread of their own, none inline); the two take turns. Then every acknowledged bill
// is checked: all its lines stored, no number twice.
void benchConcurrentSaves(AppServer &app, const RequestHeaders &headers)
{
    constexpr int Clients = 8;
    constexpr int Turns = 5;
    constexpr int TurnMillis = 2000;
    constexpr int LinesEach = 5;
    constexpr double Goal = 0.8;
    const QByteArray body = billBody(LinesEach, 0);
    WalCheckpointer checkpointer(app.settings().databasePath);
    std::vector<std::unique_ptr<Database>> connections;
    for (int c = 0; c < Clients; ++c) {
        connections.push_back(std::make_unique<Database>(app.settings().databasePath));
        checkpointer.take(*connections.back());
    }
    std::atomic<int> bareSerial{0};
    const auto bareSave = [&](int c) -> qint64 {
        // SQLite's own transaction and busy wait, without the server's queue of writers.
        Database &db = *connections[size_t(c)];
        db.exec(QStringLiteral("BEGIN IMMEDIATE"));
        db.run(QStringLiteral("INSERT INTO st_inout (billsource, billdate, opid, billtype, storeid, inouttypeid, "
                              "totalqty, totalamt, billcode, billstate, opdate) VALUES (0,'2024-05-06',1,0,1,1,?,?,?,0,?)"),
               {LinesEach * 2, LinesEach * 25, QStringLiteral("BARE8-%1").arg(++bareSerial),
                QStringLiteral("2024-05-06 10:00:00")});
        const qint64 id = db.lastInsertId();
        for (int k = 0; k < LinesEach; ++k)
            db.run(QStringLiteral("INSERT INTO st_inoutdetail (inoutid, goodsid, qty, price, amt, remark) VALUES (?,?,2,12.5,25,?)"),
                   {id, 1 + k % 300, QStringLiteral("第%1行").arg(k)});
        db.exec(QStringLiteral("COMMIT"));
        return id;
    };
    const auto serverSave = [&](int) -> qint64 {
        const std::optional<JsonFields> f = readReplyObject(app.handle(QStringLiteral("AA_EditBill"), body, headers));
        if (!f || !f->text(u"msg").value_or(QStringLiteral("?")).isEmpty())
            return 0;
        return f->text(u"tbid").value_or(QString()).toLongLong();
    };
    std::vector<double> server, bare, ratios;
    std::vector<qint64> acknowledged;
    int refused = 0;
    for (int turn = 0; turn < Turns; ++turn) {
        SaveRun saved = saveFor(Clients, TurnMillis, serverSave);
        server.push_back(saved.billsPerSecond);
        acknowledged.insert(acknowledged.end(), saved.ids.begin(), saved.ids.end());
        refused += saved.refused;
        bare.push_back(saveFor(Clients, TurnMillis, bareSave).billsPerSecond);
        ratios.push_back(server.back() / bare.back());
    }
    qint64 complete = 0;
    auto db = app.pool().acquire();
    for (qint64 id : acknowledged)
        complete += db->scalar(QStringLiteral("SELECT count(*) FROM st_inoutdetail WHERE inoutid=?"), {id}).toInt() == LinesEach;
    const qint64 repeated = db->scalar(QStringLiteral("SELECT count(*) FROM (SELECT billcode FROM st_inout "
                                                      "GROUP BY billcode HAVING count(*)>1)")).toLongLong();
    const Spread s = spreadOf(server), b = spreadOf(bare), r = spreadOf(ratios);
    std::printf("  %d clients, %d-line bills (%d turns of %d ms, taken in turn; min / median / max):\n"
                "    saved %.1f / %.1f / %.1f bills/s   bare inserts from %d threads %.1f / %.1f / %.1f bills/s\n"
                "    %zu acknowledged, %lld with all lines, %d refused, %lld repeated numbers\n",
                Clients, LinesEach, Turns, TurnMillis, s.min, s.median, s.max, Clients, b.min, b.median, b.max,
                acknowledged.size(), qlonglong(complete), refused, qlonglong(repeated));
    std::printf("RATIO 8 clients' bills / 8 threads of bare inserts %.2f (min %.2f, max %.2f) goal %.2f or more %s\n",
                r.median, r.min, r.max, Goal, r.median >= Goal ? "met" : "MISSED");
}

// Bills numbered prefix1, prefix2, ... with linesPerBill lines each. The SQL expressions give,
// of x, a bill's kind and store (x counts the bills from 1) and a line's bench sample (an offset
// among them) and quantity (x counts the lines from 0).
struct BenchBills {
    int bills;
    int linesPerBill;
    const char *prefix;
    const char *billDate;
    int billState;
    const char *kindOf;
    const char *storeOf;
    const char *sampleOf;
    const char *qtyOf;
};

void addBenchBills(Database &db, const BenchBills &b)
{
    db.run(QStringLiteral("INSERT INTO st_inout (billtype, billcode, billdate, storeid, billstate, opid) "
                          "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM n WHERE x<?) "
                          "SELECT %1, ?||x, ?, %2, ?, 1 FROM n")
               .arg(QLatin1String(b.kindOf), QLatin1String(b.storeOf)),
           {b.bills, QLatin1String(b.prefix), QLatin1String(b.billDate), b.billState});
    const qint64 firstBill = db.scalar(QStringLiteral("SELECT min(inoutid) FROM st_inout WHERE billcode LIKE ?||'%'"),
                                       {QLatin1String(b.prefix)}).toLongLong();
    const qint64 firstGoods = db.scalar(QStringLiteral("SELECT min(goodsid) FROM aa_goods WHERE tablecode LIKE 'B%'")).toLongLong();
    db.run(QStringLiteral("INSERT INTO st_inoutdetail (inoutid, goodsid, qty, price, amt) "
                          "WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x+1 FROM n WHERE x<?-1) "
                          "SELECT ?+x/?, ?+%1, %2, 10, 10*(%2) FROM n")
               .arg(QLatin1String(b.sampleOf), QLatin1String(b.qtyOf)),
           {b.bills * b.linesPerBill, firstBill, b.linesPerBill, firstGoods});
}

// 2 000 000 audited lines, two of every bench sample, in bills of 1000 lines: two stock-in bills
// to one stock-out bill.
void addAuditedLines(AppServer &app)
{
    auto db = app.pool().acquire();
    db->transaction([&] {
        addBenchBills(*db, {2000, 1000, "BENCH", "2024-01-01", 1, "CASE WHEN x%3=0 THEN 1 ELSE 0 END", "1+x%2",
                            "x%1000000", "1+x%7"});
        // Every 10th sample has a minimum stock, so the "below minimum" tail has rows to find.
        db->run(QStringLiteral("UPDATE aa_goods SET minstock=50 WHERE goodsid%10=0"));
    });
}

// A paged read through "AA_GetPackData/" (the server's handling of the request up to its encoded
// reply; the reply is read after the turns) beside the same SQL (the count and page 1 that the
// server's translation gives, every value of the page read) run directly by SQLite, the best of
// rounds turns each. A write to a table the read depends on comes before each read, so that no
// kept page or count answers it.
struct PageRead {
    const char *label;
    QString table;
    QString fields;
    QString sort;
    QString condition;
    QString touch;   // the write before each read
};

void benchPageRead(AppServer &app, const RequestHeaders &headers, const PageRead &read, int rounds, double pageLimitMs)
{
    const QByteArray body = QStringLiteral("{\"loginflag\":\"0\",\"accountid\":\"1\",\"opid\":\"1\",\"flag\":\"1\","
                                           "\"tablename\":\"%1\",\"fldname\":\"%2\",\"sort\":\"%3\",\"curpage\":\"1\","
                                           "\"condition\":\"%4\"}")
                                .arg(read.table, read.fields, read.sort, jsonText(read.condition))
                                .toUtf8();
    auto db = app.pool().acquire();
    const ReadQuery q = buildReadQuery(app.schema(), read.table, read.fields, read.sort, read.condition,
                                       QDateTime::currentDateTime());
    QByteArray reply;
    double server = 1e300, direct = 1e300;
    // The two take turns, so that both meet the same state of the machine; a quick read has
    // more turns, since a single one is easily disturbed.
    for (int round = 0; round < rounds; ++round) {
        server = std::min(server, msOf(
                                      [&] {
                                          db->run(read.touch);
                                          reply = app.handle(QStringLiteral("AA_GetPackData"), body, headers);
                                      },
                                      1));
        direct = std::min(direct, msOf(
                                      [&] {
                                          db->run(read.touch);
                                          db->scalar(q.countSql(), q.countParams);
                                          for (Statement s = db->query(q.selectSql(app.settings().pageSize, 0).sql, q.selectSql(app.settings().pageSize, 0).params);
                                               s.step();)
                                              for (int i = 0; i < s.columnCount(); ++i)
                                                  s.value(i);
                                      },
                                      1));
    }
    const QString message = replyMessage(reply);
    std::printf("  page 1, %-30s server %9.3f ms   direct SQL %9.3f ms%s\n", read.label, server, direct,
                message.isEmpty() ? "" : qPrintable(QStringLiteral("  (") + message + u')'));
    if (pageLimitMs > 0)
        std::printf("  page 1 %s %s the limit of %.0f ms\n", read.label, server <= pageLimitMs ? "within" : "OVER", pageLimitMs);
    printRatio(qPrintable(QStringLiteral("page 1 ") + QString::fromLatin1(read.label) + QStringLiteral(" / direct SQL")),
               server / direct, 1.5);
}

void benchStockPages(AppServer &app, const RequestHeaders &headers)
{
    const QString table = QStringLiteral("v_aa_goodslist a");
    const QString fields = QStringLiteral("goodsid,tablecode,name,goodsmodal,by_goodsunit,stock,minstock,maxstock");
    const QString sort = QStringLiteral("goodsid asc");
    const QString touch = QStringLiteral("UPDATE aa_goods SET printqty=printqty WHERE goodsid=1");
    for (const PageRead &read : {
             PageRead{"stock, 1=1 and a.useflag=0", table, fields, sort, QStringLiteral("1=1 and a.useflag=0"), touch},
             PageRead{"stock, below the minimum", table, fields, sort,
                      QStringLiteral("1=1  and (a.minstock<>0 and a.stock<a.minstock) and a.useflag=0"), touch},
         })
        benchPageRead(app, headers, read, 30, 50);
}

// 200 000 stock-in bills of three lines each, waiting for their audit.
void addBills(AppServer &app)
{
    auto db = app.pool().acquire();
    db->transaction([&] { addBenchBills(*db, {200000, 3, "SEARCH", "2024-02-01", 0, "0", "1", "(x*7919)%1000000", "1"}); });
}

// The stock-in query's "按样品名称查询" as the query window builds it, over every period, through
// "AA_GetPackData/" right after a new bill found by it is saved through "AA_EditBill/" (as users
// meet it: no kept page or count answers it), beside the best hand-written SQL for it, read
// right after such a save too: the samples from the trigram index, their lines' bills from the
// lines' (goodsid, inoutid) index, the bills of the kind ordered and counted in one statement,
// which reads page 1 by their keys. Only the reads are timed; the two take turns, each first in
// every other turn; every count must be the plain SQL's with the bills saved so far.
void benchBillSearch(AppServer &app, const RequestHeaders &headers)
{
    const BillQueryKind &kind = BillQueryOf(0);
    const auto entry = std::find_if(kind.searches.begin(), kind.searches.end(), [](const PagedListTab::SearchEntry &e) {
        return e.caption == QStringLiteral("按样品名称查询");
    });
    const QString condition = *SearchConditionOf(kind.searches, int(entry - kind.searches.begin()), QStringLiteral("样品12"))
                              + kind.fixedCondition;
    const QString fields = QStringLiteral("inoutid,billcode,billdate,by_store,by_inouttype,by_company,totalqty,totalamt,billstate,by_op");
    const QByteArray body = QStringLiteral("{\"loginflag\":\"0\",\"accountid\":\"1\",\"opid\":\"1\",\"flag\":\"1\","
                                           "\"tablename\":\"%1\",\"fldname\":\"%2\",\"sort\":\"%3\",\"curpage\":\"1\","
                                           "\"condition\":\"%4\"}")
                                .arg(kind.view, fields, kind.sort, jsonText(condition))
                                .toUtf8();
    auto db = app.pool().acquire();
    // The database at rest, as a server that has run a while holds it: the fill's pages copied
    // from the write-ahead log into the file, whose pages both sides then read.
    db->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    // The hand-written SQL on a connection of its own opened on the file at rest, so that its
    // memory map covers the file: the map of a connection that grew the file, and sees no other
    // connection's commit, keeps its old size and reads the pages beyond it by system calls.
    Database bare(app.settings().databasePath);
    // Before each read a new bill is saved as users save one, its first line a sample that the
    // search finds: no kept reply or count may answer, and the found bills grow by one a save.
    const qint64 foundSample = bare.scalar(QStringLiteral("SELECT min(goodsid) FROM aa_goods WHERE name='样品12'")).toLongLong();
    const QByteArray newBill = billBody(3, 0, foundSample);
    QString saveMessage;
    const auto saveNewBill = [&] {
        saveMessage = replyMessage(app.handle(QStringLiteral("AA_EditBill"), newBill, headers));
        return saveMessage.isEmpty();
    };
    const QString bills = QStringLiteral(
        "(SELECT DISTINCT x.inoutid AS k FROM sys_goodssearch s CROSS JOIN st_inoutdetail x ON x.goodsid=s.rowid "
        "WHERE s.sys_goodssearch MATCH '{name namecode stopped_name stopped_namecode} : \"样品12\"') AS f "
        "CROSS JOIN st_inout a ON a.inoutid=f.k WHERE a.billtype=0");
    const auto plainCount = [&] {
        return bare.scalar(QStringLiteral("SELECT count(*) FROM st_inout a WHERE a.billtype=0 AND EXISTS (SELECT 1 "
                                          "FROM st_inoutdetail x JOIN aa_goods y ON x.goodsid=y.goodsid WHERE "
                                          "x.inoutid=a.inoutid AND (y.name LIKE '%样品12%' OR y.namecode LIKE '%样品12%'))"))
            .toLongLong();
    };
    // Every bill found is ordered for page 1 in any case: a window counts them there.
    const QString page = QStringLiteral("SELECT ") + fields + QStringLiteral(",p.n FROM (SELECT a.inoutid AS k,count(*) OVER () AS n FROM ")
                         + bills + QStringLiteral(" ORDER BY a.inoutid DESC LIMIT 50) AS p CROSS JOIN v_st_inout ON inoutid=p.k "
                                                  "ORDER BY inoutid DESC");
    const int countColumn = int(fields.count(u',')) + 1;
    qint64 anchorCount = 0;
    const auto anchor = [&] {
        anchorCount = 0;
        for (Statement s = bare.query(page); s.step();) {
            for (int i = 0; i < countColumn; ++i)
                s.value(i);
            anchorCount = s.integer(countColumn);
        }
    };
    QByteArray reply;
    const auto serverRead = [&] { reply = app.handle(QStringLiteral("AA_GetPackData"), body, headers); };
    const auto serverCount = [&] {
        const std::optional<JsonFields> f = readReplyObject(reply);
        return f ? f->text(u"datacount").value_or(QString()).toLongLong() : -1;
    };
    constexpr int Turns = 9;
    std::vector<double> server, plain;
    qint64 expected = plainCount();
    int wrongCounts = 0;
    // One side's turn: a new bill saved, then the read timed alone and its count checked.
    const auto turnOf = [&](std::vector<double> &times, const std::function<void()> &read,
                            const std::function<qint64()> &count) {
        if (!saveNewBill())
            return false;
        ++expected;
        times.push_back(msOf(read, 1));
        wrongCounts += count() != expected;
        return true;
    };
    const auto serverTurn = [&] { return turnOf(server, serverRead, serverCount); };
    const auto plainTurn = [&] { return turnOf(plain, anchor, [&] { return anchorCount; }); };
    for (int turn = 0; turn < Turns; ++turn) {
        // Each side first in every other turn.
        if (!(turn % 2 == 0 ? serverTurn() && plainTurn() : plainTurn() && serverTurn())) {
            std::printf("  the new bill was refused: \"%s\"\n", qPrintable(saveMessage));
            return;
        }
    }
    const bool countsRight = wrongCounts == 0 && plainCount() == expected;
    const Spread s = spreadOf(server), p = spreadOf(plain), r = spreadOf(ratiosOf(server, plain));
    std::printf("  page 1, bills, sample name '样品12', each read right after a new bill saved through \"AA_EditBill/\" (%d turns "
                "taken in turn; min / median / max): server %.3f / %.3f / %.3f ms (goal: median < 20 ms: %s)   hand-written "
                "SQL %.3f / %.3f / %.3f ms   counts %s (last %lld)%s\n",
                Turns, s.min, s.median, s.max, s.median < 20 ? "met" : "NOT met", p.min, p.median, p.max,
                countsRight ? "the plain SQL's after every save" : "DIFFERENT from the plain SQL's", qlonglong(expected),
                replyMessage(reply).isEmpty() ? "" : qPrintable(QStringLiteral("  (") + replyMessage(reply) + u')'));
    std::printf("RATIO page 1 bills, sample name / hand-written SQL median %.3f (min %.2f, max %.2f) goal below 1.00 %s\n",
                r.median, r.min, r.max, r.median < 1 ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char **argv)
{
    keepLoadedTimeZone();   // as the appserver starts
    QCoreApplication qt(argc, argv);
    RunningServer server(ServerSettings().pageSize);
    if (!server.isListening())
        return 1;
    AppServer &app = server.app();
    addBillSamples(app);
    RequestHeaders none;
    app.handle(QStringLiteral("XT_LoginUser"), loginBody(), none);
    RequestHeaders headers;
    headers.loginGuid = Guid;
    // "--concurrent": the 8 clients' part alone; "--search": the bill search alone, over the same
    // samples and bills without the saved ones. Both for quick turns at one figure.
    const QStringList arguments = qt.arguments();
    if (arguments.contains(QStringLiteral("--concurrent"))) {
        std::printf("Bills:\n");
        benchConcurrentSaves(app, headers);
        return 0;
    }
    const bool searchAlone = arguments.contains(QStringLiteral("--search"));
    if (!searchAlone) {
        std::printf("Bills:\n");
        benchBillSave(server);
        benchConcurrentSaves(app, headers);
    }
    std::printf("Stock query over %d samples and 2000000 audited lines (filling...)\n", SampleCount);
    std::fflush(stdout);
    addSamples(app);
    addAuditedLines(app);
    if (!searchAlone)
        benchStockPages(app, headers);
    std::printf("The stock-in query's sample name search over 200000 more bills (filling...)\n");
    std::fflush(stdout);
    addBills(app);
    benchBillSearch(app, headers);
    return 0;
}
