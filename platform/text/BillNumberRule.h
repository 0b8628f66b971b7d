#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

// How a document series builds its numbers: prefix, date part, serial. The client shows an
// example from it and the server numbers with it, so both read the same rule.
struct BillNumberRule {
    QString billmark;
    QString codetype;
    QString separator;
    QString startno;
    bool dateseparator = false;
};

// The code types and serial starts the settings offer; anything else is brought back to them.
const QStringList &BillCodeTypes();     // "年" ... "自定义"
const QStringList &BillStartNumbers();  // "01" ... "00000001"

QString NormalisedCodeType(const QString &codetype);    // unknown: "自定义"
QString NormalisedStartNumber(const QString &startno);  // unknown: "0001"

// The date part of date under the rule's code type; empty for "自定义" (and unknown types).
QString BillDatePart(const BillNumberRule &rule, const QDate &date);

// billmark + separator [+ date part + separator]: what every number of the period begins with.
QString BillNumberPrefix(const BillNumberRule &rule, const QDate &date);

// The first number of the period: the prefix and startno.
QString BillNumberExample(const BillNumberRule &rule, const QDate &date);
