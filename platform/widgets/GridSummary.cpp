/*
 * Computes a column summary by walking the given rows, or every table row, and skipping nulls,
 * then renders the result as footer text. Count counts non-null values of any type. Minimum and
 * maximum start from the first value and replace it when QVariant::compare puts another strictly
 * before or after it. Sum and average use only the numeric values.
 */
#include "GridSummary.h"

#include "DelphiFormat.h"
#include "MemTable.h"

#include <numeric>

namespace {

bool isNumber(const QVariant &v) {
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Bool:
        // Bool counts as a number, so a boolean column sums and averages as 0s and 1s.
        return true;
    default:
        return false;
    }
}

bool isIntegral(const QVariant &v) {
    return v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float;
}

template <typename Visit>
void forEachValue(const MemTable &table, int col, const std::vector<int> *rows, Visit visit) {
    const int count = rows ? int(rows->size()) : table.rowCount();
    for (int i = 0; i < count; ++i) {
        int row = rows ? (*rows)[i] : i;
        if (!table.isNull(row, col))
            visit(table.value(row, col));
    }
}

QVariant summarise(const MemTable &table, int col, SummaryKind kind, const std::vector<int> *rows) {
    // An unknown kind or column gives an invalid QVariant, which summaryText prints as nothing or
    // as the format's literal text.
    if (kind == SummaryKind::None || col < 0 || col >= table.fieldCount())
        return QVariant();
    qint64 count = 0;
    if (kind == SummaryKind::Count) {
        forEachValue(table, col, rows, [&](const QVariant &) { ++count; });
        return count;
    }
    if (kind == SummaryKind::Min || kind == SummaryKind::Max) {
        QVariant best;
        forEachValue(table, col, rows, [&](const QVariant &v) {
            if (!best.isValid()) {
                best = v;
                return;
            }
            // A value that compares as unordered with the current best leaves that best unchanged.
            QPartialOrdering order = QVariant::compare(v, best);
            if ((kind == SummaryKind::Min && order == QPartialOrdering::Less)
                || (kind == SummaryKind::Max && order == QPartialOrdering::Greater))
                best = v;
        });
        return best;
    }
    double sum = 0;
    qint64 intSum = 0;
    // The sum stays an integer while every value is integral. The first double switches to the
    // double sum, which has been kept alongside, so 1 + 2 + 0.5 gives 3.5 as a double.
    bool integral = true;
    forEachValue(table, col, rows, [&](const QVariant &v) {
        if (!isNumber(v))
            return;
        ++count;
        sum += v.toDouble();
        if (integral && isIntegral(v))
            intSum += v.toLongLong();
        else
            integral = false;
    });
    if (count == 0)
        return QVariant();
    // Average divides by the number of numeric values, not rows: values 1, 2 and a text average to
    // 1.5.
    if (kind == SummaryKind::Average)
        return sum / double(count);
    return integral ? QVariant(intSum) : QVariant(sum);
}

bool hasPlaceholder(const QString &format) {
    return format.contains(u'0') || format.contains(u'#');
}

} // namespace

QVariant summaryValue(const MemTable &table, int col, SummaryKind kind, const std::vector<int> &rows) {
    return summarise(table, col, kind, &rows);
}

QVariant summaryValue(const MemTable &table, int col, SummaryKind kind) {
    return summarise(table, col, kind, nullptr);
}

QString summaryText(const QVariant &value, const QString &format) {
    if (!value.isValid() || value.isNull())
        return hasPlaceholder(format) ? QString() : format;
    if (isNumber(value)) {
        if (!format.isEmpty())
            return formatDelphiFloat(format, value.toDouble());
        return isIntegral(value) ? QString::number(value.toLongLong()) : floatText(value.toDouble());
    }
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return value.toString();
}
