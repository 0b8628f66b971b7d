#pragma once

#include "ReportTemplate.h"

#include <QVariant>

// The text of one value under a memo's display format.
QString formatDisplayValue(const QVariant &value, const DisplayFormatSpec &format);
