#include "ReportFunctions.h"

#include "DelphiFormat.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>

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

double reportNumber(const QVariant &v)
{
    if (v.isNull())
        return 0;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    if (isReportNumber(v))
        return v.toDouble();
    bool ok = false;
    const double d = QLocale::c().toDouble(v.toString().trimmed(), &ok);
    return ok ? d : 0;
}

QString reportText(const QVariant &v)
{
    if (v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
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
    return t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || (t.toDouble() != 0);
}

static QDateTime reportDateTime(const QVariant &v)
{
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().startOfDay();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    const QString t = v.toString().trimmed();
    QDateTime dt = QDateTime::fromString(t, Qt::ISODate);
    if (!dt.isValid())
        dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        dt = QDate::fromString(t, QStringLiteral("yyyy-MM-dd")).startOfDay();
    return dt;
}

static QVariant arg(const QVariantList &a, int i) { return i < a.size() ? a[i] : QVariant(); }

// As Delphi's Round: halves go to the even neighbour (2.5 -> 2, 3.5 -> 4).
static QVariant roundValue(const QVariantList &a)
{
    return qint64(std::nearbyint(reportNumber(arg(a, 0))));
}

static QVariant copyText(const QVariantList &a)
{
    const QString s = reportText(arg(a, 0));
    const int index = int(reportNumber(arg(a, 1)));
    const int count = a.size() > 2 ? int(reportNumber(arg(a, 2))) : int(s.size());
    if (index < 1 || count <= 0)
        return QString();
    return s.mid(index - 1, count);
}

ReportFunctions::ReportFunctions()
{
    const auto builtin = [this](const char *name, ReportFunction f) {
        functions_.insert(QString::fromLatin1(name).toUpper(), ReportFunctionInfo{{}, {}, {}, std::move(f)});
    };
    builtin("UpperCase", [](const QVariantList &a) { return QVariant(reportText(arg(a, 0)).toUpper()); });
    builtin("LowerCase", [](const QVariantList &a) { return QVariant(reportText(arg(a, 0)).toLower()); });
    builtin("Trim", [](const QVariantList &a) { return QVariant(reportText(arg(a, 0)).trimmed()); });
    builtin("Length", [](const QVariantList &a) { return QVariant(qint64(reportText(arg(a, 0)).size())); });
    builtin("Copy", copyText);
    builtin("Pos", [](const QVariantList &a) {
        return QVariant(qint64(reportText(arg(a, 1)).indexOf(reportText(arg(a, 0))) + 1));
    });
    builtin("IntToStr", [](const QVariantList &a) { return QVariant(QString::number(qint64(reportNumber(arg(a, 0))))); });
    builtin("FloatToStr", [](const QVariantList &a) { return QVariant(QString::number(reportNumber(arg(a, 0)), 'g', 15)); });
    builtin("StrToInt", [](const QVariantList &a) { return QVariant(qint64(reportNumber(arg(a, 0)))); });
    builtin("StrToFloat", [](const QVariantList &a) { return QVariant(reportNumber(arg(a, 0))); });
    builtin("FormatFloat", [](const QVariantList &a) {
        return QVariant(formatDelphiFloat(reportText(arg(a, 0)), reportNumber(arg(a, 1))));
    });
    builtin("FormatDateTime", [](const QVariantList &a) {
        const QDateTime dt = reportDateTime(arg(a, 1));
        return dt.isValid() ? QVariant(formatDelphiDateTime(reportText(arg(a, 0)), dt)) : QVariant(QString());
    });
    builtin("DateToStr", [](const QVariantList &a) {
        const QDateTime dt = reportDateTime(arg(a, 0));
        return QVariant(dt.isValid() ? dt.date().toString(QStringLiteral("yyyy-MM-dd")) : QString());
    });
    builtin("Round", roundValue);
    builtin("Trunc", [](const QVariantList &a) { return QVariant(qint64(std::trunc(reportNumber(arg(a, 0))))); });
    builtin("Int", [](const QVariantList &a) { return QVariant(std::trunc(reportNumber(arg(a, 0)))); });
    builtin("Frac", [](const QVariantList &a) {
        const double x = reportNumber(arg(a, 0));
        return QVariant(x - std::trunc(x));
    });
    builtin("Abs", [](const QVariantList &a) { return QVariant(std::fabs(reportNumber(arg(a, 0)))); });
    builtin("YearOf", [](const QVariantList &a) { return QVariant(qint64(reportDateTime(arg(a, 0)).date().year())); });
    builtin("MonthOf", [](const QVariantList &a) { return QVariant(qint64(reportDateTime(arg(a, 0)).date().month())); });
    builtin("DayOf", [](const QVariantList &a) { return QVariant(qint64(reportDateTime(arg(a, 0)).date().day())); });
}

void ReportFunctions::add(const QString &name, ReportFunctionInfo info)
{
    const QString key = name.toUpper();
    if (!userNames_.contains(name, Qt::CaseInsensitive))
        userNames_.append(name);
    functions_.insert(key, std::move(info));
}

const ReportFunctionInfo *ReportFunctions::find(const QString &name) const
{
    auto it = functions_.constFind(name.toUpper());
    return it == functions_.constEnd() ? nullptr : &it.value();
}

QStringList ReportFunctions::userFunctionNames() const
{
    return userNames_;
}
