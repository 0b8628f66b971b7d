#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>

class MemTable;

// The five data sets templates address by name ("frxDBDataset1" ... "frxDBDataset5"),
// each bound to a MemTable the caller owns. Names and fields match without regard
// to case; an unbound or closed table has no rows.
class ReportData {
public:
    static constexpr int kCount = 5;
    static QString standardName(int index);   // 0-based

    // The 0-based index of a standard name, -1 for any other.
    static int indexOf(const QString &name);

    void bind(int index, const MemTable *table);
    void bind(const QString &name, const MemTable *table);   // ignored for other names
    const MemTable *table(const QString &name) const;

    int rowCount(const QString &name) const;
    // The column of `field` in the table of set `index`, -1 when unknown; and the value there,
    // null when unknown.
    int columnOf(int index, const QString &field) const;
    QVariant valueAt(int index, int row, int column) const;

private:
    std::array<const MemTable *, kCount> tables_{};
};
