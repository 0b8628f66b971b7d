/*
 * Builds the sample editor's save request: an insert's column and value lists, an update's
 * assignments of only what changed, and the whole body around either, with the raw-material lines'
 * change lists. InsertBuilder and AssignmentBuilder walk the same columns through LeadingIds and
 * StockAndPriceColumns, so both forms of the save name the same fields. BuildGoodsSaveBody chooses
 * insert or update from saveMode. For a new sample saved from an edited one, it copies every line
 * as new before adding detail table 0.
 */
#include "GoodsSave.h"

#include "DetailDelta.h"
#include "GoodsNumbers.h"
#include "JsonWriter.h"
#include "LoginState.h"
#include "MemTable.h"
#include "Requests.h"
#include "TextHelpers.h"

namespace {

// Column names for GoodsForm::stockAndPrices by index; both hold five entries in the same order.
const char *const StockAndPriceColumns[] = {"maxstock", "minstock", "inprice", "outprice", "costprice"};

QString dateText(const QDate &d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }
QString stampText(const QDateTime &t) { return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }
// Names are numbered from 1: indexed("suserdef", 0) gives "suserdef1".
QString indexed(const char *stem, size_t i) { return QLatin1String(stem) + QString::number(i + 1); }

// The id columns in the order both lists write them, with the form's value of each.
struct IdColumn {
    const char *column;
    // The GoodsForm member that holds the id, read as f.*id.
    int GoodsForm::*id;
};
const IdColumn LeadingIds[] = {{"goodstypeid", &GoodsForm::goodstypeid}, {"textureid", &GoodsForm::textureid},
                               {"pareaid", &GoodsForm::pareaid},         {"unitid", &GoodsForm::unitid},
                               {"brandid", &GoodsForm::brandid},         {"colorid", &GoodsForm::colorid},
                               {"companyid", &GoodsForm::companyid}};

// Collects the insert's column and value lists in step, each entry followed by a comma that finish
// drops. Empty texts and ids of 0 are not written at all.
class InsertBuilder {
public:
    void text(const char *column, const QString &value)
    {
        if (!value.isEmpty())
            add(column, QuotedSqlText(value));
    }
    void id(const char *column, int value)
    {
        if (value != 0)
            add(column, QString::number(value));
    }
    void add(const char *column, const QString &value)
    {
        lists_.fldname += QLatin1String(column) + u',';
        lists_.fldcontent += value + u',';
    }
    // Adds a column name with no value; only tablecode uses it.
    void columnOnly(const char *column) { lists_.fldname += QLatin1String(column) + u','; }
    GoodsInsertLists finish()
    {
        lists_.fldname.chop(1);
        lists_.fldcontent.chop(1);
        return lists_;
    }

private:
    GoodsInsertLists lists_;
};

// Writes "column=value," only where the form differs from the loaded row, so an update touches
// just what was changed; finish closes the list with the stamps.
class AssignmentBuilder {
public:
    explicit AssignmentBuilder(const MemTable &loaded) : loaded_(loaded) {}
    void text(const char *column, const QString &value)
    {
        // The stored text is compared as is; a text emptied in the editor differs and is still
        // sent, quoted.
        if (value != loadedText(column))
            add(column, QuotedSqlText(value));
    }
    void id(const char *column, int value)
    {
        if (value != loaded_.fieldValue(QString::fromLatin1(column)).toInt())
            add(column, value == 0 ? QStringLiteral("NULL") : QString::number(value));
    }
    void number(const char *column, const QString &value)
    {
        const QString was = loadedText(column);
        // The stored value is canonicalised before comparing, because the form's already is: a
        // stored "12.50" equals "12.5" and is not resent. Stored text that is no number is
        // compared unchanged.
        if (value != CanonicalDecimal(was).value_or(was))
            add(column, value);
    }
    // An empty editor is always sent as null, also over an empty column: its text stands for
    // no date, which no stored text equals.
    void date(const char *column, const QDate &value)
    {
        if (!value.isValid())
            add(column, QStringLiteral("null"));
        else if (dateText(value) != loadedText(column))
            add(column, QuotedSqlText(dateText(value)));
    }
    void flag(const char *column, bool value)
    {
        if (value != loaded_.fieldValue(QString::fromLatin1(column)).toBool())
            add(column, value ? QStringLiteral("1") : QStringLiteral("0"));
    }
    void add(const char *column, const QString &value) { text_ += QLatin1String(column) + u'=' + value + u','; }
    QString finish(const QString &stamps) { return text_ + stamps; }

private:
    QString loadedText(const char *column) const { return loaded_.fieldText(QString::fromLatin1(column)); }

    const MemTable &loaded_;
    QString text_;
};

// Every line that is there now, as a new line of a new sample.
void CopyLinesAsNew(const MemTable &lines, MemTable &copy)
{
    // Rebuilds copy with the same fields in the same order, so column indexes line up with those
    // of lines.
    copy.clearFields();
    for (int col = 0; col < lines.fieldCount(); ++col)
        copy.addField(lines.field(col));
    copy.open();
    for (int row = 0; row < lines.rowCount(); ++row) {
        // Each row goes in by append and post, as a row new to copy, whatever its state in lines.
        copy.append();
        for (int col = 0; col < lines.fieldCount(); ++col)
            copy.setFieldValue(col, lines.value(row, col));
        copy.post();
    }
}

}  // namespace

// Columns come in the same order as in BuildGoodsAssignments, except tablecode, which comes last
// here.
GoodsInsertLists BuildGoodsInsertLists(const GoodsForm &f, const GoodsSaveKind &kind)
{
    InsertBuilder b;
    b.text("name", f.name);
    b.text("namecode", f.namecode);
    b.text("goodsmodal", f.goodsmodal);
    b.text("providerno", f.providerno);
    for (const IdColumn &c : LeadingIds)
        b.id(c.column, f.*c.id);
    b.text("pdays", f.pdays);
    b.text("barcode", f.barcode);
    b.id("storeid", f.storeid);
    // Stock limits, prices and custom numbers are always written, unquoted, as the form's
    // canonical text; custom dates only when set.
    for (size_t i = 0; i < f.stockAndPrices.size(); ++i)
        b.add(StockAndPriceColumns[i], f.stockAndPrices[i]);
    b.text("remark", f.remark);
    for (size_t i = 0; i < f.suserdef.size(); ++i)
        b.text(indexed("suserdef", i).toLatin1().constData(), f.suserdef[i]);
    for (size_t i = 0; i < f.fuserdef.size(); ++i)
        b.add(indexed("fuserdef", i).toLatin1().constData(), f.fuserdef[i]);
    for (size_t i = 0; i < f.duserdef.size(); ++i)
        if (f.duserdef[i].isValid())
            b.add(indexed("duserdef", i).toLatin1().constData(), QuotedSqlText(dateText(f.duserdef[i])));
    b.add("useflag", f.useflag ? QStringLiteral("1") : QStringLiteral("0"));
    // The start date, the update stamp and the operator come from kind, not from the form.
    b.add("startdate", QuotedSqlText(dateText(kind.now.date())));
    b.add("updatetime", QuotedSqlText(stampText(kind.now)));
    b.add("updateopid", QString::number(kind.opId));
    if (f.tablecode.isEmpty())
        b.columnOnly("tablecode");   // the server numbers the sample
    else
        b.add("tablecode", QuotedSqlText(f.tablecode));
    return b.finish();
}

// Each builder call adds an assignment only when the form differs from loaded's current row;
// tablecode is compared like any other text.
QString BuildGoodsAssignments(const GoodsForm &f, const MemTable &loaded, const GoodsSaveKind &kind)
{
    AssignmentBuilder b(loaded);
    b.text("name", f.name);
    b.text("namecode", f.namecode);
    b.text("tablecode", f.tablecode);
    b.text("goodsmodal", f.goodsmodal);
    b.text("providerno", f.providerno);
    for (const IdColumn &c : LeadingIds)
        b.id(c.column, f.*c.id);
    b.text("pdays", f.pdays);
    b.text("barcode", f.barcode);
    b.id("storeid", f.storeid);
    for (size_t i = 0; i < f.stockAndPrices.size(); ++i)
        b.number(StockAndPriceColumns[i], f.stockAndPrices[i]);
    b.text("remark", f.remark);
    b.flag("useflag", f.useflag);
    for (size_t i = 0; i < f.suserdef.size(); ++i)
        b.text(indexed("suserdef", i).toLatin1().constData(), f.suserdef[i]);
    for (size_t i = 0; i < f.fuserdef.size(); ++i)
        b.number(indexed("fuserdef", i).toLatin1().constData(), f.fuserdef[i]);
    for (size_t i = 0; i < f.duserdef.size(); ++i)
        b.date(indexed("duserdef", i).toLatin1().constData(), f.duserdef[i]);
    // The stamps always close the list, so the result is never empty and never ends in a comma.
    return b.finish(QStringLiteral("updatetime='") + stampText(kind.now) + QStringLiteral("',updateopid=")
                    + QString::number(kind.opId));
}

JsonObject BuildGoodsSaveBody(const GoodsForm &f, const MemTable &loaded, const MemTable &lines,
                              const GoodsSaveKind &kind)
{
    // Only saveMode 2 updates; 0 and 1 insert, even when recordId names an edited sample.
    const bool update = kind.saveMode == 2;
    // The duplicate test on the sample code: the insert's condition and checkid, and the update's
    // checkfld when the code changed.
    const QString codeTest = QStringLiteral("tablecode=") + QuotedSqlText(f.tablecode);
    const QString recordId = QString::number(kind.recordId);
    JsonObject body = CommonBody();
    body.add("updateflag", update ? "2" : "1").add("tbcnt", "1").add("tbname", "aa_goods");
    if (update) {
        const QString condition = QStringLiteral("goodsid=") + recordId;
        // updateRows counts rows that match checkfld but not checkid, so with checkid set to this
        // sample's id, the sample is not a duplicate of its own code. An unchanged code sends
        // "goodsid<0" instead of the code test.
        const bool codeChanged = f.tablecode != loaded.fieldText(u"tablecode");
        body.add("fldname", "").add("fldcontent", BuildGoodsAssignments(f, loaded, kind)).add("condition", condition)
            .add("repeat", "样品编号").add("tbid", "goodsid").add("checkid", condition)
            .add("checkfld", codeChanged ? codeTest : QStringLiteral("goodsid<0")).add("m_tbid", recordId)
            .add("billflag", "0");
    } else {
        const GoodsInsertLists lists = BuildGoodsInsertLists(f, kind);
        body.add("fldname", lists.fldname).add("fldcontent", lists.fldcontent).add("condition", codeTest)
            .add("repeat", "样品编号").add("tbid", "goodsid").add("checkid", codeTest).add("checkfld", "")
            .add("m_tbid", recordId).add("billflag", f.tablecode.isEmpty() ? "1" : "0");
    }
    body.add("billid", "1").add("referbillid", "0");
    // ResetDetailDelta is called before and after AddDetailDelta, bracketing this body's detail
    // table.
    ResetDetailDelta();
    // An insert with recordId > 0 is a new sample saved from an edited one: it gets copies of all
    // lines as new ones. Otherwise the lines' own changes go in.
    if (!update && kind.recordId > 0) {
        MemTable copies;
        CopyLinesAsNew(lines, copies);
        AddDetailDelta(copies, body, 0, QStringLiteral("aa_goodsmaterials"), QStringLiteral("goodsmaterialsid"));
    } else {
        AddDetailDelta(lines, body, 0, QStringLiteral("aa_goodsmaterials"), QStringLiteral("goodsmaterialsid"));
    }
    ResetDetailDelta();
    return body;
}
