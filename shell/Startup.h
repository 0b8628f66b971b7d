#pragma once

#include <QString>
#include <QStringList>

// The program folder: "--exe-dir DIR" among the arguments, else the environment value
// (CLIENT_EXE_DIR), else the folder of the program file. Without a trailing slash.
QString ResolveExeDir(const QStringList &arguments, const QString &environmentValue,
                      const QString &programFolder);

// The online update's dialog for a server with a newer build (update mode 2), or without one
// a tip that the client must be updated.
void OpenUpdateDialog();

// The start-up sequence, from the start values to the end of the message loop: single
// instance, the local files, the data module, the connection test, the build comparison,
// the login and the main window. Needs a QApplication; returns the exit code, always 0.
int RunClient(const QStringList &arguments);
