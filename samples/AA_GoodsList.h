#pragma once

#include "GoodsBatch.h"
#include "GoodsCondition.h"
#include "PagedListTab.h"

#include <QHash>

class PopupEdit;
class QCheckBox;
class QComboBox;
class DateBox;

// "样品目录": the sample list with its category tree, two pages of criteria, the raw
// materials of the focused sample, thumbnails and the sample commands.
class TFrm_AA_GoodsList : public PagedListTab {
    Q_OBJECT
public:
    explicit TFrm_AA_GoodsList(QWidget *owner = nullptr);
    ~TFrm_AA_GoodsList() override;

    // The criteria as they stand on both pages.
    GoodsCriteria Criteria() const;
    QCheckBox *CriterionCheck(const QString &caption) const;   // by its label, e.g. "样品编号："
    QWidget *CriterionInput(const QString &caption) const;
    QComboBox *Box_UseFlag() const;

    void SpeedButton28Click();                 // "查询"
    void SelectAllCriteria(bool ticked);       // "全选" / "全清"
    void SpBtAddClick();                       // "新增"
    void SpBtEditClick();                      // "修改"
    void SpdOperatorClick();                   // "图文管理"
    void SpBtDeleteClick();                    // "删除"
    void SpeedButton19Click();                 // "打印": the menu of label styles
    // The labels of the selected samples in one label style (RecID of printcfg).
    void PrintSelectedGoods(int styleId);
    // "批量更新": mode -1 the category, 0 … 6 the dictionaries and the customer, -10 the use flag.
    void BatchUpdateClick(int mode);
    // The batch update of the ticked rows with one value (id −1 changes nothing); the rows
    // updated take the value and its name in place.
    void StartBatchUpdate(const BatchPatch &patch);
    void N36Click();                           // "出入库明细" of the current sample
    void N5Click();                            // "操作日志" of the current sample

signals:
    void ThumbnailsLoaded();
    void TreeLoaded();

protected:
    RowsSource ListRows() const override;
    std::optional<MissingField> UnreadableCriterion() const override;
    QString NodeCondition(const QTreeWidgetItem &node) const override;
    void showEvent(QShowEvent *event) override;

private:
    void BuildCriteria();
    void StartTreeLoad();
    void StartThumbnails();
    void EditSample(int mode);
    qint64 CurrentGoodsId() const;
    bool Allowed(const QString &code, const QString &action);

    struct Criterion {
        QCheckBox *check = nullptr;
        QWidget *input = nullptr;
    };
    QHash<QString, Criterion> criteria_;
    QComboBox *useFlag_ = nullptr;
    DateBox *from_ = nullptr;
    DateBox *to_ = nullptr;
    bool started_ = false;
};
