#include "AccountSettingRules.h"

#include <QHash>

std::optional<int> IntegerSettingMinimum(const QString &cfgkey)
{
    static const QHash<QString, int> minimum = {
        {QStringLiteral("printpreview"), 0}, {QStringLiteral("defaultprint"), 0},
        {QStringLiteral("useaccountname"), 0}, {QStringLiteral("hidezerostock"), 0},
        {QStringLiteral("printpicflag"), 0}, {QStringLiteral("pagesize_p"), 1}};
    const auto it = minimum.constFind(cfgkey.trimmed().toLower());
    if (it == minimum.constEnd())
        return std::nullopt;
    return it.value();
}

QString AccountSettingProblem(const QString &cfgkey, const QString &name, const QString &value)
{
    const std::optional<int> least = IntegerSettingMinimum(cfgkey);
    if (!least)
        return QString();
    bool ok = false;
    const int number = value.trimmed().toInt(&ok);
    if (ok && number >= *least)
        return QString();
    return QStringLiteral("【") + (name.isEmpty() ? cfgkey : name) + QStringLiteral("】的值必须是不小于")
           + QString::number(*least) + QStringLiteral("的整数！");
}
