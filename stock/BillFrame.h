#pragma once

#include "BillHost.h"
#include "CloseGuard.h"
#include "FormContent.h"

#include <QDate>
#include <QString>

#include <functional>
#include <memory>

struct BillHeader;
class GridView;
class MemTable;
namespace Ui { class ST_InOutInfo1; }

// The frame in which one bill is entered, looked at, changed, audited with its save and printed
// after the save of a new bill: a stock-in bill (kind 0), a stock-out bill (1) or a quotation (2),
// which has no store and no stock type and needs a customer. Its hosts set EditMode, BillId and
// ViewOnly, then call SetUpBill. "保存" stays disabled until the lines, and for an existing bill
// its header, have been read, so a failed read never saves over a bill with empty fields. Before
// an existing bill is saved its update stamp is read again: when another operator saved it since
// it was read, the frame asks before it saves, and "否" keeps the frame with what was typed. A save
// answered after the bill was changed makes the frame show the stored bill, with the later
// changes kept over it: the next save updates that bill.
class BillFrame : public BillHostFrame {
    Q_OBJECT
public:
    BillFrame(int billKind, QWidget *owner = nullptr);
    ~BillFrame() override;

    int BillKind() const { return kind_; }
    int EditMode = 0;     // 0 new bill, 1 existing bill
    int BillId = 0;       // inoutid or quotationid; after a new bill's save, the server's id
    bool ViewOnly = false;
    bool PassFlag = false;

    // Prepares the frame for its kind and mode: reads the existing bill, or numbers a new one,
    // and reads the lines. Also starts each next bill.
    void SetUpBill();

    void BitBtn1Click();       // "保存(&S)"
    void BitBtn3Click();       // "退出(&C)"
    void BitBtn4Click();       // "新单(&N)"
    void SpeedButton1Click();  // "添加": the sample picker
    void SpeedButton3Click();  // "删除": the focused line
    void Edit6Enter();         // the barcode in Edit6

    // The header or the lines differ from the bill as it was read or numbered (a bill shown
    // for reading has none).
    bool HasUnsavedChanges() const override;

    MemTable &FDM_Master1() const;
    MemTable &FDM_Detail1() const;
    GridView *Grid() const;
    // Today for a new bill; tests replace it.
    std::function<QDate()> Today = [] { return QDate::currentDate(); };

signals:
    void LabelsApplied();
    void MasterShown(bool loaded);     // the header read has been handled (loaded: it had the bill)
    void NumberShown();                // the new bill's header is filled
    void LinesLoaded(bool loaded);
    void BarcodeHandled();
    // A save was handled: its result, or what the user was told when it was not sent (the update
    // stamp's question answered "否", or the stamp not read again).
    void SaveFinished(const QString &result);

private:
    void ArrangeQuotationHeader();
    void MakeReadOnly();
    void BuildGrid();
    void PlaceLookups();
    void BuildEnterOrder();
    void LoadBillLabels();
    void LoadBillMaster();
    void ShowBillMaster();
    void FillBillHeader(const MemTable &master);
    void NumberNewBill();
    void ResetBillHeader(const QString &number);
    void FillPrintStyles();
    void LoadBillLines();
    void UpdateSaveButton();
    void ValidateAndSaveBill();
    void AskAuditAndSave();
    void SaveBillWorker();
    void SaveDone(const QString &result);
    void TakeEarlierSave(int billId, const FieldInputs &sent);
    void PrintSavedBill();
    BillHeader ShownHeader() const;   // the header as the controls show it, with the footer sums

    struct Private;
    std::unique_ptr<Private> d;
    std::unique_ptr<Ui::ST_InOutInfo1> ui;
    const int kind_;
    ContentBaseline content_{*this};
    bool takenOver_ = false;   // a new bill that became the stored one it saved earlier
};
