#pragma once

#include <QString>

// The demo database the build prepares once (appserver --make-demo-db, at the tests' low
// password-hash cost, with the demo password "demo"), so that a test's server starts from a
// copy instead of filling its own for seconds.

// Copies the prepared database to databasePath and its folders (pictures, print templates)
// beside it, or makes a new one there when the prepared one was made on an earlier day; an
// empty text, or why not.
QString CopyDemoDatabase(const QString &databasePath);
