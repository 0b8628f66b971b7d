// Closing the picture viewer while its six-slice download runs. The suite is built under
// AddressSanitizer with the viewer, the ranged download, the HTTP client and the worker steps
// instrumented: a worker or a slice that touches the freed window fails it.

#include "CaptureServer.h"
#include "Clt_PicFile2.h"
#include "JsonReply.h"
#include "LoginState.h"
#include "MemTable.h"
#include "PictureView.h"
#include "SliceDownload.h"
#include "Worker.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <functional>
#include <utility>

namespace {

// Never: the picture is shown first, so the other cases know that one comes.
enum class CloseAt { Never, BeforeTheFirstStep, WhileSlicesWait, AsThePictureComes };

QByteArray PictureBase64()
{
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return png.toBase64();
}

// Runs action once, just before the first UI step a worker hands to the application (a queued
// call) while ready() holds: the step then runs after whatever action did.
class BeforeUiStep : public QObject {
public:
    BeforeUiStep(std::function<bool()> ready, std::function<void()> action)
        : ready_(std::move(ready)), action_(std::move(action))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == qApp && event->type() == QEvent::MetaCall && action_ && ready_())
            std::exchange(action_, nullptr)();
        return false;
    }

private:
    std::function<bool()> ready_;
    std::function<void()> action_;
};

}  // namespace

Q_DECLARE_METATYPE(CloseAt)

class TestAttachmentsViewerCancel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void closingNeverTouchesTheFreedWindow_data();
    void closingNeverTouchesTheFreedWindow();

private:
    CaptureServer server_;
    MemTable rows_;
    const QByteArray text_ = PictureBase64();
    std::atomic_int sizeQueries_ = 0;
    std::atomic_int slices_ = 0;
    std::atomic_bool slicesHang_ = false;
};

void TestAttachmentsViewerCancel::initTestCase()
{
    QVERIFY(server_.isListening());
    BaseUrl = server_.url() + QStringLiteral("/ROVAro/5.1/TServerMethods1/");
    LoginGuid = QStringLiteral("{00000000-0000-0000-0000-00000000000A}");
    server_.setResponder([this](const CapturedRequest &request) -> std::optional<QByteArray> {
        const std::optional<JsonFields> body = readJsonObject(request.body);
        if (!body)
            return CaptureServer::httpResponse(400, "{}");
        if (body->text(u"getflag") == QStringLiteral("0")) {
            ++sizeQueries_;
            return CaptureServer::httpResponse(
                200, "{\"result\":[{\"msg\":\"\",\"filesize\":\"" + QByteArray::number(text_.size()) + "\"}]}");
        }
        ++slices_;
        if (slicesHang_)
            return std::nullopt;
        const qint64 start = body->text(u"startpos").value_or(QString()).toLongLong();
        const qint64 end = body->text(u"endpos").value_or(QString()).toLongLong();
        return CaptureServer::httpResponse(
            200, "{\"result\":[{\"msg\":\"\",\"filecontent\":\"" + text_.mid(start, end - start) + "\"}]}");
    });
    for (const char *name : {"showflag", "picfileid", "referbilltype"})
        rows_.addField({QLatin1String(name), FieldType::Int32});
    for (const char *name : {"filename", "username", "remark", "filesize", "by_refercode", "by_refername"})
        rows_.addField({QLatin1String(name), FieldType::WideString, 100});
    rows_.open();
    rows_.appendLoadedRow({1, 7, 0, QStringLiteral("{X}.png"), QStringLiteral("样品.png")});
}

void TestAttachmentsViewerCancel::closingNeverTouchesTheFreedWindow_data()
{
    QTest::addColumn<CloseAt>("closeAt");
    QTest::newRow("after the picture is shown") << CloseAt::Never;
    QTest::newRow("before the first step") << CloseAt::BeforeTheFirstStep;
    QTest::newRow("while the slices wait") << CloseAt::WhileSlicesWait;
    QTest::newRow("as the picture comes") << CloseAt::AsThePictureComes;
}

void TestAttachmentsViewerCancel::closingNeverTouchesTheFreedWindow()
{
    QFETCH(CloseAt, closeAt);
    sizeQueries_ = 0;
    slices_ = 0;
    slicesHang_ = closeAt == CloseAt::WhileSlicesWait;
    QPointer<TFrm_Clt_PicFile2> viewer = new TFrm_Clt_PicFile2(rows_);
    viewer->PicFileId = 7;
    const auto closeAndFree = [&viewer] {
        viewer->close();
        delete viewer;
    };
    // The worker's first UI step after every slice was asked for brings the picture.
    const BeforeUiStep closeAsThePictureComes(
        [&] { return closeAt == CloseAt::AsThePictureComes && slices_ == SliceCount; }, closeAndFree);
    viewer->show();
    if (closeAt == CloseAt::BeforeTheFirstStep)
        closeAndFree();
    if (closeAt == CloseAt::WhileSlicesWait) {
        QTRY_COMPARE_WITH_TIMEOUT(slices_.load(), SliceCount, 10000);
        closeAndFree();
    }
    if (closeAt == CloseAt::Never) {
        QSignalSpy finished(viewer.data(), &TFrm_Clt_PicFile2::DownloadFinished);
        QVERIFY(finished.wait(10000));
        QCOMPARE(viewer->ImageEnView1()->Picture().size(), QSize(40, 30));
        closeAndFree();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!viewer, 10000);
    // A slice waits up to 60 s for its answer: ending well before means the cancel reached it.
    QVERIFY(WaitForWorkers(WorkerExitLimit));
    if (closeAt == CloseAt::BeforeTheFirstStep)
        QCOMPARE(sizeQueries_.load() + slices_.load(), 0);
}

QTEST_MAIN(TestAttachmentsViewerCancel)
#include "tst_attachments_viewer_cancel.moc"
