/*
 * Turns typed numbers into canonical decimal text, with two fallbacks to "0" built on that check.
 */
#include "GoodsNumbers.h"

#include <QRegularExpression>

std::optional<QString> CanonicalDecimal(const QString &text)
{
    // Only an optional minus, digits and an optional dot with digits match, so ".5", "5." and "+5"
    // fail.
    static const QRegularExpression form(QStringLiteral("^(-?)([0-9]+)(?:\\.([0-9]+))?$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    QString whole = m.captured(2);
    while (whole.size() > 1 && whole.front() == u'0')
        whole.remove(0, 1);
    QString fraction = m.captured(3);
    while (!fraction.isEmpty() && fraction.back() == u'0')
        fraction.chop(1);
    QString number = fraction.isEmpty() ? whole : whole + u'.' + fraction;
    // A zero loses its sign: "-0.00" strips to "0" and comes back unsigned.
    if (number == QLatin1String("0"))
        return number;
    return m.captured(1) + number;
}

QString ZeroIfNegativeOrInvalid(const QString &text)
{
    const std::optional<QString> number = CanonicalDecimal(text);
    return number && !number->startsWith(u'-') ? *number : QStringLiteral("0");
}

QString ZeroIfInvalid(const QString &text)
{
    return CanonicalDecimal(text).value_or(QStringLiteral("0"));
}
