/*
 * Turns editor field values into the SQL text pieces of insert and update saves. valueText renders
 * each kind, quoting texts through QuotedSqlText and dates in single quotes. isEmpty decides which
 * insert values are left out. FieldChanged compares a value with the loaded table's current row,
 * read through loadedValue, so that ChangedAssignments writes only the fields that differ. Dates
 * compare as "yyyy-MM-dd" texts, with "0000-00-00" standing for no date on both sides.
 */
#include "RecordTexts.h"

#include "MemTable.h"
#include "TextHelpers.h"

#include <QDateTime>

namespace {

// An invalid QDate and a null or missing loaded value both map to this text, so an editor date
// left empty over an empty record counts as unchanged.
const QString NoDateText = QStringLiteral("0000-00-00");

QString dateText(const QDate &date)
{
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : NoDateText;
}

// Yields an invalid QVariant when the table is closed, has no current row or lacks the field.
// FieldChanged then compares against empty text, id 0 or false.
QVariant loadedValue(const MemTable &loaded, const QString &name)
{
    if (!loaded.isOpen() || loaded.recNo() < 0 || !loaded.hasField(name))
        return {};
    return loaded.fieldValue(name);
}

// A text value keeps only its first ten characters, so a date-and-time text compares by its date
// part. Text that does not parse gives an invalid date and so the no-date text.
QString loadedDateText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return NoDateText;
    const QDate date = value.metaType().id() == QMetaType::QString
                           ? QDate::fromString(value.toString().left(10), QStringLiteral("yyyy-MM-dd"))
                           : value.toDate();
    return dateText(date);
}

// The final return is reached only for a kind outside the enum.
QString valueText(const FieldValue &f)
{
    switch (f.kind) {
    case FieldValue::Kind::Text: return QuotedSqlText(f.text);
    case FieldValue::Kind::Date: return u'\'' + dateText(f.date) + u'\'';
    case FieldValue::Kind::Id: return QString::number(f.id);
    case FieldValue::Kind::Flag: return f.flag ? QStringLiteral("1") : QStringLiteral("0");
    }
    return QString();
}

// Flags never count as empty, so an insert sends a false flag as 0.
bool isEmpty(const FieldValue &f)
{
    switch (f.kind) {
    case FieldValue::Kind::Text: return f.text.isEmpty();
    case FieldValue::Kind::Date: return !f.date.isValid();
    case FieldValue::Kind::Id: return f.id == 0;
    case FieldValue::Kind::Flag: return false;
    }
    return true;
}

// A cleared date or id is assigned null instead of the '0000-00-00' or 0 that valueText would give
// it.
QString assignment(const FieldValue &f)
{
    if (f.kind == FieldValue::Kind::Date && !f.date.isValid())
        return f.name + QStringLiteral("=null");
    if (f.kind == FieldValue::Kind::Id && f.id == 0)
        return f.name + QStringLiteral("=NULL");
    return f.name + u'=' + valueText(f);
}

} // namespace

FieldValue FieldValue::Text(const QString &name, const QString &text)
{
    FieldValue f;
    f.name = name;
    f.kind = Kind::Text;
    f.text = text;
    return f;
}

FieldValue FieldValue::Date(const QString &name, const QDate &date)
{
    FieldValue f;
    f.name = name;
    f.kind = Kind::Date;
    f.date = date;
    return f;
}

FieldValue FieldValue::Id(const QString &name, qint64 id)
{
    FieldValue f;
    f.name = name;
    f.kind = Kind::Id;
    f.id = id;
    return f;
}

FieldValue FieldValue::Flag(const QString &name, bool flag)
{
    FieldValue f;
    f.name = name;
    f.kind = Kind::Flag;
    f.flag = flag;
    return f;
}

// Both lists grow together through addRaw, so names and values stay paired by position.
void InsertLists::add(const FieldValue &field, bool sendEmpty)
{
    if (!sendEmpty && isEmpty(field))
        return;
    addRaw(field.name, valueText(field));
}

void InsertLists::add(const QList<FieldValue> &fields, bool sendEmpty)
{
    for (const FieldValue &f : fields)
        add(f, sendEmpty);
}

void InsertLists::addRaw(const QString &name, const QString &value)
{
    names << name;
    values << value;
}

// A null or invalid loaded value reads as an empty string, id 0 or false. For example, a loaded
// "17" against an id of 17 converts to 17 and counts as unchanged.
bool FieldChanged(const FieldValue &field, const MemTable &loaded)
{
    const QVariant was = loadedValue(loaded, field.name);
    switch (field.kind) {
    case FieldValue::Kind::Text: return field.text != (was.isNull() ? QString() : was.toString());
    case FieldValue::Kind::Date: return dateText(field.date) != loadedDateText(was);
    case FieldValue::Kind::Id: return field.id != was.toLongLong();
    case FieldValue::Kind::Flag: return field.flag != was.toBool();
    }
    return true;
}

QStringList ChangedAssignments(const QList<FieldValue> &fields, const MemTable &loaded)
{
    QStringList out;
    for (const FieldValue &f : fields)
        if (FieldChanged(f, loaded))
            out << assignment(f);
    return out;
}

QStringList UpdateStamps(const QDateTime &now, int opId)
{
    return {QStringLiteral("updatetime='") + now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + u'\'',
            QStringLiteral("updateopid=") + QString::number(opId)};
}

// The stamps are appended after whatever is already in lists, so the call order decides their
// place. startdate carries only the date, and updatetime carries the time to the second.
void AddInsertStamps(InsertLists &lists, const QDateTime &now, int opId)
{
    lists.addRaw(QStringLiteral("startdate"), u'\'' + now.toString(QStringLiteral("yyyy-MM-dd")) + u'\'');
    lists.addRaw(QStringLiteral("updatetime"), u'\'' + now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + u'\'');
    lists.addRaw(QStringLiteral("updateopid"), QString::number(opId));
}
