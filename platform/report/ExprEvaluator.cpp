#include "ExprEvaluator.h"

#include <QDateTime>

#include <cmath>

namespace {

bool isIntegral(const QVariant &v)
{
    const int t = v.typeId();
    return t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::UInt
        || t == QMetaType::ULongLong || t == QMetaType::Short || t == QMetaType::UShort;
}

bool isText(const QVariant &v)
{
    return v.typeId() == QMetaType::QString;
}

QVariant number(double x, bool integral)
{
    if (integral && std::fabs(x) < 9e15)
        return qint64(x);
    return x;
}

int compareValues(const QVariant &a, const QVariant &b)
{
    const bool numeric = (isReportNumber(a) || a.isNull()) && (isReportNumber(b) || b.isNull());
    if (numeric || (isReportNumber(a) != isReportNumber(b) && !a.isNull() && !b.isNull())) {
        const double x = reportNumber(a), y = reportNumber(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const QString x = reportText(a), y = reportText(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

QVariant binaryValue(const QString &op, const QVariant &a, const QVariant &b)
{
    const bool ints = isIntegral(a) && isIntegral(b);
    if (op == QLatin1String("+")) {
        if (isText(a) || isText(b))
            return reportText(a) + reportText(b);
        return number(reportNumber(a) + reportNumber(b), ints);
    }
    if (op == QLatin1String("-"))
        return number(reportNumber(a) - reportNumber(b), ints);
    if (op == QLatin1String("*"))
        return number(reportNumber(a) * reportNumber(b), ints);
    if (op == QLatin1String("/")) {
        const double d = reportNumber(b);
        return d == 0 ? QVariant() : QVariant(reportNumber(a) / d);
    }
    if (op == QLatin1String("div") || op == QLatin1String("mod")) {
        const qint64 d = qint64(reportNumber(b));
        if (d == 0)
            return {};
        const qint64 n = qint64(reportNumber(a));
        return op == QLatin1String("div") ? n / d : n % d;
    }
    if (op == QLatin1String("and"))
        return reportBool(a) && reportBool(b);
    if (op == QLatin1String("or"))
        return reportBool(a) || reportBool(b);
    if (op == QLatin1String("xor"))
        return reportBool(a) != reportBool(b);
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

QVariant callValue(const ExprNode &node, const ExprContext &context)
{
    if (isAggregateCall(node))
        return context.aggregate(node);
    if (node.name.compare(QLatin1String("IIF"), Qt::CaseInsensitive) == 0) {
        if (node.args.size() != 3)
            return {};
        const bool condition = reportBool(evaluate(*node.args[0], context));
        return evaluate(*node.args[condition ? 1 : 2], context);
    }
    const ReportFunctionInfo *f = context.functions().find(node.name);
    if (!f)
        return node.args.empty() ? context.variable(node.name) : QVariant();
    QVariantList args;
    for (const auto &a : node.args)
        args.append(evaluate(*a, context));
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
    case ExprNode::Kind::Unary: {
        const QVariant v = evaluate(*node.args[0], context);
        if (node.op == QLatin1String("not"))
            return !reportBool(v);
        if (node.op == QLatin1String("-"))
            return number(-reportNumber(v), isIntegral(v));
        return v;
    }
    case ExprNode::Kind::Binary:
        return binaryValue(node.op, evaluate(*node.args[0], context), evaluate(*node.args[1], context));
    case ExprNode::Kind::Call:
        return callValue(node, context);
    }
    return {};
}
