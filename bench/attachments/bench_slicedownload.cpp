// A 50 MiB picture fetched through the six concurrent slices of "AA_GetFile_Thread/", beside one
// "AA_GetFile/" of the same file and a bare HTTP download of its raw bytes, in the same run; the
// three take turns, each the best of its turns, and every download must give the file back.

#include "AttachmentRequests.h"
#include "BenchServer.h"
#include "FileContent.h"
#include "HttpClient.h"
#include "SliceDownload.h"
#include "TextHelpers.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int Rounds = 3;
constexpr qsizetype PictureBytes = 50ll * 1024 * 1024;

// One turn of a download: its best time so far, or -1 once it failed to give the file back.
void timeTurn(double &best, const std::function<bool()> &run)
{
    if (best < 0)
        return;
    QElapsedTimer t;
    t.start();
    if (!run()) {
        best = -1;
        return;
    }
    best = std::min(best, double(t.nsecsElapsed()) / 1e9);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    BenchServer server;
    if (!server.listening() || !server.logIn()) {
        std::fprintf(stderr, "no server\n");
        return 1;
    }
    QByteArray picture(PictureBytes, Qt::Uninitialized);
    for (qsizetype i = 0; i < picture.size(); ++i)
        picture[i] = char((i * 2654435761u) >> 13);
    AttachmentFields row;
    row.userName = QStringLiteral("bench.jpg");
    row.fileName = NewGuidText() + QStringLiteral(".jpg");
    row.fileType = QStringLiteral(".jpg");
    row.showFlag = 0;   // no thumbnails of random bytes
    HttpClient client;
    client.setResponseTimeout(600000);
    if (PostAttachmentFile(client, AddFileBody(row, {0, 1, 1}, WrapBase64Lines(picture), QDateTime::currentDateTime()))
        != QString()) {
        std::fprintf(stderr, "upload refused\n");
        return 1;
    }

    httplib::Server raw;
    raw.Get("/raw", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content(picture.constData(), size_t(picture.size()), "application/octet-stream");
    });
    const int rawPort = raw.bind_to_any_port("127.0.0.1");
    std::thread rawThread([&] { raw.listen_after_bind(); });

    const std::atomic_bool cancel = false;
    double slices = 1e9, single = 1e9, bare = 1e9;
    for (int round = 0; round < Rounds; ++round) {
        timeTurn(slices, [&] { return DownloadInSlices(row.fileName, cancel) == picture; });
        timeTurn(single, [&] { return FetchFileContent(client, FileFlag::Attachment, row.fileName) == picture; });
        timeTurn(bare, [&] {
            return client.get(QStringLiteral("http://127.0.0.1:%1/raw").arg(rawPort)).body == picture;
        });
    }
    raw.stop();
    rawThread.join();
    if (slices < 0 || single < 0 || bare < 0) {
        std::fprintf(stderr, "a download did not give the file back\n");
        return 1;
    }
    const double mb = double(PictureBytes) / (1024 * 1024);
    std::printf("six slices (AA_GetFile_Thread/)  %8.1f MB/s  %7.3f s\n", mb / slices, slices);
    std::printf("one request (AA_GetFile/)        %8.1f MB/s  %7.3f s\n", mb / single, single);
    std::printf("bare HTTP of the raw bytes       %8.1f MB/s  %7.3f s\n", mb / bare, bare);
    std::printf("slices / single time %.2f\n", slices / single);
    const double ratio = slices / bare;
    std::printf("RATIO slices/bare time %.2f limit 1.50 %s\n", ratio, ratio <= 1.5 ? "met" : "NOT met");
    return 0;
}
