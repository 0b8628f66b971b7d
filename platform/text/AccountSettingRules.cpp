/*
 * Validates and displays account settings by key. Each lookup trims and lower-cases the key, so "
 * PrintPreview " matches. IntegerSettingMinimum drives the check in AccountSettingProblem, and
 * AccountSettingChoices drives the display in AccountSettingText. The four flags and printpicflag
 * appear in both tables; pagesize_p has a minimum but no choices.
 */
#include "AccountSettingRules.h"

#include <QHash>
#include <QStringList>

#include <algorithm>

std::optional<int> IntegerSettingMinimum(const QString &cfgkey)
{
    // The flags and printpicflag must be at least 0, pagesize_p at least 1. The table is built
    // once, on first call.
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
    // toInt fails on empty, non-numeric, fractional ("1.5") or out-of-range text, so these are
    // refused just like numbers below the minimum: pagesize_p "0" yields a message naming 1.
    const int number = value.trimmed().toInt(&ok);
    if (ok && number >= *least)
        return QString();
    // Without a display name, the setting is named by cfgkey exactly as passed, untrimmed.
    return QStringLiteral("【") + (name.isEmpty() ? cfgkey : name) + QStringLiteral("】的值必须是不小于")
           + QString::number(*least) + QStringLiteral("的整数！");
}

namespace {

// Expects a key that its caller has already trimmed and lower-cased.
bool isFlagSetting(const QString &key)
{
    static const QStringList flags = {QStringLiteral("printpreview"), QStringLiteral("defaultprint"),
                                      QStringLiteral("useaccountname"), QStringLiteral("hidezerostock")};
    return flags.contains(key);
}

} // namespace

// Each choice's value is its index as text, which is what lets AccountSettingText index by the
// number.
QList<SettingChoice> AccountSettingChoices(const QString &cfgkey)
{
    const QString key = cfgkey.trimmed().toLower();
    if (isFlagSetting(key))
        return {{QStringLiteral("0"), QStringLiteral("否")}, {QStringLiteral("1"), QStringLiteral("是")}};
    if (key == QLatin1String("printpicflag"))
        return {{QStringLiteral("0"), QStringLiteral("不打印图片")},
                {QStringLiteral("1"), QStringLiteral("打印原图")},
                {QStringLiteral("2"), QStringLiteral("打印缩略图")}};
    return {};
}

QString AccountSettingText(const QString &cfgkey, const QString &value)
{
    const QList<SettingChoice> choices = AccountSettingChoices(cfgkey);
    bool ok = false;
    const int number = value.trimmed().toInt(&ok);
    if (choices.isEmpty() || !ok || number < 0)
        return value;   // a value the save refuses shows as it is
    // Numbers past the last choice clamp to it: flag "5" reads "是", printpicflag "7" reads
    // "打印缩略图".
    return choices[std::min(qsizetype(number), choices.size() - 1)].text;
}
