#pragma once

#include <QDateTime>

class Database;

// The demo's samples beyond their rows: a third level of categories under 服装 → T恤 and
// raw-material lines for every fourth sample.
void fillDemoSampleDetails(Database &db, const QDateTime &now);
