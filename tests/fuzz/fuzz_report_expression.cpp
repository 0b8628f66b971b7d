// libFuzzer harness of the expression evaluator: the input is a memo text with
// [expressions] (UTF-8), expanded against fields of every value type; nothing
// may crash, hang or invoke undefined behaviour, and what cannot be evaluated
// prints as an error text.

#include "MemoText.h"

#include <QDateTime>

namespace {

class Context : public ExprContext {
public:
    QVariant field(const QString &, const QString &name) const override
    {
        switch (name.isEmpty() ? 0 : name.at(0).unicode() % 8) {
        case 0: return {};
        case 1: return qint64(std::numeric_limits<qint64>::min());
        case 2: return qint64(std::numeric_limits<qint64>::max());
        case 3: return 1e308;
        case 4: return QStringLiteral("99999999999999999999");
        case 5: return QDateTime(QDate(2024, 3, 5), QTime(10, 30));
        case 6: return QDate(1, 1, 1);
        default: return -0.5;
        }
    }
    QVariant variable(const QString &name) const override { return field(QString(), name); }
    QVariant aggregate(const ExprNode &) const override { return 1e300; }
    const ReportFunctions &functions() const override { return functions_; }

private:
    ReportFunctions functions_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const Context context;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const CompiledText compiled = compileMemoText(text);
    expandMemoText(compiled, context, [](const QVariant &v) { return reportText(v); });
    DisplayFormatRule numeric{FormatKind::Numeric, QStringLiteral("%2.2n"), QStringLiteral(",")};
    expandMemoText(compiled, context, [&](const QVariant &v) { return formatDisplayValue(v, numeric); });
    return 0;
}
