/*
 * Both functions move the Chinese family within the font's family list, dropping any earlier copy
 * so that it appears once, at the end or at the front.
 */
#include "ChineseFont.h"

#include <QStringList>

QFont WithChineseFallback(QFont font)
{
    QStringList families = font.families();
    families.removeAll(ChineseFontFamily);
    families.append(ChineseFontFamily);
    font.setFamilies(families);
    return font;
}

QFont ChineseFirst(QFont font)
{
    QStringList families = font.families();
    families.removeAll(ChineseFontFamily);
    families.prepend(ChineseFontFamily);
    font.setFamilies(families);
    return font;
}
