#pragma once

#include "JsonWriter.h"

#include <QDate>
#include <QString>

#include <optional>

class HttpClient;
class MemTable;

// Bill kinds: 0 stock-in, 1 stock-out, 2 quotation.
struct BillKindNames {
    QString masterpk;       // "inoutid" or "quotationid"
    QString masterView;     // the header rows, e.g. "v_st_inout"
    QString detailTable;    // "st_inoutdetail" or "st_quotationdetail"
    QString detailView;
    QString detailKey;      // "inoutdetailid" or "quotationdetailid"
    int series = 4;         // the numbering series of "XT_CreateBill/"
    QString masterTable;    // "st_inout" or "st_quotation": what a bill's save and delete write
};
BillKindNames BillKindNamesOf(int billKind);

// A number as the header texts carry it, and as typed and loaded totals are compared: up to 15
// significant digits, "." as the decimal point, so that 0.1 + 0.2 reads 0.3.
QString BillNumberText(double value);

// The header of a bill: as the frame shows it, or as it was loaded. Ids 0 mean none.
struct BillHeader {
    QDate billdate;
    QString billcode;
    qint64 storeid = 0;
    qint64 inouttypeid = 0;
    qint64 companyid = 0;
    QString linkman;
    QString phone;
    QString adr;
    qint64 departmentid = 0;
    qint64 salesmanid = 0;
    QString remark;
    double totalqty = 0;
    double totalamt = 0;
};

// The current row of a loaded header table; nulls and missing columns read as 0 and empty texts.
BillHeader BillHeaderFromRow(const MemTable &master);
// A column of that row as text; empty when null or missing.
QString BillHeaderText(const MemTable &master, const char *field);

struct BillMasterTexts {
    QString fldname;
    QString fldcontent;
};

// The field and value lists that insert a new bill's header (never its number).
BillMasterTexts NewBillMasterTexts(int billKind, const BillHeader &header, int opId);
// The assignments of the fields that differ from the loaded header; empty when none does.
QString ChangedBillFields(int billKind, const BillHeader &shown, const BillHeader &loaded);

// One save of a bill: a new one when loaded is empty, else the loaded bill billId.
struct BillSave {
    int billKind = 0;
    int billId = 0;
    BillHeader header;
    std::optional<BillHeader> loaded;
    bool passFlag = false;
};

// The "AA_EditBill/" body with the change lists of lines since their load; nothing when there is
// nothing to send. Starts and leaves the detail numbering afresh.
std::optional<JsonObject> BillSaveBody(const BillSave &save, const MemTable &lines);

// Posts the save: the empty text when saved, the server's message when refused, "no" when there
// was nothing to send, "保存失败！" ("审核失败！" with an audit) when the call failed. A new bill's
// id from the reply goes into billId.
QString PostBillSave(HttpClient &client, const BillSave &save, const MemTable &lines, int &billId);
// The same with the body built already (BillSaveBody).
QString PostBillSaveBody(HttpClient &client, const BillSave &save, const JsonObject &body, int &billId);
// "保存失败！", or "审核失败！" for a save that audits.
QString BillSaveFailedText(const BillSave &save);

JsonObject CreateBillBody(int series, int referbillid);
// The next number of series as "XT_CreateBill/" proposes it; empty when the call failed.
QString RequestBillCode(HttpClient &client, int series, int referbillid);
