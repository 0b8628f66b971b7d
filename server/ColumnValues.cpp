/*
 * Converts values to the form their declared column type stores, or refuses them. kindOf sorts a
 * FieldType into a kind, and fittedValue dispatches to that kind's converter, which returns the
 * stored form or nullopt. fitColumn checks a text's length before its type and returns either the
 * value or a refusal naming the column. misfitError prefixes a refusal with a marker so that
 * misfitInError can find it again inside a database error. misfitInError also turns SQLite's NOT
 * NULL failure into a refusal of null.
 */
#include "ColumnValues.h"

#include "ValueTexts.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

#include <cmath>

namespace sqlg {

namespace {

// Unchecked covers every type that none of kindOf's tests claim; its values pass unchanged.
enum class Kind { Integer, Flag, Real, Date, Unchecked };

Kind kindOf(FieldType type)
{
    if (isIntegerType(type))
        return Kind::Integer;
    // Boolean reaches Flag only because isIntegerType is tested first and does not claim it.
    if (type == FieldType::Boolean)
        return Kind::Flag;
    if (isFloatType(type))
        return Kind::Real;
    if (isDateTimeType(type))
        return Kind::Date;
    return Kind::Unchecked;
}

bool isText(const QVariant &value) { return value.typeId() == QMetaType::QString; }
bool isInteger(const QVariant &value)
{
    // Both widths count, so Int and LongLong values alike fit integer columns.
    return value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int;
}
bool isReal(const QVariant &value) { return value.typeId() == QMetaType::Double; }

std::optional<QVariant> integerOf(const QVariant &value)
{
    if (isInteger(value))
        return value.toLongLong();
    if (isReal(value)) {
        // 2^63 is the first double beyond qint64; NaN fails the first test.
        const double d = value.toDouble();
        if (std::trunc(d) == d && d >= -0x1p63 && d < 0x1p63)
            return qint64(d);
        return std::nullopt;
    }
    if (!isText(value))
        return std::nullopt;
    // The pattern rejects "1e3", "12abc" and inner blanks before conversion. A text of too many
    // digits fails toLongLong, leaving ok false.
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    const QString text = value.toString().trimmed();
    bool ok = false;
    const qint64 n = digits.match(text).hasMatch() ? text.toLongLong(&ok) : 0;
    return ok ? std::optional<QVariant>(n) : std::nullopt;
}

// Readers look for "flag=1": the client's -1 for a ticked flag is stored as 1.
std::optional<QVariant> flagOf(const QVariant &value)
{
    const std::optional<QVariant> n = integerOf(value);
    // Allows -1 to 1 and stores any nonzero value as 1: "-1" gives 1, 1.0 gives 1, 2 gives
    // nullopt.
    if (!n || n->toLongLong() < -1 || n->toLongLong() > 1)
        return std::nullopt;
    return QVariant(qint64(n->toLongLong() != 0));
}

std::optional<QVariant> realOf(const QVariant &value)
{
    if (isInteger(value))
        return double(value.toLongLong());
    double d = 0;
    if (isReal(value)) {
        d = value.toDouble();
    } else if (isText(value)) {
        // Accepts "5", "5." and ".5", but not exponents, "inf" or "nan".
        static const QRegularExpression decimal(QStringLiteral("^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)$"));
        const QString text = value.toString().trimmed();
        if (!decimal.match(text).hasMatch())
            return std::nullopt;
        d = text.toDouble();
    } else {
        return std::nullopt;
    }
    // Also refuses an infinite or NaN double and a digit text too large for a finite double.
    return std::isfinite(d) ? std::optional<QVariant>(d) : std::nullopt;
}

// A date-time column stores "yyyy-mm-dd hh:mm:ss", with the fraction of a second it was given.
std::optional<QVariant> dateOf(const QVariant &value, bool withTime)
{
    // Only texts are read, so a QDate variant does not fit.
    if (!isText(value))
        return std::nullopt;
    QString text = value.toString().trimmed();
    // The client's date boxes send this for "no date".
    if (text.startsWith(QLatin1String("0000-00-00")))
        return QVariant();
    static const QRegularExpression form(QStringLiteral(
        "^([0-9]{4})-([0-9]{2})-([0-9]{2})(?:[ T]([0-9]{2}):([0-9]{2})(?::([0-9]{2})(?:\\.[0-9]{1,9})?)?)?$"));
    const QRegularExpressionMatch m = form.match(text);
    // The pattern checks the shape and QDate::isValid the calendar, so a day past the month's end
    // is refused.
    if (!m.hasMatch() || !QDate::isValid(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()))
        return std::nullopt;
    // Without seconds, capture 6 is empty and toInt gives 0, so "hh:mm" is checked as "hh:mm:00".
    if (m.hasCaptured(4) && !QTime::isValid(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt()))
        return std::nullopt;
    // The data sets read a date-time with a 'T' only in its seconds form.
    if (text.size() > 10)
        text[10] = u' ';
    // Pads a date-time to seconds: 10 characters get " 00:00:00", 16 get ":00", and longer texts
    // keep their seconds and fraction. A date column keeps any time it was given.
    if (withTime && text.size() == 10)
        text += QStringLiteral(" 00:00:00");
    else if (withTime && text.size() == 16)
        text += QStringLiteral(":00");
    return text;
}

const QString MisfitMarker = QStringLiteral("mox_fit: ");

// Null shows as the word null and doubles through floatText. Byte arrays show as a fixed Chinese
// placeholder meaning binary data.
QString shownValue(const QVariant &value)
{
    if (value.isNull())
        return QStringLiteral("null");
    if (isReal(value))
        return floatText(value.toDouble());
    if (value.typeId() == QMetaType::QByteArray)
        return QStringLiteral("（二进制数据）");
    return value.toString();
}

// A size of 0 or less means no length limit.
bool hasLength(const FieldDef &column) { return column.size > 0 && isStringType(column.type); }

// A text too long for its column: the SQL Server the client was made for counts nvarchar
// lengths in UTF-16 units, as QString does.
bool isTooLong(const FieldDef &column, const QVariant &value)
{
    // Byte arrays are never counted as too long.
    return hasLength(column) && value.typeId() != QMetaType::QByteArray && value.toString().size() > column.size;
}

// SQLite's text of a null refused by a NOT NULL column: "NOT NULL constraint failed: table.column".
std::optional<QString> notNullColumn(QStringView error)
{
    // Only a column name made of word characters is captured, after the table part.
    static const QRegularExpression form(QStringLiteral("NOT NULL constraint failed: [^.\\s]+\\.(\\w+)"));
    const QRegularExpressionMatch m = form.match(error);
    return m.hasMatch() ? std::optional<QString>(m.captured(1)) : std::nullopt;
}

}  // namespace

bool isCheckedColumn(const FieldDef &column)
{
    return kindOf(column.type) != Kind::Unchecked || hasLength(column);
}

std::optional<QVariant> fittedValue(FieldType type, const QVariant &value)
{
    // Null passes before any kind is considered; a NOT NULL column's refusal comes back from
    // SQLite instead.
    if (value.isNull())
        return QVariant();
    switch (kindOf(type)) {
    case Kind::Integer: return integerOf(value);
    case Kind::Flag: return flagOf(value);
    case Kind::Real: return realOf(value);
    case Kind::Date: return dateOf(value, type == FieldType::DateTime);
    case Kind::Unchecked: break;
    }
    return value;
}

QString misfitText(const QString &column, const QVariant &value)
{
    return MisfitValueText(column, shownValue(value));
}

ColumnFit fitColumn(const FieldDef &column, const QVariant &value)
{
    // Length is checked first, so an overlong text is refused for its length, not its type.
    if (isTooLong(column, value))
        return {std::nullopt, QStringLiteral("【") + column.name + QStringLiteral("】的内容过长，最多")
                                  + QString::number(column.size) + QStringLiteral("个字符！")};
    std::optional<QVariant> fitted = fittedValue(column.type, value);
    if (!fitted)
        return {std::nullopt, misfitText(column.name, value)};
    return {std::move(fitted), QString()};
}

QString misfitError(const QString &refusal)
{
    return MisfitMarker + refusal;
}

std::optional<QString> misfitInError(QStringView error)
{
    // Everything before the marker, such as SQLite's wrapping, is dropped; the rest is the
    // refusal.
    if (const qsizetype at = error.indexOf(MisfitMarker); at >= 0)
        return error.mid(at + MisfitMarker.size()).toString();
    // A NOT NULL failure is reported as a misfit of null in that column.
    if (const std::optional<QString> column = notNullColumn(error))
        return misfitText(*column, QVariant());
    return std::nullopt;
}

}  // namespace sqlg
