// Paged reads of v_aa_goodslist over 1 000 000 samples after a write (nothing kept answers
// them), each beside the best plain SQL written by hand with the indexes (the count on the base
// table, the page from the view by the base table's keys) and with its count checked against it,
// and "XT_Warn/" beside the sums over the view; then requests per second of "AA_GetPackData/"
// under concurrent clients beside bare cpp-httplib endpoints in the same process: a list no read
// asked before, and a change followed by a page (two requests against two), against an endpoint
// that runs the same prepared count and page SQL on the same file and writes the rows as JSON
// (and the same write); a kept page against one that answers without SQL. The two sides take
// turns, and each figure is the median of the turns' ratios, with their least and greatest.

#include "AppServer.h"
#include "BenchSamples.h"
#include "BenchSpread.h"
#include "Database.h"
#include "HttpServer.h"
#include "ReadQuery.h"
#include "StockWarnings.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <httplib.h>
#include <sodium.h>
#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <atomic>
#include <cstdio>
#include <functional>
#include <list>
#include <random>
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

// The sample list's columns, as its page asks for them.
const QString PageColumns = QStringLiteral(
    "goodsid,tablecode,name,goodsmodal,by_goodsunit,by_goodsbrand,by_goodscolor,by_company,outprice,updatetime,picfile");

QByteArray pageBody(const QString &table, int page, const QString &condition)
{
    return QStringLiteral("{\"loginflag\":\"0\",\"accountid\":\"1\",\"opid\":\"1\",\"flag\":\"1\",\"tablename\":\"%1\","
                          "\"fldname\":\"%2\",\"sort\":\"goodsid asc\",\"curpage\":\"%3\",\"condition\":\"%4\"}")
        .arg(table, PageColumns)
        .arg(page)
        .arg(condition)
        .toUtf8();
}

// The server's own reply: its datacount, -1 when it has none.
qint64 dataCount(const QByteArray &reply)
{
    static const QRegularExpression count(QStringLiteral("\"datacount\":\"?([0-9]+)"));
    const QRegularExpressionMatch m = count.match(QString::fromUtf8(reply));
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

// A commit to the samples, so that no kept page or count answers the next read.
void touchSamples(AppServer &app)
{
    app.pool().acquire()->run(QStringLiteral("UPDATE aa_goods SET printqty=printqty+1 WHERE goodsid=1"));
}

double millisOf(const std::function<void()> &work)
{
    QElapsedTimer t;
    t.start();
    work();
    return double(t.nsecsElapsed()) / 1e6;
}

// A page read as it comes after a write (nothing kept answers it), beside the same count and
// page as the best plain SQL written by hand: the count on the base table with the indexes, the
// page's keys from the base table (from its end for the pages nearer to it), then the page's rows
// from the view. Each side reads right after a write of its own; the two take turns, each first in
// every other turn, and the ratio is taken turn by turn. The server's count must be the plain
// SQL's. Then the same read again with nothing committed (the kept reply) beside it.
void timeFreshRead(AppServer &app, const char *label, int page, const QString &condition, const QString &plainWhere,
                   double goalMs)
{
    RequestHeaders headers;
    headers.loginGuid = Guid;
    const QByteArray body = pageBody(QStringLiteral("v_aa_goodslist a"), page, condition);
    auto db = app.pool().acquire();
    const QString where = plainWhere.isEmpty() ? QString() : QStringLiteral(" WHERE ") + plainWhere;
    qint64 plainCount = 0;
    const auto plainRead = [&] {
        plainCount = db->scalar(QStringLiteral("SELECT count(*) FROM aa_goods") + where).toLongLong();
        const qint64 offset = std::clamp<qint64>((page - 1) * 50LL, 0, std::max<qint64>(0, (plainCount - 1) / 50 * 50));
        const qint64 fromEnd = plainCount - offset - 50;
        const QString keys = fromEnd < offset
                                 ? QStringLiteral("SELECT goodsid FROM aa_goods") + where
                                       + QStringLiteral(" ORDER BY goodsid DESC LIMIT 50 OFFSET %1").arg(std::max<qint64>(0, fromEnd))
                                 : QStringLiteral("SELECT goodsid FROM aa_goods") + where
                                       + QStringLiteral(" ORDER BY goodsid LIMIT 50 OFFSET %1").arg(offset);
        for (Statement s = db->query(QStringLiteral("SELECT ") + PageColumns + QStringLiteral(" FROM v_aa_goodslist WHERE goodsid IN (")
                                     + keys + QStringLiteral(") ORDER BY goodsid"));
             s.step();) {
        }
    };
    constexpr int Turns = 9;
    std::vector<double> server, plain;
    QByteArray reply;
    const auto serverTurn = [&] {
        touchSamples(app);
        server.push_back(millisOf([&] { reply = app.handle(QStringLiteral("AA_GetPackData"), body, headers); }));
    };
    const auto plainTurn = [&] {
        touchSamples(app);
        plain.push_back(millisOf(plainRead));
    };
    for (int turn = 0; turn < Turns; ++turn) {
        if (turn % 2 == 0) {
            serverTurn();
            plainTurn();
        } else {
            plainTurn();
            serverTurn();
        }
    }
    // A read with nothing committed since the one before it: the kept reply answers.
    app.handle(QStringLiteral("AA_GetPackData"), body, headers);
    const double again = millisOf([&] { app.handle(QStringLiteral("AA_GetPackData"), body, headers); });
    const qint64 count = dataCount(reply);
    const Spread sv = spreadOf(server), pl = spreadOf(plain), ratio = spreadOf(ratiosOf(server, plain));
    std::printf("  %-36s after a write %.3f / %.3f / %.3f ms (goal < %.0f ms at the median: %s, on every turn: %s)   "
                "plain SQL with the indexes %.2f / %.2f / %.2f ms, server / plain median %.2f (min %.2f, max %.2f)   "
                "kept reply %6.3f ms   count %lld, plain %lld: %s\n",
                label, sv.min, sv.median, sv.max, goalMs, sv.median < goalMs ? "met" : "NOT met",
                sv.max < goalMs ? "met" : "NOT met", pl.min, pl.median, pl.max, ratio.median, ratio.min, ratio.max, again,
                qlonglong(count), qlonglong(plainCount), count == plainCount ? "same" : "DIFFERENT");
}

void timeListSearch(AppServer &app, const char *label, const QString &text, bool fuzzy, double goalMs, const char *writeLabel,
                    void (*write)(AppServer &));

// A change of a searched text of a sample: the index is written, and no count of a search is kept.
void changeSampleText(AppServer &app)
{
    static int n = 0;
    app.pool().acquire()->run(QStringLiteral("UPDATE aa_goods SET remark=? WHERE goodsid=2"), {QStringLiteral("备注%1").arg(++n)});
}

// The sample list's search as the list sends it, page 1 with its count after a write to the
// samples (no kept page answers it; a count is kept while the index is not written), beside the
// best hand-written SQL for it: the count from the trigram index's samples in use alone, and
// page 1 from the index's keys in their order, each sample's use state read for the page's rows
// only. The two take turns; the server's count must be the plain like's over the view.
void timeListSearch(AppServer &app, const char *label, const QString &text, bool fuzzy, double goalMs)
{
    const std::pair<const char *, void (*)(AppServer &)> writes[] = {{"after a write", touchSamples},
                                                                     {"after a change of a text", changeSampleText}};
    for (const auto &[writeLabel, write] : writes)
        timeListSearch(app, label, text, fuzzy, goalMs, writeLabel, write);
}

void timeListSearch(AppServer &app, const char *label, const QString &text, bool fuzzy, double goalMs, const char *writeLabel,
                    void (*write)(AppServer &))
{
    RequestHeaders headers;
    headers.loginGuid = Guid;
    const QString t = QStringLiteral("'%") + text + QStringLiteral("%'");
    QStringList columns = {QStringLiteral("name"), QStringLiteral("namecode")};
    if (fuzzy)
        columns = {QStringLiteral("tablecode"), QStringLiteral("name"), QStringLiteral("namecode"), QStringLiteral("goodsmodal"),
                   QStringLiteral("providerno"), QStringLiteral("by_texture"), QStringLiteral("by_texturecode"),
                   QStringLiteral("by_parea"), QStringLiteral("by_pareacode"), QStringLiteral("by_goodsunit"),
                   QStringLiteral("by_unitcode"), QStringLiteral("by_goodsbrand"), QStringLiteral("by_brandcode"),
                   QStringLiteral("by_goodscolor"), QStringLiteral("by_colorcode"), QStringLiteral("by_company"),
                   QStringLiteral("by_companycode"), QStringLiteral("barcode"), QStringLiteral("remark")};
    QStringList likes;
    for (const QString &c : columns)
        likes << QStringLiteral("a.") + c + QStringLiteral(" like ") + t;
    const QString condition = QStringLiteral("1=1 and (") + likes.join(QStringLiteral(" or ")) + QStringLiteral(") and a.useflag=0");
    const QByteArray body = pageBody(QStringLiteral("v_aa_goodslist a"), 1, condition);
    auto db = app.pool().acquire();
    const qint64 plainCount = db->scalar(QStringLiteral("SELECT count(*) FROM v_aa_goodslist a WHERE ")
                                         + QString(condition).replace(QStringLiteral(" like "), QStringLiteral(" LIKE ")))
                                  .toLongLong();
    // The texts the index holds of the samples in use, the dictionaries' names beside them.
    const QString match = (fuzzy ? QStringLiteral("{tablecode name namecode goodsmodal providerno barcode remark}")
                                 : QStringLiteral("{name namecode}"))
                          + QStringLiteral(" : \"") + text + u'"';
    const QString joinedNone =
        fuzzy ? QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM aa_texture WHERE name LIKE ?1 OR namecode LIKE ?1)"
                               " AND NOT EXISTS (SELECT 1 FROM aa_parea WHERE name LIKE ?1 OR namecode LIKE ?1)"
                               " AND NOT EXISTS (SELECT 1 FROM aa_unit WHERE name LIKE ?1 OR namecode LIKE ?1)"
                               " AND NOT EXISTS (SELECT 1 FROM aa_brand WHERE name LIKE ?1 OR namecode LIKE ?1)"
                               " AND NOT EXISTS (SELECT 1 FROM aa_color WHERE name LIKE ?1 OR namecode LIKE ?1)"
                               " AND NOT EXISTS (SELECT 1 FROM aa_company WHERE name LIKE ?1 OR tablecode LIKE ?1)")
              : QString();
    qint64 anchorCount = 0;
    const auto anchor = [&] {
        if (fuzzy && db->scalar(QStringLiteral("SELECT 1") + joinedNone, {u'%' + text + u'%'}).isNull())
            return;   // a dictionary's name matches: the anchor has no plan for it
        anchorCount = db->scalar(QStringLiteral("SELECT count(*) FROM sys_goodssearch WHERE sys_goodssearch MATCH ?"), {match})
                          .toLongLong();
        for (Statement s = db->query(QStringLiteral("SELECT goodsid,tablecode,name,goodsmodal,by_goodsunit,by_goodsbrand,"
                                                    "by_goodscolor,by_company,outprice,updatetime FROM v_aa_goodslist "
                                                    "WHERE goodsid IN (SELECT rowid FROM sys_goodssearch "
                                                    "WHERE sys_goodssearch MATCH ? ORDER BY rowid LIMIT 50) ORDER BY goodsid"),
                                     {match});
             s.step();) {
        }
    };
    constexpr int Turns = 15;
    std::vector<double> server, plain;
    QByteArray reply;
    for (int turn = 0; turn < Turns; ++turn) {
        write(app);
        server.push_back(millisOf([&] { reply = app.handle(QStringLiteral("AA_GetPackData"), body, headers); }));
        write(app);
        plain.push_back(millisOf(anchor));
    }
    const Spread s = spreadOf(server), p = spreadOf(plain);
    const qint64 count = dataCount(reply);
    std::printf("  %-30s %-24s min %7.3f median %7.3f max %7.3f ms (goal: median < %.0f ms: %s)   hand-written SQL: "
                "min %7.3f median %7.3f max %7.3f ms   count %lld, plain like %lld, hand-written %lld: %s\n",
                label, writeLabel, s.min, s.median, s.max, goalMs, s.median < goalMs ? "met" : "NOT met", p.min, p.median, p.max,
                qlonglong(count), qlonglong(plainCount), qlonglong(anchorCount),
                count == plainCount && anchorCount == plainCount ? "same" : "DIFFERENT");
}

// "XT_Warn/" as the login asks for it, beside the sums over the view it once made.
void timeStockWarnings(AppServer &app)
{
    RequestHeaders headers;
    headers.loginGuid = Guid;
    const QByteArray body = QByteArrayLiteral("{\"loginflag\":\"0\",\"accountid\":\"1\",\"opid\":\"1\"}");
    {
        auto db = app.pool().acquire();   // some samples below their minimum, some above their maximum
        db->run(QStringLiteral("UPDATE aa_goods SET minstock=5 WHERE goodsid % 97 = 0"));
        db->run(QStringLiteral("UPDATE aa_goods SET maxstock=-1 WHERE goodsid % 89 = 0"));
    }
    auto db = app.pool().acquire();
    double server = 1e9, plain = 1e9;
    QString sums;
    for (int turn = 0; turn < 5; ++turn) {
        server = std::min(server, millisOf([&] { app.handle(QStringLiteral("XT_Warn"), body, headers); }));
        plain = std::min(plain, millisOf([&] {
            Statement s = db->query(QStringLiteral(
                "SELECT sum(CASE WHEN minstock<>0 AND stock<minstock THEN 1 ELSE 0 END),"
                " sum(CASE WHEN maxstock<>0 AND stock>maxstock THEN 1 ELSE 0 END) FROM v_aa_goodslist WHERE useflag=0"));
            s.step();
            sums = QString::number(s.integer(0)) + u'/' + QString::number(s.integer(1));
        }));
    }
    Statement counted = db->query(stockWarningsSql());
    counted.step();
    const QString counts = QString::number(counted.integer(0)) + u'/' + QString::number(counted.integer(1));
    std::printf("  %-36s %8.3f ms (goal < 10 ms: %s)   the sums over the view %8.2f ms   below/above %s, sums %s: %s\n",
                "XT_Warn", server, server < 10 ? "met" : "NOT met", plain, qPrintable(counts), qPrintable(sums),
                counts == sums ? "same" : "DIFFERENT");
}

// One turn of a client: the requests it posts in a row, made for the n-th turn of all clients.
using Request = std::pair<std::string, std::string>;   // action path, body
using Round = std::function<std::vector<Request>(long n)>;

// Rounds per second of clients posting their rounds on keep-alive connections for the given time.
double roundsPerSecond(int port, const Round &round, int clients, int millis)
{
    static std::atomic<long> turns{0};   // over every run: no round repeats an earlier one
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
                bool answered = true;
                for (const auto &[path, body] : round(turns++)) {
                    auto res = client.Post(path, headers, body, "application/json;UTF-8;");
                    answered = answered && res && res->status == 200;
                }
                if (answered)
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

// The server's anchor for reads: a bare HTTP endpoint that runs the server's own count and page
// SQL of the list, prepared once on each of its connections to the same file, and writes the rows
// as JSON. "/page/" takes the list's first key ("0": the whole list), "/write/" makes the server's
// change of a sample ("n id") on a connection that checkpoints as the server's do.
class SqlAnchor {
public:
    explicit SqlAnchor(AppServer &app) : pool_(app.pool().path())
    {
        const QDateTime now = QDateTime::currentDateTime();
        const QString range = QStringLiteral("1=1 and a.useflag=0 and a.goodsid between %1 and %2").arg(FirstMark).arg(LastMark);
        range_ = List(buildReadQuery(app.schema(), u"v_aa_goodslist a", PageColumns, u"goodsid asc", range, now), app.settings().pageSize);
        whole_ = List(buildReadQuery(app.schema(), u"v_aa_goodslist a", PageColumns, u"goodsid asc", u"1=1 and a.useflag=0", now),
                      app.settings().pageSize);
        http_.set_tcp_nodelay(true);
        http_.new_task_queue = [] { return new httplib::ThreadPool(8); };
        http_.Post("/page/", [this](const httplib::Request &req, httplib::Response &res) {
            const long first = std::stol(req.body);
            res.set_content(first == 0 ? rowsJson(whole_, 0) : rowsJson(range_, first), "application/json");
        });
        http_.Post("/write/", [this](const httplib::Request &req, httplib::Response &res) {
            const size_t blank = req.body.find(' ');
            const qint64 n = std::stoll(req.body.substr(0, blank)), id = std::stoll(req.body.substr(blank + 1));
            auto db = pool_.acquire();
            db->transaction([&] { db->run(QStringLiteral("UPDATE aa_goods SET remark=? WHERE goodsid=?"), {QString::number(n), id}); });
            res.set_content("{\"msg\":\"\"}", "application/json");
        });
        port_ = http_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { http_.listen_after_bind(); });
    }
    ~SqlAnchor()
    {
        http_.stop();
        thread_.join();
    }
    int port() const { return port_; }

private:
    // Marks for the bounds of the range in the translated SQL's bound values.
    static constexpr qint64 FirstMark = 900000001, LastMark = 900000002;

    struct List {
        List() = default;
        List(const ReadQuery &q, int pageSize) : count{q.countSql(), q.countParams}, page(q.selectSql(pageSize, 0)) {}
        sqlg::Fragment count;
        sqlg::Fragment page;
    };

    static QVariantList bound(const QVariantList &params, qint64 first)
    {
        QVariantList out = params;
        for (QVariant &p : out)
            if (p == QVariant(FirstMark) || p == QVariant(LastMark))
                p = p == QVariant(FirstMark) ? first : first + 999;
        return out;
    }

    std::string rowsJson(const List &list, qint64 first)
    {
        auto db = pool_.acquire();
        std::string out = "{\"datacount\":" + std::to_string(db->scalar(list.count.sql, bound(list.count.params, first)).toLongLong())
                          + ",\"rows\":[";
        Statement s = db->query(list.page.sql, bound(list.page.params, first));
        std::vector<std::string> names;
        for (bool firstRow = true; s.step(); firstRow = false) {
            if (firstRow)
                for (int i = 0; i < s.columnCount(); ++i)
                    names.push_back('"' + s.columnName(i).toStdString() + "\":");
            else
                out += ',';
            out += '{';
            for (int i = 0; i < s.columnCount(); ++i) {
                if (i > 0)
                    out += ',';
                out += names[size_t(i)];
                appendValue(out, s, i);
            }
            out += '}';
        }
        return out + "]}";
    }

    static void appendValue(std::string &out, const Statement &s, int i)
    {
        char number[32];
        switch (s.stored(i)) {
        case Statement::Stored::Null: out += "null"; return;
        case Statement::Stored::Integer: out.append(number, std::to_chars(number, number + 32, s.integer(i)).ptr); return;
        case Statement::Stored::Real: out.append(number, std::to_chars(number, number + 32, s.real(i)).ptr); return;
        default: break;
        }
        out += '"';
        for (const char c : s.utf8(i)) {
            if (c == '"' || c == '\\')
                out += '\\';
            if (static_cast<unsigned char>(c) < 32)
                out += "\\u00" + std::string(1, "0123456789abcdef"[c >> 4]) + "0123456789abcdef"[c & 15];
            else
                out += c;
        }
        out += '"';
    }

    DatabasePool pool_;
    List range_, whole_;
    httplib::Server http_;
    int port_ = 0;
    std::thread thread_;
};

// The anchor of a kept page, which the server answers without SQL: an endpoint that answers at once.
class NoSqlAnchor {
public:
    NoSqlAnchor()
    {
        http_.set_tcp_nodelay(true);
        http_.new_task_queue = [] { return new httplib::ThreadPool(8); };
        http_.Post("/bare/", [](const httplib::Request &, httplib::Response &res) {
            res.set_content("{\"result\":[{\"msg\":\"\"}]}", "application/json");
        });
        port_ = http_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { http_.listen_after_bind(); });
    }
    ~NoSqlAnchor()
    {
        http_.stop();
        thread_.join();
    }
    int port() const { return port_; }

private:
    httplib::Server http_;
    int port_ = 0;
    std::thread thread_;
};

constexpr int Turns = 5;
constexpr int TurnMillis = 1000;

// The server's rounds beside the anchor's, in turns (each side first in every other turn): the
// requests per second of each, and the ratio of each turn's pair.
void compare(const char *label, int serverPort, const Round &server, int anchorPort, const Round &anchor, int clients,
             double goal)
{
    std::vector<double> ratios, serverRates, anchorRates;
    const double requests = double(server(0).size());
    for (int turn = 0; turn < Turns; ++turn) {
        double ours = 0, theirs = 0;
        if (turn % 2 == 0) {
            ours = roundsPerSecond(serverPort, server, clients, TurnMillis);
            theirs = roundsPerSecond(anchorPort, anchor, clients, TurnMillis);
        } else {
            theirs = roundsPerSecond(anchorPort, anchor, clients, TurnMillis);
            ours = roundsPerSecond(serverPort, server, clients, TurnMillis);
        }
        serverRates.push_back(ours * requests);
        anchorRates.push_back(theirs * requests);
        ratios.push_back(theirs > 0 ? ours / theirs : 0);
    }
    const Spread ratio = spreadOf(ratios);
    std::printf("    %-38s server %7.0f/s   endpoint %7.0f/s   ratio %.2f [%.2f, %.2f]   (goal >= %.1f: %s)\n", label,
                spreadOf(serverRates).median, spreadOf(anchorRates).median, ratio.median, ratio.min, ratio.max, goal,
                ratio.median >= goal ? "met" : "NOT met");
}

// The statements of a day's lists and lookups: for every table and view a client may name, the
// count, page 1, a later page, the last page and the whole list of its rows in its key's order,
// and the sample list filtered by name, category and date as well.
std::vector<QString> listStatements(const Schema &schema, const QDateTime &now)
{
    std::vector<QString> statements;
    const auto add = [&](const QString &table, const QString &sort, const QString &condition) {
        const ReadQuery q = buildReadQuery(schema, table, u"*", sort, condition, now);
        statements.push_back(q.countSql());
        statements.push_back(q.selectSql(50, 0).sql);
        statements.push_back(q.selectSql(50, 100).sql);
        if (q.readsFromEnd())
            statements.push_back(q.selectSqlFromEnd(50, 0).sql);
        statements.push_back(q.selectSql(-1, 0).sql);
    };
    for (const QString &name : schema.relationNames()) {
        const Relation &r = *schema.relation(name);
        add(name + QStringLiteral(" a"), r.rowKey.isEmpty() ? QString() : r.rowKey + QStringLiteral(" asc"), QString());
    }
    for (const char *condition : {"a.name like '%样品1%'", "a.levelcode like '01%' and a.useflag=0",
                                  "convert(nvarchar,a.updatetime,23)>='2022-03-01' and convert(nvarchar,a.updatetime,23)<='2022-03-31'"})
        add(QStringLiteral("v_aa_goodslist a"), QStringLiteral("goodsid asc"), QString::fromUtf8(condition));
    return statements;
}

// How many statements a day's lists prepare anew with a cache of size statements kept by last
// use, over ten rounds of the lists in a shuffled order, after the first round.
double missesAfterFirstRound(const std::vector<QString> &statements, size_t size)
{
    std::mt19937 random(7);
    std::list<QString> cache;   // the most recently used first
    qint64 uses = 0, misses = 0;
    for (int round = 0; round < 10; ++round) {
        std::vector<QString> order = statements;
        std::shuffle(order.begin(), order.end(), random);
        for (const QString &sql : order) {
            const auto kept = std::find(cache.begin(), cache.end(), sql);
            const bool hit = kept != cache.end();
            if (hit)
                cache.erase(kept);
            cache.push_front(sql);
            if (cache.size() > size)
                cache.pop_back();
            if (round > 0) {
                ++uses;
                misses += !hit;
            }
        }
    }
    return double(misses) / double(uses);
}

// The statement cache: how many statements a day's lists and lookups need, what preparing them
// costs in time and memory, and how many a cache of each size prepares again.
void measureStatementCache(AppServer &app)
{
    std::vector<QString> statements = listStatements(app.schema(), QDateTime::currentDateTime());
    std::sort(statements.begin(), statements.end());
    statements.erase(std::unique(statements.begin(), statements.end()), statements.end());
    auto db = app.pool().acquire();
    double prepareMs = 0, slowestMs = 0;
    qint64 bytes = 0, largest = 0;
    for (const QString &sql : statements) {
        const QByteArray text = sql.toUtf8();
        sqlite3_stmt *stmt = nullptr;
        QElapsedTimer t;
        t.start();
        if (sqlite3_prepare_v2(db->handle(), text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK) {
            std::printf("  statement cache: a list's statement does not prepare: %s\n", text.constData());
            return;
        }
        const double ms = double(t.nsecsElapsed()) / 1e6;
        const qint64 used = sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_MEMUSED, 0);
        sqlite3_finalize(stmt);
        prepareMs += ms;
        slowestMs = std::max(slowestMs, ms);
        bytes += used;
        largest = std::max(largest, used);
    }
    std::printf("statement cache (%zu kept by each of a server's connections): a day's lists and lookups of all %zu tables "
                "and views prepare %zu statements, %.3f ms each on average (the slowest %.3f ms), %.0f KiB each on "
                "average (the largest %.0f KiB); prepared again after the first of ten rounds in a shuffled order:",
                Database::PreparedCacheSize, app.schema().relationNames().size(), statements.size(),
                prepareMs / double(statements.size()), slowestMs, double(bytes) / double(statements.size()) / 1024,
                double(largest) / 1024);
    for (size_t size : {32, 64, 128, 256, 512})
        std::printf("  %zu: %.0f %%", size, 100 * missesAfterFirstRound(statements, size));
    std::printf("\n");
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

    std::printf("in process, each read after a write to the samples (no kept page or count), 9 turns taken in turn "
                "with the plain SQL, min / median / max (page size %d):\n", s.pageSize);
    const auto searched = [](const char *column, const char *text) {
        return QStringLiteral("goodsid IN (SELECT rowid FROM sys_goodssearch WHERE sys_goodssearch MATCH '%1 : \"%2\"')")
            .arg(QLatin1String(column), QString::fromUtf8(text));
    };
    timeFreshRead(app, "page 1, \"1=1 and a.useflag=0\"", 1, QStringLiteral("1=1 and a.useflag=0"), QStringLiteral("useflag=0"), 20);
    timeFreshRead(app, "page 10 000", 10000, QStringLiteral("1=1 and a.useflag=0"), QStringLiteral("useflag=0"), 20);
    timeFreshRead(app, "last page (\"尾页\")", 1000000, QStringLiteral("1=1 and a.useflag=0"), QStringLiteral("useflag=0"), 5);
    timeFreshRead(app, "page 1, name like '%样品12345%'", 1, QStringLiteral("1=1 and a.useflag=0 and a.name like '%样品12345%'"),
                  QStringLiteral("useflag=0 AND ") + searched("name", "样品12345"), 20);
    timeFreshRead(app, "page 1, name like '%样品9%'", 1, QStringLiteral("1=1 and a.useflag=0 and a.name like '%样品9%'"),
                  QStringLiteral("useflag=0 AND ") + searched("name", "样品9"), 20);
    timeFreshRead(app, "page 1, code like '%12345%'", 1, QStringLiteral("1=1 and a.tablecode like '%12345%'"),
                  searched("{tablecode stopped_tablecode}", "12345"), 20);   // in use or not: both sets of the index
    timeFreshRead(app, "page 1, category like '02%'", 1, QStringLiteral("1=1 and a.useflag=0 and a.levelcode like '02%'"),
                  QStringLiteral("useflag=0 AND goodstypeid IN (SELECT goodstypeid FROM aa_goodstype WHERE levelcode LIKE '02%')"), 20);
    timeFreshRead(app, "page 1, updated in March 2022", 1,
                  QStringLiteral("1=1 and a.useflag=0 and convert(nvarchar,a.updatetime,23)>='2022-03-01' "
                                 "and convert(nvarchar,a.updatetime,23)<='2022-03-31'"),
                  QStringLiteral("useflag=0 AND updatetime>='2022-03-01' AND updatetime<'2022-04-01'"), 20);
    std::printf("the sample list's searches as it sends them, page 1 with its count, %d turns taken in turn with the "
                "hand-written SQL:\n", 15);
    timeListSearch(app, "name or name code '%样品9%'", QStringLiteral("样品9"), false, 20);
    timeListSearch(app, "fuzzy '%样品9%'", QStringLiteral("样品9"), true, 30);
    timeListSearch(app, "fuzzy '%12345%'", QStringLiteral("12345"), true, 30);
    timeStockWarnings(app);
    measureStatementCache(app);

    HttpServer http(app, 8);
    if (!http.bind(QStringLiteral("127.0.0.1"), 0))
        return 1;
    std::thread serverThread([&] { http.run(); });
    SqlAnchor anchor(app);
    NoSqlAnchor noSql;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    const std::string read = "/ROVAro/5.1/TServerMethods1/AA_GetPackData/";
    const std::string update = "/ROVAro/5.1/TServerMethods1/AA_Update1/";
    const std::string bigPage = pageBody(QStringLiteral("v_aa_goodslist a"), 1, QStringLiteral("1=1 and a.useflag=0")).toStdString();
    const Round noSqlRound = [](long) { return std::vector<Request>{{"/bare/", "{}"}}; };
    const Round kept = [&](long) { return std::vector<Request>{{read, bigPage}}; };
    // Each a list of 1 000 samples no read asked for before: no reply or count is kept.
    const auto firstOf = [](long n) { return 1 + (n * 7919) % 998000; };
    const Round fresh = [&](long n) {
        const long first = firstOf(n);
        const QString condition = QStringLiteral("1=1 and a.useflag=0 and a.goodsid between %1 and %2").arg(first).arg(first + 999);
        return std::vector<Request>{{read, pageBody(QStringLiteral("v_aa_goodslist a"), 1, condition).toStdString()}};
    };
    const Round anchorFresh = [&](long n) { return std::vector<Request>{{"/page/", std::to_string(firstOf(n))}}; };
    // A change of a sample, then page 1 of the whole list: its reply and count are not kept.
    const auto changed = [](long n) { return 1 + n % 1000; };
    const Round afterWrite = [&](long n) {
        const std::string change = QStringLiteral("{\"loginflag\":\"0\",\"accountid\":\"1\",\"opid\":\"1\",\"tbname\":\"aa_goods\","
                                                  "\"fldcontent\":\"remark='%1'\",\"condition\":\"goodsid=%2\"}")
                                       .arg(n)
                                       .arg(changed(n))
                                       .toStdString();
        return std::vector<Request>{{update, change}, {read, bigPage}};
    };
    const Round anchorAfterWrite = [&](long n) {
        return std::vector<Request>{{"/write/", std::to_string(n) + ' ' + std::to_string(changed(n))}, {"/page/", "0"}};
    };
    std::printf("requests per second, server of 8 threads beside bare cpp-httplib endpoints of 8 threads in the same "
                "process, %d turns of %d ms taken in turn; every page is the %d-row page 1 of its list, posted with the "
                "client's session. The SQL endpoint runs the server's own prepared count and page SQL on the same file "
                "(and the same write) and writes the rows as JSON; the endpoint without SQL answers {\"result\":[{\"msg\":\"\"}]}. "
                "Ratios server / endpoint, median [least, greatest]:\n",
                Turns, TurnMillis, s.pageSize);
    for (int clients : {1, 4, 16}) {
        std::printf("  %2d clients:\n", clients);
        compare("a list no read asked before", http.port(), fresh, anchor.port(), anchorFresh, clients, 0.6);
        compare("a change, then page 1 (two requests)", http.port(), afterWrite, anchor.port(), anchorAfterWrite, clients, 0.6);
        compare("kept page 1, against no SQL", http.port(), kept, noSql.port(), noSqlRound, clients, 0.5);
    }
    http.stop();
    serverThread.join();
    return 0;
}
