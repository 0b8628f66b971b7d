#include "ReportData.h"

#include "MemTable.h"

QString ReportData::standardName(int index)
{
    return QStringLiteral("frxDBDataset%1").arg(index + 1);
}

namespace {

const QLatin1String kPrefix("frxdbdataset");

// name starts with the standard prefix in any case; ASCII names, nearly all, without Qt's
// comparison, which folds every character through Unicode's tables.
bool hasStandardPrefix(const QString &name)
{
    for (qsizetype i = 0; i < kPrefix.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (c >= 0x80)
            return name.startsWith(kPrefix, Qt::CaseInsensitive);
        if ((c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c) != char16_t(kPrefix[i].unicode()))
            return false;
    }
    return true;
}

} // namespace

int ReportData::indexOf(const QString &name)
{
    // Asked for every field a report prints: read off the name, the standard prefix and a digit.
    static_assert(kCount < 10);
    if (name.size() != kPrefix.size() + 1 || !hasStandardPrefix(name))
        return -1;
    const char16_t digit = name.back().unicode();
    return digit >= u'1' && digit < u'1' + kCount ? int(digit - u'1') : -1;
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

int ReportData::columnOf(int index, const QString &field) const
{
    const MemTable *t = index < 0 || index >= kCount ? nullptr : tables_[size_t(index)];
    return t ? t->fieldIndex(field) : -1;
}

QVariant ReportData::valueAt(int index, int row, int column) const
{
    const MemTable *t = index < 0 || index >= kCount ? nullptr : tables_[size_t(index)];
    if (!t || !t->isOpen() || row < 0 || row >= t->rowCount() || column < 0 || column >= t->fieldCount())
        return {};
    return t->value(row, column);
}
