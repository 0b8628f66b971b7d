/*
 * Drives the request builders against a local CaptureServer, which records each HTTP request and
 * answers with a set body, a table keyed by action, or not at all. The builders read BaseUrl and
 * the login globals set in init(), so every test first points BaseUrl at its own server through
 * pointAt(). The tests pin down the exact JSON body and headers of each action, the preset texts
 * returned when the transport or the reply fails, and when an insert or update reads its rows back
 * through AA_GetPackData. They also check how a pack-data reply fills a MemTable and how WriteIds
 * and WriteAttempt give write requests stable ids.
 */
#include "CaptureServer.h"
#include "DataSetStream.h"
#include "LoginState.h"
#include "MemTable.h"
#include "Requests.h"
#include "WriteOnce.h"

#include <QTest>
#include <QUuid>

#include <functional>

namespace {

// Each request targets this path followed by the action name, and byAction strips the path again
// to find the action.
const QByteArray ServerPath = "/ROVAro/5.1/TServerMethods1/";
// A reply whose first result object has an empty msg, which the builders treat as success.
const QByteArray Success = R"({"result":[{"msg":""}]})";

using Call = std::function<QString(HttpClient &)>;

// Sums up the table and the returned counts in one line so that a single comparison checks both;
// every failed pack-data read must give open=0 rows=0 page=0 count=0.
QString countsText(const MemTable &table, PackDataCounts counts)
{
    return QStringLiteral("open=%1 rows=%2 page=%3 count=%4")
        .arg(table.isOpen())
        .arg(table.rowCount())
        .arg(counts.PackDataPage)
        .arg(counts.PackDataCount);
}

// A table holding one row, so that a call that should close it visibly does.
void fillWithOneRow(MemTable &table)
{
    table.clearFields();
    table.addField({QStringLiteral("goodsid"), FieldType::Int32});
    table.open();
    table.appendLoadedRow({QVariant(qint64(1))});
}

// Base64 of a data-set stream with the rows (1, "样品A") and (2, "B/2").
QByteArray twoRowsContent()
{
    // The rows are packed with dataSetToBase64, so the payload uses the same stream format that
    // the client reads back; the non-ASCII name and the slash check that text comes through the
    // round trip intact.
    MemTable rows;
    rows.addField({QStringLiteral("goodsid"), FieldType::Int32});
    rows.addField({QStringLiteral("name"), FieldType::WideString, 50});
    rows.open();
    rows.appendLoadedRow({QVariant(qint64(1)), QVariant(QStringLiteral("样品A"))});
    rows.appendLoadedRow({QVariant(qint64(2)), QVariant(QStringLiteral("B/2"))});
    return dataSetToBase64(rows).toLatin1();
}

QByteArray reply(const QByteArray &members)
{
    // Wraps members in the first object of the result array, the reply shape the builders read;
    // reply({}) gives an object with no keys at all.
    return R"({"result":[{)" + members + "}]}";
}

// Answers each action from the table; anything else gets an empty reply object.
CaptureServer::Responder byAction(const QMap<QByteArray, QByteArray> &replies)
{
    // The table is captured by value because the returned responder outlives this call.
    return [replies](const CapturedRequest &request) {
        // The action is the target minus ServerPath, trailing slash included, so table keys are
        // written as "AA_Insert1/"; any other action gets status 200 with an object that lacks
        // msg.
        const QByteArray action = request.target.mid(ServerPath.size());
        return CaptureServer::httpResponse(200, replies.value(action, reply({})));
    };
}

} // namespace

// Needed so that std::function calls can be stored in a QTest data column.
Q_DECLARE_METATYPE(Call)

class TestShellRequests : public QObject {
    Q_OBJECT
private slots:
    void init();
    void commonBodyStartsWithLogin();
    void sendsExactWireForm_data();
    void sendsExactWireForm();
    void failuresGivePresets_data();
    void failuresGivePresets();
    void insertRereadsOnlyWithNewId_data();
    void insertRereadsOnlyWithNewId();
    void updateRereadsOnlyOnSuccess_data();
    void updateRereadsOnlyOnSuccess();
    void writeAttemptsKeepIdsForTheSameWork();
    void attemptTellsUnansweredFromUnreached_data();
    void attemptTellsUnansweredFromUnreached();
    void packDataLoadsRowsAndCounts();
    void brokenPackDataLeavesTargetClosed_data();
    void brokenPackDataLeavesTargetClosed();

private:
    // BaseUrl is a global read by every builder; it must end with ServerPath so that targets come
    // out as ServerPath plus the action.
    void pointAt(const CaptureServer &server) { BaseUrl = server.url() + QString::fromLatin1(ServerPath); }
};

// QTest runs init before every test function, so each one starts from the account, operator,
// session id, client address and machine text that the expected bodies and headers are written
// against.
void TestShellRequests::init()
{
    AccountId = 3;
    OpId = 7;
    OpName = QStringLiteral("张三");
    LoginGuid = QStringLiteral("{1B4E28BA-2FA1-11D2-883F-0016D3CCA427}");
    ClientIp = QStringLiteral("192.168.1.5:6051");
    ClientMachine = QStringLiteral("PCdesk/00-11");
}

void TestShellRequests::commonBodyStartsWithLogin()
{
    // Keys keep the order in which they were added rather than being sorted, and the numeric ids
    // are sent as strings.
    QCOMPARE(CommonBody().toJson(), QByteArray(R"({"loginflag":"0","accountid":"3","opid":"7"})"));
}

void TestShellRequests::sendsExactWireForm_data()
{
    QTest::addColumn<Call>("call");
    QTest::addColumn<QByteArray>("action");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("result");

    const QByteArray login = R"({"loginflag":"0","accountid":"3","opid":"7",)";
    QTest::newRow("PostDelete1")
        << Call([](HttpClient &c) { return PostDelete1(c, "aa_goods", "name='样品/A'"); }) << QByteArray("AA_Delete1/")
        << login + R"("tbname":"aa_goods","condition":"name='\u6837\u54C1\/A'"})" << Success << "";
    // The refusal message becomes the call's result; the server's escapes use lower-case hex,
    // which must decode as well.
    QTest::newRow("PostDelete1 refused")
        << Call([](HttpClient &c) { return PostDelete1(c, "aa_goods", "goodsid=5"); }) << QByteArray("AA_Delete1/")
        << login + R"("tbname":"aa_goods","condition":"goodsid=5"})"
        << reply(R"("msg":"\u5df2\u5ba1\u6838")") << "已审核";
    // The view name and key field are used only for a reread, and reread 0 does not ask for one,
    // so neither appears in the body.
    QTest::newRow("PostUpdate1")
        << Call([](HttpClient &c) {
               MemTable target;
               return PostUpdate1(0, target, c, "aa_goods", "name='新'", "goodsid=5", "goodsid=0", "goodsid=5",
                                  "v_aa_goods", "goodsid");
           })
        << QByteArray("AA_Update1/")
        << login + R"("tbname":"aa_goods","fldcontent":"name='\u65B0'","checkid":"goodsid=5","checkfld":"goodsid=0","condition":"goodsid=5"})"
        << Success << "";
    // The reply carries a new id of 12, but with reread 0 no AA_GetPackData may follow, which the
    // single-request check in sendsExactWireForm enforces.
    QTest::newRow("PostInsert1")
        << Call([](HttpClient &c) {
               MemTable target;
               return PostInsert1(0, target, c, "aa_goods", "code,name", "'A1','样'", "code='A1'", "编号", "goodsid",
                                  1, 2, 0, "v_aa_goods");
           })
        << QByteArray("AA_Insert1/")
        << login + R"("tbname":"aa_goods","fldname":"code,name","fldcontent":"'A1','\u6837'","condition":"code='A1'","repeat":"\u7F16\u53F7","tbid":"goodsid","billflag":"1","billid":"2","referbillid":"0"})"
        << reply(R"("msg":"","mytbid":"12")") << "";
    QTest::newRow("PostYesNoDelBill")
        << Call([](HttpClient &c) { return PostYesNoDelBill(c, 1, 2, 0, 15); }) << QByteArray("AA_YesNoDelBill/")
        << login + R"("modalflag":"1","proflag":"2","billflag":"0","tbid":"15"})" << Success << "";
    // The password call builds its own body instead of the common prefix: no opid key, both
    // operator ids come out as 7, and the operator name goes last.
    QTest::newRow("PostLoginPwd")
        << Call([](HttpClient &c) { return PostLoginPwd(c, 2, "old\"1", "新/pwd", 7); }) << QByteArray("XT_LoginPWD/")
        << QByteArray(R"({"loginflag":"0","accountid":"3","editflag":"2","oldpwd":"old\"1","newpwd":"\u65B0\/pwd","oldopid":"7","newopid":"7","op":"\u5F20\u4E09"})")
        << Success << "";
    // The login record takes its guid, client address and machine text from the globals set in
    // init(), with loginstatus -1 and an empty pwd; it returns nothing and its reply is not
    // parsed, so the answer need not be JSON.
    QTest::newRow("PostLoginRecord")
        << Call([](HttpClient &c) {
               PostLoginRecord(c);
               return QString();
           })
        << QByteArray("XT_LoginUser/")
        << QByteArray(R"({"loginflag":"0","accountid":"3","loginguid":"{1B4E28BA-2FA1-11D2-883F-0016D3CCA427}","loginstatus":"-1","oldopid":"7","newopid":"7","pwd":"","loginclt":"192.168.1.5:6051","loginmachine":"PCdesk\/00-11"})")
        << QByteArray("not read") << "";
    // An empty datacontent counts as a failed read: the one-row target ends up closed and both
    // counts are 0, even though the reply gave page 3 and count 40.
    QTest::newRow("PostGetPackData, empty datacontent")
        << Call([](HttpClient &c) {
               MemTable target;
               fillWithOneRow(target);
               const PackDataCounts counts =
                   PostGetPackData(target, c, 1, "v_aa_goodslist a", "a.goodsid,a.name", "goodsid asc", 2, "1=1 and a.name like '%样%'");
               return countsText(target, counts);
           })
        << QByteArray("AA_GetPackData/")
        << login + R"("flag":"1","tablename":"v_aa_goodslist a","fldname":"a.goodsid,a.name","sort":"goodsid asc","curpage":"2","condition":"1=1 and a.name like '%\u6837%'"})"
        << reply(R"("msg":"","datacontent":"","datapage":"3","datacount":"40")") << "open=0 rows=0 page=0 count=0";
}

// Each call must make exactly one request, so any reread or retry fails the size check.
void TestShellRequests::sendsExactWireForm()
{
    QFETCH(Call, call);
    QFETCH(QByteArray, action);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, answer);
    QFETCH(QString, result);

    CaptureServer server;
    server.answerAll(answer);
    pointAt(server);
    HttpClient client;
    QCOMPARE(call(client), result);

    const auto requests = server.requests();
    QCOMPARE(requests.size(), size_t(1));
    const CapturedRequest &request = requests[0];
    QCOMPARE(request.method + ' ' + request.target, "POST " + ServerPath + action);
    QCOMPARE(request.body, body);
    // An empty afterBody shows that Content-Length was exact and nothing trails the body.
    QCOMPARE(request.afterBody, QByteArray());
    QCOMPARE(request.header("Content-Length"), QByteArray::number(body.size()));
    QCOMPARE(request.header("LoginGuid"), LoginGuid.toUtf8());
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json;UTF-8;"));
    // The headers are compared as literal bytes, including the trailing semicolon of the content
    // type.
    QCOMPARE(request.header("User-Agent"), QByteArray("Embarcadero URI Client/1.0"));
    // No Expect header may be sent, so the body goes out without waiting for a 100-continue reply.
    QCOMPARE(request.headerCount("Expect"), 0);
    // Writes carry an id of their own beside the session's; reads do not.
    QCOMPARE(request.headerCount("RequestGuid"), IsWriteAction(QString::fromLatin1(action)) ? 1 : 0);
    if (IsWriteAction(QString::fromLatin1(action)))
        QVERIFY(!QUuid::fromString(QString::fromLatin1(request.header("RequestGuid"))).isNull());
}

// Every row must make each builder return its own preset failure text, or the unknown-outcome text
// in the time-out row; only the last row's reply parses, and its missing msg still makes every
// builder fail.
void TestShellRequests::failuresGivePresets_data()
{
    QTest::addColumn<int>("serverMode");   // 0 answers, 1 never answers, 2 nothing listens
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("replyRead");   // PostJson still hands back element 0
    QTest::newRow("closed port") << 2 << QByteArray() << false;
    QTest::newRow("time-out") << 1 << QByteArray() << false;   // the writes' outcome is unknown
    QTest::newRow("HTML error page") << 0 << QByteArray("<html><body>500 Internal Server Error</body></html>") << false;
    QTest::newRow("broken JSON") << 0 << QByteArray(R"({"result":[{"msg":"","mytbid":"12","datacontent":"")") << false;
    QTest::newRow("array reply") << 0 << QByteArray(R"([{"msg":""}])") << false;
    QTest::newRow("first member not an array") << 0 << QByteArray(R"({"result":{"msg":""}})") << false;
    QTest::newRow("empty array") << 0 << QByteArray(R"({"result":[]})") << false;
    QTest::newRow("element 0 not an object") << 0 << QByteArray(R"({"result":["",{"msg":""}]})") << false;
    QTest::newRow("keys missing") << 0 << reply(R"("message":"")") << true;
}

void TestShellRequests::failuresGivePresets()
{
    QFETCH(int, serverMode);
    QFETCH(QByteArray, answer);
    QFETCH(bool, replyRead);
    CaptureServer server;
    if (serverMode == 1)
        server.answerNever();
    else
        server.answerAll(answer, "text/html", 500);
    pointAt(server);
    if (serverMode == 2)
        BaseUrl = QStringLiteral("http://127.0.0.1:%1").arg(CaptureServer::closedPort()) + QString::fromLatin1(ServerPath);
    HttpClient client;
    // Short only where the server never answers: each of the requests below waits it out.
    client.setResponseTimeout(serverMode == 1 ? 50 : 5000);

    // After a time-out the request may have reached the server, so each call reports
    // UnknownOutcomeText; a refused connection or a bad reply gives each call's own text instead.
    const auto preset = [serverMode](const char *text) {
        return serverMode == 1 ? UnknownOutcomeText : QString::fromUtf8(text);
    };
    MemTable target;
    fillWithOneRow(target);
    // reread 1 is asked for, but no reread may follow a failed reply, so the one-row target stays
    // open until PostGetPackData closes it.
    QCOMPARE(PostInsert1(1, target, client, "t", "a", "1", "1=0", "r", "tid", 0, 0, 0, "v_t"), preset("保存失败！"));
    QCOMPARE(PostUpdate1(1, target, client, "t", "a=1", "tid=1", "tid=0", "tid=1", "v_t", "tid"), preset("保存失败！"));
    QVERIFY(target.isOpen());   // neither reread anything
    QCOMPARE(PostDelete1(client, "t", "tid=1"), preset("删除失败！"));
    QCOMPARE(PostYesNoDelBill(client, 1, 0, 0, 1), preset("操作失败！"));
    // Edit flags 0 and 1 share the reset preset, while flag 2 has the change-password preset.
    QCOMPARE(PostLoginPwd(client, 0, "a", "b", 7), preset("重置密码失败！"));
    QCOMPARE(PostLoginPwd(client, 1, "a", "b", 8), preset("重置密码失败！"));
    QCOMPARE(PostLoginPwd(client, 2, "a", "b", 7), preset("修改密码失败！"));
    PostLoginRecord(client);
    const PackDataCounts counts = PostGetPackData(target, client, 1, "t", "*", "tid asc", 1, "1=1");
    QCOMPARE(countsText(target, counts), QStringLiteral("open=0 rows=0 page=0 count=0"));
    // The server answers with status 500 and a text/html type, yet the keys-missing row still
    // parses, so only the reply's shape decides has_value().
    QCOMPARE(PostJson(client, "AA_Delete1/", CommonBody()).has_value(), replyRead);
}

// A reread needs reread 1, a msg key and a mytbid that reads as a number other than 0, either as a
// string or as a JSON number. A non-empty msg next to a good id is returned as a notice, and the
// reread still runs. Without msg the preset failure text wins even when an id is present.
void TestShellRequests::insertRereadsOnlyWithNewId_data()
{
    QTest::addColumn<int>("reread");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("readBack");
    QTest::newRow("new id") << 1 << reply(R"("msg":"","mytbid":"12")") << "" << true;
    QTest::newRow("new id with a notice") << 1 << reply(R"("msg":"编号已调整","mytbid":12)") << "编号已调整" << true;
    QTest::newRow("new id, no reread asked") << 0 << reply(R"("msg":"","mytbid":"12")") << "" << false;
    QTest::newRow("id 0") << 1 << reply(R"("msg":"","mytbid":"0")") << "" << false;
    QTest::newRow("msg without id") << 1 << reply(R"("msg":"重复")") << "重复" << false;
    QTest::newRow("id not a number") << 1 << reply(R"("msg":"","mytbid":"x")") << "" << false;
    QTest::newRow("id without msg") << 1 << reply(R"("mytbid":"12")") << "保存失败！" << false;
}

void TestShellRequests::insertRereadsOnlyWithNewId()
{
    QFETCH(int, reread);
    QFETCH(QByteArray, answer);
    QFETCH(QString, result);
    QFETCH(bool, readBack);
    // AA_GetPackData answers with the two stored rows, so a reread shows up both as two rows in
    // target and as a second request.
    const QByteArray storedRows = reply(R"("datacontent":")" + twoRowsContent() + R"(","datapage":"1","datacount":"2")");
    CaptureServer server;
    server.setResponder(byAction({{"AA_Insert1/", answer}, {"AA_GetPackData/", storedRows}}));
    pointAt(server);
    HttpClient client;
    MemTable target;
    QCOMPARE(PostInsert1(reread, target, client, "aa_goods", "code", "'A1'", "code='A1'", "编号", "goodsid", 0, 0, 0,
                         "v_aa_goods"),
             result);
    QCOMPARE(target.rowCount(), readBack ? 2 : 0);
    const auto requests = server.requests();
    QCOMPARE(requests.size(), size_t(readBack ? 2 : 1));
    if (readBack) {
        QCOMPARE(requests[1].target, ServerPath + "AA_GetPackData/");
        // The reread asks view v_aa_goods for all fields on page 1, sorted by the tbid field, with
        // a condition built from that field and the returned id 12.
        QCOMPARE(requests[1].body,
                 QByteArray(R"({"loginflag":"0","accountid":"3","opid":"7","flag":"0","tablename":"v_aa_goods","fldname":"*","sort":"goodsid asc","curpage":"1","condition":"goodsid=12"})"));
    }
}

// The update rereads only when asked and when the reply's msg is empty; a refusal message is
// returned and nothing is read.
void TestShellRequests::updateRereadsOnlyOnSuccess_data()
{
    QTest::addColumn<int>("reread");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("readBack");
    QTest::newRow("saved") << 1 << Success << "" << true;
    QTest::newRow("saved, no reread asked") << 0 << Success << "" << false;
    QTest::newRow("refused") << 1 << reply(R"("msg":"名称重复")") << "名称重复" << false;
}

void TestShellRequests::updateRereadsOnlyOnSuccess()
{
    QFETCH(int, reread);
    QFETCH(QByteArray, answer);
    QFETCH(QString, result);
    QFETCH(bool, readBack);
    const QByteArray storedRows = reply(R"("datacontent":")" + twoRowsContent() + R"(","datapage":"1","datacount":"2")");
    CaptureServer server;
    server.setResponder(byAction({{"AA_Update1/", answer}, {"AA_GetPackData/", storedRows}}));
    pointAt(server);
    HttpClient client;
    MemTable target;
    QCOMPARE(PostUpdate1(reread, target, client, "aa_goods", "name='x'", "goodsid=5", "goodsid=0",
                         "goodsid in (5,6)", "v_aa_goods", "goodsid"),
             result);
    QCOMPARE(target.rowCount(), readBack ? 2 : 0);
    const auto requests = server.requests();
    QCOMPARE(requests.size(), size_t(readBack ? 2 : 1));
    if (readBack)
        QCOMPARE(requests[1].body,
                 QByteArray(R"j({"loginflag":"0","accountid":"3","opid":"7","flag":"0","tablename":"v_aa_goods","fldname":"*","sort":"goodsid asc","curpage":"1","condition":"goodsid in (5,6)"})j"));
}

// The ids each write of an attempt was sent with, in order.
QList<QByteArray> sentIds(const CaptureServer &server, size_t from)
{
    // A request without the RequestGuid header gives an empty entry, which is how reads appear in
    // the list.
    QList<QByteArray> ids;
    const auto requests = server.requests();
    for (size_t i = from; i < requests.size(); ++i)
        ids << requests[i].header("RequestGuid");
    return ids;
}

// Each attempt is a scope that holds a WriteAttempt over the shared WriteIds. The assertions set
// when an id is reused: the same work at the same position keeps its id, and a write whose body
// changes gets a new one. A Repeat attempt, or an attempt with a matching work key, resends the
// stored ids and the first bytes whatever the new call builds. forget() drops everything stored.
void TestShellRequests::writeAttemptsKeepIdsForTheSameWork()
{
    CaptureServer server;
    server.answerAll(Success);
    pointAt(server);
    HttpClient client;
    MemTable unused;
    WriteIds ids;
    // One attempt: a delete of a, a read (no id, no place in the order), a delete of b.
    const auto attempt = [&](const QString &second, WriteAttempt::Kind kind = WriteAttempt::Kind::Attempt,
                             const QByteArray &work = {}) {
        // The request count taken before the attempt marks where its requests start in the
        // server's log.
        const size_t before = server.requests().size();
        const WriteAttempt running(ids, kind, {}, work);
        PostDelete1(client, "t", "tid=1");
        PostGetPackData(unused, client, 0, "t", "*", "tid asc", 1, "1=1");
        PostDelete1(client, "t", second);
        return sentIds(server, before);
    };

    const QList<QByteArray> first = attempt("tid=2");
    QCOMPARE(first.size(), qsizetype(3));
    QVERIFY(first[1].isEmpty());
    // The two writes get ids of their own, and the ids differ within one attempt.
    QVERIFY(!first[0].isEmpty() && !first[2].isEmpty() && first[0] != first[2]);
    QCOMPARE(attempt("tid=2"), first);                        // the same work again
    const QList<QByteArray> changed = attempt("tid=3");       // its second write changed
    QCOMPARE(changed[0], first[0]);
    QVERIFY(changed[2] != first[2]);
    const auto lastBody = [&] { return server.requests().back().body; };
    const QByteArray changedBody = lastBody();
    QCOMPARE(attempt("tid=4", WriteAttempt::Kind::Repeat), changed);   // a repeat keeps them whatever it builds
    QCOMPARE(lastBody(), changedBody);                                 // and sends the first bytes again
    const QList<QByteArray> keyed = attempt("tid=5", WriteAttempt::Kind::Attempt, "form");
    const QByteArray keyedBody = lastBody();
    QCOMPARE(attempt("tid=6", WriteAttempt::Kind::Attempt, "form"), keyed);   // the key, not the body, says it
    QCOMPARE(lastBody(), keyedBody);
    // After forget() the same key and body get new ids, so stored ids last only until they are
    // forgotten.
    ids.forget();
    const QList<QByteArray> fresh = attempt("tid=6", WriteAttempt::Kind::Attempt, "form");
    QVERIFY(fresh[0] != keyed[0] && fresh[2] != keyed[2]);

    // Outside an attempt every write is new work, and is warned of: every write of the client
    // goes through the write step.
    const QRegularExpression stray(QStringLiteral("^The write AA_Delete1/ was sent outside a write step"));
    // One ignoreMessage is needed per expected warning, since each of the two stray writes must
    // log it once.
    QTest::ignoreMessage(QtWarningMsg, stray);
    QTest::ignoreMessage(QtWarningMsg, stray);
    const size_t before = server.requests().size();
    PostDelete1(client, "t", "tid=1");
    PostDelete1(client, "t", "tid=1");
    const QList<QByteArray> loose = sentIds(server, before);
    // Two identical writes outside an attempt still get different ids.
    QVERIFY(!loose[0].isEmpty() && loose[0] != loose[1]);
}

void TestShellRequests::attemptTellsUnansweredFromUnreached_data()
{
    QTest::addColumn<int>("serverMode");   // 0 answers, 1 never answers, 2 nothing listens
    QTest::addColumn<bool>("unanswered");
    QTest::addColumn<bool>("answered");
    QTest::newRow("answered") << 0 << false << true;
    QTest::newRow("sent, no answer in time") << 1 << true << false;
    QTest::newRow("connection refused") << 2 << false << false;
}

// A write that was sent but not answered in time counts as unanswered and returns
// UnknownOutcomeText; a refused connection never reached the server, so it is neither answered nor
// unanswered and returns the ordinary preset.
void TestShellRequests::attemptTellsUnansweredFromUnreached()
{
    QFETCH(int, serverMode);
    QFETCH(bool, unanswered);
    QFETCH(bool, answered);
    CaptureServer server;
    if (serverMode == 1)
        server.answerNever();
    else
        server.answerAll(Success);
    pointAt(server);
    if (serverMode == 2)
        BaseUrl = QStringLiteral("http://127.0.0.1:%1").arg(CaptureServer::closedPort()) + QString::fromLatin1(ServerPath);
    HttpClient client;
    client.setResponseTimeout(serverMode == 1 ? 50 : 5000);
    WriteIds ids;
    // The attempt built from ids alone records whether the one write made while it lives was
    // answered.
    const WriteAttempt attempt(ids);
    const QString result = PostYesNoDelBill(client, 1, 0, 0, 1);
    QCOMPARE(attempt.unanswered(), unanswered);
    QCOMPARE(attempt.answered(), answered);
    QCOMPARE(result, serverMode == 0 ? QString() : unanswered ? UnknownOutcomeText : QStringLiteral("操作失败！"));
}

// The reply's two rows replace the row from fillWithOneRow, the page and count come from datapage
// and datacount, the cursor rests on row 0, and loaded rows are Unchanged rather than pending
// edits.
void TestShellRequests::packDataLoadsRowsAndCounts()
{
    CaptureServer server;
    server.answerAll(reply(R"("msg":"","datacontent":")" + twoRowsContent() + R"(","datapage":"2","datacount":"25")"));
    pointAt(server);
    HttpClient client;
    MemTable target;
    fillWithOneRow(target);
    const PackDataCounts counts = PostGetPackData(target, client, 1, "v_aa_goods", "*", "goodsid asc", 1, "1=1");
    QCOMPARE(countsText(target, counts), QStringLiteral("open=1 rows=2 page=2 count=25"));
    QCOMPARE(target.recNo(), 0);
    QCOMPARE(target.fieldText(u"name"), QStringLiteral("样品A"));
    QCOMPARE(target.value(1, u"name").toString(), QStringLiteral("B/2"));
    QCOMPARE(target.rowState(0), RowState::Unchanged);
}

// Each row breaks one part of an otherwise good reply; any broken part, even broken counts next to
// a valid payload, must leave target closed with zero counts rather than half loaded.
void TestShellRequests::brokenPackDataLeavesTargetClosed_data()
{
    QTest::addColumn<QByteArray>("members");   // $ stands for a valid payload
    QTest::newRow("datacontent missing") << QByteArray(R"("msg":"","datapage":"1","datacount":"2")");
    QTest::newRow("not Base64") << QByteArray(R"("datacontent":"@@@ not base64 @@@","datapage":"1","datacount":"2")");
    QTest::newRow("not a data-set stream") << QByteArray(R"("datacontent":"aGVsbG8gd29ybGQ=","datapage":"1","datacount":"2")");
    QTest::newRow("page not a number") << QByteArray(R"("datacontent":"$","datapage":"x","datacount":"2")");
    QTest::newRow("count missing") << QByteArray(R"("datacontent":"$","datapage":"1")");
}

void TestShellRequests::brokenPackDataLeavesTargetClosed()
{
    QFETCH(QByteArray, members);
    CaptureServer server;
    // replace changes members in place, putting the real Base64 payload where the $ was.
    server.answerAll(reply(members.replace("$", twoRowsContent())));
    pointAt(server);
    HttpClient client;
    MemTable target;
    fillWithOneRow(target);
    const PackDataCounts counts = PostGetPackData(target, client, 1, "v_aa_goods", "*", "goodsid asc", 1, "1=1");
    QCOMPARE(countsText(target, counts), QStringLiteral("open=0 rows=0 page=0 count=0"));
}

QTEST_GUILESS_MAIN(TestShellRequests)
#include "tst_Requests.moc"
