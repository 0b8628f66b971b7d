// Fragments a hostile client might send, against a real appserver: chains and
// nestings far beyond anything the client builds are refused with a message,
// the server keeps answering, and the long conditions the client does build
// (batch prints, 64 levels of parentheses) run end to end.

#include "LoginState.h"
#include "Requests.h"
#include "RunningServer.h"
#include "ServerLogin.h"

#include <QUuid>
#include <QtTest>

namespace {

constexpr int AdminId = 1;

// text, then separator + text, count times in all.
QString repeated(const QString &text, const QString &separator, int count)
{
    QStringList parts;
    for (int i = 0; i < count; ++i)
        parts.append(text);
    return parts.join(separator);
}

// count levels of open + inner + close around one another, innermost last.
QString nested(const QString &open, const QString &inner, const QString &close, int count)
{
    return open.repeated(count) + inner + close.repeated(count);
}

// The ids 1..count as "a.goodsid=1 or a.goodsid=2 ...", the batch print's form.
QString goodsIdsJoinedByOr(int count)
{
    QStringList terms;
    for (int id = 1; id <= count; ++id)
        terms.append(QStringLiteral(" a.goodsid=%1").arg(id));
    return terms.join(QStringLiteral(" or"));
}

// Levels that alternate or/and, each needing its parentheses; true for goodsid 1 only.
QString alternatingLevels(int levels)
{
    QString text = QStringLiteral("a.goodsid=1");
    for (int i = 0; i < levels; ++i)
        text = (i % 2 ? QStringLiteral("a.goodsid>0 and (%1)") : QStringLiteral("a.goodsid<0 or (%1)")).arg(text);
    return text;
}

}  // namespace

class TestServerHostileInput : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void deepFragmentsOfEveryKind_data();
    void deepFragmentsOfEveryKind();
    void longConditionsRunEndToEnd_data();
    void longConditionsRunEndToEnd();
    void nestingLimit_data();
    void nestingLimit();
    void topBeyondItsRangeIsRefused();

private:
    bool login();
    QString messageOf(const QString &action, const JsonObject &body);
    JsonObject packDataBody(const QString &fields, const QString &sort, const QString &condition);
    int goodsCount(const QString &condition);
    void verifyServerAnswers();

    std::unique_ptr<RunningServer> server_;
    HttpClient client_;
};

void TestServerHostileInput::initTestCase()
{
    server_ = std::make_unique<RunningServer>(20);
    // If initTestCase fails here, QtTest skips every test function, so no row runs against a
    // server that never started listening.
    QVERIFY(server_->isListening());
    BaseUrl = server_->baseUrl();
    QVERIFY(login());
}

bool TestServerHostileInput::login()
{
    return LoginDemoOperator(client_, AdminId);
}

// The reply's "msg"; a null string when no reply came at all.
QString TestServerHostileInput::messageOf(const QString &action, const JsonObject &body)
{
    auto reply = PostJson(client_, action, body);
    // This returns three kinds of value. With no reply it is a null string, which callers check
    // with isNull. A reply without "msg" gives "(no msg)". Otherwise it is the reply's own text,
    // where an empty text means the request was accepted.
    return reply ? reply->text(u"msg").value_or(QStringLiteral("(no msg)")) : QString();
}

JsonObject TestServerHostileInput::packDataBody(const QString &fields, const QString &sort, const QString &condition)
{
    JsonObject body = CommonBody();
    // The table carries the alias a, which is why every condition and field fragment in these
    // tests names a.goodsid.
    body.add("flag", 1).add("tablename", "v_aa_goodslist a").add("fldname", fields).add("sort", sort)
        .add("curpage", 1).add("condition", condition);
    return body;
}

int TestServerHostileInput::goodsCount(const QString &condition)
{
    MemTable t;
    // Only PackDataCount is read back; the rows filled into t are dropped when it goes out of
    // scope.
    return PostGetPackData(t, client_, 1, QStringLiteral("v_aa_goodslist a"), QStringLiteral("goodsid"),
                           QStringLiteral("goodsid asc"), 1, condition)
        .PackDataCount;
}

void TestServerHostileInput::verifyServerAnswers()
{
    // A QVERIFY failing here is recorded by QtTest but returns only from this helper, so the
    // calling test goes on to its end.
    QVERIFY(goodsCount(QStringLiteral("a.goodsid=1")) == 1);
    JsonObject accounts;
    accounts.add("loadflag", 0).add("condition", "");
    QCOMPARE(messageOf("AA_GetLoginData/", accounts), QStringLiteral("ok"));
}

void TestServerHostileInput::deepFragmentsOfEveryKind_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("member");     // the member that carries the fragment
    QTest::addColumn<QString>("fragment");
    QTest::addColumn<QString>("refusal");    // part of the message; empty: accepted
    // This builds "1+1+...+1>0" with 26000 ones: a flat text whose operator chain is far deeper
    // than the server accepts. The product is built the same way with "*".
    const QString sum = repeated(QStringLiteral("1"), QStringLiteral("+"), 26000) + QStringLiteral(">0");
    const QString product = repeated(QStringLiteral("1"), QStringLiteral("*"), 26000) + QStringLiteral(">0");
    const QString tooDeep = QStringLiteral("嵌套过深");
    QTest::newRow("sum before login") << "AA_GetLoginData/" << "condition" << sum << tooDeep;
    QTest::newRow("product before login") << "AA_GetLoginData/" << "condition" << product << tooDeep;
    QTest::newRow("alternating sum") << "AA_GetPackData/" << "condition"
                                     << repeated(QStringLiteral("1-1"), QStringLiteral("+"), 10000) + QStringLiteral("=0")
                                     << tooDeep;
    // nested with a count of 30000 gives 30000 "(" then "1=1" then 30000 ")". The same helper
    // builds the isnull and in-list rows below.
    QTest::newRow("parentheses") << "AA_GetLoginData/" << "condition" << nested("(", "1=1", ")", 30000) << tooDeep;
    QTest::newRow("not") << "AA_GetPackData/" << "condition" << repeated("not", " ", 15000) + " 1=1" << tooDeep;
    QTest::newRow("unary minus") << "AA_GetPackData/" << "condition" << repeated("-", " ", 30000) + "1=1" << tooDeep;
    QTest::newRow("functions") << "AA_GetPackData/" << "condition" << nested("isnull(", "1", ",0)", 5000) + "=1"
                               << tooDeep;
    QTest::newRow("in list items") << "AA_GetPackData/" << "condition"
                                   << "a.goodsid in (" + nested("(", "1", ")", 20000) + ")" << tooDeep;
    // This list is flat rather than deep, so it is refused with its own count text, not with
    // tooDeep.
    QTest::newRow("too many values") << "AA_GetPackData/" << "condition"
                                     << "a.goodsid in (" + repeated("1", ",", 30000) + ")" << "值过多";
    QTest::newRow("sort keys") << "AA_GetPackData/" << "sort" << repeated("goodsid desc", ",", 4000) << "排序字段过多";
    QTest::newRow("value list") << "AA_Insert1/" << "fldcontent" << repeated("1", "+", 26000) << tooDeep;
    QTest::newRow("assignment") << "AA_Update1/" << "fldcontent" << "remark=" + repeated("1", "*", 26000) << tooDeep;
    // Here the same field is assigned 6000 times, and the refusal names the repetition rather than
    // the depth.
    QTest::newRow("assignments") << "AA_Update1/" << "fldcontent" << repeated("remark=1", ",", 6000) << "重复赋值";
    // An empty refusal marks the one row that must be accepted: 6000 flat fields in fldname are
    // not refused.
    QTest::newRow("field list") << "AA_GetPackData/" << "fldname" << repeated("a.goodsid", ",", 6000) << "";
}

void TestServerHostileInput::deepFragmentsOfEveryKind()
{
    QFETCH(QString, action);
    QFETCH(QString, member);
    QFETCH(QString, fragment);
    QFETCH(QString, refusal);
    JsonObject body;
    // Each action needs its own body shape. Only the member named by the row receives the
    // fragment, and every other member keeps a value that is accepted on its own.
    if (action == QLatin1String("AA_GetLoginData/")) {
        body.add("loadflag", 0).add("condition", fragment);
    } else if (action == QLatin1String("AA_GetPackData/")) {
        // When the fragment is not in the condition, the condition passed is an empty QString.
        body = packDataBody(member == QLatin1String("fldname") ? fragment : QStringLiteral("goodsid"),
                            member == QLatin1String("sort") ? fragment : QStringLiteral("goodsid asc"),
                            member == QLatin1String("condition") ? fragment : QString());
    } else {
        // AA_Insert1 and AA_Update1 share this body, with the fragment in fldcontent and condition
        // goodsid=1 limiting the update to one row.
        body = CommonBody();
        body.add("tbname", "aa_goods").add("fldname", "remark").add("fldcontent", fragment)
            .add("condition", "goodsid=1").add("checkid", "").add("checkfld", "").add("repeat", "")
            .add("tbid", "goodsid").add("billflag", 0).add("billid", 0).add("referbillid", 0);
    }
    const QString msg = messageOf(action, body);
    QVERIFY2(!msg.isNull(), "no reply");
    // When no refusal is expected, any non-empty msg fails the row, and that msg is shown as the
    // failure text.
    if (refusal.isEmpty())
        QVERIFY2(msg.isEmpty(), qPrintable(msg));
    else
        QVERIFY2(msg.contains(refusal), qPrintable(msg.left(200)));
    verifyServerAnswers();
}

void TestServerHostileInput::longConditionsRunEndToEnd_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<int>("rows");
    // The empty condition counts all goods. At least 200 are needed because the first row expects
    // exactly 200 rows.
    const int goods = goodsCount(QString());
    QVERIFY(goods >= 200);
    QStringList ids;
    for (int id = 1; id <= 2000; ++id)
        ids.append(QString::number(id));
    QTest::newRow("200 or terms") << goodsIdsJoinedByOr(200) << 200;
    // The expected counts assume ids run without gaps from 1. For example, with 500 goods, 3000 or
    // terms select 500 rows.
    QTest::newRow("3000 or terms") << goodsIdsJoinedByOr(3000) << std::min(goods, 3000);
    QTest::newRow("2000 ids in a list") << "a.goodsid in (" + ids.join(u',') + ")" << std::min(goods, 2000);
    // Every term is true for each good, so all goods come back, however many and-terms there are.
    QTest::newRow("3500 and terms") << repeated("a.goodsid>0", " and ", 3500) << goods;
    // All 1000 branches are the same test and true only for goodsid 1, so the result is one row,
    // not 1000.
    QTest::newRow("or of ands") << repeated("(a.goodsid=1 and a.goodsid>0)", " or ", 1000) << 1;
}

void TestServerHostileInput::longConditionsRunEndToEnd()
{
    QFETCH(QString, condition);
    QFETCH(int, rows);
    const QString msg = messageOf("AA_GetPackData/", packDataBody("goodsid", "goodsid asc", condition));
    QVERIFY2(msg.isEmpty(), qPrintable(msg));
    QCOMPARE(goodsCount(condition), rows);
    // A later page is read through the page's keys: the condition sits deeper there.
    JsonObject secondPage = packDataBody("goodsid", "goodsid asc", condition);
    secondPage.add("curpage", 2);
    QCOMPARE(messageOf("AA_GetPackData/", secondPage), QString());
}

void TestServerHostileInput::nestingLimit_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<bool>("accepted");
    // These rows sit on either side of the limit: 64 levels must run and 65 must be refused, for
    // each of the three forms.
    for (int levels : {64, 65}) {
        const bool accepted = levels == 64;
        const QByteArray suffix = QByteArray::number(levels);
        QTest::newRow("parentheses " + suffix) << nested("(", "a.goodsid=1", ")", levels) << accepted;
        QTest::newRow("and/or " + suffix) << alternatingLevels(levels) << accepted;
        // For 2 levels this gives "1+(1+(a.goodsid))=3". In general the left side is levels ones
        // plus goodsid, so only goodsid 1 makes it equal levels+1.
        QTest::newRow("sums " + suffix) << nested("1+(", "a.goodsid", ")", levels) + "=" + QString::number(levels + 1)
                                        << accepted;
    }
}

void TestServerHostileInput::nestingLimit()
{
    QFETCH(QString, condition);
    QFETCH(bool, accepted);
    const QString msg = messageOf("AA_GetPackData/", packDataBody("goodsid", "goodsid asc", condition));
    if (accepted) {
        QVERIFY2(msg.isEmpty(), qPrintable(msg));
        // Each accepted row must also select exactly one good, which shows the deep form was
        // evaluated correctly and not just parsed.
        QCOMPARE(goodsCount(condition), 1);
    } else {
        QVERIFY2(msg.contains(QStringLiteral("最多 64 层")), qPrintable(msg));
    }
}

void TestServerHostileInput::topBeyondItsRangeIsRefused()
{
    // This 20-digit count lies beyond what a signed 64-bit integer holds, so it must be refused
    // with a message naming top.
    const QString msg = messageOf("AA_GetPackData/", packDataBody("top 99999999999999999999 goodsid", "", ""));
    QVERIFY2(msg.contains(QStringLiteral("top")), qPrintable(msg));
    // 9223372036854775807 is the largest signed 64-bit value. It must be accepted, so the bound is
    // inclusive.
    QCOMPARE(messageOf("AA_GetPackData/", packDataBody("top 9223372036854775807 goodsid", "", "")), QString());
}

QTEST_GUILESS_MAIN(TestServerHostileInput)
#include "tst_ServerHostileInput.moc"
