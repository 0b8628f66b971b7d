#pragma once

#include "PagedListTab.h"

// The search entries and filters of the staff list and the customer list.
QList<PagedListTab::SearchEntry> StaffSearchEntries();
QList<PagedListTab::SearchEntry> CompanySearchEntries();

// The service or use state buttons: 0 全部, 1 在职 / 正常 (useflag 0), 2 离职 / 停用 (useflag 1).
QString StateCondition(int state);

// The category filter of the customer list: the category's level code and all below it,
// as a quoted literal.
QString LevelCodeCondition(const QString &levelcode);
