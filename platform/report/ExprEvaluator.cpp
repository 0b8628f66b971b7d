/*
 * Walks an ExprNode tree against an ExprContext and returns a QVariant result. evaluate dispatches
 * on the node kind, reading fields and variables from the context and passing operands to
 * binaryValue or unaryValue and calls to callValue. An error value met as an operand is returned
 * as the result, so the first error reached travels up to the root. Whole numbers of 64 bits stay
 * exact through +, - and * until they overflow, and dates are handled as day counts.
 */
#include "ExprEvaluator.h"

#include "ReportMessages.h"

#include <QDateTime>

#include <cmath>
#include <limits>

namespace {

// Whole numbers of 64 bits as they are; other values are not integers here.
std::optional<qint64> exactInteger(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::LongLong: case QMetaType::UInt: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort:
        return reportInteger(v);
    default:
        return std::nullopt;
    }
}

bool isText(const QVariant &v)
{
    return v.typeId() == QMetaType::QString;
}

int compareValues(const QVariant &a, const QVariant &b)
{
    const auto numberLike = [](const QVariant &v) { return isReportNumber(v) || isReportDate(v); };
    // Both sides count as numbers when each is a number, a date or null; a number or date against
    // a non-null non-number is also compared through reportNumber; anything else is compared as
    // text.
    const bool numeric = (numberLike(a) || a.isNull()) && (numberLike(b) || b.isNull());
    if (numeric || (numberLike(a) != numberLike(b) && !a.isNull() && !b.isNull())) {
        const auto x = exactInteger(a), y = exactInteger(b);
        // Two exact integers are compared without going through double, which keeps values beyond
        // 2^53 apart.
        if (x && y)
            return *x < *y ? -1 : (*x > *y ? 1 : 0);
        const double p = reportNumber(a), q = reportNumber(b);
        return p < q ? -1 : (p > q ? 1 : 0);
    }
    const QString x = reportText(a), y = reportText(b);
    // Text order is QString's operator<, by UTF-16 code unit and case-sensitive.
    return x < y ? -1 : (x > y ? 1 : 0);
}

QVariant finiteOrError(double x)
{
    return std::isfinite(x) ? QVariant(x) : reportError(reportMessage(ReportMessage::FloatOverflow));
}

// Integer arithmetic stays exact; a result beyond 64 bits goes on as a floating-point number.
QVariant arithmetic(const QString &op, const QVariant &a, const QVariant &b)
{
    const auto x = exactInteger(a), y = exactInteger(b);
    // Both operands must be integer-typed; a double operand, or an integer result that would
    // overflow, such as the maximum qint64 plus 1, is computed in double instead.
    if (x && y) {
        qint64 r = 0;
        const bool overflow = op == QLatin1String("+") ? __builtin_add_overflow(*x, *y, &r)
            : op == QLatin1String("-")                 ? __builtin_sub_overflow(*x, *y, &r)
                                                       : __builtin_mul_overflow(*x, *y, &r);
        if (!overflow)
            return r;
    }
    const double p = reportNumber(a), q = reportNumber(b);
    return finiteOrError(op == QLatin1String("+") ? p + q : op == QLatin1String("-") ? p - q : p * q);
}

// Dates count in days, as Delphi's TDateTime: Date + 1 is tomorrow, Now - Date the time of day.
QVariant dateArithmetic(const QString &op, const QVariant &a, const QVariant &b)
{
    const double days = op == QLatin1String("+") ? reportNumber(a) + reportNumber(b) : reportNumber(a) - reportNumber(b);
    // Date minus date is a plain day count, for example a difference of 1.5 for a day and a half;
    // every other result is turned back into a date, or an error when daysToDate cannot represent
    // it.
    if (op == QLatin1String("-") && isReportDate(b))
        return days;
    if (const auto dt = daysToDate(days))
        return *dt;
    return reportError(reportMessage(ReportMessage::DateOutOfRange));
}

QVariant integerDivision(const QString &op, const QVariant &a, const QVariant &b)
{
    const auto n = reportInteger(a), d = reportInteger(b);
    if (!n || !d)
        return reportError(reportMessage(ReportMessage::IntegerRange).arg(op, reportText(n ? b : a)));
    if (*d == 0)
        return reportError(reportMessage(ReportMessage::DivisionByZero));
    if (*d == -1) {   // the one quotient that can overflow: the lowest value divided by -1
        // Any integer mod -1 is 0, so this case never overflows.
        if (op == QLatin1String("mod"))
            return qint64(0);
        if (*n == std::numeric_limits<qint64>::min())
            return reportError(reportMessage(ReportMessage::DivOverflow));
        return -*n;
    }
    return op == QLatin1String("div") ? *n / *d : *n % *d;
}

QVariant binaryValue(const QString &op, const QVariant &a, const QVariant &b)
{
    if (isReportError(a))
        return a;
    if (isReportError(b))
        return b;
    const bool additive = op == QLatin1String("+") || op == QLatin1String("-");
    // '+' with a text operand concatenates before any date or number rule applies, so 'No ' + 5
    // gives "No 5".
    if (op == QLatin1String("+") && (isText(a) || isText(b)))
        return reportText(a) + reportText(b);
    if (additive && (isReportDate(a) || isReportDate(b)))
        return dateArithmetic(op, a, b);
    if (additive || op == QLatin1String("*"))
        return arithmetic(op, a, b);
    if (op == QLatin1String("/")) {
        const double d = reportNumber(b);
        return d == 0 ? reportError(reportMessage(ReportMessage::DivisionByZero)) : finiteOrError(reportNumber(a) / d);
    }
    if (op == QLatin1String("div") || op == QLatin1String("mod"))
        return integerDivision(op, a, b);
    if (op == QLatin1String("and"))
        return reportBool(a) && reportBool(b);
    if (op == QLatin1String("or"))
        return reportBool(a) || reportBool(b);
    if (op == QLatin1String("xor"))
        return reportBool(a) != reportBool(b);
    // Only comparison operators remain; an operator none of these branches knows yields a null
    // value.
    const int c = compareValues(a, b);
    if (op == QLatin1String("="))
        return c == 0;
    if (op == QLatin1String("<>"))
        return c != 0;
    if (op == QLatin1String("<"))
        return c < 0;
    if (op == QLatin1String(">"))
        return c > 0;
    if (op == QLatin1String("<="))
        return c <= 0;
    if (op == QLatin1String(">="))
        return c >= 0;
    return {};
}

QVariant unaryValue(const QString &op, const QVariant &v)
{
    if (isReportError(v))
        return v;
    if (op == QLatin1String("not"))
        return !reportBool(v);
    // Unary '+' and any other operator return the operand unchanged.
    if (op != QLatin1String("-"))
        return v;
    // The lowest qint64 has no positive counterpart, so it is negated as a double.
    if (const auto n = exactInteger(v); n && *n != std::numeric_limits<qint64>::min())
        return -*n;
    return -reportNumber(v);
}

QVariant callValue(const ExprNode &node, const ExprContext &context)
{
    // SUM, COUNT, AVG, MIN and MAX are left to the context, which receives the whole call node.
    if (isAggregateCall(node))
        return context.aggregate(node);
    if (node.name.compare(QLatin1String("IIF"), Qt::CaseInsensitive) == 0) {
        // IIF evaluates only the branch chosen by its condition; a call without exactly three
        // arguments gives null.
        if (node.args.size() != 3)
            return {};
        const QVariant c = evaluate(*node.args[0], context);
        if (isReportError(c))
            return c;
        const bool condition = reportBool(c);
        return evaluate(*node.args[condition ? 1 : 2], context);
    }
    const ReportFunctionInfo *f = context.functions().find(node.name);
    // An unknown name with no arguments is looked up as a variable, so "Page()" reads the same as
    // "Page".
    if (!f)
        return node.args.empty() ? context.variable(node.name) : QVariant();
    QVariantList args;
    // All arguments are evaluated before the first error among them is returned.
    for (const auto &a : node.args)
        args.append(evaluate(*a, context));
    if (const QVariant error = firstReportError(args); error.isValid())
        return error;
    return f->call ? f->call(args) : QVariant();
}

} // namespace

QVariant evaluate(const ExprNode &node, const ExprContext &context)
{
    switch (node.kind) {
    case ExprNode::Kind::Literal:
        return node.value;
    case ExprNode::Kind::Field:
        return context.field(node.dataSet, node.name);
    case ExprNode::Kind::Variable:
        return context.variable(node.name);
    case ExprNode::Kind::Unary:
        return unaryValue(node.op, evaluate(*node.args[0], context));
    case ExprNode::Kind::Binary:
        // Both operands are evaluated before the operator is known, so and/or do not
        // short-circuit.
        return binaryValue(node.op, evaluate(*node.args[0], context), evaluate(*node.args[1], context));
    case ExprNode::Kind::Call:
        return callValue(node, context);
    }
    return {};
}
