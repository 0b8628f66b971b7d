// A 50 MiB picture fetched through the six concurrent slices of "AA_GetFile_Thread/", beside one
// "AA_GetFile/" of the same file and a bare HTTP download of its raw bytes, in the same run; the
// three take turns, and every download must give the file back. Prints min, median and max of each.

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
#include <vector>

namespace {

constexpr int Rounds = 7;
constexpr qsizetype PictureBytes = 50ll * 1024 * 1024;

// The times of one kind of download; empty once a turn failed to give the file back.
struct Turns {
    std::vector<double> seconds;
    bool failed = false;

    void time(const std::function<bool()> &run)
    {
        if (failed)
            return;
        QElapsedTimer t;
        t.start();
        failed = !run();
        seconds.push_back(double(t.nsecsElapsed()) / 1e9);
    }
    double median() const
    {
        std::vector<double> sorted = seconds;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
    void print(const char *name) const
    {
        const double mb = double(PictureBytes) / (1024 * 1024);
        const auto [min, max] = std::minmax_element(seconds.begin(), seconds.end());
        std::printf("%-32s min %7.3f s  median %7.3f s  max %7.3f s  (%6.1f MB/s at the median)\n", name, *min,
                    median(), *max, mb / median());
    }
};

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
    Turns slices, single, bare;
    for (int round = 0; round < Rounds; ++round) {
        slices.time([&] { return DownloadInSlices(row.fileName, cancel).bytes == picture; });
        single.time([&] { return FetchFileContent(client, FileFlag::Attachment, row.fileName) == picture; });
        bare.time([&] { return client.get(QStringLiteral("http://127.0.0.1:%1/raw").arg(rawPort)).body == picture; });
    }
    raw.stop();
    rawThread.join();
    if (slices.failed || single.failed || bare.failed) {
        std::fprintf(stderr, "a download did not give the file back\n");
        return 1;
    }
    slices.print("six slices (AA_GetFile_Thread/)");
    single.print("one request (AA_GetFile/)");
    bare.print("bare HTTP of the raw bytes");
    std::printf("slices / single time (medians) %.2f\n", slices.median() / single.median());
    const double ratio = slices.median() / bare.median();
    std::printf("RATIO slices/bare time (medians) %.2f goal <= 1.50 %s\n", ratio, ratio <= 1.5 ? "met" : "NOT met");
    return 0;
}
