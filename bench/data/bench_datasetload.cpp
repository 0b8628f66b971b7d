// Loads a payload of 100 000 rows x 30 columns into a MemTable and compares the
// time with simdjson on-demand merely walking every value of the same bytes, both
// with the same simdjson kernels.
//   bench_datasetload [rows]

#include "Base64.h"
#include "DataSetStream.h"

#include <simdjson.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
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

size_t walkDocument(const QByteArray &json)
{
    const simdjson::padded_string padded(std::string_view(json.constData(), size_t(json.size())));
    od::parser parser;
    od::document doc = parser.iterate(padded);
    size_t n = 0;
    for (auto field : doc.get_object()) {
        n += field.unescaped_key().value().size();
        n += walk(field.value());
    }
    return n;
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

// The best of each piece of work over a few rounds in which they take turns, so that a
// change in the machine's load falls on every piece alike.
std::vector<double> bestOfRounds(const std::vector<std::function<void()>> &works)
{
    std::vector<double> best(works.size(), 1e300);
    for (int round = 0; round < runs; ++round)
        for (size_t i = 0; i < works.size(); ++i)
            best[i] = std::min(best[i], elapsedMs(works[i]));
    return best;
}

#define MOX_TEXT(x) #x
#define MOX_NAME(x) MOX_TEXT(x)

// The kernels this side's on-demand walk runs: the library's, chosen at run time, for the
// structural pass and the strings; the one this file is compiled with for the rest.
std::string walkKernels()
{
    return std::string(simdjson::get_active_implementation()->name()) + " + " + MOX_NAME(SIMDJSON_BUILTIN_IMPLEMENTATION);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;

    MemTable source;
    buildTable(source, rows);
    QByteArray json;
    const double writeMs = bestMs([&] { json = writeDataSetStream(source); });
    MemTable serverPage;   // what the server writes for a page of 1 000 rows
    buildTable(serverPage, 1000);
    const double pageWriteMs = bestMs([&] { writeDataSetStream(serverPage); });
    const QString base64 = QString::fromLatin1(json.toBase64());

    size_t walked = 0;
    MemTable target;
    size_t decodedSize = 0;
    const std::vector<double> best = bestOfRounds({
        [&] { walked = walkDocument(json); },
        [&] { readDataSetStream(json, target); },
        [&] { LoadDataContent(base64, target); },
        [&] { decodedSize = size_t(DecodeBase64(base64).value_or(QByteArray()).size()); },
    });
    const double walkMs = best[0], loadMs = best[1], contentMs = best[2], decodeMs = best[3];

    if (target.rowCount() != rows || walked == 0) {
        std::fprintf(stderr, "load check failed: %d rows\n", target.rowCount());
        return 1;
    }
    std::printf("rows x columns          %d x %d\n", rows, int(plan.size()));
    std::printf("stream JSON             %.1f MB (%.0f bytes a row)\n", json.size() / 1e6, double(json.size()) / rows);
    std::printf("write stream            %.1f ms\n", writeMs);
    std::printf("write 1 000-row page    %.2f ms\n", pageWriteMs);
    std::printf("simdjson kernels        walk %s, reader %s (structural pass and strings + navigation and numbers)\n",
                walkKernels().c_str(), dataSetReaderKernels().c_str());
    std::printf("simdjson walk           %.1f ms\n", walkMs);
    std::printf("load into MemTable      %.1f ms\n", loadMs);
    std::printf("ratio load / walk       %.2f\n", loadMs / walkMs);
    std::printf("LoadDataContent (b64)   %.1f ms\n", contentMs);
    const double ratio = contentMs / walkMs;
    std::printf("RATIO content / walk    %.2f  (limit 1.30: %s)\n", ratio, ratio <= 1.3 ? "met" : "NOT met");
    std::printf("Base64 decode alone     %.1f ms (%.1f MB)\n", decodeMs, decodedSize / 1e6);
    std::printf("table memory            %.1f MB (%.0f bytes a row)\n", target.memoryUsage() / 1e6,
                double(target.memoryUsage()) / rows);
    return 0;
}
