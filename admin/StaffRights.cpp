/*
 * Holds one staff member's rights as a flat array of ticks over the 26 × 8 grid, together with a
 * map from the loaded codes to their row ids. Load fills both from the detail rows. Set, Toggle,
 * SetAll, SetRow and SetColumn change ticks through Tick, which does not notify, and then call the
 * observer once. HasChanges and the two Fill methods compare the ticked codes with the loaded map.
 */
#include "StaffRights.h"

#include "MemTable.h"

#include <QScopeGuard>

namespace {

// Modules run 1..26 and actions 2..9. Every read and write of ticked_ passes this check, so index
// stays within 0..207.
bool inGrid(int module, int action)
{
    return module >= 1 && module <= StaffRights::ModuleCount && action >= StaffRights::FirstAction
           && action <= StaffRights::LastAction;
}

} // namespace

const QStringList &StaffRights::ModuleCaptions()
{
    static const QStringList captions = {
        "系统字典", "部门目录", "员工目录", "员工图文", "客户分类", "客户目录", "导入客户资料", "样品分类", "样品目录",
        "样品图文", "导入样品资料", "导入样品图片", "库存查询", "报价开单", "报价查询", "入库开单", "入库查询",
        "出库开单", "出库查询", "记事本", "内部公告", "打印配置", "备份数据", "表格列配置", "查看保密图文", "权限设置"};
    return captions;
}

const QStringList &StaffRights::ActionCaptions()
{
    static const QStringList captions = {"浏览", "新增", "修改", "删除", "审核", "反审核", "导出", "打印"};
    return captions;
}

// For example, module 5 and action 3 give "01" + "005" + "03" = "0100503", seven characters.
QString StaffRights::Code(int module, int action)
{
    return QStringLiteral("01%1%2").arg(module, 3, 10, QChar(u'0')).arg(action, 2, 10, QChar(u'0'));
}

// Reverses Code: "0100503" gives module 5 and action 3. A wrong length or prefix, or a number
// outside the grid such as action 01, gives nothing.
std::optional<StaffRights::Cell> StaffRights::CellOf(const QString &code)
{
    if (code.size() != 7 || !code.startsWith(QLatin1String("01")))
        return std::nullopt;
    bool moduleOk = false, actionOk = false;
    const int module = code.mid(2, 3).toInt(&moduleOk);
    const int action = code.mid(5, 2).toInt(&actionOk);
    if (!moduleOk || !actionOk || !inGrid(module, action))
        return std::nullopt;
    return Cell{module, action};
}

// Row-major order: module 1 action 2 is 0, module 2 action 2 is 8, and module 26 action 9 is 207.
int StaffRights::index(int module, int action)
{
    return (module - 1) * ActionCount + (action - FirstAction);
}

void StaffRights::Changed() const
{
    if (changed_)
        changed_();
}

void StaffRights::Clear()
{
    ticked_.fill(false);
    loaded_.clear();
    Changed();
}

void StaffRights::Load(const MemTable &rows)
{
    // The guard calls the observer on every return, including the early ones for a closed table or
    // missing columns, so the view always shows the cleared grid at least.
    const auto changed = qScopeGuard([this] { Changed(); });
    ticked_.fill(false);
    loaded_.clear();
    if (!rows.isOpen())
        return;
    const int idCol = rows.fieldIndex(u"authoritydetailid"), codeCol = rows.fieldIndex(u"tablecode");
    if (idCol < 0 || codeCol < 0)
        return;
    // Rows whose code is no grid cell are skipped and never enter loaded_. A code that appears
    // twice keeps the id of its last row.
    for (int row = 0; row < rows.rowCount(); ++row) {
        const QString code = rows.value(row, codeCol).toString();
        const std::optional<Cell> cell = CellOf(code);
        if (!cell)
            continue;
        Tick(cell->module, cell->action, true);
        loaded_.insert(Code(cell->module, cell->action), rows.value(row, idCol).toLongLong());
    }
}

bool StaffRights::Ticked(int module, int action) const
{
    return inGrid(module, action) && ticked_[size_t(index(module, action))];
}

void StaffRights::Tick(int module, int action, bool ticked)
{
    if (inGrid(module, action))
        ticked_[size_t(index(module, action))] = ticked;
}

void StaffRights::Set(int module, int action, bool ticked)
{
    Tick(module, action, ticked);
    Changed();
}

void StaffRights::Toggle(int module, int action)
{
    Set(module, action, !Ticked(module, action));
}

void StaffRights::SetAll(bool ticked)
{
    ticked_.fill(ticked);
    Changed();
}

void StaffRights::SetRow(int module, bool ticked)
{
    for (int action = FirstAction; action <= LastAction; ++action)
        Tick(module, action, ticked);
    Changed();
}

void StaffRights::SetColumn(int action, bool ticked)
{
    for (int module = 1; module <= ModuleCount; ++module)
        Tick(module, action, ticked);
    Changed();
}

QStringList StaffRights::TickedCodes() const
{
    QStringList codes;
    for (int module = 1; module <= ModuleCount; ++module)
        for (int action = FirstAction; action <= LastAction; ++action)
            if (Ticked(module, action))
                codes << Code(module, action);
    return codes;
}

// Both sides hold unique codes, so equal counts plus every ticked code being loaded means the two
// sets are equal.
bool StaffRights::HasChanges() const
{
    const QStringList codes = TickedCodes();
    if (codes.size() != loaded_.size())
        return true;
    for (const QString &code : codes)
        if (!loaded_.contains(code))
            return true;
    return false;
}

void StaffRights::OpenDelta(MemTable &delta)
{
    // The fields are cleared first, so the same table can be reused for another save.
    delta.clearFields();
    delta.addField({QStringLiteral("authoritydetailid"), FieldType::Int32});
    delta.addField({QStringLiteral("tablecode"), FieldType::WideString, 7});
    delta.open();
}

void StaffRights::FillUpdateDelta(MemTable &delta) const
{
    OpenDelta(delta);
    const QStringList codes = TickedCodes();
    // Each loaded code that is no longer ticked goes in as an existing row carrying its id and is
    // then deleted, so the change log records the deletion of that id.
    for (auto it = loaded_.constBegin(); it != loaded_.constEnd(); ++it) {
        if (codes.contains(it.key()))
            continue;
        delta.beginLoadedRow();
        delta.loadInt(0, it.value());
        delta.loadText(1, it.key().toStdString());
        delta.endLoadedRow();
        // Moves to the row just loaded, so that deleteRow removes that row.
        delta.setRecNo(delta.rowCount() - 1);
        delta.deleteRow();
    }
    // Each newly ticked code is appended with only tablecode set. Codes that are both loaded and
    // ticked produce no row.
    for (const QString &code : codes) {
        if (loaded_.contains(code))
            continue;
        delta.append();
        delta.setFieldValue(1, code);
        delta.post();
    }
}

// No loaded rows are consulted, so every ticked code becomes an inserted row.
void StaffRights::FillInsertDelta(MemTable &delta) const
{
    OpenDelta(delta);
    for (const QString &code : TickedCodes()) {
        delta.append();
        delta.setFieldValue(1, code);
        delta.post();
    }
}
