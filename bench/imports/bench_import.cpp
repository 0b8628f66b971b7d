// A 10 000-row sample sheet imported as the wizard does it (the sheet read, then one
// "AA_InputData/" request per row, each under request ids of its own, pipelined on one
// connection over HTTP to a local appserver), beside the same server's database storing the same rows directly: one transaction per row with the same duplicate test,
// on a connection checkpointed as the server's are (by a thread of their own, none inline). The
// two take turns, each first in every other turn, each on rows of its own. Then the server's own work per row: the same requests
// of another sheet handed to it in process, without HTTP.
//   bench_import [rows]
#include "BenchSheet.h"
#include "BenchSpread.h"
#include "Database.h"
#include "ImportMapping.h"
#include "PinyinInitials.h"
#include "RunningServer.h"
#include "ServerLogin.h"
#include "Workbook.h"
#include "WriteOnce.h"
#include "WriteStep.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    RunningServer server(20);
    if (!server.isListening())
        return 1;
    BaseUrl = server.baseUrl();
    HttpClient client;
    if (!LoginDemoOperator(client, 1))
        return 1;

    constexpr int Turns = 4;
    constexpr double Goal = 3.0;
    WalCheckpointer checkpointer(server.app().settings().databasePath);
    Database db(server.app().settings().databasePath);
    checkpointer.take(db);
    const QDateTime now = QDateTime::currentDateTime();
    int failed = 0;
    std::vector<double> imports, directs;
    for (int turn = 0; turn < Turns; ++turn) {
        const QString sheetPath = server.folder() + QStringLiteral("/import%1.xlsx").arg(turn);
        if (!writeSampleSheet(sheetPath, rows, qPrintable(QStringLiteral("I%1").arg(turn))))
            return 1;
        const auto importSheet = [&] {
            const SheetTable sheet = SheetAsTable(Workbook::open(sheetPath).sheet(0));
            const QList<FieldMapping> mapping = AutoMapping(ImportFieldKeys(ImportKinds::Samples), sheet.columns);
            // Each row under request ids of its own, pipelined, as the wizard's write step sends them.
            std::vector<WriteIds> ids(size_t(sheet.recordCount()));
            PostPipelined(
                client, BaseUrl + "AA_InputData/", sheet.recordCount(), PipelinedRowWindow,
                [&](int i) {
                    const WriteAttempt attempt(ids[size_t(i)]);
                    return PreparePost("AA_InputData/",
                                       ImportRowBody(ImportKinds::Samples, i + 2, mapping, sheet.columns, sheet.record(i)));
                },
                [&](int i, const HttpResult &result) {
                    if (!ImportRowOutcome(i + 2, result).imported)
                        ++failed;
                });
        };
        const auto insertDirectly = [&] {
            for (int r = 1; r <= rows; ++r) {
                const QString code = QStringLiteral("D%1-").arg(turn) + QString::number(r).rightJustified(6, u'0');
                const QString name = QStringLiteral("导入样品") + QString::number(r);
                db.transaction([&] {
                    if (db.scalar(QStringLiteral("SELECT goodsid FROM aa_goods WHERE tablecode=? LIMIT 1"), {code}).isValid())
                        return;
                    db.run(QStringLiteral("INSERT INTO aa_goods (tablecode, name, namecode, goodsmodal, remark, inprice, maxstock, "
                                          "duserdef1, updatetime, updateopid, startdate, useflag) VALUES (?,?,?,?,?,?,?,?,?,1,?,0)"),
                           {code, name, PinyinInitials(name), QStringLiteral("M-%1").arg(r % 97), QStringLiteral("基准测试"),
                            10.5 + r % 13, double(r % 50), QDate(1899, 12, 30).addDays(45000 + r % 400).toString(Qt::ISODate),
                            now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), now.date().toString(Qt::ISODate)});
                });
            }
        };
        // Each side first in every other turn: neither always meets a file the other has grown.
        if (turn % 2 == 0) {
            imports.push_back(bestMs(1, importSheet));
            directs.push_back(bestMs(1, insertDirectly));
        } else {
            directs.push_back(bestMs(1, insertDirectly));
            imports.push_back(bestMs(1, importSheet));
        }
    }
    const std::vector<double> ratios = ratiosOf(imports, directs);

    const QString otherSheetPath = server.folder() + QStringLiteral("/import-in-process.xlsx");
    if (!writeSampleSheet(otherSheetPath, rows, "P"))
        return 1;
    const SheetTable otherSheet = SheetAsTable(Workbook::open(otherSheetPath).sheet(0));
    const QList<FieldMapping> otherMapping = AutoMapping(ImportFieldKeys(ImportKinds::Samples), otherSheet.columns);
    std::vector<QByteArray> bodies;
    for (int i = 0; i < otherSheet.recordCount(); ++i)
        bodies.push_back(ImportRowBody(ImportKinds::Samples, i + 2, otherMapping, otherSheet.columns, otherSheet.record(i)).toJson());
    const ServerSettings &settings = server.app().settings();
    const RequestHeaders headers{LoginGuid, QString(), settings.dsAuthUser, settings.dsAuthPassword, QStringLiteral("127.0.0.1")};
    int refusedInProcess = 0;
    const double inProcessMs = bestMs(1, [&] {
        for (const QByteArray &body : bodies)
            refusedInProcess += server.app().handle(QStringLiteral("AA_InputData"), body, headers) != "{\"result\":[{\"msg\":\"\"}]}";
    });

    const auto [importMin, importMedian, importMax] = spreadOf(imports);
    const auto [directMin, directMedian, directMax] = spreadOf(directs);
    const auto [ratioMin, ratioMedian, ratioMax] = spreadOf(ratios);
    std::printf("rows                        %d a turn, %d turns (%d refused); min / median / max\n", rows, Turns, failed);
    std::printf("import end to end           %.0f / %.0f / %.0f ms, %.0f rows/s at the median\n", importMin, importMedian,
                importMax, rows / (importMedian / 1000));
    std::printf("direct inserts              %.0f / %.0f / %.0f ms, %.0f rows/s at the median\n", directMin, directMedian,
                directMax, rows / (directMedian / 1000));
    std::printf("server in process           %.0f ms, %.0f rows/s (%d refused)\n", inProcessMs, rows / (inProcessMs / 1000),
                refusedInProcess);
    std::printf("RATIO import / direct       %.2f (min %.2f, max %.2f)  goal %.2f or less: %s\n", ratioMedian, ratioMin, ratioMax,
                Goal, ratioMedian <= Goal ? "met" : "NOT met");
    return failed == 0 && refusedInProcess == 0 ? 0 : 1;
}
