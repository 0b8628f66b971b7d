#pragma once

#include <QString>

#include <functional>

// Start-up checks that end the client before any window opens.

// The message of the first local configuration file missing from ExeDir, in the
// order cltconcfg.mdb, cltgridcfg.mdb, cltprintcfg.mdb; empty when all three exist.
QString MissingConfigFileText();
// True when all three files exist; else shows the message through showTip.
bool CheckConfigFiles(const std::function<void(const QString &)> &showTip);

// Takes the lock named after the application title for the rest of the process.
// False when another client holds it: this one ends without a word.
bool ClaimSingleInstance();
