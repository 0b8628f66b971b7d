// The client from its process start to the first painted frame of its first window (the
// connection dialog that precedes the login), beside a bare Qt dialog started the same way
// (this program again, with --bare-dialog). A frame counts as painted when the window shows
// more than one colour on the X server, polled every millisecond. The two take turns, each first
// in every other round, and the ratio is taken round by round. Also the shared libraries each
// process has mapped at that moment.
// Run under an X server without a window manager, whose frames would count as paint:
//   xvfb-run -a bench_startup
#include "BenchSpread.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QVBoxLayout>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int Rounds = 5;
constexpr qint64 GiveUpMs = 30000;

int runBareDialog(int argc, char **argv)
{
    QApplication app(argc, argv);
    QDialog dialog;
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("服务器地址")));
    layout->addWidget(new QPushButton(QStringLiteral("确定")));
    dialog.show();
    return app.exec();
}

template <class Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

// Whether the window is mapped, of a dialog's size at least, and shows more than one colour.
bool isPainted(xcb_connection_t *x, xcb_window_t window)
{
    ReplyPtr<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(x, xcb_get_window_attributes(x, window), nullptr), &std::free);
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return false;
    ReplyPtr<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(x, xcb_get_geometry(x, window), nullptr),
                                                &std::free);
    if (!geometry || geometry->width < 50 || geometry->height < 30)
        return false;
    ReplyPtr<xcb_get_image_reply_t> image(
        xcb_get_image_reply(x, xcb_get_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, geometry->width,
                                             geometry->height, ~0u),
                            nullptr),
        &std::free);
    if (!image || image->depth < 24)
        return false;
    const auto *pixels = reinterpret_cast<const quint32 *>(xcb_get_image_data(image.get()));
    const int count = xcb_get_image_data_length(image.get()) / 4;
    return std::any_of(pixels, pixels + count, [&](quint32 p) { return (p & 0xFFFFFF) != (pixels[0] & 0xFFFFFF); });
}

QSet<xcb_window_t> topLevelWindows(xcb_connection_t *x, xcb_window_t root)
{
    QSet<xcb_window_t> windows;
    ReplyPtr<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(x, xcb_query_tree(x, root), nullptr), &std::free);
    if (!tree)
        return windows;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
        windows.insert(children[i]);
    return windows;
}

// The shared libraries the process has mapped.
QStringList mappedLibraries(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    QSet<QString> libraries;
    if (maps.open(QIODevice::ReadOnly))
        for (const QByteArray &line : maps.readAll().split('\n'))
            if (const qsizetype at = line.indexOf('/'); at >= 0 && line.contains(".so"))
                libraries.insert(QString::fromUtf8(line.mid(at)).section(u'/', -1));
    QStringList sorted(libraries.begin(), libraries.end());
    sorted.sort();
    return sorted;
}

struct Launch {
    double ms = -1;   // to the first painted frame; -1 when none came
    QStringList libraries;
};

Launch timeLaunch(xcb_connection_t *x, xcb_window_t root, const QString &program, const QStringList &arguments,
                  const QProcessEnvironment &environment)
{
    const QSet<xcb_window_t> before = topLevelWindows(x, root);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Launch launch;
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForStarted(5000))
        return launch;
    while (timer.elapsed() < GiveUpMs && process.state() == QProcess::Running) {
        const QSet<xcb_window_t> now = topLevelWindows(x, root);
        if (std::any_of(now.begin(), now.end(), [&](xcb_window_t w) { return !before.contains(w) && isPainted(x, w); })) {
            launch.ms = timer.nsecsElapsed() / 1e6;
            launch.libraries = mappedLibraries(process.processId());
            break;
        }
        QThread::usleep(1000);
    }
    process.kill();
    process.waitForFinished(5000);
    return launch;
}

// The client's program folder: its three local files from the build's, in a folder of its own.
bool copyLocalFiles(const QString &from, const QString &to)
{
    for (const char *name : {"cltconcfg.mdb", "cltgridcfg.mdb", "cltprintcfg.mdb"})
        if (!QFile::copy(from + u'/' + QLatin1String(name), to + u'/' + QLatin1String(name)))
            return false;
    return true;
}

bool hasLibrary(const QStringList &libraries, const char *name)
{
    return std::any_of(libraries.begin(), libraries.end(), [&](const QString &l) { return l.startsWith(QLatin1String(name)); });
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--bare-dialog")
        return runBareDialog(argc, argv);
    QCoreApplication app(argc, argv);
    const QString client = QCoreApplication::applicationDirPath() + QStringLiteral("/MOX51Clt");
    QTemporaryDir folder, runtime;
    if (!folder.isValid() || !runtime.isValid() || !copyLocalFiles(QCoreApplication::applicationDirPath() + QStringLiteral("/../factory"), folder.path())) {
        std::fprintf(stderr, "no program folder for the client\n");
        return 1;
    }
    xcb_connection_t *x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "no X server (run under xvfb-run)\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());

    Launch bare, launched;
    std::vector<double> bareMs, clientMs;
    const auto launchBare = [&] {
        bare = timeLaunch(x, root, QCoreApplication::applicationFilePath(), {QStringLiteral("--bare-dialog")}, environment);
        bareMs.push_back(bare.ms);
        return bare.ms >= 0;
    };
    const auto launchClient = [&] {
        launched = timeLaunch(x, root, client, {QStringLiteral("--exe-dir"), folder.path()}, environment);
        clientMs.push_back(launched.ms);
        return launched.ms >= 0;
    };
    for (int round = 0; round < Rounds; ++round)
        if (!(round % 2 == 0 ? launchBare() && launchClient() : launchClient() && launchBare())) {
            std::fprintf(stderr, "no painted window within %lld ms\n", GiveUpMs);
            return 1;
        }
    xcb_disconnect(x);
    const Spread b = spreadOf(bareMs), c = spreadOf(clientMs), ratio = spreadOf(ratiosOf(clientMs, bareMs));
    std::printf("%d rounds, min / median / max; the libraries of the last round\n", Rounds);
    std::printf("bare Qt dialog, first frame %8.1f / %8.1f / %8.1f ms, %lld shared libraries\n", b.min, b.median, b.max,
                qlonglong(bare.libraries.size()));
    std::printf("client, first frame         %8.1f / %8.1f / %8.1f ms, %lld shared libraries (Qt Multimedia %s, Qt Pdf %s)\n",
                c.min, c.median, c.max, qlonglong(launched.libraries.size()),
                hasLibrary(launched.libraries, "libQt6Multimedia") ? "loaded" : "not loaded",
                hasLibrary(launched.libraries, "libQt6Pdf") ? "loaded" : "not loaded");
    std::printf("RATIO client / bare dialog  median %.2f (min %.2f, max %.2f)  limit 2.00 on every round: %s\n", ratio.median,
                ratio.min, ratio.max, ratio.max <= 2 ? "met" : "NOT met");
    return 0;
}
