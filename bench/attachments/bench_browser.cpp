// The attachment browser with 200 picture tiles against a local appserver: the time until the
// first tile shows and until all show, beside the same work without the window done one by one
// (the rows read, each thumbnail downloaded and decoded, on one connection). The two take turns,
// each the best of its turns.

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

#include <algorithm>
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

    constexpr int Rounds = 5;
    double first = 1e300, all = 1e300, bare = 1e300;
    int shown = 0, decoded = 0;
    for (int round = 0; round < Rounds; ++round) {
        {
            TFrm_Clt_PicFile1 browser;
            browser.ReferMasterId = GoodsId;
            browser.ReferDetailId = GoodsId;
            bool loaded = false;
            QObject::connect(&browser, &TFrm_Clt_PicFile1::BrowserLoaded, [&] { loaded = true; });
            QElapsedTimer t;
            t.start();
            browser.show();
            double firstOfRound = 0;
            while (!loaded) {
                QApplication::processEvents(QEventLoop::AllEvents, 5);
                if (firstOfRound == 0 && browser.Tiles()->TileCount() > 0) {
                    browser.Tiles()->viewport()->repaint();
                    firstOfRound = double(t.nsecsElapsed()) / 1e6;
                }
            }
            browser.Tiles()->viewport()->repaint();
            all = std::min(all, double(t.nsecsElapsed()) / 1e6);
            first = std::min(first, firstOfRound);
            shown = browser.Tiles()->TileCount();
        }
        WaitForWorkers(WorkerExitLimit);

        QElapsedTimer t;
        t.start();
        MemTable rows;
        PostGetPackData(rows, client, 0, QStringLiteral("v_aa_picfilelist a"), QStringLiteral("*"),
                        QStringLiteral("defaultflag desc,picfileid asc"), 1,
                        AttachmentListCondition({0, GoodsId, GoodsId}, true));
        decoded = 0;
        for (int r = 0; r < rows.rowCount(); ++r)
            decoded += !QImage::fromData(FetchFileContent(client, FileFlag::Attachment,
                                                          TileThumbnailName(rows.value(r, u"filename").toString())))
                            .isNull();
        bare = std::min(bare, double(t.nsecsElapsed()) / 1e6);
    }

    std::printf("tiles shown                 %d\n", shown);
    std::printf("first tile                  %8.1f ms\n", first);
    std::printf("all tiles                   %8.1f ms\n", all);
    std::printf("one by one, no window        %8.1f ms (%d thumbnails)\n", bare, decoded);
    const double ratio = all / bare;
    std::printf("RATIO all tiles/one by one %.2f limit 0.50 %s\n", ratio, ratio <= 0.5 ? "met" : "NOT met");
    return 0;
}
