// The client: every subsystem registered, then the start-up sequence and the main window
// until it ends.
#include "Registrations.h"
#include "Startup.h"
#include "Worker.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    RegisterSubsystems();
    const int code = RunClient(QApplication::arguments());
    WaitForWorkers(WorkerExitLimit);
    return code;
}
