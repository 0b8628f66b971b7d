/*
 * Builds and posts the save request of a stock-in, stock-out or quotation bill, and asks the
 * server for a new bill number. A new bill's header becomes a comma-separated field list and a
 * value list (InsertLists). A loaded bill's header is compared field by field with its loaded
 * copy, and only the fields that differ become assignments (ChangedParts). BillSaveBody joins
 * either text with the lines' detail changes into the AA_EditBill/ body, and PostBillSave posts it
 * and turns the reply into a message text. The detail numbering of ResetDetailDelta/AddDetailDelta
 * is shared state, so it is reset before and after each body is built, and again when building
 * throws.
 */
#include "BillSaveRequest.h"

#include "DetailDelta.h"
#include "JsonReply.h"
#include "LoginState.h"
#include "MemTable.h"
#include "Requests.h"
#include "TextHelpers.h"

namespace {

// The insert lists and the change comparison both format dates this way, so a comparison of texts
// matches what is sent; a null QDate formats as an empty text.
const QString DateFormat = QStringLiteral("yyyy-MM-dd");

bool isQuotation(int billKind)
{
    // Kind 2 is the quotation; the other kinds are stock bills, and only stock bills carry a store
    // and an in/out type.
    return billKind == 2;
}

QString quoted(const QString &text)
{
    // Wraps the escaped text in single quotes so it can stand as a literal in both the insert
    // value list and the update assignments.
    return QLatin1Char('\'') + QuoteSqlText(text) + QLatin1Char('\'');
}

// A column the header lacks reads as null.
QVariant valueOf(const MemTable &master, const char *field)
{
    const QString name = QString::fromLatin1(field);
    // An invalid QVariant converts to 0, 0.0, an empty text or a null date in the helpers below,
    // which is how a missing column reads as none.
    return master.hasField(name) ? master.fieldValue(name) : QVariant();
}

qint64 idOf(const MemTable &master, const char *field)
{
    return valueOf(master, field).toLongLong();
}

QString textOf(const MemTable &master, const char *field)
{
    return valueOf(master, field).toString();
}

double numberOf(const MemTable &master, const char *field)
{
    return valueOf(master, field).toDouble();
}

// Each present item adds its name and value, both followed by a comma.
class InsertLists {
public:
    // Names and values stay parallel: every call appends to both, so the n-th name always belongs
    // to the n-th value.
    void add(const char *field, const QString &value)
    {
        names_ += QString::fromLatin1(field) + QLatin1Char(',');
        values_ += value + QLatin1Char(',');
    }
    void addId(const char *field, qint64 id)
    {
        // Id 0 means none, so the column is left out of the insert instead of being written as 0.
        if (id != 0)
            add(field, QString::number(id));
    }
    void addText(const char *field, const QString &text)
    {
        // An empty text leaves the column out of the insert.
        if (!text.isEmpty())
            add(field, quoted(text));
    }
    BillMasterTexts finish(const BillHeader &header) const
    {
        // The totals are always appended last and carry no trailing comma, which closes the comma
        // left by the last add; names "billsource,billdate," become
        // "billsource,billdate,totalqty,totalamt".
        return {names_ + QStringLiteral("totalqty,totalamt"),
                values_ + BillNumberText(header.totalqty) + QLatin1Char(',') + BillNumberText(header.totalamt)};
    }

private:
    QString names_;
    QString values_;
};

// Each differing field adds its assignment; the last comma goes at the end.
class ChangedParts {
public:
    void addText(const char *field, const QString &shown, const QString &loaded)
    {
        if (shown != loaded)
            add(field, quoted(shown));
    }
    void addId(const char *field, qint64 shown, qint64 loaded)
    {
        // A cleared id is written as NULL instead of 0, so storeid going from 12 to 0 gives
        // "storeid=NULL".
        if (shown != loaded)
            add(field, shown != 0 ? QString::number(shown) : QStringLiteral("NULL"));
    }
    void addNumber(const char *field, double shown, double loaded)
    {
        // Numbers are compared by their text, so a typed total of 0.1 + 0.2 against a loaded 0.3
        // counts as unchanged and adds nothing.
        const QString text = BillNumberText(shown);
        if (text != BillNumberText(loaded))
            add(field, text);
    }
    // chopped(1) drops the comma after the last assignment; with no change the result stays empty,
    // which BillSaveBody reads as an unchanged header.
    QString finish() const { return parts_.isEmpty() ? parts_ : parts_.chopped(1); }

private:
    void add(const char *field, const QString &value) { parts_ += QString::fromLatin1(field) + QLatin1Char('=') + value + QLatin1Char(','); }

    QString parts_;
};

}  // namespace

BillKindNames BillKindNamesOf(int billKind)
{
    // Quotations use series 6; stock bills use 4 + kind, so stock-in is 4 and stock-out is 5.
    if (isQuotation(billKind))
        return {QStringLiteral("quotationid"), QStringLiteral("v_st_quotation"), QStringLiteral("st_quotationdetail"),
                QStringLiteral("v_st_quotationdetail"), QStringLiteral("quotationdetailid"), 6, QStringLiteral("st_quotation")};
    return {QStringLiteral("inoutid"), QStringLiteral("v_st_inout"), QStringLiteral("st_inoutdetail"),
            QStringLiteral("v_st_inoutdetail"), QStringLiteral("inoutdetailid"), 4 + billKind, QStringLiteral("st_inout")};
}

QString BillNumberText(double value)
{
    return floatText(value);
}

BillHeader BillHeaderFromRow(const MemTable &master)
{
    // Every field goes through valueOf, so missing columns and nulls keep the BillHeader defaults.
    BillHeader h;
    h.billdate = valueOf(master, "billdate").toDate();
    h.billcode = textOf(master, "billcode");
    h.storeid = idOf(master, "storeid");
    h.inouttypeid = idOf(master, "inouttypeid");
    h.companyid = idOf(master, "companyid");
    h.linkman = textOf(master, "linkman");
    h.phone = textOf(master, "phone");
    h.adr = textOf(master, "adr");
    h.departmentid = idOf(master, "departmentid");
    h.salesmanid = idOf(master, "salesmanid");
    h.remark = textOf(master, "remark");
    h.totalqty = numberOf(master, "totalqty");
    h.totalamt = numberOf(master, "totalamt");
    return h;
}

QString BillHeaderText(const MemTable &master, const char *field)
{
    return textOf(master, field);
}

BillMasterTexts NewBillMasterTexts(int billKind, const BillHeader &header, int opId)
{
    InsertLists lists;
    // billsource, date and operator are always sent; billtype is 0 for a quotation and the bill
    // kind otherwise. Store and in/out type are inserted only for stock bills, and the bill code
    // never is.
    lists.add("billsource", QStringLiteral("0"));
    lists.add("billdate", quoted(header.billdate.toString(DateFormat)));
    lists.add("opid", QString::number(opId));
    lists.add("billtype", QString::number(isQuotation(billKind) ? 0 : billKind));
    if (!isQuotation(billKind)) {
        lists.addId("storeid", header.storeid);
        lists.addId("inouttypeid", header.inouttypeid);
    }
    lists.addId("companyid", header.companyid);
    lists.addText("linkman", header.linkman);
    lists.addText("phone", header.phone);
    lists.addText("adr", header.adr);
    lists.addId("departmentid", header.departmentid);
    lists.addId("salesmanid", header.salesmanid);
    lists.addText("remark", header.remark);
    return lists.finish(header);
}

QString ChangedBillFields(int billKind, const BillHeader &shown, const BillHeader &loaded)
{
    ChangedParts parts;
    // The bill code is compared here although the insert never sends it; store and in/out type are
    // compared only for stock bills, as in the insert.
    parts.addText("billdate", shown.billdate.toString(DateFormat), loaded.billdate.toString(DateFormat));
    parts.addText("billcode", shown.billcode, loaded.billcode);
    if (!isQuotation(billKind)) {
        parts.addId("storeid", shown.storeid, loaded.storeid);
        parts.addId("inouttypeid", shown.inouttypeid, loaded.inouttypeid);
    }
    parts.addId("companyid", shown.companyid, loaded.companyid);
    parts.addText("linkman", shown.linkman, loaded.linkman);
    parts.addText("phone", shown.phone, loaded.phone);
    parts.addText("adr", shown.adr, loaded.adr);
    parts.addId("departmentid", shown.departmentid, loaded.departmentid);
    parts.addId("salesmanid", shown.salesmanid, loaded.salesmanid);
    parts.addText("remark", shown.remark, loaded.remark);
    // Totals take part, so a change of the line totals alone is enough to produce an update of the
    // header.
    parts.addNumber("totalqty", shown.totalqty, loaded.totalqty);
    parts.addNumber("totalamt", shown.totalamt, loaded.totalamt);
    return parts.finish();
}

std::optional<JsonObject> BillSaveBody(const BillSave &save, const MemTable &lines)
{
    const bool newBill = !save.loaded;
    // A new bill sends both lists; a loaded bill sends no names and only the changed assignments
    // as fldcontent.
    const BillMasterTexts master = newBill ? NewBillMasterTexts(save.billKind, save.header, OpId)
                                           : BillMasterTexts{QString(), ChangedBillFields(save.billKind, save.header,
                                                                                          *save.loaded)};
    // Nothing is sent when the header is unchanged, no line changed and no audit is asked; the
    // caller then sees "no". A new bill never stops here, because its value list always holds the
    // totals.
    if (master.fldcontent.isEmpty() && !lines.hasChanges() && !save.passFlag)
        return std::nullopt;
    const BillKindNames names = BillKindNamesOf(save.billKind);
    // 1 inserts, 2 updates a changed header, 0 sends only lines or the audit; a loaded bill whose
    // only edit is its remark gives 2.
    const char *updateflag = newBill ? "1" : master.fldcontent.isEmpty() ? "0" : "2";
    JsonObject body = CommonBody();
    // tbid names the bill updated; an insert sends 0 and gets its id back in the reply.
    body.add("modalflag", "1")
        .add("billflag", save.billKind)
        .add("updateflag", updateflag)
        .add("tbid", newBill ? 0 : save.billId)
        .add("masterpk", names.masterpk)
        .add("masterfldname", master.fldname)
        .add("masterfldcontent", master.fldcontent)
        .add("passflag", save.passFlag ? "1" : "0")
        .add("tbcnt", "1")
        .add("picfilecnt", "0")
        .add("billid", QString());
    // Resetting before makes this body's detail numbering start afresh, and resetting after leaves
    // nothing over for the next body.
    ResetDetailDelta();
    AddDetailDelta(lines, body, 0, names.detailTable, names.detailKey);
    ResetDetailDelta();
    return body;
}

QString PostBillSave(HttpClient &client, const BillSave &save, const MemTable &lines, int &billId)
{
    std::optional<JsonObject> body;
    try {
        body = BillSaveBody(save, lines);
    } catch (...) {
        ResetDetailDelta();
        return BillSaveFailedText(save);
    }
    if (!body)
        return QStringLiteral("no");
    return PostBillSaveBody(client, save, *body, billId);
}

QString BillSaveFailedText(const BillSave &save)
{
    return save.passFlag ? QStringLiteral("审核失败！") : QStringLiteral("保存失败！");
}

QString PostBillSaveBody(HttpClient &client, const BillSave &save, const JsonObject &body, int &billId)
{
    const std::optional<JsonFields> reply = PostJson(client, QStringLiteral("AA_EditBill/"), body);
    // No reply and a reply without msg both count as a failed call.
    const std::optional<QString> msg = reply ? reply->text(u"msg") : std::nullopt;
    if (!msg)
        return BillSaveFailedText(save);
    // Only a new bill takes its id from tbid; a missing or non-decimal tbid leaves billId as it
    // was, and a loaded bill never changes it.
    if (!save.loaded) {
        if (const std::optional<int> id = ReplyDecimal(reply->text(u"tbid")))
            billId = *id;
    }
    // Empty when saved, otherwise the server's refusal.
    return *msg;
}

JsonObject CreateBillBody(int series, int referbillid)
{
    JsonObject body = CommonBody();
    // The series number is sent under the name billid.
    body.add("billid", series).add("referbillid", referbillid);
    return body;
}

QString RequestBillCode(HttpClient &client, int series, int referbillid)
{
    const std::optional<JsonFields> reply = PostJson(client, QStringLiteral("XT_CreateBill/"),
                                                     CreateBillBody(series, referbillid));
    // A failed call and a reply without billcode both give an empty code.
    return reply ? reply->text(u"billcode").value_or(QString()) : QString();
}
