// What a real appserver --demo holds for its connections stays within a small memory budget:
// replies that their clients do not read, and pictures decoded for their thumbnails. A login is
// answered meanwhile, a reply being read goes on, and what the budget can never hold is said so.

#include "TestImages.h"
#include "AttachmentRequests.h"
#include "DemoServer.h"
#include "LoginState.h"
#include "Requests.h"
#include "ServerLogin.h"
#include "ServerSockets.h"
#include "TextHelpers.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QRandomGenerator>
#include <QtTest>

#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int AdminId = 1;
constexpr qint64 BudgetMiB = 64;
const QString BusyText = QStringLiteral("服务器繁忙，请稍后再试！");

QByteArray randomBytes(qint64 length)
{
    QByteArray bytes(length, Qt::Uninitialized);
    QRandomGenerator(11).fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return bytes;
}

AttachmentFields attachmentRow(const QString &extension, int showFlag)
{
    AttachmentFields row;
    row.userName = QStringLiteral("附件") + extension;
    row.fileName = NewGuidText() + extension;
    row.fileType = extension;
    row.filePath = QStringLiteral("/home/u/附件") + extension;
    row.showFlag = showFlag;
    return row;
}

// The upload's "msg" (empty: stored), "<failed>" when the request failed.
QString upload(HttpClient &client, const AttachmentFields &row, const QByteArray &bytes)
{
    const JsonObject body = AddFileBody(row, AttachmentOwner{0, 1, 0}, WrapBase64Lines(bytes), QDateTime::currentDateTime());
    return PostAttachmentFile(client, body).value_or(QStringLiteral("<failed>"));
}

JsonObject getFileBody(const QString &fileName)
{
    JsonObject body = CommonBody();
    body.add("fileflag", "1").add("fileuid", fileName);
    return body;
}

// Waits until every socket has an answer or was closed; false when time runs out first.
bool allAnswered(const std::vector<std::unique_ptr<Socket>> &sockets, Millis timeout)
{
    const Clock::time_point end = Clock::now() + timeout;
    for (const auto &socket : sockets) {
        const auto left = std::chrono::duration_cast<Millis>(end - Clock::now()).count();
        if (left <= 0 || !socket->waitReadable(int(left)))
            return false;
    }
    return true;
}

}  // namespace

class TestServerHeldMemory : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void unreadRepliesStayWithinTheBudget();
    void decodedPicturesStayWithinTheBudget();
    void pictureTheBudgetCanNeverDecodeIsStoredWithoutThumbnails();
    void replyTheBudgetCanNeverHoldIsRefused();
    void parsedBodyTheBudgetCanNeverHoldIsRefused();

private:
    qint64 grownKib(qint64 startKib) const { return processStatusKib(server_.pid(), "VmHWM") - startKib; }
    qint64 startMeasuring() const;
    bool hasThumbnails(const QString &fileName) const;

    DemoServer server_;
    HttpClient client_;
};

void TestServerHeldMemory::initTestCase()
{
    QVERIFY2(server_.start({"--memory-budget-mb", QString::number(BudgetMiB)}), qPrintable(server_.error()));
    BaseUrl = QStringLiteral("http://127.0.0.1:%1/ROVAro/5.1/TServerMethods1/").arg(server_.port());
    client_.setResponseTimeout(60000);
    QVERIFY(LoginDemoOperator(client_, AdminId));
}

// From now on the peak is measured; returns the size resident now.
qint64 TestServerHeldMemory::startMeasuring() const
{
    const bool reset = resetPeakResident(server_.pid());
    return reset ? processStatusKib(server_.pid(), "VmRSS") : -1;
}

bool TestServerHeldMemory::hasThumbnails(const QString &fileName) const
{
    const QDir files(server_.filesFolder());
    return QFile::exists(files.filePath("s_" + fileName)) && QFile::exists(files.filePath("l_" + fileName));
}

// Thirty connections ask for a 4 MiB attachment (a reply of 5.6 MB) and never read: together they
// would hold three times the budget. The server keeps within it and answers a login meanwhile;
// then a client that reads gets the whole file, the stalled replies closed for it.
void TestServerHeldMemory::unreadRepliesStayWithinTheBudget()
{
    const QByteArray file = randomBytes(4 * MiB);
    const AttachmentFields row = attachmentRow(QStringLiteral(".bin"), 0);
    QCOMPARE(upload(client_, row, file), QString());
    const qint64 startKib = startMeasuring();
    QVERIFY(startKib > 0);

    const QByteArray request = post("/ROVAro/5.1/TServerMethods1/AA_GetFile/", getFileBody(row.fileName).toJson(),
                                    "LoginGuid: " + LoginGuid.toUtf8() + "\r\n");
    std::vector<std::unique_ptr<Socket>> stalled;
    for (int i = 0; i < 30; ++i) {
        const QByteArray source = "127.0.0." + QByteArray::number(2 + i % 4);
        stalled.push_back(std::make_unique<Socket>(source.constData(), server_.port(), 1));
        QVERIFY(stalled.back()->isConnected());
        QVERIFY(stalled.back()->send(request));
    }

    HttpClient other;
    other.setResponseTimeout(10000);
    QVERIFY(LoginDemoOperator(other, AdminId));
    QVERIFY(allAnswered(stalled, Millis(20000)));

    // The budget is held by replies nobody reads: they go for one that is read.
    HttpClient reader;
    reader.setResponseTimeout(30000);
    const std::optional<JsonFields> reply = PostJson(reader, "AA_GetFile/", getFileBody(row.fileName));
    QVERIFY(reply);
    QCOMPARE(reply->text(u"msg"), std::optional<QString>(QString()));
    QVERIFY(ReplyFileBytes(*reply) == file);
    const qint64 grown = grownKib(startKib);
    QVERIFY2(grown < BudgetMiB * 1024, qPrintable(QStringLiteral("grown by %1 KiB").arg(grown)));
}

// Six pictures of 1800 x 1800 pixels at 16 bits a channel, uploaded at once: each takes 26 MB
// decoded and as much again scaled, and the budget holds one at a time. Every upload is stored
// with its thumbnails, or told that the server is busy.
void TestServerHeldMemory::decodedPicturesStayWithinTheBudget()
{
    const QByteArray picture = DeepPngBytes(1800, 1800, QColor(40, 120, 200));
    const qint64 startKib = startMeasuring();
    QVERIFY(startKib > 0);
    std::vector<AttachmentFields> rows;
    for (int i = 0; i < 6; ++i)
        rows.push_back(attachmentRow(QStringLiteral(".png"), 1));
    std::vector<QString> answers(rows.size());
    std::vector<std::thread> uploads;
    for (size_t i = 0; i < rows.size(); ++i) {
        uploads.emplace_back([&, i] {
            HttpClient client;
            client.setResponseTimeout(60000);
            answers[i] = upload(client, rows[i], picture);
        });
    }
    for (std::thread &t : uploads)
        t.join();
    const qint64 grown = grownKib(startKib);

    int stored = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        QVERIFY2(answers[i].isEmpty() || answers[i] == BusyText, qPrintable(answers[i]));
        if (answers[i].isEmpty()) {
            QVERIFY(hasThumbnails(rows[i].fileName));
            ++stored;
        }
    }
    QVERIFY(stored > 0);
    QVERIFY2(grown < BudgetMiB * 1024, qPrintable(QStringLiteral("grown by %1 KiB").arg(grown)));
}

// 3000 x 3000 pixels at 16 bits a channel need more than the budget to decode: the file is kept,
// without thumbnails, as a picture that the image library cannot read.
void TestServerHeldMemory::pictureTheBudgetCanNeverDecodeIsStoredWithoutThumbnails()
{
    const QByteArray picture = DeepPngBytes(3000, 3000, QColor(40, 120, 200));
    const qint64 startKib = startMeasuring();
    QVERIFY(startKib > 0);
    const AttachmentFields row = attachmentRow(QStringLiteral(".png"), 1);
    QCOMPARE(upload(client_, row, picture), QString());
    QVERIFY(QFile::exists(QDir(server_.filesFolder()).filePath(row.fileName)));
    QVERIFY(!hasThumbnails(row.fileName));
    QVERIFY(grownKib(startKib) < BudgetMiB * 1024);
}

// With a budget of 8 MiB a 4 MiB attachment's reply can never be held: it is refused with its own
// text, and the client's ranged download of the same file goes on.
void TestServerHeldMemory::replyTheBudgetCanNeverHoldIsRefused()
{
    const QByteArray file = randomBytes(4 * MiB);
    const AttachmentFields row = attachmentRow(QStringLiteral(".bin"), 0);
    QCOMPARE(upload(client_, row, file), QString());
    QVERIFY2(server_.restart({"--memory-budget-mb", "8"}), qPrintable(server_.error()));
    BaseUrl = QStringLiteral("http://127.0.0.1:%1/ROVAro/5.1/TServerMethods1/").arg(server_.port());
    QVERIFY(LoginDemoOperator(client_, AdminId));

    const std::optional<JsonFields> whole = PostJson(client_, "AA_GetFile/", getFileBody(row.fileName));
    QVERIFY(whole);
    QCOMPARE(whole->text(u"msg"), std::optional<QString>(QStringLiteral("答复过大，服务器无法发送！")));

    JsonObject range = getFileBody(row.fileName);
    range.add("getflag", "1").add("startpos", "0").add("endpos", QString::number(MiB));
    const std::optional<JsonFields> part = PostJson(client_, "AA_GetFile_Thread/", range);
    QVERIFY(part);
    QCOMPARE(part->text(u"filecontent").value_or(QString()).size(), MiB);
}

// Under the budget of 8 MiB that the test before left: a page read whose body of 5 MB holds
// 400 000 short members, some 50 MB once parsed, is refused as too large, and the next is answered.
void TestServerHeldMemory::parsedBodyTheBudgetCanNeverHoldIsRefused()
{
    JsonObject body = CommonBody();
    body.add("flag", "1").add("tablename", "aa_color a").add("fldname", "colorid").add("sort", "colorid asc")
        .add("curpage", "1").add("condition", "1=1");
    JsonObject many = body;
    for (int i = 0; i < 400000; ++i)
        many.add(QStringLiteral("k%1").arg(i), "1");
    QVERIFY(many.toJson().size() < 7 * MiB);   // the body alone fits
    const std::optional<JsonFields> refused = PostJson(client_, "AA_GetPackData/", many);
    QVERIFY(refused);
    QCOMPARE(refused->text(u"msg"), std::optional<QString>(QStringLiteral("请求内容过多，服务器无法处理！")));
    const std::optional<JsonFields> answered = PostJson(client_, "AA_GetPackData/", body);
    QVERIFY(answered);
    QVERIFY(!answered->text(u"datacontent").value_or(QString()).isEmpty());
}

QTEST_GUILESS_MAIN(TestServerHeldMemory)
#include "tst_ServerHeldMemory.moc"
