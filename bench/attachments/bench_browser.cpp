// The attachment browser with 200 picture tiles against a local appserver: the time until the
// first tile shows and until all show, beside the same work without the window done one by one
// (the rows read, each thumbnail downloaded and decoded, on one connection). The two take turns,
// each first in every other round, and the ratio is taken round by round.

#include "AttachmentRequests.h"
#include "AttachmentTiles.h"
#include "BenchServer.h"
#include "BenchSpread.h"
#include "Clt_PicFile1.h"
#include "FileContent.h"
#include "MemTable.h"
#include "Requests.h"
#include "TextHelpers.h"
#include "Worker.h"

#include <QApplication>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QImage>

#include <cstdio>
#include <vector>

namespace {

// Sets both how many attachment rows are uploaded and how many tiles the browser is expected to
// end up showing.
constexpr int Tiles = 200;
// Used as both master and detail id in the upload, in the browser's ReferMasterId and
// ReferDetailId, and in the bare list condition, so all three reach the same rows.
constexpr int GoodsId = 7;
// A browser turn that sees no BrowserLoaded within this time ends the whole run with exit code 1.
constexpr int LoadLimitMs = 60000;

// Encodes a flat-coloured 640x480 JPEG whose hue is seed*7 mod 360. Because 7 and 360 share no
// factor, seeds 0 to 199 all get different hues; seed 52, for example, gives 364 mod 360 = 4.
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
    // Has to be set before QApplication is constructed, because the platform plugin is chosen at
    // that point.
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
        // Only an empty QString counts as success; any other reply stops the run before timing
        // begins.
        if (PostAttachmentFile(client, AddFileBody(row, {0, GoodsId, GoodsId}, WrapBase64Lines(pictureBytes(i)),
                                                   QDateTime::currentDateTime()))
            != QString()) {
            std::fprintf(stderr, "upload refused\n");
            return 1;
        }
    }

    constexpr int Rounds = 5;
    std::vector<double> first, all, bare;
    // Hold only the last round's counts, which are printed as checks beside the times.
    int shown = 0, decoded = 0;
    // The browser until all its tiles show; false when that does not happen in time.
    const auto browserTurn = [&] {
        {
            TFrm_Clt_PicFile1 browser;
            browser.ReferMasterId = GoodsId;
            browser.ReferDetailId = GoodsId;
            bool loaded = false;
            QObject::connect(&browser, &TFrm_Clt_PicFile1::BrowserLoaded, [&] { loaded = true; });
            const QDeadlineTimer limit(LoadLimitMs);
            QElapsedTimer t;
            t.start();
            browser.show();
            double firstOfRound = 0;
            // Events are processed in slices of at most 5 ms, so the tile count is checked that
            // often and the first-tile time has that granularity.
            while (!loaded && !limit.hasExpired()) {
                QApplication::processEvents(QEventLoop::AllEvents, 5);
                // A firstOfRound of 0 means no tile has been seen yet. The synchronous repaint
                // makes the first-tile time include painting and not just the tile's creation.
                if (firstOfRound == 0 && browser.Tiles()->TileCount() > 0) {
                    browser.Tiles()->viewport()->repaint();
                    firstOfRound = double(t.nsecsElapsed()) / 1e6;
                }
            }
            // Leaving here destroys the browser at the end of the scope and skips WaitForWorkers,
            // since the run ends anyway.
            if (!loaded)
                return false;
            // Repaints once more so the all-tiles time includes painting the last tiles.
            browser.Tiles()->viewport()->repaint();
            all.push_back(double(t.nsecsElapsed()) / 1e6);
            first.push_back(firstOfRound);
            shown = browser.Tiles()->TileCount();
        }
        // Runs after the browser has been destroyed, so the workers it leaves behind wind down
        // outside both timings and before the next turn starts.
        WaitForWorkers(WorkerExitLimit);
        return true;
    };
    const auto bareTurn = [&] {
        QElapsedTimer t;
        t.start();
        MemTable rows;
        // Reads the attachment list with the same condition the upload's ids address; the one
        // client then serves every thumbnail fetch in turn.
        PostGetPackData(rows, client, 0, QStringLiteral("v_aa_picfilelist a"), QStringLiteral("*"),
                        QStringLiteral("defaultflag desc,picfileid asc"), 1,
                        AttachmentListCondition({0, GoodsId, GoodsId}, true));
        // Reset each round, then incremented only for thumbnails that QImage turns into a non-null
        // image.
        decoded = 0;
        for (int r = 0; r < rows.rowCount(); ++r)
            decoded += !QImage::fromData(FetchFileContent(client, FileFlag::Attachment,
                                                          TileThumbnailName(rows.value(r, u"filename").toString())))
                            .isNull();
        bare.push_back(double(t.nsecsElapsed()) / 1e6);
        return true;
    };
    // Even rounds put the browser first and odd rounds put it second. The && stops a round at the
    // first false, and because bareTurn always returns true, only a browser timeout can end the
    // run.
    for (int round = 0; round < Rounds; ++round)
        if (!(round % 2 == 0 ? browserTurn() && bareTurn() : bareTurn() && browserTurn())) {
            std::fprintf(stderr, "the browser did not load its tiles within %d ms\n", LoadLimitMs);
            return 1;
        }

    // ratiosOf pairs all and bare round by round, so each ratio compares two turns made under the
    // same conditions.
    const Spread f = spreadOf(first), a = spreadOf(all), b = spreadOf(bare), ratio = spreadOf(ratiosOf(all, bare));
    std::printf("%d rounds, min / median / max\n", Rounds);
    std::printf("tiles shown                 %d\n", shown);
    std::printf("first tile                  %8.1f / %8.1f / %8.1f ms\n", f.min, f.median, f.max);
    std::printf("all tiles                   %8.1f / %8.1f / %8.1f ms\n", a.min, a.median, a.max);
    std::printf("one by one, no window       %8.1f / %8.1f / %8.1f ms (%d thumbnails)\n", b.min, b.median, b.max, decoded);
    // The limit is met when the median ratio is at most 0.5; 400 ms against 900 ms, for example,
    // gives 0.44 and is met.
    std::printf("RATIO all tiles/one by one median %.2f (min %.2f, max %.2f) limit 0.50 %s\n", ratio.median, ratio.min,
                ratio.max, ratio.median <= 0.5 ? "met" : "NOT met");
    // Returns 0 even when the limit is not met; only a missing server, a refused upload or a
    // timeout exits with 1.
    return 0;
}
