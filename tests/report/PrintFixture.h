#pragma once

#include "MemTable.h"

#include <QString>

// The shared print fixture (tests/fixtures/print/print_columns.json): per factory
// template ("label", "otherin", "otherout", "quotation") the columns of the master
// and detail sets the server's print action returns, with sample rows.
struct PrintFixture {
    MemTable master;
    MemTable detail;
};

QString printFixturePath();
QString factoryTemplatePath(const QString &fileName);

// Fills both tables; a kind without detail leaves `detail` closed. Fails the test on a broken fixture.
bool loadPrintFixture(const QString &kind, PrintFixture &into);

// `count` detail lines cycling through the fixture lines, numbered from 1.
void repeatDetailLines(MemTable &detail, int count);
