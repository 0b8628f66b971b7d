#pragma once

#include "PagedListTab.h"

// "库存查询": the samples with their stock page by page, filtered by category, use state and a
// search (the stock limits included), with thumbnails, and the stock per store of the focused
// sample beside them; from here the movements of a sample, or of one of its stores, open.
class TFrm_ST_StockTotal : public PagedListTab {
    Q_OBJECT
public:
    explicit TFrm_ST_StockTotal(QWidget *owner = nullptr);
    ~TFrm_ST_StockTotal() override;

    GridView *cxGridP() const;            // the stock per store of the focused sample
    void N2Click();                       // "出入库明细" of the focused sample
    void StoreMovements();                // of the focused sample in the focused store
    void N8Click();                       // "导出数据"

signals:
    void TreeLoaded();
    void ThumbnailsLoaded();

protected:
    RowsSource ListRows() const override;
    QString NodeCondition(const QTreeWidgetItem &node) const override;
    void showEvent(QShowEvent *event) override;

private:
    void LoadTree();
    void StartThumbnails();
    void ShowMovements(const QString &condition);
    qint64 CurrentGoodsId() const;

    bool treeStarted_ = false;
};
