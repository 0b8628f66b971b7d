#pragma once

// Every subsystem's registration, in one place: the windows behind the main window's commands
// and the entry points of the services. Before the main window is created.
void RegisterSubsystems();
