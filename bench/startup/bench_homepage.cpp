// From the login to the painted home page over 1 000 000 more samples: the "XT_LoginUser/"
// request with its reply read (the server hashing the password at its real cost), then the main
// window made and shown, its start worker done, the home tab's own reads ("XT_Warn/" among them)
// done, the page written and shown in its browser, and that browser's first paint of it; beside
// the login request alone. Before each turn a sample is changed, so that no kept reply answers
// the home page's reads. The two take turns, each first in every other round; the ratio is taken
// round by round.

#include "BenchSamples.h"
#include "BenchServer.h"
#include "BenchSpread.h"
#include "Clt_DM2.h"
#include "LoggedInClient.h"
#include "LoginState.h"
#include "Main.h"
#include "Registrations.h"
#include "TextHelpers.h"
#include "WaitLoading1.h"
#include "Worker.h"
#include "XT_Welcome.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTextBrowser>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int Rounds = 5;
constexpr int LoadLimitMs = 60000;

// A new price every time, so that every change is one.
void changeASample(AppServer &app)
{
    static int changes = 0;
    auto db = app.pool().acquire();
    db->run(QStringLiteral("UPDATE aa_goods SET outprice = ? WHERE goodsid = (SELECT max(goodsid) FROM aa_goods)"),
            {++changes});
}

// Waits, up to a bound, for the first paint of a text browser showing the home page file.
class HomePagePaint : public QObject {
public:
    HomePagePaint() : page_(QUrl::fromLocalFile(TFrm_XT_Welcome::PagePath())) { qApp->installEventFilter(this); }
    ~HomePagePaint() override { qApp->removeEventFilter(this); }

    bool wait(int limitMs)
    {
        QTimer::singleShot(limitMs, &loop_, &QEventLoop::quit);
        loop_.exec();
        return painted_;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !painted_) {
            const auto *browser = qobject_cast<QTextBrowser *>(watched->parent());
            if (browser && browser->viewport() == watched && browser->source() == page_) {
                painted_ = true;
                // Once this paint has been done.
                QTimer::singleShot(0, &loop_, &QEventLoop::quit);
            }
        }
        return false;
    }

private:
    const QUrl page_;
    QEventLoop loop_;
    bool painted_ = false;
};

// The main window until its home page is painted; false when that does not happen in time.
bool showHomePage()
{
    HomePagePaint paint;
    auto main = std::make_unique<TFrm_Main>();
    Frm_Main = main.get();
    main->show();
    const bool painted = paint.wait(LoadLimitMs);
    main.reset();
    Frm_Main = nullptr;
    WaitForWorkers(WorkerExitLimit);
    return painted;
}

// The program folder's "Navigator" (the page's style sheet and pictures, where the page is
// written), copied from beside this program into the client's folder where that lacks it.
bool copyNavigator(const QString &clientFolder)
{
    const QString from = QCoreApplication::applicationDirPath() + QStringLiteral("/Navigator");
    const QString to = clientFolder + QStringLiteral("/Navigator");
    for (const QString &folder : {QString(), QStringLiteral("/images")}) {
        if (!QDir().mkpath(to + folder))
            return false;
        for (const QString &name : QDir(from + folder).entryList(QDir::Files)) {
            const QString target = to + folder + u'/' + name;
            if (!QFile::exists(target) && !QFile::copy(from + folder + u'/' + name, target))
                return false;
        }
    }
    return true;
}

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

void printTimes(const char *what, const std::vector<double> &times)
{
    const Spread s = spreadOf(times);
    std::printf("%-28s %8.1f / %8.1f / %8.1f ms\n", what, s.min, s.median, s.max);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    RegisterSubsystems();
    InitStartValues();
    InitGlobalTexts();
    BenchServer server(BenchServer::PasswordCost::Real);
    if (!server.listening()) {
        std::fprintf(stderr, "no server\n");
        return 1;
    }
    addSamples(server.app());
    LoggedInClient client;
    if (!client.startWith(server.port())) {
        std::fprintf(stderr, "%s\n", qPrintable(client.error()));
        return 1;
    }
    if (!copyNavigator(client.folder().path())) {
        std::fprintf(stderr, "the Navigator folder could not be copied into %s\n", qPrintable(client.folder().path()));
        return 1;
    }
    SrvConnected = true;
    SrvBuild = ClientBuild;
    Clt_DM1 = new TClt_DM1(qApp);
    TFrm_WaitLoading1 wait;
    Frm_WaitLoading1 = &wait;

    std::vector<double> loginOnly, homePage;
    const auto logIn = [&] {
        const bool loggedIn = client.logIn(DemoAdministrator);
        if (!loggedIn)
            std::fprintf(stderr, "%s\n", qPrintable(client.error()));
        return loggedIn;
    };
    const auto loginTurn = [&] {
        changeASample(server.app());
        QElapsedTimer timer;
        timer.start();
        if (!logIn())
            return false;
        loginOnly.push_back(msSince(timer));
        return true;
    };
    const auto homePageTurn = [&] {
        changeASample(server.app());
        QElapsedTimer timer;
        timer.start();
        if (!logIn())
            return false;
        if (!showHomePage()) {
            std::fprintf(stderr, "the home page was not painted within %d ms\n", LoadLimitMs);
            return false;
        }
        homePage.push_back(msSince(timer));
        return true;
    };
    for (int round = 0; round < Rounds; ++round)
        if (!(round % 2 == 0 ? loginTurn() && homePageTurn() : homePageTurn() && loginTurn()))
            return 1;
    Frm_WaitLoading1 = nullptr;
    delete Clt_DM1;
    Clt_DM1 = nullptr;

    std::printf("samples                     %d more than the demo's; %d rounds, min / median / max\n", SampleCount, Rounds);
    printTimes("login request alone", loginOnly);
    printTimes("login to painted home page", homePage);
    const Spread ratio = spreadOf(ratiosOf(homePage, loginOnly));
    std::printf("RATIO home page / login median %.2f (min %.2f, max %.2f)  limit 3.00: %s\n", ratio.median, ratio.min,
                ratio.max, ratio.median <= 3 ? "met" : "NOT met");
    return 0;
}
