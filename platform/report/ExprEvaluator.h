#pragma once

#include "Expression.h"
#include "ReportFunctions.h"

// What an expression can read while a report is laid out.
class ExprContext {
public:
    virtual ~ExprContext() = default;
    virtual QVariant field(const QString &dataSet, const QString &name) const = 0;   // null when unknown
    virtual QVariant variable(const QString &name) const = 0;                         // null when unknown
    virtual QVariant aggregate(const ExprNode &call) const = 0;
    virtual const ReportFunctions &functions() const = 0;
};

// Never throws: unknown names and functions give a null value; what cannot be
// evaluated (division by zero, integer overflow, out-of-range conversions)
// gives a ReportError value.
QVariant evaluate(const ExprNode &node, const ExprContext &context);
