#pragma once

#include "GridColumn.h"

#include <QString>
#include <QVariant>

#include <vector>

class MemTable;

// A footer value over the given rows of one column. Nulls are left out: count counts the
// values there are, and sum, average, minimum and maximum of no values are null.
// Sum and average add numbers; minimum and maximum also compare dates and texts.
QVariant summaryValue(const MemTable &table, int col, SummaryKind kind, const std::vector<int> &rows);
// Every row of the table, in table order.
QVariant summaryValue(const MemTable &table, int col, SummaryKind kind);

// The footer text: numbers through formatDelphiFloat when a format is given; null is empty
// unless the format has no placeholders (a format "合计" always reads "合计").
QString summaryText(const QVariant &value, const QString &format);
