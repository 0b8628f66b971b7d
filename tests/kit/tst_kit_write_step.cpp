// The write step against a stand-in server: what a write that got no answer sends again, how
// its answer is told (to the form, or past it once the form has closed), the per-row form, and
// the batch walk of the lists.
#include "CaptureServer.h"
#include "Clt_ShowBillInfo.h"
#include "ErrorLogText.h"
#include "HttpClient.h"
#include "JsonWriter.h"
#include "LoginState.h"
#include "ModalDriver.h"
#include "Requests.h"
#include "Services.h"
#include "WaitStep.h"
#include "WriteOnce.h"
#include "WriteStep.h"

#include <QDeadlineTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QMutex>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <stdexcept>

namespace {

const QByteArray ServerPath = "/ROVAro/5.1/TServerMethods1/";

QByteArray reply(const QString &msg)
{
    return CaptureServer::httpResponse(200, R"({"result":[{"msg":")" + msg.toUtf8() + R"("}]})");
}

// A write whose body differs on every build, as a body with the time of its save does.
QString sendNumbered(HttpClient &client, std::atomic<int> &builds)
{
    JsonObject body = CommonBody();
    body.add("tbname", "t").add("build", ++builds);
    const std::optional<JsonFields> answer = PostJson(client, QStringLiteral("AA_Delete1/"), body);
    return answer ? answer->text(u"msg").value_or(QStringLiteral("?")) : QStringLiteral("保存失败！");
}

// The i-th write request as the server received it.
struct Seen {
    QByteArray id;
    QByteArray body;
};

} // namespace

class TestKitWriteStep : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void unansweredWriteIsRepeatedAndTold_data();
    void unansweredWriteIsRepeatedAndTold();
    void openUnknownBoxIsClosedByTheAnswer();
    void rowsAfterOneWithoutAnswerWaitForIt();
    void batchWalk_data();
    void batchWalk();
    void batchErrorEndsWalk();
    void batchBoxTellsLaterOutcomes();

private:
    // The next modal is a box whose text goes to seen_ and which is left open: true once it has
    // closed by itself (after a bound it is closed, and stays false).
    std::shared_ptr<bool> expectNoticeClosingItself();
    // The same for the result box of a batch: each text it showed goes to seen_.
    std::shared_ptr<bool> expectResultBoxClosingWhen(const QString &finalText);
    // Answers the writes in turn: the first answers entries, or none for an empty entry.
    void answerWrites(const QStringList &answers);
    QList<Seen> writesSeen() const;

    CaptureServer server_;
    std::unique_ptr<ModalDriver> driver_;
    QStringList seen_;
    std::shared_ptr<std::atomic<int>> served_ = std::make_shared<std::atomic<int>>(0);
};

void TestKitWriteStep::initTestCase()
{
    InitStartValues();
    InitGlobalTexts();
    QVERIFY(server_.isListening());
    BaseUrl = server_.url() + QString::fromLatin1(ServerPath);
    HttpClient::setStandardResponseTimeout(300);
}

void TestKitWriteStep::init()
{
    server_.clearRequests();
    seen_.clear();
    *served_ = 0;
    driver_ = std::make_unique<ModalDriver>();
}

void TestKitWriteStep::cleanup()
{
    QVERIFY(driver_->unexpected.isEmpty());
    driver_.reset();
    QTRY_COMPARE(Services().pendingWrites.count(), 0);
}

void TestKitWriteStep::answerWrites(const QStringList &answers)
{
    server_.setResponder([answers, served = served_](const CapturedRequest &) -> std::optional<QByteArray> {
        const int n = (*served)++;
        const QString answer = n < answers.size() ? answers[n] : answers.last();
        if (answer.isNull())
            return std::nullopt;
        return reply(answer);
    });
}

std::shared_ptr<bool> TestKitWriteStep::expectNoticeClosingItself()
{
    auto closedItself = std::make_shared<bool>(false);
    driver_->expect([this, closedItself](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        seen_ << (box ? box->text() : QString::fromLatin1(modal->metaObject()->className()));
        *closedItself = true;
        QTimer::singleShot(10000, modal, [modal, closedItself] {
            *closedItself = false;
            modal->close();
        });
    });
    return closedItself;
}

std::shared_ptr<bool> TestKitWriteStep::expectResultBoxClosingWhen(const QString &finalText)
{
    auto reached = std::make_shared<bool>(false);
    driver_->expect([this, reached, finalText](QWidget *modal) {
        auto *box = qobject_cast<TFrm_Clt_ShowBillInfo *>(modal);
        if (!box) {
            seen_ << QString::fromLatin1(modal->metaObject()->className());
            modal->close();
            return;
        }
        seen_ << box->failureText();
        auto *poll = new QTimer(box);
        auto deadline = std::make_shared<QDeadlineTimer>(10000);
        QObject::connect(poll, &QTimer::timeout, box, [this, box, reached, finalText, deadline] {
            if (box->failureText() != seen_.last())
                seen_ << box->failureText();
            *reached = box->failureText() == finalText;
            if (*reached || deadline->hasExpired())
                box->close();
        });
        poll->start(20);
    });
    return reached;
}

QList<Seen> TestKitWriteStep::writesSeen() const
{
    QList<Seen> writes;
    for (const CapturedRequest &request : server_.requests())
        writes.append({request.header("RequestGuid"), request.body});
    return writes;
}

void TestKitWriteStep::unansweredWriteIsRepeatedAndTold_data()
{
    QTest::addColumn<QString>("repeatAnswer");
    QTest::addColumn<bool>("closeForm");
    QTest::addColumn<bool>("changeForm");
    QTest::newRow("done, the form open") << QString("") << false << false;
    QTest::newRow("refused, the form open") << QStringLiteral("操作被阻止！您没有此项权限！") << false << false;
    QTest::newRow("done, the form closed meanwhile") << QString("") << true << false;
    QTest::newRow("done, the form changed meanwhile") << QString("") << false << true;
}

// The first try gets no answer: the form says so and stays; the work is sent again under the
// same id with the same bytes, although its body is built anew; that answer reaches the form as
// a first answer would, or, once the form has closed or holds other work, what outlives it; a
// form changed meanwhile hears of it after that.
void TestKitWriteStep::unansweredWriteIsRepeatedAndTold()
{
    QFETCH(QString, repeatAnswer);
    QFETCH(bool, closeForm);
    QFETCH(bool, changeForm);
    answerWrites({QString(), repeatAnswer});
    auto form = std::make_unique<QWidget>();
    auto *field = new QLineEdit(form.get());
    form->show();
    auto builds = std::make_shared<std::atomic<int>>(0);
    QStringList toForm, pastForm, toChangedForm;
    bool unknownTold = false;
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    StartWriteStep(
        form.get(), {WaitSaveText, {QStringLiteral("t"), {7}}, {}, {}, [&] { unknownTold = true; }},
        [builds](HttpClient &client) { return sendNumbered(client, *builds); },
        [&](const QString &msg) { toForm << msg; }, [&](const QString &msg) { pastForm << msg; },
        [&](const QString &msg) {
            QCOMPARE(pastForm.size(), 1);
            toChangedForm << msg;
        });
    QVERIFY(IsWriteInFlight(form.get()));
    QTRY_VERIFY(unknownTold);
    QCOMPARE(seen_, QStringList{UnknownOutcomeText});
    QVERIFY(!IsWriteInFlight(form.get()));
    QVERIFY(Services().pendingWrites.holds(QStringLiteral("t"), 7));
    if (closeForm)
        form.reset();
    if (changeForm)
        field->setText(QStringLiteral("另一个"));

    QTRY_COMPARE_WITH_TIMEOUT(toForm.size() + pastForm.size(), 1, 5000);
    QCOMPARE(closeForm || changeForm ? pastForm : toForm, QStringList{repeatAnswer});
    QCOMPARE(toChangedForm, changeForm ? QStringList{repeatAnswer} : QStringList());
    const QList<Seen> writes = writesSeen();
    QCOMPARE(writes.size(), qsizetype(2));
    QCOMPARE(writes[1].id, writes[0].id);
    QCOMPARE(writes[1].body, writes[0].body);
    QCOMPARE(*builds, 2);
    QVERIFY(!Services().pendingWrites.holds(QStringLiteral("t"), 7));
}

// The repeat goes out while the unknown-outcome box is still open, and its answer closes the box
// before it is told: the user need not click for the outcome.
void TestKitWriteStep::openUnknownBoxIsClosedByTheAnswer()
{
    answerWrites({QString(), QString("")});
    QWidget form;
    form.show();
    QPointer<QWidget> box;
    QString boxText;
    driver_->expect([&](QWidget *shown) {   // left open
        box = shown;
        boxText = qobject_cast<QMessageBox *>(shown)->text();
    });
    QStringList toForm;
    bool boxClosedFirst = false;
    StartWriteStep(
        &form, {WaitSaveText, {QStringLiteral("t"), {8}}, {}, {}, {}},
        [](HttpClient &client) {
            std::atomic<int> builds = 0;
            return sendNumbered(client, builds);
        },
        [&](const QString &msg) {
            boxClosedFirst = !box;
            toForm << msg;
        },
        NothingToApplyWhenClosed);
    QTRY_COMPARE_WITH_TIMEOUT(toForm, QStringList{QString("")}, 5000);
    QCOMPARE(boxText, UnknownOutcomeText);
    QVERIFY(!box);
    QVERIFY(boxClosedFirst);
    QCOMPARE(writesSeen().size(), qsizetype(2));
}

// Of three rows the first gets no answer: the pass ends there, the other two are held back
// unsent and the box says so; the first is sent again under its own id, then the others go in
// their order, and the box closes by itself once every row has its answer.
void TestKitWriteStep::rowsAfterOneWithoutAnswerWaitForIt()
{
    answerWrites({QString(), QStringLiteral("第一行"), QStringLiteral("第二行"), QStringLiteral("第三行")});
    QWidget form;
    form.show();
    auto builds = std::make_shared<std::atomic<int>>(0);
    QMutex mutex;
    QStringList told;
    bool finished = false, caughtUp = false;
    const std::shared_ptr<bool> closedItself = expectNoticeClosingItself();
    StartRowWriteStep(
        &form,
        {WaitSaveText, QStringLiteral("t"),
         {{QStringLiteral("a"), 1, {}}, {QStringLiteral("b"), 2, {}}, {QStringLiteral("c"), 3, {}}}, {}},
        [builds](HttpClient &client, int) { return sendNumbered(client, *builds); },
        [&](HttpClient &, int row, const std::optional<QString> &msg, RowNews news) {
            QMutexLocker lock(&mutex);
            told << QStringLiteral("%1:%2:%3").arg(row).arg(msg.value_or(QStringLiteral("?"))).arg(int(news));
        },
        [&](const QString &error) {
            QVERIFY(error.isEmpty());
            finished = true;
        },
        [&] { caughtUp = true; });
    QTRY_VERIFY_WITH_TIMEOUT(finished && caughtUp, 10000);
    QCOMPARE(seen_, QStringList{UnknownOutcomeText + QStringLiteral("\n其后的2条记录尚未发送，将在服务器答复后依次发送。")});
    QVERIFY(*closedItself);
    const QString pass = QString::number(int(RowNews::Pass)), heldBack = QString::number(int(RowNews::HeldBack)),
                  later = QString::number(int(RowNews::Later));
    QCOMPARE(told, (QStringList{"0:?:" + pass, "1:?:" + heldBack, "2:?:" + heldBack, "0:第一行:" + later,
                                "1:第二行:" + later, "2:第三行:" + later}));
    const QList<Seen> writes = writesSeen();
    QCOMPARE(writes.size(), qsizetype(4));
    QCOMPARE(writes[1].id, writes[0].id);
    QCOMPARE(writes[1].body, writes[0].body);
    QVERIFY(writes[2].id != writes[0].id && writes[3].id != writes[2].id);
}

void TestKitWriteStep::batchWalk_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QStringList>("answers");   // by row number - 1
    QTest::addColumn<QString>("failures");
    QTest::addColumn<QList<int>>("succeeded");

    QTest::newRow("delete, second fails")
        << int(BatchKind::DeleteOrAudit) << QList<int>{1, 2, 3}
        << QStringList{QString(), QStringLiteral("删除失败！"), QString()}
        << QStringLiteral("序号2：删除失败！\r\n") << QList<int>{3, 1};
    QTest::newRow("all succeed")
        << int(BatchKind::DeleteOrAudit) << QList<int>{2, 4}
        << QStringList{QString(), QString(), QString(), QString()} << QString() << QList<int>{4, 2};
    QTest::newRow("update numbering, last to first")
        << int(BatchKind::Update) << QList<int>{1, 3}
        << QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")}
        << QStringLiteral("序号：3：b\r\n序号：1：a\r\n") << QList<int>{};
}

// The ticked rows go from the last to the first; refusals are listed as the list numbers them.
void TestKitWriteStep::batchWalk()
{
    QFETCH(int, kind);
    QFETCH(QList<int>, rows);
    QFETCH(QStringList, answers);
    QFETCH(QString, failures);
    QFETCH(QList<int>, succeeded);

    QWidget form;
    QList<int> done;
    std::optional<QString> result;
    if (!failures.isEmpty())
        driver_->expect([this](QWidget *box) {
            seen_ << static_cast<TFrm_Clt_ShowBillInfo *>(box)->failureText();
            box->close();
        });
    BatchWrite batch;
    batch.kind = BatchKind(kind);
    for (int row : rows)
        batch.rows.append({row, row * 10});
    batch.send = [answers](HttpClient &, const QVariant &key) { return answers.at(key.toInt() / 10 - 1); };
    batch.done = [&](HttpClient &, const QVariant &key) { done.append(key.toInt() / 10); };
    batch.finished = [&](const QString &text) { result = text; };
    StartBatchWrite(&form, batch);
    QTRY_VERIFY(result);
    QCOMPARE(*result, failures);
    QCOMPARE(done, succeeded);
    QCOMPARE(seen_.join(QString()), QString(failures).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

// A failure of the program itself ends the walk: the user reads Chinese, the log its own text.
void TestKitWriteStep::batchErrorEndsWalk()
{
    QTemporaryDir folder;
    ExeDir = folder.path();
    QWidget form;
    QList<int> sent;
    std::optional<QString> result;
    BatchWrite batch;
    batch.send = [&](HttpClient &, const QVariant &key) -> QString {
        sent.append(key.toInt());
        throw std::runtime_error("database disk image is malformed");
    };
    batch.finished = [&](const QString &text) { result = text; };
    for (int row : {1, 2, 3, 4, 5})
        batch.rows.append({row, row});
    for (int box = 0; box < 2; ++box)
        driver_->expect([](QWidget *modal) { modal->close(); });
    StartBatchWrite(&form, batch);
    QTRY_VERIFY(result);
    QCOMPARE(*result, QStringLiteral("操作失败：程序出错（详细信息已记入错误日志）！\r\n"));
    QCOMPARE(sent, QList<int>{5});

    sent.clear();
    result.reset();
    batch.kind = BatchKind::Update;
    batch.rows = {{1, 1}, {2, 2}};
    StartBatchWrite(&form, batch);
    QTRY_VERIFY(result);
    QCOMPARE(*result, QStringLiteral("更新失败：程序出错（详细信息已记入错误日志）！\r\n"));
    QCOMPARE(sent, QList<int>{2});
    const QString log = TodaysErrorLog();
    QCOMPARE(log.count(QStringLiteral("L_10000")), 2);
    QVERIFY2(log.contains(QStringLiteral("程序出错 database disk image is malformed")), qPrintable(log));
}

// The first row sent gets no answer and the two after it are held back: the result box says so
// and, while it is open, tells each row's outcome as it comes, the refused row among the failures.
void TestKitWriteStep::batchBoxTellsLaterOutcomes()
{
    answerWrites({QString(), QString(""), QStringLiteral("删除失败！"), QString("")});
    QWidget form;
    form.show();
    BatchWrite batch;
    for (int row : {1, 2, 3})
        batch.rows.append({row, row});
    batch.send = [](HttpClient &client, const QVariant &key) {
        JsonObject body = CommonBody();
        body.add("tbname", "t").add("key", key.toInt());
        const std::optional<JsonFields> answer = PostJson(client, QStringLiteral("AA_Delete1/"), body);
        return answer ? answer->text(u"msg").value_or(QStringLiteral("?")) : QStringLiteral("删除失败！");
    };
    QList<int> done;
    batch.done = [&](HttpClient &, const QVariant &key) { done.append(key.toInt()); };
    std::optional<QString> result;
    batch.finished = [&](const QString &text) { result = text; };
    bool caughtUp = false;
    batch.caughtUp = [&] { caughtUp = true; };
    const QString finalText = QStringLiteral("序号2：删除失败！\n\n以下结果未知的记录后来已完成：\n序号3\n序号1\n");
    const std::shared_ptr<bool> reached = expectResultBoxClosingWhen(finalText);
    StartBatchWrite(&form, batch);
    QTRY_VERIFY_WITH_TIMEOUT(result && caughtUp, 15000);
    QVERIFY2(*reached, qPrintable(seen_.join(u'|')));
    QCOMPARE(seen_.first(), QStringLiteral("以下记录的结果未知，请刷新后查看：\n序号3\n\n"
                                           "以下记录尚未发送，将在前面的记录得到答复后依次发送：\n序号2\n序号1\n"));
    QCOMPARE(*result, BatchFailureLine(BatchKind::DeleteOrAudit, 3, UnknownOutcomeText)
                          + BatchFailureLine(BatchKind::DeleteOrAudit, 2, HeldBackRowText)
                          + BatchFailureLine(BatchKind::DeleteOrAudit, 1, HeldBackRowText));
    QCOMPARE(done, (QList<int>{3, 1}));
    QCOMPARE(writesSeen().size(), qsizetype(4));
}

QTEST_MAIN(TestKitWriteStep)
#include "tst_kit_write_step.moc"
