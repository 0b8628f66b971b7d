// From the login to the painted home page over 1 000 000 more samples: the "XT_LoginUser/"
// request with its reply read (the server hashing the password at its real cost), then the main window made, shown, its start worker done (the
// home page's own reads, "XT_Warn/" among them) and its first frame painted; beside the login
// request alone. Before each turn a sample is changed, so that no kept reply answers the home
// page's reads. The two take turns, each the best of its turns.

#include "BenchSamples.h"
#include "BenchServer.h"
#include "Clt_DM2.h"
#include "LoggedInClient.h"
#include "LoginState.h"
#include "Main.h"
#include "Registrations.h"
#include "TextHelpers.h"
#include "WaitLoading1.h"
#include "Worker.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr int Rounds = 5;
constexpr int LoadLimitMs = 60000;

void changeASample(AppServer &app, int round)
{
    auto db = app.pool().acquire();
    db->run(QStringLiteral("UPDATE aa_goods SET outprice = ? WHERE goodsid = (SELECT max(goodsid) FROM aa_goods)"),
            {round + 1});
}

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// The main window until its start worker has finished and its first frame is painted; false
// when it does not finish in time.
bool showHomePage()
{
    auto main = std::make_unique<TFrm_Main>();
    Frm_Main = main.get();
    QSignalSpy loaded(main.get(), &TFrm_Main::MainLoadFinished);
    main->show();
    const bool finished = loaded.wait(LoadLimitMs);
    main->repaint();
    main.reset();
    Frm_Main = nullptr;
    WaitForWorkers(WorkerExitLimit);
    return finished;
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
    SrvConnected = true;
    SrvBuild = ClientBuild;
    Clt_DM1 = new TClt_DM1(qApp);
    TFrm_WaitLoading1 wait;
    Frm_WaitLoading1 = &wait;

    double loginOnly = 1e300, homePage = 1e300;
    for (int round = 0; round < Rounds; ++round) {
        changeASample(server.app(), round);
        QElapsedTimer timer;
        timer.start();
        if (!client.logIn(DemoAdministrator)) {
            std::fprintf(stderr, "%s\n", qPrintable(client.error()));
            return 1;
        }
        loginOnly = std::min(loginOnly, msSince(timer));

        changeASample(server.app(), round);
        timer.start();
        if (!client.logIn(DemoAdministrator) || !showHomePage()) {
            std::fprintf(stderr, "the home page did not load\n");
            return 1;
        }
        homePage = std::min(homePage, msSince(timer));
    }
    Frm_WaitLoading1 = nullptr;
    delete Clt_DM1;
    Clt_DM1 = nullptr;

    std::printf("samples                     %d more than the demo's\n", SampleCount);
    std::printf("login request alone         %8.1f ms\n", loginOnly);
    std::printf("login to painted home page  %8.1f ms\n", homePage);
    const double ratio = homePage / loginOnly;
    std::printf("RATIO home page / login %.2f  (limit 3.00: %s)\n", ratio, ratio <= 3 ? "met" : "NOT met");
    return 0;
}
