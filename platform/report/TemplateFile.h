#pragma once

#include "ReportTemplate.h"

#include <optional>

struct TemplateLoadResult {
    std::optional<ReportTemplate> report;
    QString error;          // empty on success
    bool damaged = false;   // failed on what was read: not readable XML, or not a report template
    QStringList warnings;   // values that could not be used (out of range, not numbers): defaults in their place
    QStringList notes;      // for the user, in Chinese: values whose code page was guessed
};

// Reads the subset described in TEMPLATES.md; the rest stays in the kept nodes.
TemplateLoadResult loadTemplate(const QByteArray &bytes);
TemplateLoadResult loadTemplateFile(const QString &path);

// Writes exactly the model: its pages, bands and objects in their order, each from
// its kept node, so that values read and not changed keep their original text,
// unknown attributes and elements are written back as they came, and an attribute
// that was absent stays absent while the model holds its default.
QByteArray saveTemplate(const ReportTemplate &report);
bool saveTemplateFile(const ReportTemplate &report, const QString &path, QString *error);

// The elements of the subset: the report, its pages, bands and objects.
bool isKnownElement(const QString &tag);
