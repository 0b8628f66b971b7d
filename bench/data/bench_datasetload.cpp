// Loads payloads of 10 000, 100 000 (and, when asked, 1 000 000) rows x 30 columns into a
// MemTable from the bytes of the server's reply, as the client does, and compares the time with
// simdjson on-demand merely walking every value of the decoded data set on a kept parser plus a
// plain decode of the reply's Base64, both with the same simdjson kernels; the pieces take turns
// in every round, and the load's ratio is taken round by round. Also the peak memory of such a
// load against the reply's size, and what it leaves held against the table's own size.
//   bench_datasetload [rows...]

#include "Base64.h"
#include "BenchSpread.h"
#include "DataSetStream.h"
#include "JsonReply.h"

#include <simdjson.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace od = simdjson::ondemand;

namespace {

constexpr int runs = 5;

struct ColumnPlan {
    const char *name;
    FieldType type;
};

// 30 columns: key, texts (Chinese among them), integers, floats, dates, booleans.
const std::vector<ColumnPlan> plan = {
    {"goodsid", FieldType::Int32},        {"goodscode", FieldType::WideString},
    {"goodsname", FieldType::WideString}, {"goodsename", FieldType::WideString},
    {"standard", FieldType::WideString},      {"colorname", FieldType::WideString},
    {"texturename", FieldType::WideString}, {"remark", FieldType::WideString},
    {"address", FieldType::WideString},   {"pinyin", FieldType::AnsiString},
    {"unitid", FieldType::Int32},         {"brandid", FieldType::Int32},
    {"colorid", FieldType::Int32},        {"storeid", FieldType::Int32},
    {"qty", FieldType::Int32},            {"serialno", FieldType::Int64},
    {"price", FieldType::Currency},       {"cost", FieldType::Double},
    {"weight", FieldType::Double},        {"width", FieldType::Double},
    {"rate", FieldType::Double},          {"indate", FieldType::Date},
    {"createtime", FieldType::DateTimeStamp}, {"checktime", FieldType::DateTime},
    {"modifytime", FieldType::DateTimeStamp}, {"isstop", FieldType::Boolean},
    {"ischeck", FieldType::Boolean},      {"ishot", FieldType::Boolean},
    {"opid", FieldType::Int32},           {"by_opname", FieldType::WideString},
};

QVariant sampleValue(FieldType type, int row, int col)
{
    static const QStringList words = {QStringLiteral("样品"), QStringLiteral("红色"), QStringLiteral("棉麻面料"),
                                      QStringLiteral("Sample"), QStringLiteral("深圳市南山区"), QStringLiteral("It's \"new\"")};
    if ((row + col) % 17 == 0)
        return {};   // some nulls
    const QDateTime base(QDate(2020, 1, 1), QTime(8, 0));
    switch (type) {
    case FieldType::Int32: return qint64(row * 7 + col);
    case FieldType::Int64: return qint64(row) * 100000007LL;
    case FieldType::Currency: case FieldType::Double: return (row % 1000) * 1.25 + col / 8.0;
    case FieldType::Date: return base.date().addDays(row % 1500);
    case FieldType::DateTime: case FieldType::DateTimeStamp: return base.addSecs(qint64(row) * 97 + col);
    case FieldType::Boolean: return (row + col) % 3 == 0;
    default: return words[(row + col) % words.size()] + QString::number(row);
    }
}

void buildTable(MemTable &table, int rows)
{
    for (const ColumnPlan &c : plan)
        table.addField({QString::fromLatin1(c.name), c.type, isStringType(c.type) ? 50 : 0});
    table.open();
    table.reserveRows(rows);
    for (int row = 0; row < rows; ++row) {
        std::vector<QVariant> values;
        for (int col = 0; col < int(plan.size()); ++col)
            values.push_back(sampleValue(plan[size_t(col)].type, row, col));
        table.appendLoadedRow(std::move(values));
    }
}

// Touches every value as a reader must: strings unescaped, numbers parsed.
size_t walk(od::value value)
{
    switch (value.type()) {
    case od::json_type::object: {
        size_t n = 0;
        for (auto field : value.get_object()) {
            n += field.unescaped_key().value().size();
            n += walk(field.value());
        }
        return n;
    }
    case od::json_type::array: {
        size_t n = 0;
        for (auto element : value.get_array())
            n += walk(element.value());
        return n;
    }
    case od::json_type::string: return value.get_string().value().size();
    case od::json_type::number: return size_t(value.get_double().value() != 0);
    case od::json_type::boolean: return size_t(value.get_bool().value());
    case od::json_type::null: return size_t(value.is_null().value());
    }
    return 0;
}

// The walk over bytes with the parser's padding behind them, on a parser kept from one walk to
// the next: what a reader that keeps its parser pays at the least.
size_t walkDocumentKept(const QByteArray &padded)
{
    static od::parser parser;
    od::document doc = parser.iterate(padded.constData(), size_t(padded.size()), size_t(padded.capacity()));
    size_t n = 0;
    for (auto field : doc.get_object()) {
        n += field.unescaped_key().value().size();
        n += walk(field.value());
    }
    return n;
}

QByteArray withPadding(const QByteArray &bytes)
{
    QByteArray padded;
    padded.reserve(bytes.size() + JsonPadding);
    padded.append(bytes);
    return padded;
}

// The reply of "AA_GetPackData/" as the server writes it (its Base64 unescaped), in a buffer with
// the room the HTTP client leaves behind a body of announced length.
QByteArray replyOf(const QByteArray &base64, int rows)
{
    return withPadding("{\"result\":[{\"msg\":\"\",\"datacontent\":\"" + base64 + "\",\"datapage\":\"1\",\"datacount\":\""
                       + QByteArray::number(rows) + "\"}]}");
}

// The client's path from a reply's bytes to a filled table.
bool loadReply(const QByteArray &reply, MemTable &target)
{
    const std::optional<JsonFields> fields = readReplyObject(reply);
    return fields && LoadDataContent(fields->jsonText(u"datacontent").value_or(QByteArrayView()), target);
}

qint64 statusKb(const char *name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(qsizetype(std::strlen(name))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The highest resident size reached while loading the reply, above the size before it, in
// bytes: on a thread of its own, so that it starts without kept parsers or buffers. Nothing when
// the system cannot reset its mark of the highest size.
std::optional<qint64> peakOfLoad(const QByteArray &reply, MemTable &target)
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        return std::nullopt;
    clear.close();
    const qint64 before = statusKb("VmRSS:");
    std::thread([&] { loadReply(reply, target); }).join();
    const qint64 peak = statusKb("VmHWM:");
    if (before < 0 || peak < 0)
        return std::nullopt;
    return (peak - before) * 1024;
}

// What a load leaves held on the thread that ran it (as a client's worker, which lives on): the
// resident memory after it, the loaded table's own among it, over what was resident before.
std::optional<qint64> heldAfterLoad(const QByteArray &reply, MemTable &target)
{
    const qint64 before = statusKb("VmRSS:");
    loadReply(reply, target);
    const qint64 after = statusKb("VmRSS:");
    if (before < 0 || after < 0)
        return std::nullopt;
    return (after - before) * 1024;
}

double elapsedMs(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

// Best of a few runs, in milliseconds.
double bestMs(const std::function<void()> &work)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i)
        best = std::min(best, elapsedMs(work));
    return best;
}

// Each piece of work's time in every round, the pieces taking turns within a round, so that a
// change in the machine's load falls on every piece alike. A first round untimed, so that the
// kept parser and buffer are kept ones in every timed round.
std::vector<std::vector<double>> roundsOf(const std::vector<std::function<void()>> &works)
{
    for (const std::function<void()> &work : works)
        work();
    std::vector<std::vector<double>> times(works.size());
    for (int round = 0; round < runs; ++round)
        for (size_t i = 0; i < works.size(); ++i)
            times[i].push_back(elapsedMs(works[i]));
    return times;
}

std::vector<double> sumsOf(const std::vector<double> &a, const std::vector<double> &b)
{
    std::vector<double> sums;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        sums.push_back(a[i] + b[i]);
    return sums;
}

void printTimes(const char *what, const std::vector<double> &times, const char *note = "")
{
    const Spread s = spreadOf(times);
    std::printf("%-24s %8.1f / %8.1f / %8.1f ms%s\n", what, s.min, s.median, s.max, note);
}

// The Base64 text of the reply's "datacontent", where it stands in the reply.
QByteArrayView base64In(const QByteArray &reply, const QByteArray &base64)
{
    return QByteArrayView(reply).sliced(reply.indexOf(base64.left(64)), base64.size());
}

#define MOX_TEXT(x) #x
#define MOX_NAME(x) MOX_TEXT(x)

// The kernels this side's on-demand walk runs: the library's, chosen at run time, for the
// structural pass and the strings; the one this file is compiled with for the rest.
std::string walkKernels()
{
    return std::string(simdjson::get_active_implementation()->name()) + " + " + MOX_NAME(SIMDJSON_BUILTIN_IMPLEMENTATION);
}

void benchSize(int rows)
{
    MemTable source;
    buildTable(source, rows);
    QByteArray json;
    const double writeMs = bestMs([&] { json = writeDataSetStream(source); });
    source.close();
    const QByteArray padded = withPadding(json);
    const QByteArray base64 = EncodeBase64(json);
    const QByteArray reply = replyOf(base64, rows);

    MemTable target;
    const std::optional<qint64> peak = peakOfLoad(reply, target);
    const qint64 tableBytes = target.memoryUsage();
    target.close();
    MemTable heldTarget;
    const std::optional<qint64> held = heldAfterLoad(reply, heldTarget);
    heldTarget.close();

    size_t walked = 0;
    QByteArray decoded;
    const QByteArrayView replyBase64 = base64In(reply, base64);
    const std::vector<std::vector<double>> times = roundsOf({
        [&] { walked = walkDocumentKept(padded); },
        [&] { DecodeJsonBase64Into(replyBase64, decoded); },
        [&] { loadReply(reply, target); },
        [&] { readReplyObject(reply); },
        [&] { readDataSetStream(padded, target); },
    });
    const std::vector<double> &keptWalk = times[0], &plainDecode = times[1], &replyLoad = times[2], &replyRead = times[3],
                              &stream = times[4];
    if (target.rowCount() != rows || walked == 0 || decoded != json) {
        std::fprintf(stderr, "load check failed: %d rows\n", target.rowCount());
        std::exit(1);
    }
    const std::vector<double> anchor = sumsOf(keptWalk, plainDecode);
    std::printf("\nrows x columns          %d x %d; %d rounds, min / median / max\n", rows, int(plan.size()), runs);
    std::printf("stream JSON             %.1f MB (%.0f bytes a row); reply %.1f MB\n", json.size() / 1e6,
                double(json.size()) / rows, reply.size() / 1e6);
    std::printf("write stream            %.1f ms (best)\n", writeMs);
    printTimes("simdjson walk, kept", keptWalk);
    printTimes("plain Base64 decode", plainDecode, "  (into a kept buffer)");
    printTimes("anchor: walk + decode", anchor);
    printTimes("reply bytes -> table", replyLoad);
    printTimes("  its readReplyObject", replyRead);
    printTimes("stream JSON -> table", stream, "  (readDataSetStream on the decoded JSON)");
    std::printf("table memory            %.1f MB (%.0f bytes a row)\n", tableBytes / 1e6, double(tableBytes) / rows);
    if (peak) {
        const double memoryRatio = double(*peak) / reply.size();
        std::printf("RATIO peak memory / reply    %.2f  (%.1f MB, the table's own %.1f MB among it; limit 2.00: %s)\n",
                    memoryRatio, *peak / 1e6, tableBytes / 1e6, memoryRatio <= 2 ? "met" : "NOT met");
    } else {
        std::printf("peak memory             not measured (no /proc/self/clear_refs)\n");
    }
    if (held) {
        const double heldRatio = double(*held) / tableBytes;
        std::printf("RATIO held after load / table %.2f  (%.1f MB; goal 1.30: %s)\n", heldRatio, *held / 1e6,
                    heldRatio <= 1.3 ? "met" : "NOT met");
    }
    const Spread ratio = spreadOf(ratiosOf(replyLoad, anchor));
    std::printf("RATIO reply load / (kept walk + plain decode) median %.2f (min %.2f, max %.2f)  limit 1.50: %s\n",
                ratio.median, ratio.min, ratio.max, ratio.median <= 1.5 ? "met" : "NOT met");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::max(1, atoi(argv[i])));
    if (sizes.empty())
        sizes = {10000, 100000};
    std::printf("simdjson kernels        walk %s, reader %s (structural pass and strings + navigation and numbers)\n",
                walkKernels().c_str(), dataSetReaderKernels().c_str());
    for (const int rows : sizes)
        benchSize(rows);
    return 0;
}
