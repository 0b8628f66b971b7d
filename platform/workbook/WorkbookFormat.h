#pragma once

#include "Workbook.h"

#include <vector>

// How many cells a read may still take, and what the operator reads when it takes more.
struct CellBudget {
    qint64 cells = 0;
    QString exceeded;
};

// What each file format reads; Workbook picks one by the file's first bytes.
class WorkbookFormat {
public:
    virtual ~WorkbookFormat() = default;
    virtual QStringList sheetNames() const = 0;
    virtual SheetCells sheet(int index, const CellBudget &budget) const = 0;
};

std::unique_ptr<WorkbookFormat> OpenXlsx(const QByteArray &bytes, const WorkbookLimits &limits);
std::unique_ptr<WorkbookFormat> OpenXls(const QByteArray &bytes, const WorkbookLimits &limits);

[[noreturn]] void ThrowDamaged(const QString &part);
[[noreturn]] void ThrowTooManySharedStrings(qint64 limit);
[[noreturn]] void ThrowEncrypted();

// Collects a sheet's cells as they come, in any order; a later cell at the same place wins.
class SheetBuilder {
public:
    SheetBuilder(const QString &name, const CellBudget &budget) : name_(name), budget_(budget) {}
    // An empty text is no cell; throws WorkbookError past the budget.
    void add(int row, int column, const QString &text, bool number = false);
    SheetCells finish();

private:
    QString name_;
    CellBudget budget_;
    std::vector<SheetCell> cells_;
};
