#pragma once

#include "ReportTemplate.h"

#include <optional>

struct TemplateLoadResult {
    std::optional<ReportTemplate> report;
    QString error;   // empty on success
};

// Reads the subset described in TEMPLATES.md; the rest stays in the kept nodes.
TemplateLoadResult loadTemplate(const QByteArray &bytes);
TemplateLoadResult loadTemplateFile(const QString &path);

// Writes the model into its kept nodes: values read and not changed keep their
// original text, unknown attributes and elements are written back as they came.
QByteArray saveTemplate(const ReportTemplate &report);
bool saveTemplateFile(const ReportTemplate &report, const QString &path, QString *error);
