#include "ReportData.h"

#include "MemTable.h"

QString ReportData::standardName(int index)
{
    return QStringLiteral("frxDBDataset%1").arg(index + 1);
}

int ReportData::indexOf(const QString &name)
{
    // Asked for every field a report prints: the names are made once.
    static const std::array<QString, kCount> names = [] {
        std::array<QString, kCount> out;
        for (int i = 0; i < kCount; ++i)
            out[size_t(i)] = standardName(i);
        return out;
    }();
    for (int i = 0; i < kCount; ++i)
        if (name.compare(names[size_t(i)], Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void ReportData::bind(int index, const MemTable *table)
{
    if (index >= 0 && index < kCount)
        tables_[index] = table;
}

void ReportData::bind(const QString &name, const MemTable *table)
{
    bind(indexOf(name), table);
}

const MemTable *ReportData::table(const QString &name) const
{
    const int i = indexOf(name);
    return i < 0 ? nullptr : tables_[i];
}

int ReportData::rowCount(const QString &name) const
{
    const MemTable *t = table(name);
    return t && t->isOpen() ? t->rowCount() : 0;
}

QVariant ReportData::value(const QString &name, int row, const QString &field) const
{
    return value(indexOf(name), row, field);
}

QVariant ReportData::value(int index, int row, const QString &field) const
{
    const MemTable *t = index < 0 || index >= kCount ? nullptr : tables_[size_t(index)];
    if (!t || !t->isOpen() || row < 0 || row >= t->rowCount())
        return {};
    const int col = t->fieldIndex(field);
    return col < 0 ? QVariant() : t->value(row, col);
}
