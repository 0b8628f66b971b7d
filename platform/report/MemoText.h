#pragma once

#include "DisplayFormat.h"
#include "ExprEvaluator.h"

#include <functional>
#include <vector>

// A memo text split into literal runs and [expressions].
struct MemoSegment {
    QString literal;    // when expr is null: text as written (also an expression that does not parse)
    ExprPtr expr;
    std::optional<DisplayFormatRule> format;   // the expression's own format, over the memo's
};

using CompiledText = std::vector<MemoSegment>;

CompiledText compileMemoText(const QString &text);

// Every expression of the text, for the aggregates they contain.
std::vector<ExprPtr> expressionsOf(const CompiledText &text);

using ValueFormatter = std::function<QString(const QVariant &)>;
QString expandMemoText(const CompiledText &text, const ExprContext &context, const ValueFormatter &format);
