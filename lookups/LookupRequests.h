#pragma once

#include "GridColumn.h"

#include <QList>
#include <QString>

// What the drop-down lookup panels send and show; no widgets here.

enum class LookupKind { OneColumn, TwoColumn };

// The condition of the first read of an open, and of a search with an empty box.
QString LookupAllRowsCondition();
// The condition of a search for text (not trimmed: only an empty text reads every row).
QString LookupSearchCondition(LookupKind kind, const QString &table, const QString &text);
// What is sent: the condition with the rows in use and the opener's extra condition.
QString LookupReadCondition(const QString &condition, const QString &extraCondition);
// The table name of the read, with the alias the conditions use.
QString LookupReadTable(const QString &table);

// The two-column panel's columns and its drop-down's width for table.
QList<GridColumn> TwoColumnLookupColumns(const QString &table);
int TwoColumnLookupWidth(const QString &table);
// The one-column panel's fixed columns.
QList<GridColumn> OneColumnLookupColumns();

// What the two-column panel's "新增" creates: aa_staff for the staff list, else the table.
QString TwoColumnLookupBaseTable(const QString &table);
bool IsStaffTable(const QString &table);
bool IsCompanyTable(const QString &table);
