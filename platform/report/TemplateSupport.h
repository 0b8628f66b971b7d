#pragma once

#include "ReportTemplate.h"

#include <QStringList>

// What a template uses that the engine does not do (see TEMPLATES.md), one text
// per feature, for the import to tell the user; empty when it prints as designed.
QStringList unsupportedFeatures(const ReportTemplate &report);

// What the user is told about a template where the style is printed or designed: the
// features above, then the notes of its load (values whose code page was guessed); empty
// when there is nothing to say.
QString templateNoticeText(const QStringList &features, const QStringList &loadNotes);
