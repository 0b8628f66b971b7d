// Writes that happen once: a new 500-line stock-in bill posted with its audit over HTTP to a local
// appserver with a new RequestGuid header (kept with its reply in the write's transaction), beside
// the same save without the header; the two take turns, each the best of its turns.

#include "BillLines.h"
#include "BillQueries.h"
#include "BillSaveRequest.h"
#include "JsonReply.h"
#include "LoginState.h"
#include "MemTable.h"
#include "Requests.h"
#include "RunningServer.h"
#include "ServerLogin.h"
#include "WriteOnce.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int BillLines = 500;
constexpr int Rounds = 20;

// Samples beside the demo's 300, so that the bill names each sample once.
void addBillSamples(AppServer &app)
{
    auto db = app.pool().acquire();
    db->run(QStringLiteral("INSERT INTO aa_goods (tablecode, name, goodsmodal, unitid, brandid, colorid, inprice, useflag) "
                           "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM n WHERE x<?) "
                           "SELECT 'Q'||x, '入库样品'||x, 'M-'||(x%9), 1+x%4, 1+x%3, 1+x%5, 10+x%50, 0 FROM n"),
            {BillLines});
}

// The frame's body of a new audited stock-in bill of BillLines lines; empty when the lines
// could not be read.
QByteArray newBillBody(HttpClient &client)
{
    MemTable samples, lines;
    PostGetPackData(samples, client, 0, QStringLiteral("v_aa_goodslist a"),
                    QStringLiteral("goodsid,tablecode,name,goodsmodal,by_goodsunit,by_goodsbrand,by_goodscolor,inprice"),
                    QStringLiteral("goodsid asc"), 1, QStringLiteral("a.useflag=0"));
    const BillKindNames names = BillKindNamesOf(0);
    PostGetPackData(lines, client, 0, names.detailView + QStringLiteral(" a"), QStringLiteral("*"),
                    names.detailKey + QStringLiteral(" asc"), 1, names.masterpk + QStringLiteral("=0"));
    if (!lines.isOpen() || samples.rowCount() < BillLines)
        return {};
    for (int row = 0; row < BillLines; ++row)
        AddSampleLine(lines, samples, row, 2, samples.value(row, u"inprice").toDouble());
    BillSave save;
    save.billKind = 0;
    save.header.billdate = QDate(2024, 5, 6);
    save.header.storeid = 1;
    save.header.inouttypeid = 1;
    save.header.totalqty = LinesSum(lines, "qty");
    save.header.totalamt = LinesSum(lines, "amt");
    save.passFlag = true;
    const std::optional<JsonObject> body = BillSaveBody(save, lines);
    return body ? body->toJson() : QByteArray();
}

// One save in ms; negative when the server did not save the bill.
double saveMs(HttpClient &client, const QByteArray &body, bool withRequestId)
{
    HttpHeaders headers{{"LoginGuid", LoginGuid.toUtf8()}};
    if (withRequestId)
        headers.push_back({"RequestGuid", NewRequestGuid().toUtf8()});
    QElapsedTimer t;
    t.start();
    const HttpResult result = client.post(BaseUrl + QStringLiteral("AA_EditBill/"), body, headers);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    const std::optional<JsonFields> reply = result.ok ? readReplyObject(result.body) : std::nullopt;
    if (!reply || reply->text(u"msg") != QString()) {
        std::printf("  save refused: %s\n", result.ok ? result.body.left(200).constData() : qPrintable(result.error));
        return -1;
    }
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication qt(argc, argv);
    RunningServer server;
    if (!server.isListening())
        return 1;
    addBillSamples(server.app());
    HttpClient client;
    BaseUrl = server.baseUrl();
    if (!LoginDemoOperator(client, 1)) {
        std::printf("login refused\n");
        return 1;
    }
    const QByteArray body = newBillBody(client);
    if (body.isEmpty()) {
        std::printf("the bill's lines could not be read\n");
        return 1;
    }
    // Turns alternate which save goes first, so that both meet the same load of the machine.
    double with = 1e300, without = 1e300;
    for (int round = 0; round < Rounds; ++round) {
        for (const bool withRequestId : {round % 2 == 0, round % 2 != 0}) {
            const double ms = saveMs(client, body, withRequestId);
            if (ms < 0)
                return 1;
            double &best = withRequestId ? with : without;
            best = std::min(best, ms);
        }
    }
    std::printf("%d-line bill saved with its audit over HTTP: with RequestGuid %8.2f ms   without %8.2f ms\n",
                BillLines, with, without);
    const double ratio = with / without;
    std::printf("RATIO 500-line bill save with / without request id %.3f limit 1.05 %s\n", ratio,
                ratio <= 1.05 ? "met" : "MISSED");
    return 0;
}
