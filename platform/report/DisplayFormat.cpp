#include "DisplayFormat.h"

#include "DelphiFormat.h"
#include "ReportFunctions.h"

#include <QDateTime>

static QDateTime asDateTime(const QVariant &v)
{
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().startOfDay();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    QDateTime dt = QDateTime::fromString(v.toString().trimmed(), Qt::ISODate);
    if (!dt.isValid())
        dt = QDateTime::fromString(v.toString().trimmed(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return dt;
}

QString formatDisplayValue(const QVariant &value, const DisplayFormatSpec &format)
{
    if (value.isNull() || format.format.isEmpty())
        return reportText(value);
    switch (format.kind) {
    case FormatKind::Numeric: {
        const bool numeric = isReportNumber(value) || !reportText(value).trimmed().isEmpty();
        if (!numeric)
            return {};
        const QChar sep = format.decimalSeparator.isEmpty() ? QLatin1Char('.') : format.decimalSeparator.at(0);
        return format.format.contains(QLatin1Char('%')) ? formatDelphiNumber(format.format, reportNumber(value), sep)
                                                        : formatDelphiFloat(format.format, reportNumber(value));
    }
    case FormatKind::DateTime: {
        const QDateTime dt = asDateTime(value);
        return dt.isValid() ? formatDelphiDateTime(format.format, dt) : reportText(value);
    }
    case FormatKind::Boolean: {
        const QStringList words = format.format.split(QLatin1Char(','));
        if (words.size() != 2)
            return reportText(value);
        return reportBool(value) ? words[0] : words[1];
    }
    case FormatKind::Text:
        break;
    }
    return reportText(value);
}
