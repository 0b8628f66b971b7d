// The attachment browser with 200 picture tiles against a local appserver: the time until the
// first tile shows and until all show, beside the same work without the window (the rows read,
// each thumbnail downloaded and decoded).

#include "AttachmentRequests.h"
#include "AttachmentTiles.h"
#include "BenchServer.h"
#include "Clt_PicFile1.h"
#include "FileContent.h"
#include "MemTable.h"
#include "Requests.h"
#include "TextHelpers.h"
#include "Worker.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>

#include <cstdio>

namespace {

constexpr int Tiles = 200;
constexpr int GoodsId = 7;

QByteArray pictureBytes(int seed)
{
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(seed * 7 % 360, 120, 220));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitStartValues();
    InitGlobalTexts();
    BenchServer server;
    if (!server.listening() || !server.logIn()) {
        std::fprintf(stderr, "no server\n");
        return 1;
    }
    HttpClient client;
    for (int i = 0; i < Tiles; ++i) {
        AttachmentFields row;
        row.userName = QStringLiteral("图%1.jpg").arg(i);
        row.fileName = NewGuidText() + QStringLiteral(".jpg");
        row.fileType = QStringLiteral(".jpg");
        row.showFlag = 1;
        if (PostAttachmentFile(client, AddFileBody(row, {0, GoodsId, GoodsId}, WrapBase64Lines(pictureBytes(i)),
                                                   QDateTime::currentDateTime()))
            != QString()) {
            std::fprintf(stderr, "upload refused\n");
            return 1;
        }
    }

    double first = 0, all = 0;
    int shown = 0;
    {
        TFrm_Clt_PicFile1 browser;
        browser.ReferMasterId = GoodsId;
        browser.ReferDetailId = GoodsId;
        bool loaded = false;
        QObject::connect(&browser, &TFrm_Clt_PicFile1::BrowserLoaded, [&] { loaded = true; });
        QElapsedTimer t;
        t.start();
        browser.show();
        while (!loaded) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            if (first == 0 && browser.Tiles()->TileCount() > 0) {
                browser.Tiles()->viewport()->repaint();
                first = double(t.nsecsElapsed()) / 1e6;
            }
        }
        browser.Tiles()->viewport()->repaint();
        all = double(t.nsecsElapsed()) / 1e6;
        shown = browser.Tiles()->TileCount();
    }
    WaitForWorkers(WorkerExitLimit);

    QElapsedTimer t;
    t.start();
    MemTable rows;
    PostGetPackData(rows, client, 0, QStringLiteral("v_aa_picfilelist a"), QStringLiteral("*"),
                    QStringLiteral("defaultflag desc,picfileid asc"), 1,
                    AttachmentListCondition({0, GoodsId, GoodsId}, true));
    int decoded = 0;
    for (int r = 0; r < rows.rowCount(); ++r)
        decoded += !QImage::fromData(FetchFileContent(client, FileFlag::Attachment,
                                                      TileThumbnailName(rows.value(r, u"filename").toString())))
                        .isNull();
    const double bare = double(t.nsecsElapsed()) / 1e6;

    std::printf("tiles shown                 %d\n", shown);
    std::printf("first tile                  %8.1f ms\n", first);
    std::printf("all tiles                   %8.1f ms\n", all);
    std::printf("without the window          %8.1f ms (%d thumbnails)\n", bare, decoded);
    const double ratio = all / bare;
    std::printf("RATIO all tiles/without the window %.2f limit 1.50 %s\n", ratio, ratio <= 1.5 ? "met" : "NOT met");
    return 0;
}
