#pragma once

#include "PageState.h"

#include <QDialog>
#include <QString>

#include <memory>

class GridView;
class MemTable;
struct PackDataCounts;
class QLineEdit;
class QTreeWidget;

// "选择样品": picks samples in use for a stock-in bill (PickMode 0), a stock-out bill (1) or a
// quotation (2). A double click adds the focused sample to the selection or one more of it;
// "确定" confirms. The opener takes FDM_Detail1 when PickConfirmed is 1.
class TFrm_AA_GoodsSelect1 : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_AA_GoodsSelect1(QWidget *owner = nullptr);
    ~TFrm_AA_GoodsSelect1() override;

    int PickMode = 0;
    int PickConfirmed = 0;

    MemTable &FDM_Master1() const;   // the page of samples
    MemTable &FDM_P1() const;        // the focused sample's stock per store
    MemTable &FDM_Detail1() const;   // the selection
    GridView *cxGrid1() const;
    QLineEdit *Edit3() const;
    QTreeWidget *TreeView1() const;
    QString QueryCondition() const;
    int PageCount() const;

    void SpeedButton3Click();        // "查询"
    void SpeedButton1Click();        // "确定"
    void N6Click();                  // "删除" (Ctrl+Del) of the selection
    void PageTo(PageAction button);
    void StartAddPicked(qint64 goodsId);

signals:
    void RowsLoaded();
    void StoreStockLoaded();
    void SelectionReady();
    void PickedAdded();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void StartPickTreeLoad();
    void StartPickLayoutLoad();
    void StartPickRowsLoad();
    void ShowPagingState(const PackDataCounts &counts);
    void StartSelectionInit();
    void StartStoreStockLoad(qint64 goodsId);
    void AddPickedGoods(const MemTable &picked);

    struct Private;
    std::unique_ptr<Private> d;
};
