#pragma once

#include "ModalRowList.h"

#include <memory>

namespace Ui { class Frm_Clt_OpLog; }

// "操作日志": the server's log entries of one record, oldest first, with fixed columns.
class TFrm_Clt_OpLog : public ModalRowList {
    Q_OBJECT
public:
    explicit TFrm_Clt_OpLog(QWidget *owner = nullptr);
    ~TFrm_Clt_OpLog() override;

    int LogRecordId = 0;   // matched against billid
    int LogFlag = 0;       // 1 sample, 2 stock-in bill, 3 stock-out bill, 4 quotation

    void SpBtAddClick();   // "导出"

    // Shows the log of one record modally over owner.
    static void ShowOpLog(QWidget *owner, int recordId, int logFlag);

protected:
    void Start() override;

private:
    std::unique_ptr<Ui::Frm_Clt_OpLog> ui;
};
