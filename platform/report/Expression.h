#pragma once

#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

// Syntax tree of one template expression. Templates are data from the server:
// an expression can only read fields and values and call registered functions.
struct ExprNode {
    enum class Kind { Literal, Field, Variable, Unary, Binary, Call };
    Kind kind = Kind::Literal;
    QVariant value;             // Literal
    QString dataSet;            // Field
    QString name;               // Field: field name; Variable; Call: function name as written
    QString op;                 // Unary, Binary: lower-case operator ("+", "<=", "and", "not", "div", ...)
    std::vector<std::shared_ptr<const ExprNode>> args;
};

using ExprPtr = std::shared_ptr<const ExprNode>;

struct ExprParseResult {
    ExprPtr root;               // null on error
    QString error;
};

ExprParseResult parseExpression(const QString &text);

// Aggregate calls (SUM, COUNT, AVG, MIN, MAX) are summed by the layout, not evaluated in place.
bool isAggregateCall(const ExprNode &node);
