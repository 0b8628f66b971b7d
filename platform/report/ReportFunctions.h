#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>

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

private:
    QHash<QString, ReportFunctionInfo> functions_;   // key: upper-case name
    QStringList userNames_;
};

// Values as template functions see them.
double reportNumber(const QVariant &v);
QString reportText(const QVariant &v);
bool reportBool(const QVariant &v);
bool isReportNumber(const QVariant &v);
