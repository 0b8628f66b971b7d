/*
 * Converts template values between numbers, text, truth values, dates and whole numbers, and
 * registers the built-in functions that templates call by name. Every built-in reads its arguments
 * through arg and the report* converters, so a missing argument acts as a null value: empty text,
 * zero or false. Failures come back as error values made by reportError, not as exceptions, and
 * the whole-number functions turn an overflow into such an error naming the function.
 * ReportFunctions keys its table by upper-case name and keeps separate ordered name lists for
 * display.
 */
#include "ReportFunctions.h"

#include "DelphiFormat.h"
#include "ReportMessages.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>
#include <limits>

QVariant reportError(const QString &message)
{
    return QVariant::fromValue(ReportError{message});
}

bool isReportError(const QVariant &v)
{
    return v.metaType() == QMetaType::fromType<ReportError>();
}

// Returns the error value itself, so a caller can pass it on unchanged; a list with no error gives
// a null QVariant.
QVariant firstReportError(const QVariantList &values)
{
    for (const auto &v : values)
        if (isReportError(v))
            return v;
    return {};
}

bool isReportNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

bool isReportDate(const QVariant &v)
{
    return v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime;
}

// Day zero for the day-count form of dates; Julian day numbers turn the difference into a plain
// subtraction.
static const qint64 kDelphiEpoch = QDate(1899, 12, 30).toJulianDay();

double dateToDays(const QDateTime &dt)
{
    // The time of day becomes the fraction: 1900-01-01 at 12:00 is 2 whole days after day zero
    // plus 43200000 / 86400000, giving 2.5.
    return double(dt.date().toJulianDay() - kDelphiEpoch) + dt.time().msecsSinceStartOfDay() / 86400000.0;
}

std::optional<QDateTime> daysToDate(double days)
{
    static const double first = double(QDate(1, 1, 1).toJulianDay() - kDelphiEpoch);
    static const double last = double(QDate(9999, 12, 31).toJulianDay() - kDelphiEpoch);
    // The negated conjunction also rejects NaN, which fails both comparisons; last + 1 admits any
    // time on the final day.
    if (!(days >= first && days < last + 1))
        return std::nullopt;
    // floor, not trunc, so a negative count keeps a positive fraction: -1.25 gives whole -2 and
    // fraction 0.75, which is 1899-12-28 at 18:00.
    const double whole = std::floor(days);
    // A fraction just under 1 can round up to 86400000 ms; the clamp keeps the result on the same
    // day at 23:59:59.999.
    const int ms = qBound(0, int(std::lround((days - whole) * 86400000.0)), 86399999);
    return QDateTime(QDate::fromJulianDay(kDelphiEpoch + qint64(whole)), QTime::fromMSecsSinceStartOfDay(ms));
}

static QDateTime asDateTime(const QVariant &v)
{
    return v.typeId() == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime();
}

double reportNumber(const QVariant &v)
{
    if (v.isNull() || isReportError(v))
        return 0;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    if (isReportDate(v))
        return dateToDays(asDateTime(v));
    if (isReportNumber(v))
        return v.toDouble();
    bool ok = false;
    // Text is parsed in the C locale after trimming, so " 12.5 " gives 12.5, while "12,5" or "abc"
    // give 0.
    const double d = QLocale::c().toDouble(v.toString().trimmed(), &ok);
    return ok ? d : 0;
}

std::optional<qint64> checkedInteger(double x)
{
    // -2^63 is exact as a double, 2^63 is the first value beyond the range.
    if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0))
        return std::nullopt;
    // The cast drops any fraction toward zero; the callers in this file pass values already cut by
    // trunc or nearbyint.
    return qint64(x);
}

std::optional<qint64> reportInteger(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::Short: case QMetaType::UShort:
        return v.toLongLong();
    case QMetaType::ULongLong:
        return v.toULongLong() <= quint64(std::numeric_limits<qint64>::max()) ? std::optional<qint64>(v.toLongLong())
                                                                                : std::nullopt;
    case QMetaType::QString: {
        bool ok = false;
        // Whole-number text is read exactly, even beyond 2^53; text such as "3.7" or "1e3" fails
        // here and falls through to the number path, giving 3 and 1000.
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        if (ok)
            return n;
        break;
    }
    default:
        break;
    }
    // Errors stop here; doubles, bools and dates are cut toward zero through reportNumber, so true
    // gives 1.
    if (isReportError(v))
        return std::nullopt;
    return checkedInteger(std::trunc(reportNumber(v)));
}

QString reportText(const QVariant &v)
{
    if (v.isNull())
        return {};
    if (isReportError(v))
        return reportMessage(ReportMessage::ErrorValue).arg(v.value<ReportError>().message);
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // 15 significant digits hide binary noise: 0.1 + 0.2 prints as 0.3.
        return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return dt.time() == QTime(0, 0) ? dt.date().toString(QStringLiteral("yyyy-MM-dd"))
                                        : dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    default:
        return v.toString();
    }
}

bool reportBool(const QVariant &v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (isReportNumber(v))
        return v.toDouble() != 0;
    const QString t = v.toString().trimmed();
    // Any other value is true when its trimmed text is "true" in any case or parses to a nonzero
    // number: "TRUE" and "2" are true, while "abc" and empty text are false.
    return t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || (t.toDouble() != 0);
}

static QDateTime reportDateTime(const QVariant &v)
{
    if (isReportDate(v))
        return asDateTime(v);
    // A day count outside the years 1 to 9999 gives an invalid QDateTime.
    if (isReportNumber(v))
        return daysToDate(v.toDouble()).value_or(QDateTime());
    const QString t = v.toString().trimmed();
    // Text is tried as ISO 8601, then with a space between date and time, then as a bare date at
    // midnight; text that none of these reads stays invalid, and callers check for that.
    QDateTime dt = QDateTime::fromString(t, Qt::ISODate);
    if (!dt.isValid())
        dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        dt = QDate::fromString(t, QStringLiteral("yyyy-MM-dd")).startOfDay();
    return dt;
}

static QVariant arg(const QVariantList &a, int i) { return i < a.size() ? a[i] : QVariant(); }

static QVariant outOfRange(const char *function, const QVariant &v)
{
    return reportError(reportMessage(ReportMessage::IntegerRange).arg(QLatin1String(function), reportText(v)));
}

// Delphi's Round, Trunc and IntToStr: whole numbers of 64 bits or an error.
template <typename Cut>
static ReportFunction integerFunction(const char *name, Cut cut, bool asText)
{
    return [name, cut, asText](const QVariantList &a) {
        const QVariant v = arg(a, 0);
        // Integer-typed arguments go through reportInteger, so values beyond 2^53 keep every
        // digit. Text, doubles, bools and dates become a double cut by cut, so Round("2.5") yields
        // 2 and Trunc(-2.7) yields -2.
        const bool integral = isReportNumber(v) && v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float;
        const std::optional<qint64> n = integral ? reportInteger(v) : checkedInteger(cut(reportNumber(v)));
        if (!n)
            return outOfRange(name, v);
        // IntToStr returns the decimal text, and Round and Trunc return the qint64 itself; an
        // overflow such as Round(1e19) gives the IntegerRange error instead.
        return asText ? QVariant(QString::number(*n)) : QVariant(*n);
    };
}

// As Delphi's Round: halves go to the even neighbour (2.5 -> 2, 3.5 -> 4).
static double roundHalfEven(double x) { return std::nearbyint(x); }
static double cutFraction(double x) { return std::trunc(x); }

// Copy's index and count saturate, as a count beyond the text means "to its end".
static QVariant copyText(const QVariantList &a)
{
    const QString s = reportText(arg(a, 0));
    const double index = reportNumber(arg(a, 1));
    const double count = a.size() > 2 ? reportNumber(arg(a, 2)) : double(s.size());
    // NaN would slip past the comparisons and the index conversion below, so it is reported as an
    // error first.
    if (std::isnan(index) || std::isnan(count))
        return reportError(reportMessage(ReportMessage::CopyNotNumbers));
    // The index is 1-based; an index or count below 1, or an index past the end, gives empty text
    // rather than an error.
    if (index < 1 || count < 1 || index > double(s.size()))
        return QString();
    // Copy("abcdef", 3, 2) gives mid(2, 2), which is "cd"; a fractional index is cut by the
    // conversion, and capping the count at the text length keeps a huge or infinite count within
    // qsizetype.
    return s.mid(qsizetype(index) - 1, qsizetype(qMin(count, double(s.size()))));
}

static QVariant strToInt(const QVariantList &a)
{
    const QVariant v = arg(a, 0);
    bool ok = false;
    // The value goes through reportText, so the double 3.0 reads as "3" and converts, while 3.5
    // reads as "3.5" and gives an error.
    const QString text = reportText(v).trimmed();
    const qint64 n = text.toLongLong(&ok);
    if (ok)
        return n;
    return reportError(reportMessage(ReportMessage::NotAnInteger).arg(text.left(40)));
}

static QVariant strToFloat(const QVariantList &a)
{
    const QString text = reportText(arg(a, 0)).trimmed();
    bool ok = false;
    // A comma is taken as the decimal separator: "3,14" gives 3.14.
    const double d = QLocale::c().toDouble(QString(text).replace(QLatin1Char(','), QLatin1Char('.')), &ok);
    if (ok)
        return d;
    return reportError(reportMessage(ReportMessage::NotAFloat).arg(text.left(40)));
}

ReportFunctions::ReportFunctions()
{
    QString category;
    // category is captured by reference, so each registration takes whichever category was
    // assigned last before it.
    const auto builtin = [this, &category](const char *name, ReportFunction f) {
        const QString n = QString::fromLatin1(name);
        functions_.insert(n.toUpper(), ReportFunctionInfo{n, category, {}, std::move(f)});
        names_.append(n);
    };
    category = QStringLiteral("字符串");
    builtin("UpperCase", [](const QVariantList &a) { return QVariant(reportText(arg(a, 0)).toUpper()); });
    builtin("LowerCase", [](const QVariantList &a) { return QVariant(reportText(arg(a, 0)).toLower()); });
    builtin("Trim", [](const QVariantList &a) { return QVariant(reportText(arg(a, 0)).trimmed()); });
    builtin("Length", [](const QVariantList &a) { return QVariant(qint64(reportText(arg(a, 0)).size())); });
    builtin("Copy", copyText);
    builtin("Pos", [](const QVariantList &a) {
        // indexOf gives -1 when the text is not found, so adding 1 yields 0 for not found and
        // otherwise a 1-based position: Pos("c", "abc") is 3.
        return QVariant(qint64(reportText(arg(a, 1)).indexOf(reportText(arg(a, 0))) + 1));
    });
    category = QStringLiteral("转换");
    builtin("IntToStr", integerFunction("IntToStr", cutFraction, true));
    builtin("FloatToStr", [](const QVariantList &a) { return QVariant(QString::number(reportNumber(arg(a, 0)), 'g', 15)); });
    builtin("StrToInt", strToInt);
    builtin("StrToFloat", strToFloat);
    builtin("FormatFloat", [](const QVariantList &a) {
        return QVariant(formatDelphiFloat(reportText(arg(a, 0)), reportNumber(arg(a, 1))));
    });
    category = QStringLiteral("日期时间");
    builtin("FormatDateTime", [](const QVariantList &a) {
        const QDateTime dt = reportDateTime(arg(a, 1));
        return dt.isValid() ? QVariant(formatDelphiDateTime(reportText(arg(a, 0)), dt)) : QVariant(QString());
    });
    builtin("DateToStr", [](const QVariantList &a) {
        const QDateTime dt = reportDateTime(arg(a, 0));
        return QVariant(dt.isValid() ? dt.date().toString(QStringLiteral("yyyy-MM-dd")) : QString());
    });
    category = QStringLiteral("数学");
    builtin("Round", integerFunction("Round", roundHalfEven, false));
    builtin("Trunc", integerFunction("Trunc", cutFraction, false));
    builtin("Int", [](const QVariantList &a) { return QVariant(std::trunc(reportNumber(arg(a, 0)))); });
    builtin("Frac", [](const QVariantList &a) {
        const double x = reportNumber(arg(a, 0));
        return QVariant(x - std::trunc(x));
    });
    builtin("Abs", [](const QVariantList &a) { return QVariant(std::fabs(reportNumber(arg(a, 0)))); });
    // The date category is set again so the three functions below join it, though they are listed
    // after the math functions.
    category = QStringLiteral("日期时间");
    // For a value that is not a date, the invalid QDate reports year, month and day as 0.
    builtin("YearOf", [](const QVariantList &a) { return QVariant(qint64(reportDateTime(arg(a, 0)).date().year())); });
    builtin("MonthOf", [](const QVariantList &a) { return QVariant(qint64(reportDateTime(arg(a, 0)).date().month())); });
    builtin("DayOf", [](const QVariantList &a) { return QVariant(qint64(reportDateTime(arg(a, 0)).date().day())); });
}

void ReportFunctions::add(const QString &name, ReportFunctionInfo info)
{
    const QString key = name.toUpper();
    // Each list keeps the first spelling of a name. Re-adding a built-in's name replaces its table
    // entry, keeps its place in the full list and appends it to the user list.
    if (!userNames_.contains(name, Qt::CaseInsensitive))
        userNames_.append(name);
    if (!names_.contains(name, Qt::CaseInsensitive))
        names_.append(name);
    functions_.insert(key, std::move(info));
}

const ReportFunctionInfo *ReportFunctions::find(const QString &name) const
{
    auto it = functions_.constFind(name.toUpper());
    // The pointer points into the hash and stays valid only until add next changes the table.
    return it == functions_.constEnd() ? nullptr : &it.value();
}

QStringList ReportFunctions::functionNames() const
{
    return names_;
}

QStringList ReportFunctions::userFunctionNames() const
{
    return userNames_;
}
