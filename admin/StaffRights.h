#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

class MemTable;

// The rights of one staff member as the rights grid shows them: 26 modules × 8 actions, each
// cell the code "01" + module (three digits) + action (two digits). The codes loaded from
// the member's rows of xt_authoritydetail are the original; the ticks are the current codes;
// a save sends the difference. Rows with codes outside the grid are never touched.
class StaffRights {
public:
    static constexpr int ModuleCount = 26;
    static constexpr int FirstAction = 2;
    static constexpr int LastAction = 9;
    static constexpr int ActionCount = LastAction - FirstAction + 1;

    static const QStringList &ModuleCaptions();   // 系统字典 .. 权限设置, module 1 first
    static const QStringList &ActionCaptions();   // 浏览 .. 打印, action 2 first
    static QString Code(int module, int action);
    struct Cell {
        int module = 0;
        int action = 0;
    };
    // The cell of a code; none for another prefix, module or action.
    static std::optional<Cell> CellOf(const QString &code);

    // Called after every change of the ticks, so that whatever shows them follows.
    void SetObserver(std::function<void()> changed) { changed_ = std::move(changed); }

    // rows: the member's rows (authoritydetailid, tablecode); a closed table holds none.
    void Load(const MemTable &rows);
    void Clear();

    bool Ticked(int module, int action) const;
    void Set(int module, int action, bool ticked);   // outside the grid: nothing
    void Toggle(int module, int action);
    void SetAll(bool ticked);
    void SetRow(int module, bool ticked);
    void SetColumn(int action, bool ticked);

    bool HasChanges() const;   // the ticks differ from the loaded codes
    QStringList TickedCodes() const;

    // The detail table of a save (fields authoritydetailid, tablecode) with its change log:
    // an update inserts the newly ticked codes and deletes the loaded rows of unticked ones;
    // a new member gets every ticked code as an inserted row.
    void FillUpdateDelta(MemTable &delta) const;
    void FillInsertDelta(MemTable &delta) const;
    // The same table without a change: a save that leaves the rights alone.
    static void OpenDelta(MemTable &delta);

private:
    static int index(int module, int action);
    void Tick(int module, int action, bool ticked);   // outside the grid: nothing
    void Changed() const;

    std::array<bool, ModuleCount * ActionCount> ticked_{};
    QMap<QString, qint64> loaded_;   // grid codes as loaded -> row id
    std::function<void()> changed_;
};
