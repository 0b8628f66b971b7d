#pragma once

#include "PagedListTab.h"

#include <QList>
#include <QString>

// The stock query's conditions. No widgets here.

// The sixteen search entries; "{t}" marks the typed text. "按小于最小库存" and "按大于最大库存"
// add their stock limit behind the fuzzy search and filter at once when chosen.
QList<PagedListTab::SearchEntry> StockSearchEntries();

// What every rows read adds behind the search: the use state (0 all, 1 in use, 2 not in use)
// and, with hideZeroStock, the samples in stock only.
QString StockFixedCondition(int state, bool hideZeroStock);

// A category node's condition: the category and everything below it.
QString StockCategoryCondition(const QString &levelCode);
