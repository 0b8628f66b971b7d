/*
 * Builds the wrong-type refusal text; a value over 40 characters shows its first 40 and an
 * ellipsis.
 */
#include "ValueTexts.h"

namespace {

constexpr int MaxShownLength = 40;

}  // namespace

QString MisfitValueText(const QString &column, const QString &value)
{
    const QString shown = value.size() > MaxShownLength ? value.left(MaxShownLength) + QStringLiteral("…") : value;
    return QStringLiteral("【") + column + QStringLiteral("】的值类型不正确：") + shown;
}
