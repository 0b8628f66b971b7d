#pragma once

#include "ModalRowList.h"

#include <QString>

#include <memory>

class ListLayoutSteps;
namespace Ui { class Frm_ST_InOutDetail1; }

// "出入库明细": every stock-in and stock-out line of one sample (or of one sample in one
// store) by bill date, grouped and totalled as the grid configuration "出入库明细表1" says;
// a double click opens the line's bill read-only.
class TFrm_ST_InOutDetail1 : public ModalRowList {
    Q_OBJECT
public:
    explicit TFrm_ST_InOutDetail1(QWidget *owner = nullptr);
    ~TFrm_ST_InOutDetail1() override;

    QString MovementCondition;   // " goodsid=" + id, set by the opener
    QString MovementFields() const;

    void LoadMovementLayout();   // the columns, then the rows ("刷新")
    void N8Click();              // "导出数据"
    void N10Click();             // "表格列配置"
    void OpenLineBill();         // the current line's bill, read-only

    // Shows the movements of condition modally over owner.
    static void ShowInOutDetail(QWidget *owner, const QString &condition);

protected:
    void Start() override;

private:
    void LoadMovementRows();

    std::unique_ptr<Ui::Frm_ST_InOutDetail1> ui;
    std::shared_ptr<ListLayoutSteps> steps_;
    QString fields_;
};
