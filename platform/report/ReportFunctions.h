#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QDateTime;

using ReportFunction = std::function<QVariant(const QVariantList &args)>;

struct ReportFunctionInfo {
    QString declaration;    // as shown to template authors, e.g. "function AmtToCN(dAmt: Double): String;"
    QString category;
    QString description;
    ReportFunction call;
};

// Functions a template may call, by name without regard to case. The built-in
// string, number and date functions are always there; the program adds its own.
class ReportFunctions {
public:
    ReportFunctions();

    // A later registration of the same name replaces the earlier one.
    void add(const QString &name, ReportFunctionInfo info);
    const ReportFunctionInfo *find(const QString &name) const;
    QStringList userFunctionNames() const;
    QStringList functionNames() const;   // the built-in ones first, then the program's, as registered

private:
    QHash<QString, ReportFunctionInfo> functions_;   // key: upper-case name
    QStringList userNames_;
    QStringList names_;
};

// An expression that cannot be evaluated (an overflow, a division by zero, a text
// that is no number) gives an error value: operators and functions pass it on,
// and it prints as "#Error: " and its message.
struct ReportError {
    QString message;
    bool operator==(const ReportError &other) const { return message == other.message; }
};
QVariant reportError(const QString &message);
bool isReportError(const QVariant &v);
// The first error among the values, or null.
QVariant firstReportError(const QVariantList &values);

// Values as template functions see them. Dates are numbers of days since
// 1899-12-30, the fraction the time of day, as Delphi's TDateTime.
double reportNumber(const QVariant &v);
QString reportText(const QVariant &v);
bool reportBool(const QVariant &v);
bool isReportNumber(const QVariant &v);
bool isReportDate(const QVariant &v);
// The whole number a value stands for (a fraction is cut off); none when it is
// out of the 64-bit range or not a number.
std::optional<qint64> reportInteger(const QVariant &v);
// Whole numbers that fit the range; none for anything else.
std::optional<qint64> checkedInteger(double x);
double dateToDays(const QDateTime &dt);
// None when the number of days lies outside the years 1..9999.
std::optional<QDateTime> daysToDate(double days);

Q_DECLARE_METATYPE(ReportError)
