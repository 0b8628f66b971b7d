/*
 * Turns the change log of one detail table into SQL fragments and writes them into a save request.
 * BuildDeltaTexts empties the shared lists and counts, walks table.changes(), and appends five
 * texts per inserted row, four per modified row and one per deleted row. AddDetailDelta then
 * slices those lists into numbered JSON arrays. ResetDetailDelta belongs before the first detail
 * table of a request: the sequence numbers keep running across every AddDetailDelta call until
 * then, while the lists and counts are rebuilt for each table.
 */
#include "DetailDelta.h"

#include "JsonWriter.h"
#include "MemTable.h"
#include "TextHelpers.h"

#include <QRegularExpression>

QStringList DeltaInsertList;
QStringList DeltaEditList;
QStringList DeltaDeleteList;
int DeltaInsertCount = 0;
int DeltaEditCount = 0;
int DeltaDeleteCount = 0;
int DeltaInsertSeq = 0;
int DeltaEditSeq = 0;
int DeltaDeleteSeq = 0;

namespace {

// The number of texts each insert and edit item takes. addItems slices the lists by these widths,
// so they must match what addInsertTexts and addEditTexts push, or items would straddle rows.
constexpr int insertTexts = 5;
constexpr int editTexts = 4;

// Id fields whose 0 means "none" and goes out as null, by the detail table's key.
bool zeroIdIsNull(const QString &keyname, const QString &fieldName)
{
    static const QStringList lineIds = {"goodsmodalid", "pareaid", "unitid", "storeid",
                                        "packingtypeid", "deliverytypeid", "c_opid"};
    static const QStringList materialIds = {"unitid", "brandid", "colorid"};
    const QStringList *ids = nullptr;
    // The key name picks the list, ignoring case; on any other detail table a zero id goes out as
    // 0.
    if (keyname.compare(u"goodsmaterialsid", Qt::CaseInsensitive) == 0)
        ids = &materialIds;
    else if (keyname.compare(u"saledetailid", Qt::CaseInsensitive) == 0
             || keyname.compare(u"purchasedetailid", Qt::CaseInsensitive) == 0)
        ids = &lineIds;
    return ids && ids->contains(fieldName, Qt::CaseInsensitive);
}

QString dateTimeStampText(const QDateTime &moment)
{
    const QString date = moment.date().toString(QStringLiteral("yyyy-MM-dd"));
    // A stamp at exactly midnight goes out as the quoted date alone; any other time follows the
    // date after a space, to the second.
    if (moment.time() == QTime(0, 0))
        return QuotedSqlText(date);
    return QuotedSqlText(date + moment.time().toString(QStringLiteral(" hh:mm:ss")));
}

// One value as the server's SQL wants it.
QString valueText(const FieldDef &def, const QVariant &value, const QString &keyname)
{
    // An invalid value is SQL null; this test comes first so no later branch converts it.
    if (!value.isValid())
        return QStringLiteral("null");
    if (def.type == FieldType::Boolean)
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (def.type == FieldType::DateTimeStamp)
        return dateTimeStampText(value.toDateTime());
    // Example: unitid 0 on a saledetailid table becomes null, while the same 0 on a table with
    // another key stays 0.
    if (isIntegerType(def.type) && value.toLongLong() == 0 && zeroIdIsNull(keyname, def.name))
        return QStringLiteral("null");
    const QString text = displayText(def.type, value);
    // Integers and floats go out bare; every other type, dates included, is quoted by
    // QuotedSqlText.
    return isIntegerType(def.type) || isFloatType(def.type) ? text : QuotedSqlText(text);
}

// The fields a changed row may send, in field order: not the first (the key), no joined
// display names, no blobs. The same for every row, so found once per table.
std::vector<int> sendableFields(const MemTable &table)
{
    std::vector<int> fields;
    // Starts at 1, so column 0 is never sent; "by_" is matched anywhere in the name, not only as a
    // prefix.
    for (int col = 1; col < table.fieldCount(); ++col) {
        const FieldDef &def = table.field(col);
        if (!def.name.contains(u"by_", Qt::CaseInsensitive) && !isBlobType(def.type))
            fields.push_back(col);
    }
    return fields;
}

// Of those, the ones that go out for a changed row: nulls only where they carry something:
// date-time stamps always, and fields a modified row was cleared in.
std::vector<int> fieldsTaken(const MemTable &table, const std::vector<int> &sendable, const RowChange &change)
{
    std::vector<int> taken;
    for (int col : sendable) {
        const QVariant &value = change.values[size_t(col)];
        // A field counts as cleared only on a modified row whose original held a value; on
        // inserted rows nulls are simply left out.
        const bool cleared = change.state == RowState::Modified && !value.isValid()
                             && change.original[size_t(col)].isValid();
        // Every non-null sendable field is taken, changed or not, so an edit rewrites the whole
        // row.
        if (value.isValid() || table.field(col).type == FieldType::DateTimeStamp || cleared)
            taken.push_back(col);
    }
    return taken;
}

void addInsertTexts(const MemTable &table, const std::vector<int> &sendable, const RowChange &change,
                    const QString &keyname)
{
    QStringList names, values;
    for (int col : fieldsTaken(table, sendable, change)) {
        names << table.field(col).name;
        values << valueText(table.field(col), change.values[size_t(col)], keyname);
    }
    // The five texts: the field names, the matching values in the same order, keyname=0, an empty
    // text and the key name itself.
    DeltaInsertList << names.join(QLatin1Char(',')) << values.join(QLatin1Char(',')) << keyname + QStringLiteral("=0")
                    << QString() << keyname;
    ++DeltaInsertCount;
}

QString idText(const RowChange &change, int keyCol)
{
    return QString::number(change.values[size_t(keyCol)].toLongLong());
}

void addEditTexts(const MemTable &table, const std::vector<int> &sendable, const RowChange &change,
                  const QString &keyname, int keyCol)
{
    QStringList assignments;
    for (int col : fieldsTaken(table, sendable, change))
        assignments << table.field(col).name + QLatin1Char('=')
                           + valueText(table.field(col), change.values[size_t(col)], keyname);
    const QString keyIsId = keyname + QLatin1Char('=') + idText(change, keyCol);
    // The four texts: the assignments, keyname=id, keyname=0 and keyname=id again.
    DeltaEditList << assignments.join(QLatin1Char(',')) << keyIsId << keyname + QStringLiteral("=0") << keyIsId;
    ++DeltaEditCount;
}

void addDeleteText(const RowChange &change, const QString &keyname, int keyCol)
{
    DeltaDeleteList << keyname + QLatin1Char('=') + idText(change, keyCol);
    ++DeltaDeleteCount;
}

void clearLists()
{
    // The sequence numbers are left alone, so item names keep running over the whole request.
    DeltaInsertList.clear();
    DeltaEditList.clear();
    DeltaDeleteList.clear();
    DeltaInsertCount = DeltaEditCount = DeltaDeleteCount = 0;
}

void addItems(JsonObject &request, const QString &prefix, const QStringList &texts, int perItem, int count, int &seq)
{
    for (int i = 0; i < count; ++i)
        request.addArray(prefix + QString::number(seq++), texts.mid(i * perItem, perItem));
}

} // namespace

void ResetDetailDelta()
{
    DeltaInsertSeq = DeltaEditSeq = DeltaDeleteSeq = 0;
    clearLists();
}

void BuildDeltaTexts(const MemTable &table, const QString &keyname)
{
    // The lists are emptied before the key check, so a throw leaves them empty rather than holding
    // the previous table's texts.
    clearLists();
    const int keyCol = table.fieldIndex(keyname);
    if (keyCol < 0)
        throw MemTableError(QStringLiteral("No key field %1").arg(keyname).toStdString());
    const std::vector<int> sendable = sendableFields(table);
    for (const RowChange &change : table.changes()) {
        switch (change.state) {
        case RowState::Inserted: addInsertTexts(table, sendable, change, keyname); break;
        case RowState::Modified: addEditTexts(table, sendable, change, keyname, keyCol); break;
        case RowState::Deleted: addDeleteText(change, keyname, keyCol); break;
        case RowState::Unchanged: break;
        }
    }
}

void AddDetailDelta(const MemTable &table, JsonObject &request, int N, const QString &tablename, const QString &keyname)
{
    BuildDeltaTexts(table, keyname);
    // N suffixes only the per-table keys (the table name and the counts); the data arrays are
    // numbered by the running sequences instead.
    const QString n = QString::number(N);
    request.add(QStringLiteral("detailtbname") + n, tablename);
    request.add(QStringLiteral("insertcnt") + n, DeltaInsertCount);
    addItems(request, QStringLiteral("insertdata"), DeltaInsertList, insertTexts, DeltaInsertCount, DeltaInsertSeq);
    request.add(QStringLiteral("editcnt") + n, DeltaEditCount);
    addItems(request, QStringLiteral("editdata"), DeltaEditList, editTexts, DeltaEditCount, DeltaEditSeq);
    request.add(QStringLiteral("delcnt") + n, DeltaDeleteCount);
    addItems(request, QStringLiteral("deldata"), DeltaDeleteList, 1, DeltaDeleteCount, DeltaDeleteSeq);
}

QString SavedLineGoneText(const QString &msg, const MemTable &lines, const QString &keyField, const QString &codeField,
                          const std::function<int(int row)> &shownNumber)
{
    // The pattern must match at the start of msg, and it captures the line id as digits.
    static const QRegularExpression gone(QStringLiteral("^明细行 (\\d+) 不属于当前记录或已被删除"));
    const QRegularExpressionMatch match = gone.match(msg);
    const int key = lines.fieldIndex(keyField), code = lines.fieldIndex(codeField);
    // Any missing piece returns msg unchanged, so callers can pass every server answer through.
    if (!match.hasMatch() || key < 0 || code < 0)
        return msg;
    const qint64 id = match.captured(1).toLongLong();
    // A linear scan; the first row whose key equals the id gives the number and the code.
    for (int row = 0; row < lines.rowCount(); ++row)
        if (lines.value(row, key).toLongLong() == id)
            return QStringLiteral("第") + QString::number(shownNumber(row)) + QStringLiteral("行（")
                   + lines.value(row, code).toString() + QStringLiteral("）已被其他操作员修改或删除，请重新打开单据后再保存！");
    return msg;
}
