#pragma once

#include "ReportTemplate.h"

#include <QStringList>

// What a template uses that the engine does not do (see TEMPLATES.md), one text
// per feature, for the import to tell the user; empty when it prints as designed.
QStringList unsupportedFeatures(const ReportTemplate &report);

// The notes about a template the user sees where the style is printed or designed;
// empty when there is nothing to say.
QString templateNoticeText(const QStringList &notes);
