#pragma once

#include "MemTable.h"

#include <QDateTime>
#include <QString>

#include <functional>

// Stamps every posted raw-material line: amt = price × qty, the operator and the moment
// (whole seconds). Whoever posts the line (the grid, the lookups, the editor's buttons),
// the stamp follows, as long as the table lives.
class MaterialLineStamp final : public MemTableObserver {
public:
    using Clock = std::function<QDateTime()>;
    MaterialLineStamp(MemTable &lines, Clock clock);
    ~MaterialLineStamp();
    MaterialLineStamp(const MaterialLineStamp &) = delete;
    MaterialLineStamp &operator=(const MaterialLineStamp &) = delete;

    void tableChanged(const TableChange &change) override;
    void tableDestroyed() override { lines_ = nullptr; }

private:
    void stamp(int row);

    MemTable *lines_;
    Clock clock_;
    bool stamping_ = false;
};
